#include "engine/filter.h"

#include "engine/allocation.h"

#include <cmath>

namespace talvo {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// 29/24576 octaves per entry: 8192 entries span nine and two-thirds octaves above 20 Hz.
constexpr double kOctavesPerEntry = 0.0011800130208333333;
constexpr double kLowestCutoff = 20.0;          // Hz
constexpr double kLnForty = 3.6888794541139363; // q = 0.5 * 40^value
constexpr float kIndexScale = 8191.0f;
// Far above any level the filter reaches from settings in range (a few units, times the
// resonance): a history beyond it came from garbage and is cleared.
constexpr float kHistoryLimit = 1.0e6f;

inline std::int32_t cutoffIndex(double position) {
    // Clamped in floating point before the conversion; NaN takes the lowest entry.
    const double scaled = std::floor(position * kIndexScale);
    if (!(scaled >= 0.0))
        return 0;
    if (scaled >= Filter::kTableSize - 1)
        return Filter::kTableSize - 1;
    return static_cast<std::int32_t>(scaled);
}

} // namespace

Filter::Filter() noexcept {
    cutoffTable_ = static_cast<float*>(engineAllocate(kTableSize * sizeof(float)));
    // Filled again at every sample-rate set-up; filled here too so that no path reads it unset.
    buildTable();
}

Filter::~Filter() {
    engineFree(cutoffTable_);
}

void Filter::setValue(std::int32_t index, float value) {
    switch (index) {
    case 0:
        highPass_ = value > 0.5f ? 1 : 0;
        recompute_ = true;
        break;
    case 1:
        cutoff_ = value;
        break;
    case 2: {
        // Held to 0..1 (NaN to 0): outside it q could reach infinity, put the poles on the unit
        // circle and leave the histories ringing or NaN for good.
        double v = value;
        if (!(v >= 0.0))
            v = 0.0;
        if (v > 1.0)
            v = 1.0;
        q_ = static_cast<float>(0.5 * std::exp(v * kLnForty));
        inverseQ_ = static_cast<float>(1.0 / q_);
        recompute_ = true;
        break;
    }
    case 3:
        normalise_ = value > 0.5f ? 1.0f : 0.0f;
        recompute_ = true;
        break;
    default:
        break;
    }
}

void Filter::setupSampleRate(float rate) {
    offset_ = 1.0e-10f;
    // A rate that is not a positive finite number keeps the previous one.
    if (std::isfinite(rate) && rate > 0.0f) {
        sampleRate_ = rate;
        inverseSampleRate_ = 1.0f / rate;
    }
    buildTable();
    recompute_ = true;
}

void Filter::buildTable() {
    if (!cutoffTable_)
        return;
    for (std::int32_t i = 0; i < kTableSize; ++i)
        cutoffTable_[i] = static_cast<float>(std::pow(2.0, i * kOctavesPerEntry) *
                                             inverseSampleRate_ * kLowestCutoff);
}

void Filter::recomputeCoefficients(std::int32_t index) {
    cachedIndex_ = static_cast<float>(index);
    recompute_ = false;
    const double f = cutoffTable_[index];
    const double r = std::exp(-kPi * f * inverseQ_); // pole radius; bandwidth f / q
    const double cosine = std::cos(kTwoPi * f);
    a1_ = static_cast<float>(2.0 * r * cosine);
    a2_ = static_cast<float>(-r * r);
    const double a1 = a1_;
    const double a2 = a2_;
    // |1 - a1 z^-1 - a2 z^-2| at the pole angle, so that the resonant peak is 1.
    const double peakDenominator =
        (1.0 - r) * std::sqrt(1.0 + r * r - 2.0 * r * std::cos(2.0 * kTwoPi * f));
    double gain;
    if (highPass_ == 0)
        gain = normalise_ == 1.0f ? peakDenominator : 1.0 - a2 - a1; // else gain 1 at DC
    else if (normalise_ == 1.0f)
        // Negative: each section inverts, the cascade does not.
        gain = 0.5 * peakDenominator / (cosine - 1.0);
    else
        gain = (a1 + 1.0 - a2) * 0.25; // gain 1 at the Nyquist frequency
    // Only a sample rate far below audio rates could put a cutoff on a multiple of the rate.
    g_ = std::isfinite(gain) ? static_cast<float>(gain) : 0.0f;
}

void Filter::processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames) {
    if (frames <= 0 || inputs.length < 2 || outputs.length < 1 || !inputs[0] || !inputs[1] ||
        !outputs[0])
        return;
    const float* in = inputs[0];
    const float* modulation = inputs[1];
    float* out = outputs[0];
    if (!cutoffTable_) {
        for (std::int32_t k = 0; k < frames; ++k)
            out[k] = 0.0f;
        return;
    }

    // Input beyond all range (garbage settings upstream) can leave the histories NaN, infinite
    // or so large that the next settings overflow them; NaN would ring for good. Histories
    // beyond anything settings in range produce start from silence again at the next block.
    // Ten compares per block.
    float* histories[] = {section1Output_, section2Output_, section1Input_, section2Input_};
    const int historyLengths[] = {3, 3, 2, 2};
    bool historiesSound = true;
    for (int h = 0; h < 4; ++h)
        for (int n = 0; n < historyLengths[h]; ++n)
            historiesSound = historiesSound && std::fabs(histories[h][n]) <= kHistoryLimit;
    if (!historiesSound)
        for (int h = 0; h < 4; ++h)
            for (int n = 0; n < historyLengths[h]; ++n)
                histories[h][n] = 0.0f;

    // Per block: the histories in locals. Per frame: the index, at most one coefficient
    // computation, two sections.
    double y1 = section1Output_[1], y1Previous = section1Output_[2];
    double y2 = section2Output_[1], y2Previous = section2Output_[2];
    double y1Now = section1Output_[0], y2Now = section2Output_[0];
    float offset = offset_;
    for (std::int32_t k = 0; k < frames; ++k) {
        offset = -offset;
        const std::int32_t index = cutoffIndex(static_cast<double>(modulation[k]) + cutoff_);
        if (recompute_ || static_cast<float>(index) != cachedIndex_)
            recomputeCoefficients(index);
        const double g = g_, a1 = a1_, a2 = a2_;
        const double x = in[k];
        if (highPass_ == 0) {
            y1Now = static_cast<float>(g * x + a1 * y1 + a2 * y1Previous + offset);
            y2Now = static_cast<float>(g * y1Now + a1 * y2 + a2 * y2Previous + offset);
        } else {
            y1Now = static_cast<float>(g * (x - 2.0 * section1Input_[0] + section1Input_[1]) +
                                       a1 * y1 + a2 * y1Previous + offset);
            section1Input_[1] = section1Input_[0];
            section1Input_[0] = static_cast<float>(x);
            y2Now = static_cast<float>(g * (y1Now - 2.0 * section2Input_[0] + section2Input_[1]) +
                                       a1 * y2 + a2 * y2Previous + offset);
            section2Input_[1] = section2Input_[0];
            section2Input_[0] = static_cast<float>(y1Now);
        }
        y1Previous = y1;
        y1 = y1Now;
        y2Previous = y2;
        y2 = y2Now;
        out[k] = static_cast<float>(y2Now);
    }
    offset_ = offset;
    section1Output_[0] = static_cast<float>(y1Now);
    section1Output_[1] = static_cast<float>(y1);
    section1Output_[2] = static_cast<float>(y1Previous);
    section2Output_[0] = static_cast<float>(y2Now);
    section2Output_[1] = static_cast<float>(y2);
    section2Output_[2] = static_cast<float>(y2Previous);
}

} // namespace talvo
