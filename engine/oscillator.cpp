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

// cos and sin of x; a polynomial for the small angles of the corrections between frames.
inline void cosSin(double x, double& c, double& s) {
    if (std::fabs(x) <= 0.25) {
        // Taylor terms to x^12; the first omitted one is below 3e-18.
        const double x2 = x * x;
        c = 1.0 +
            x2 * (-1.0 / 2 +
                  x2 * (1.0 / 24 +
                        x2 * (-1.0 / 720 + x2 * (1.0 / 40320 +
                                                 x2 * (-1.0 / 3628800 + x2 * (1.0 / 479001600))))));
        s = x *
            (1.0 + x2 * (-1.0 / 6 +
                         x2 * (1.0 / 120 +
                               x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800))))));
    } else {
        c = std::cos(x);
        s = std::sin(x);
    }
}

// The angle x and M x, evaluated directly.
inline KernelRotation rotationOf(double x, double order) {
    const double mx = order * x;
    return {std::cos(x), std::sin(x), std::cos(mx), std::sin(mx)};
}

// A small angle x and M x.
inline KernelRotation smallKernelRotation(double x, double order) {
    KernelRotation r;
    cosSin(x, r.c, r.s);
    cosSin(order * x, r.mc, r.ms);
    return r;
}

// The sum of the two angles.
inline KernelRotation operator*(const KernelRotation& a, const KernelRotation& b) {
    return {a.c * b.c - a.s * b.s, a.s * b.c + a.c * b.s, a.mc * b.mc - a.ms * b.ms,
            a.ms * b.mc + a.mc * b.ms};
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

    // Per block: the state in locals (no store through `out` can touch them), and the rotations
    // of t and w rebuilt from the phase and the pulse angle, so that rounding cannot pile up
    // over more than a block. Per frame: the index, the ratio (or two), the integrator, the
    // phase step. Rare: coefficients (new index), step corrections (the phase's rounding
    // changes, about twice per octave of phase and at the wrap), the direct form near a pole.
    const bool saw = waveform_ == 0;
    const double detune = static_cast<double>(transpose_) + fineTune_;
    const double pulseWidth = pulseWidth_;
    float phase = phase_;
    float increment = phaseIncrement_;
    double order = kernelOrder_;
    double scale = impulseScale_;
    float integrator = saw ? sawIntegrator_ : pulseIntegrator_;
    const double leak = saw ? kSawLeak : kPulseLeak;
    bool rotationStale = rotationStale_;
    KernelRotation incrementTurn{incrementRotation_.c, incrementRotation_.s, incrementRotation_.mc,
                                 incrementRotation_.ms};
    KernelRotation step{stepRotation_.c, stepRotation_.s, stepRotation_.mc, stepRotation_.ms};
    double stepPhase = stepPhase_;
    KernelRotation t{};     // x = phase / 2
    KernelRotation width{}; // x = w
    double widthAngle = std::numeric_limits<double>::quiet_NaN();
    bool resyncDue = true;
    float value = saw ? sawOutput_ : pulseOutput_;

    for (std::int32_t k = 0; k < frames; ++k) {
        const std::int32_t index = centIndex(detune + pitch[k]);
        if (coefficientsStale_ || static_cast<float>(index) != cachedIndex_) {
            recomputeCoefficients(index);
            increment = phaseIncrement_;
            order = kernelOrder_;
            scale = impulseScale_;
            rotationStale = true;
        }

        double impulse = 0.0;
        const bool audible = order != 0.0;
        if (audible) {
            if (rotationStale) {
                incrementTurn = rotationOf(0.5 * increment, order); // exact products
                stepPhase = std::numeric_limits<double>::quiet_NaN();
                widthAngle = std::numeric_limits<double>::quiet_NaN();
                rotationStale = false;
                resyncDue = true;
            }
            if (resyncDue) {
                t = rotationOf(0.5 * phase, order);
                resyncDue = false;
            }
            const double w = saw ? kSawPhaseOffset : pulseAngle(pulseWidth + widthOffset[k]);
            if (w != widthAngle) {
                // Within a block a moving width turns by its change; else w is evaluated.
                width = widthAngle == widthAngle
                            ? width * smallKernelRotation(w - widthAngle, order)
                            : rotationOf(w, order);
                widthAngle = w;
            }
            const double cc = t.c * width.c, ss = t.s * width.s;
            const double mcc = t.mc * width.mc, mss = t.ms * width.ms;
            const double cosA1 = cc - ss; // a1 = t + w
            const double ratio1 = std::fabs(cosA1) >= kNearPole
                                      ? (mcc - mss) / cosA1
                                      : cosineRatio(order, (kHalfPi - 0.5 * phase) - w);
            if (saw) {
                impulse = (ratio1 + 1.0) * scale;
            } else {
                const double cosA2 = cc + ss; // a2 = t - w
                const double ratio2 = std::fabs(cosA2) >= kNearPole
                                          ? (mcc + mss) / cosA2
                                          : cosineRatio(order, (kHalfPi - 0.5 * phase) + w);
                impulse = (ratio1 - ratio2) * scale;
            }
        }

        integrator = static_cast<float>(impulse + integrator * leak);
        value = static_cast<float>(integrator * kOutputGain);
        out[k] = value;

        const float previousPhase = phase;
        phase += increment;
        if (phase > kPhaseWrap)
            phase -= kPhaseWrap;
        if (audible) {
            const double phaseStep = static_cast<double>(phase) - previousPhase; // exact
            if (phaseStep != stepPhase) {
                // The step is the increment plus its rounding to the phase's precision, less
                // 6.2831855 at the wrap; t turns by half of it. The wrap's half turn of pi is a
                // sign for t and, M being odd, for M t.
                stepPhase = phaseStep;
                const bool wrapped = phaseStep < 0.0;
                const double rounding = (wrapped ? phaseStep + kPhaseWrap : phaseStep) - increment;
                step =
                    incrementTurn *
                    smallKernelRotation(0.5 * rounding - (wrapped ? kHalfWrapExcess : 0.0), order);
                if (wrapped)
                    step = {-step.c, -step.s, -step.mc, -step.ms};
            }
            t = t * step;
        }
    }

    phase_ = phase;
    if (saw) {
        sawIntegrator_ = integrator;
        sawOutput_ = value;
    } else {
        pulseIntegrator_ = integrator;
        pulseOutput_ = value;
    }
    rotationStale_ = rotationStale;
    incrementRotation_ = incrementTurn;
    stepRotation_ = step;
    stepPhase_ = stepPhase;
}

} // namespace talvo
