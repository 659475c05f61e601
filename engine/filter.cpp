#include "engine/filter.h"

#include "engine/shared_table.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <emmintrin.h> // SSE2: the x86-64 baseline, and required of the 32-bit builds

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

// Frames whose cutoff indices are computed together, ahead of the sections.
constexpr std::int32_t kIndexChunk = 64;

// index[k] = floor((modulation[k] + cutoff) x 8191) held to 0..8191, two frames at a time in
// double precision. The clamps come before the conversion, so NaN (which max turns into its
// second operand, 0) and infinities take defined entries; in range the truncation is the floor.
void cutoffIndices(const float* modulation, double cutoff, std::int32_t frames,
                   std::int32_t* index) {
    const __m128d offset = _mm_set1_pd(cutoff);
    const __m128d scale = _mm_set1_pd(kIndexScale);
    const __m128d lowest = _mm_setzero_pd();
    const __m128d highest = _mm_set1_pd(Filter::kTableSize - 1);
    std::int32_t k = 0;
    for (; k + 2 <= frames; k += 2) {
        const __m128d position = _mm_add_pd(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(
                                                reinterpret_cast<const __m128i*>(modulation + k)))),
                                            offset);
        const __m128d scaled = _mm_min_pd(_mm_max_pd(_mm_mul_pd(position, scale), lowest), highest);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(index + k), _mm_cvttpd_epi32(scaled));
    }
    for (; k < frames; ++k) {
        const double scaled = (static_cast<double>(modulation[k]) + cutoff) * kIndexScale;
        index[k] = !(scaled >= 0.0)                   ? 0
                   : scaled >= Filter::kTableSize - 1 ? Filter::kTableSize - 1
                                                      : static_cast<std::int32_t>(scaled);
    }
}

} // namespace

namespace {

// Cutoff frequency of an index as a fraction of the rate.
float cutoffFraction(std::int32_t index, float inverseRate) {
    return static_cast<float>(std::pow(2.0, index * kOctavesPerEntry) * inverseRate *
                              kLowestCutoff);
}

} // namespace

void CutoffTable::fill() {
    for (std::int32_t i = 0; i < kSize; ++i) {
        const float f = cutoffFraction(i, key);
        fraction[i] = f;
        negativePiF[i] = -kPi * f;
        cosine[i] = std::cos(kTwoPi * f);
        doubleCosine[i] = std::cos(2.0 * kTwoPi * f);
    }
}

Filter::Filter() noexcept {
    table_ = SharedTable<CutoffTable>::acquire(inverseSampleRate_);
    ready_ = table_ != nullptr;
}

Filter::~Filter() {
    SharedTable<CutoffTable>::release(table_);
}

float Filter::tableEntry(std::int32_t index) const {
    return table_ && table_->key == inverseSampleRate_ ? table_->fraction[index]
                                                       : cutoffFraction(index, inverseSampleRate_);
}

void Filter::setValue(Setting setting, float value) {
    switch (setting) {
    case Setting::type:
        highPass_ = value > 0.5f ? 1 : 0;
        recompute_.store(true, std::memory_order_release);
        break;
    case Setting::cutoff:
        cutoff_ = value;
        break;
    case Setting::resonance: {
        // Held to 0..1 (NaN to 0): outside it q could reach infinity, put the poles on the unit
        // circle and leave the histories ringing or NaN for good.
        double v = value;
        if (!(v >= 0.0))
            v = 0.0;
        if (v > 1.0)
            v = 1.0;
        const float q = static_cast<float>(0.5 * std::exp(v * kLnForty));
        q_ = q;
        inverseQ_ = static_cast<float>(1.0 / q);
        recompute_.store(true, std::memory_order_release);
        break;
    }
    case Setting::normalisation:
        normalise_ = value > 0.5f ? 1.0f : 0.0f;
        recompute_.store(true, std::memory_order_release);
        break;
    default:
        break;
    }
}

// Takes a positive finite rate (answering whether it is another than before) and starts the
// anti-denormal offset and the coefficients afresh.
bool Filter::setRate(float rate) {
    offset_ = 1.0e-10f;
    recompute_.store(true, std::memory_order_release);
    // A rate that is not a positive finite number keeps the previous one.
    if (!(std::isfinite(rate) && rate > 0.0f))
        return false;
    const float inverse = 1.0f / rate;
    sampleRate_ = rate;
    const bool changed = inverse != inverseSampleRate_;
    inverseSampleRate_ = inverse;
    return changed;
}

void Filter::setupSampleRate(float rate) {
    setRate(rate);
    if (!table_ || table_->key != inverseSampleRate_) {
        // A failed allocation leaves no table: the coefficients are then computed directly.
        SharedTable<CutoffTable>::release(table_);
        table_ = SharedTable<CutoffTable>::acquire(inverseSampleRate_);
    }
}

void Filter::setupSampleRateInRenderPass(float rate) {
    setRate(rate);
}

void Filter::recomputeCoefficients(std::int32_t index) {
    cachedIndex_ = static_cast<float>(index);
    // Taken (and cleared) in one step: a change stored after it sets the flag again.
    if (recompute_.load(std::memory_order_relaxed))
        recompute_.exchange(false, std::memory_order_acquire);
    // Each setting read once: one set of coefficients never mixes two values of a setting that
    // another thread stores meanwhile.
    const double inverseQ = inverseQ_;
    const bool normalise = normalise_ == 1.0f;
    const bool highPass = highPass_ != 0;
    const float inverseRate = inverseSampleRate_;
    double negativePiF, cosine, doubleCosine = 0.0;
    if (table_ && table_->key == inverseRate) {
        negativePiF = table_->negativePiF[index];
        cosine = table_->cosine[index];
        doubleCosine = table_->doubleCosine[index];
    } else {
        const double f = cutoffFraction(index, inverseRate);
        negativePiF = -kPi * f;
        cosine = std::cos(kTwoPi * f);
        if (normalise)
            doubleCosine = std::cos(2.0 * kTwoPi * f);
    }
    const double r = std::exp(negativePiF * inverseQ); // pole radius; bandwidth f / q
    a1_ = static_cast<float>(2.0 * r * cosine);
    a2_ = static_cast<float>(-r * r);
    const double a1 = a1_;
    const double a2 = a2_;
    double gain;
    if (normalise) {
        // |1 - a1 z^-1 - a2 z^-2| at the pole angle, so that the resonant peak is 1.
        const double peakDenominator = (1.0 - r) * std::sqrt(1.0 + r * r - 2.0 * r * doubleCosine);
        // High-pass: negative, so each section inverts and the cascade does not.
        gain = !highPass ? peakDenominator : 0.5 * peakDenominator / (cosine - 1.0);
    } else {
        // Gain 1 at DC (low-pass) or at the Nyquist frequency (high-pass).
        gain = !highPass ? 1.0 - a2 - a1 : (a1 + 1.0 - a2) * 0.25;
    }
    // Only a sample rate far below audio rates could put a cutoff on a multiple of the rate.
    g_ = std::isfinite(gain) ? static_cast<float>(gain) : 0.0f;
}

void Filter::processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames) {
    if (frames <= 0 || inputs.length < kPortCount<Input> || outputs.length < kPortCount<Output> ||
        !inputs[Input::audio] || !inputs[Input::cutoffModulation] || !outputs[Output::audio])
        return;
    if (!ready_) {
        for (std::int32_t k = 0; k < frames; ++k)
            outputs[Output::audio][k] = 0.0f;
        return;
    }
    // Input beyond all range (garbage settings upstream) can leave the histories NaN, infinite
    // or so large that the next settings overflow them; NaN would ring for good. Histories
    // beyond anything settings in range produce start from silence again at the next block.
    // Ten compares per block, without a branch between them.
    const auto sound = [](const auto& history) {
        bool within = true;
        for (const float h : history)
            within &= std::fabs(h) <= kHistoryLimit;
        return within;
    };
    if (!(sound(section1Output_) & sound(section2Output_) & sound(section1Input_) &
          sound(section2Input_))) {
        const auto clear = [](auto& history) {
            std::fill(std::begin(history), std::end(history), 0.0f);
        };
        clear(section1Output_);
        clear(section2Output_);
        clear(section1Input_);
        clear(section2Input_);
    }

    if (highPass_ == 0)
        render<false>(inputs[Input::audio], inputs[Input::cutoffModulation], outputs[Output::audio],
                      frames);
    else
        render<true>(inputs[Input::audio], inputs[Input::cutoffModulation], outputs[Output::audio],
                     frames);
}

// Per block: the state in locals (no store through `out` can touch them). Per frame: the index,
// at most one coefficient computation, two sections. The histories keep their single precision
// from frame to frame; the arithmetic is double.
//
// The two sections run side by side in the two lanes of packed arithmetic, the second two frames
// behind the first: step n computes section 1 at frame n (lane 0) and section 2 at frame n - 2
// (lane 1), whose input is section 1's output of frame n - 2, ready a step before it is needed.
// Each lane carries the coefficients of its own frame (the offset's sign is the same two frames
// apart), so every value is the one the sections give one after the other. Frames 0 and 1 of
// section 1 come before the steps and the last two frames of section 2 after them.
//
// Each sum adds a1 y[n-1], the product of the newest output, after the other two products and
// before the offset: only the last two sums wait for the previous step (the order the products
// are summed in leaves the roundings to single precision where they were in every program).
template <bool HighPass>
void Filter::render(const float* in, const float* modulation, float* out, std::int32_t frames) {
    struct Coefficients {
        double g, a1, a2;
    };
    double y1 = section1Output_[1], y1Previous = section1Output_[2];
    double y2 = section2Output_[1], y2Previous = section2Output_[2];
    double x1 = section1Input_[0], x1Previous = section1Input_[1];
    double x2 = section2Input_[0], x2Previous = section2Input_[1];
    Coefficients current{g_, a1_, a2_};
    std::int32_t cached = static_cast<std::int32_t>(cachedIndex_);
    const double cutoff = cutoff_;
    double offset = offset_;
    std::int32_t indices[kIndexChunk];

    const auto takeCoefficients = [&](std::int32_t index) {
        recomputeCoefficients(index);
        cached = index;
        current = {g_, a1_, a2_};
    };
    // One section's frame: its output, and its histories moved on.
    const auto section = [](const Coefficients& c, double x, double offset, double& xh1,
                            double& xh2, double& yh1, double& yh2) {
        const double input = HighPass ? x - 2.0 * xh1 + xh2 : x;
        const double y = static_cast<float>(c.g * input + c.a2 * yh2 + c.a1 * yh1 + offset);
        if (HighPass) {
            xh2 = xh1;
            xh1 = x;
        }
        yh2 = yh1;
        yh1 = y;
        return y;
    };
    const auto firstSection = [&](double x) {
        section(current, x, offset, x1, x1Previous, y1, y1Previous);
    };

    // Frames 0 and 1 of section 1; frame 0 takes a recomputation if the settings changed.
    cutoffIndices(modulation, cutoff, std::min(kIndexChunk, frames), indices);
    if (recompute_.load(std::memory_order_relaxed) || indices[0] != cached)
        takeCoefficients(indices[0]);
    offset = -offset;
    firstSection(in[0]);
    Coefficients previous = current; // frame n - 1's
    if (frames >= 2) {
        if (indices[1] != cached)
            takeCoefficients(indices[1]);
        offset = -offset;
        firstSection(in[1]);
    }

    // Lanes: {section 1 at frame n, section 2 at frame n - 2}.
    __m128d outputs = _mm_set_pd(y2, y1);                         // y[n-1] of each lane
    __m128d outputsPrevious = _mm_set_pd(y2Previous, y1Previous); // y[n-2]
    __m128d inputs = _mm_set_pd(x2, x1);                          // x[n-1] (high-pass)
    __m128d inputsPrevious = _mm_set_pd(x2Previous, x1Previous);  // x[n-2]
    // The coefficients of {frame n, frame n - 2}, and frame n - 1's in lane 0 of `held`.
    __m128d gains = _mm_set_sd(current.g), feedback1 = _mm_set_sd(current.a1),
            feedback2 = _mm_set_sd(current.a2);
    __m128d heldGains = _mm_set_sd(previous.g), heldFeedback1 = _mm_set_sd(previous.a1),
            heldFeedback2 = _mm_set_sd(previous.a2);
    __m128d offsets = _mm_set1_pd(offset); // flipped at the start of each step
    const __m128d two = _mm_set1_pd(2.0);
    // Steps left whose lanes need new coefficients: lane 0 takes a change at once, lane 1 two
    // steps later (once it has run out, all lanes hold the current ones).
    int settling = 3;
    // Frame 0 took any recomputation the settings asked for; from here on only a new index
    // needs one. Chunk by chunk, the indices computed at the chunk's start.
    for (std::int32_t k = 2; k < frames;) {
        const std::int32_t chunk = k - k % kIndexChunk;
        if (k == chunk)
            cutoffIndices(modulation + k, cutoff, std::min(kIndexChunk, frames - k), indices);
        const std::int32_t chunkEnd = std::min(chunk + kIndexChunk, frames);
        for (; k < chunkEnd; ++k) {
            offsets = _mm_xor_pd(offsets, _mm_set1_pd(-0.0));
            const std::int32_t index = indices[k - chunk];
            if (index != cached) {
                takeCoefficients(index);
                settling = 3;
            }
            if (settling > 0) {
                const auto shift = [](__m128d& lanes, __m128d& held, double now) {
                    const __m128d lagging = held;
                    held = lanes;
                    lanes = _mm_unpacklo_pd(_mm_set_sd(now), lagging);
                };
                shift(gains, heldGains, current.g);
                shift(feedback1, heldFeedback1, current.a1);
                shift(feedback2, heldFeedback2, current.a2);
                --settling;
            }
            // Section 2's input is section 1's output two frames back.
            const __m128d x = _mm_unpacklo_pd(_mm_cvtps_pd(_mm_load_ss(in + k)), outputsPrevious);
            __m128d input = x;
            if (HighPass) {
                input = _mm_add_pd(_mm_sub_pd(x, _mm_mul_pd(two, inputs)), inputsPrevious);
                inputsPrevious = inputs;
                inputs = x;
            }
            const __m128d sum =
                _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(gains, input),
                                                 _mm_mul_pd(feedback2, outputsPrevious)),
                                      _mm_mul_pd(feedback1, outputs)),
                           offsets);
            outputsPrevious = outputs;
            outputs = _mm_cvtps_pd(_mm_cvtpd_ps(sum));
            _mm_store_ss(out + k - 2, _mm_cvtpd_ps(_mm_unpackhi_pd(outputs, outputs)));
        }
    }
    if (frames > 2) {
        previous = {_mm_cvtsd_f64(heldGains), _mm_cvtsd_f64(heldFeedback1),
                    _mm_cvtsd_f64(heldFeedback2)};
        offset = _mm_cvtsd_f64(offsets);
        y1 = _mm_cvtsd_f64(outputs);
        y1Previous = _mm_cvtsd_f64(outputsPrevious);
        y2 = _mm_cvtsd_f64(_mm_unpackhi_pd(outputs, outputs));
        y2Previous = _mm_cvtsd_f64(_mm_unpackhi_pd(outputsPrevious, outputsPrevious));
        if (HighPass) {
            x1 = _mm_cvtsd_f64(inputs);
            x1Previous = _mm_cvtsd_f64(inputsPrevious);
            x2 = _mm_cvtsd_f64(_mm_unpackhi_pd(inputs, inputs));
            x2Previous = _mm_cvtsd_f64(_mm_unpackhi_pd(inputsPrevious, inputsPrevious));
        }
    }

    // Section 2 of the last two frames (one if the block has one): frame n - 1 with the
    // coefficients and offset before the current ones, frame n with the current ones.
    const auto secondSection = [&](const Coefficients& c, double x, double o) {
        return static_cast<float>(section(c, x, o, x2, x2Previous, y2, y2Previous));
    };
    if (frames >= 2)
        out[frames - 2] = secondSection(previous, y1Previous, -offset);
    out[frames - 1] = secondSection(current, y1, offset);

    offset_ = static_cast<float>(offset);
    section1Output_[0] = section1Output_[1] = static_cast<float>(y1);
    section1Output_[2] = static_cast<float>(y1Previous);
    section2Output_[0] = section2Output_[1] = static_cast<float>(y2);
    section2Output_[2] = static_cast<float>(y2Previous);
    if (HighPass) {
        section1Input_[0] = static_cast<float>(x1);
        section1Input_[1] = static_cast<float>(x1Previous);
        section2Input_[0] = static_cast<float>(x2);
        section2Input_[1] = static_cast<float>(x2Previous);
    }
}

} // namespace talvo
