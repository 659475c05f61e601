#include "engine/oscillator.h"

#include "engine/allocation.h"

#include <cmath>
#include <limits>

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
// Half the wrap exceeds pi by this much: t = phase / 2 turns by -(pi + this) at the wrap.
constexpr double kHalfWrapExcess = 0.5 * static_cast<double>(kPhaseWrap) - 3.141592653589793;
// Closer to the pole of the ratio than this, cos(a) from products keeps too few significant
// digits; the few frames there take the direct form.
constexpr double kNearPole = 1.0e-4;

// cos(M a) / cos(a) written with d = pi/2 - a. For odd M = 2h + 1 with h odd,
// cos(M (pi/2 - d)) = -sin(M d) and cos(pi/2 - d) = sin(d), so the ratio is -sin(M d) / sin(d).
// In this form the pole of the cosine ratio at a = pi/2 is the removable point d = 0: both
// sines are evaluated far from cancellation, and d = 0 itself takes the limit -M.
inline double cosineRatio(double order, double d) {
    if (std::fabs(d) < 1.0e-9)
        return -order; // the quadratic term, M^3 d^2 / 6, is below 1e-7 here
    return -std::sin(order * d) / std::sin(d);
}

// Rotation by x: Taylor terms for the small corrections between one phase step and the next
// (|x| is below 2e-3 unless the sample rate is absurd; the first omitted term is under 1e-19).
inline void rotationBy(double x, double& c, double& s) {
    if (std::fabs(x) < 2.0e-3) {
        const double x2 = x * x;
        c = 1.0 - x2 * (0.5 - x2 * (1.0 / 24.0));
        s = x * (1.0 - x2 * (1.0 / 6.0 - x2 * (1.0 / 120.0)));
    } else {
        c = std::cos(x);
        s = std::sin(x);
    }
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
    rotationStale_ = true;
    phaseIncrement_ = static_cast<float>(kTwoPi / period_);
    const double h = 2.0 * std::floor((harmonicsBelowLimit - 1.0) * 0.5) + 1.0;
    harmonicCount_ = static_cast<float>(h);
    impulseScale_ = static_cast<float>(0.5 / h);
    kernelOrder_ = static_cast<float>(2.0 * h + 1.0);
}

void Oscillator::rebuildRotation() {
    rotationStale_ = false;
    const double halfIncrement = 0.5 * phaseIncrement_;
    const double order = kernelOrder_;
    incrementCos_ = std::cos(halfIncrement);
    incrementSin_ = std::sin(halfIncrement);
    incrementMCos_ = std::cos(order * halfIncrement); // exact product: 24-bit times 24-bit
    incrementMSin_ = std::sin(order * halfIncrement);
    stepPhase_ = std::numeric_limits<double>::quiet_NaN();
    widthAngle_ = std::numeric_limits<double>::quiet_NaN();
    resyncPhaseRotation();
}

void Oscillator::resyncPhaseRotation() {
    const double t = 0.5 * phase_;
    const double mt = kernelOrder_ * t; // exact
    cosT_ = std::cos(t);
    sinT_ = std::sin(t);
    cosMT_ = std::cos(mt);
    sinMT_ = std::sin(mt);
}

void Oscillator::setWidthAngle(double w) {
    widthAngle_ = w;
    const double mw = kernelOrder_ * w;
    cosW_ = std::cos(w);
    sinW_ = std::sin(w);
    cosMW_ = std::cos(mw);
    sinMW_ = std::sin(mw);
}

// The phase step is the increment plus its rounding to the phase's precision, minus 6.2831855
// at the wrap; t turns by half of it. The rounding is tiny, so the rotation is the increment's
// corrected by a Taylor term; the wrap adds a half turn (a sign, as M is odd) and the excess.
void Oscillator::setStepRotation(double phaseStep) {
    stepPhase_ = phaseStep;
    const bool wrapped = phaseStep < 0.0;
    const double rounding = (wrapped ? phaseStep + kPhaseWrap : phaseStep) - phaseIncrement_;
    const double x = 0.5 * rounding - (wrapped ? kHalfWrapExcess : 0.0);
    double c, s, cm, sm;
    rotationBy(x, c, s);
    rotationBy(kernelOrder_ * x, cm, sm);
    const double sign = wrapped ? -1.0 : 1.0;
    stepCos_ = sign * (incrementCos_ * c - incrementSin_ * s);
    stepSin_ = sign * (incrementSin_ * c + incrementCos_ * s);
    stepMCos_ = sign * (incrementMCos_ * cm - incrementMSin_ * sm);
    stepMSin_ = sign * (incrementMSin_ * cm + incrementMCos_ * sm);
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

    // The rotations start each block afresh from the phase, so rounding cannot pile up.
    bool resyncDue = true;
    for (std::int32_t k = 0; k < frames; ++k) {
        const std::int32_t index =
            centIndex(static_cast<double>(transpose_) + pitch[k] + fineTune_);
        if (coefficientsStale_ || static_cast<float>(index) != cachedIndex_)
            recomputeCoefficients(index);

        const bool audible = harmonicCount_ != 0.0f;
        double impulse = 0.0;
        if (audible) {
            if (rotationStale_)
                rebuildRotation();
            else if (resyncDue)
                resyncPhaseRotation();
            resyncDue = false;
            const double w = waveform_ == 0
                                 ? kSawPhaseOffset
                                 : pulseAngle(static_cast<double>(pulseWidth_) + widthOffset[k]);
            if (w != widthAngle_)
                setWidthAngle(w);
            const double order = kernelOrder_;
            const double cc = cosT_ * cosW_, ss = sinT_ * sinW_;
            const double mcc = cosMT_ * cosMW_, mss = sinMT_ * sinMW_;
            const double cosA1 = cc - ss, cosMA1 = mcc - mss; // a1 = t + w
            const double ratio1 = std::fabs(cosA1) >= kNearPole
                                      ? cosMA1 / cosA1
                                      : cosineRatio(order, (kHalfPi - 0.5 * phase_) - w);
            if (waveform_ == 0) {
                impulse = (ratio1 + 1.0) * impulseScale_;
            } else {
                const double cosA2 = cc + ss, cosMA2 = mcc + mss; // a2 = t - w
                const double ratio2 = std::fabs(cosA2) >= kNearPole
                                          ? cosMA2 / cosA2
                                          : cosineRatio(order, (kHalfPi - 0.5 * phase_) + w);
                impulse = (ratio1 - ratio2) * impulseScale_;
            }
        }

        float value;
        if (waveform_ == 0) {
            sawIntegrator_ = static_cast<float>(impulse + sawIntegrator_ * kSawLeak);
            value = static_cast<float>(sawIntegrator_ * kOutputGain);
            sawOutput_ = value;
        } else {
            pulseIntegrator_ = static_cast<float>(impulse + pulseIntegrator_ * kPulseLeak);
            value = static_cast<float>(pulseIntegrator_ * kOutputGain);
            pulseOutput_ = value;
        }
        out[k] = value;

        const float previousPhase = phase_;
        phase_ += phaseIncrement_;
        if (phase_ > kPhaseWrap)
            phase_ -= kPhaseWrap;
        if (audible) {
            const double step = static_cast<double>(phase_) - previousPhase; // exact
            if (step != stepPhase_)
                setStepRotation(step);
            const double c = cosT_, s = sinT_, mc = cosMT_, ms = sinMT_;
            cosT_ = c * stepCos_ - s * stepSin_;
            sinT_ = s * stepCos_ + c * stepSin_;
            cosMT_ = mc * stepMCos_ - ms * stepMSin_;
            sinMT_ = ms * stepMCos_ + mc * stepMSin_;
        }
    }
}

} // namespace talvo
