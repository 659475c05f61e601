#include "engine/oscillator.h"

#include "engine/allocation.h"

#include <cmath>

namespace talvo {

namespace {

constexpr double kBaseFrequency = 8.175;                  // Hz at 0 cents (MIDI note 0)
constexpr double kOctavesPerCent = 0.0008333333333333334; // 1 / 1200
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kHarmonicLimit = 0.48; // highest harmonic, times the rate
// pi/20 rounded to single precision: shifts the saw's impulse peak to phase 0.9 pi.
constexpr double kSawPhaseOffset = 0.15707963705062866;
constexpr double kMinPulseAngle = 0.15707963267948966; // pi/20: 0.1 of the cycle
constexpr double kMaxPulseAngle = 1.413716694115407;   // 9 pi/20: 0.9 of the cycle
// Leak per frame: a time constant of 1 / (1 - leak) frames, a tenth of a second at 44.1 kHz.
constexpr double kSawLeak = 0.999773268;
constexpr double kPulseLeak = static_cast<double>(0.99977326f);
constexpr double kOutputGain = 3300.0 * 0.000226732; // about 0.75, scaled by 1 - leak
constexpr float kPhaseWrap = 6.2831855f;             // 2 pi in single precision

// cos(M a) / cos(a) written with d = pi/2 - a. For odd M = 2h + 1 with h odd,
// cos(M (pi/2 - d)) = -sin(M d) and cos(pi/2 - d) = sin(d), so the ratio is -sin(M d) / sin(d).
// In this form the pole of the cosine ratio at a = pi/2 is the removable point d = 0: both
// sines are evaluated far from cancellation, and d = 0 itself takes the limit -M.
inline double cosineRatio(double order, double d) {
    if (std::fabs(d) < 1.0e-9)
        return -order; // the quadratic term, M^3 d^2 / 6, is below 1e-7 here
    return -std::sin(order * d) / std::sin(d);
}

inline std::int32_t centIndex(double cents) {
    // Clamped in floating point before the conversion; NaN takes the lowest entry.
    if (!(cents >= 0.0))
        return 0;
    if (cents >= Oscillator::kTableSize - 1)
        return Oscillator::kTableSize - 1;
    return static_cast<std::int32_t>(cents);
}

inline double pulseAngle(double widthSum) {
    double w = widthSum * kHalfPi;
    if (!(w >= kMinPulseAngle)) // also NaN
        return kMinPulseAngle;
    if (w > kMaxPulseAngle)
        return kMaxPulseAngle;
    return w;
}

} // namespace

Oscillator::Oscillator() noexcept {
    frequencyTable_ = static_cast<float*>(engineAllocate(kTableSize * sizeof(float)));
    if (!frequencyTable_) {
        ready_ = 0;
        return;
    }
    // Filled again at every sample-rate set-up; filled here too so that no path reads it unset.
    buildTable();
}

Oscillator::~Oscillator() {
    engineFree(frequencyTable_);
}

void Oscillator::setValue(std::int32_t index, float value) {
    switch (index) {
    case 0:
        waveformValue_ = value;
        waveform_ = value > 0.5f ? 1 : 0;
        break;
    case 1:
        transpose_ = value * 100.0f;
        break;
    case 2:
        fineTune_ = value;
        break;
    case 3:
        pulseWidth_ = value;
        break;
    default:
        break;
    }
}

void Oscillator::setupSampleRate(float rate) {
    // A rate that is not a positive finite number keeps the previous one.
    if (std::isfinite(rate) && rate > 0.0f) {
        sampleRate_ = rate;
        inverseSampleRate_ = 1.0f / rate;
    }
    buildTable();
    coefficientsStale_ = true;
}

void Oscillator::buildTable() {
    if (!frequencyTable_)
        return;
    for (std::int32_t i = 0; i < kTableSize; ++i)
        frequencyTable_[i] =
            static_cast<float>(kBaseFrequency * std::pow(2.0, i * kOctavesPerCent));
}

void Oscillator::recomputeCoefficients(std::int32_t index) {
    coefficientsStale_ = false;
    cachedIndex_ = static_cast<float>(index);
    const double f = frequencyTable_[index];
    period_ = static_cast<float>(sampleRate_ / f);
    const double harmonicsBelowLimit = std::floor(sampleRate_ * kHarmonicLimit / f);
    if (harmonicsBelowLimit < 1.0) {
        // No harmonic fits below the limit: the impulse train is empty (M = 0 makes the ratio
        // 0) and the phase holds still. The integrators then fall back to zero by their leak,
        // so the level fades over a tenth of a second instead of stepping to silence.
        phaseIncrement_ = 0.0f;
        harmonicCount_ = 0.0f;
        kernelOrder_ = 0.0f;
        impulseScale_ = 0.0f;
        return;
    }
    phaseIncrement_ = static_cast<float>(kTwoPi / period_);
    const double h = 2.0 * std::floor((harmonicsBelowLimit - 1.0) * 0.5) + 1.0;
    harmonicCount_ = static_cast<float>(h);
    impulseScale_ = static_cast<float>(0.5 / h);
    kernelOrder_ = static_cast<float>(2.0 * h + 1.0);
}

void Oscillator::processBlock(const PortList& inputs, const PortList& outputs,
                              std::int32_t frames) {
    if (frames <= 0 || inputs.length < 2 || outputs.length < 1 || !inputs[0] || !inputs[1] ||
        !outputs[0])
        return;
    const float* pitch = inputs[0];
    const float* widthOffset = inputs[1];
    float* out = outputs[0];
    if (!ready_) {
        for (std::int32_t k = 0; k < frames; ++k)
            out[k] = 0.0f;
        return;
    }

    for (std::int32_t k = 0; k < frames; ++k) {
        const std::int32_t index =
            centIndex(static_cast<double>(transpose_) + pitch[k] + fineTune_);
        if (coefficientsStale_ || static_cast<float>(index) != cachedIndex_)
            recomputeCoefficients(index);

        const double order = kernelOrder_;
        const double halfPhase = 0.5 * phase_;
        float value;
        if (waveform_ == 0) {
            const double d = (kHalfPi - kSawPhaseOffset) - halfPhase;
            const double impulse = (cosineRatio(order, d) + 1.0) * impulseScale_;
            sawIntegrator_ = static_cast<float>(impulse + sawIntegrator_ * kSawLeak);
            value = static_cast<float>(sawIntegrator_ * kOutputGain);
            sawOutput_ = value;
        } else {
            const double w = pulseAngle(static_cast<double>(pulseWidth_) + widthOffset[k]);
            const double d1 = (kHalfPi - halfPhase) - w; // pi/2 - (t + w)
            const double d2 = (kHalfPi - halfPhase) + w; // pi/2 - (t - w)
            const double impulse =
                (cosineRatio(order, d1) - cosineRatio(order, d2)) * impulseScale_;
            pulseIntegrator_ = static_cast<float>(impulse + pulseIntegrator_ * kPulseLeak);
            value = static_cast<float>(pulseIntegrator_ * kOutputGain);
            pulseOutput_ = value;
        }

        phase_ += phaseIncrement_;
        if (phase_ > kPhaseWrap)
            phase_ -= kPhaseWrap;
        out[k] = value;
    }
}

} // namespace talvo
