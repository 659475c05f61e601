// The oscillator's kernel: the state of its evaluation in one layout, the rotations that carry
// the cosine ratios from frame to frame, the counting of phase steps, and the run loop. Written
// once over four double lanes (engine/lanes.h) and built twice: oscillator.cpp instantiates it
// for SSE2, oscillator_avx2.cpp for AVX2 with FMA. Everything here that is not a template on
// the lanes is `static`, so that neither build can lend the other a function compiled for
// another instruction set.
#pragma once

#include "engine/lanes.h"
#include "engine/oscillator_state.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace talvo {

namespace kernel {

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
// Closer to the pole of a ratio than this, cos(a) from products keeps too few significant
// digits; the few frames there take the direct form.
constexpr double kNearPole = 1.0e-4;
// Frames after which the angles are evaluated directly again.
constexpr std::int32_t kFreshFrames = 512;

// IEEE 754 single precision: a sign bit, 8 exponent bits and 23 fraction bits, with an implicit
// leading 1 for normal numbers; double precision has 11 exponent and 52 fraction bits.
constexpr int kFloatFractionBits = 23;
constexpr std::uint32_t kFloatFraction = (1u << kFloatFractionBits) - 1;
constexpr std::uint32_t kFloatImplicitBit = 1u << kFloatFractionBits;
constexpr std::uint32_t kFloatBinadeUnits = kFloatImplicitBit << 1; // 2^24: a binade's top
constexpr std::int32_t kFloatExponentBias = 127;
constexpr int kDoubleFractionBits = 52;
constexpr std::int32_t kDoubleExponentBias = 1023;

// The reference forms: the formulas as written, in double precision.
static inline double referenceSawImpulse(double phase, double order, double scale) {
    const double a = phase * 0.5 + kSawPhaseOffset;
    return (std::cos(order * a) / std::cos(a) + 1.0) * scale;
}
static inline double referencePulseImpulse(double phase, double w, double order, double scale) {
    const double a1 = phase * 0.5 + w, a2 = phase * 0.5 - w;
    return (std::cos(order * a1) / std::cos(a1) - std::cos(order * a2) / std::cos(a2)) * scale;
}

// cos(M a) / cos(a) written with d = pi/2 - a. For odd M = 2h + 1 with h odd,
// cos(M (pi/2 - d)) = -sin(M d) and cos(pi/2 - d) = sin(d), so the ratio is -sin(M d) / sin(d).
// In this form the pole of the cosine ratio at a = pi/2 is the removable point d = 0: both
// sines are evaluated far from cancellation, and d = 0 itself takes the limit -M.
static inline double cosineRatio(double order, double d) {
    if (std::fabs(d) < 1.0e-9)
        return -order; // the quadratic term, M^3 d^2 / 6, is below 1e-7 here
    return -std::sin(order * d) / std::sin(d);
}

// cos and sin of x; polynomials for the small angles of the corrections between frames, of
// a degree that keeps the first omitted term below 5e-18.
static inline void cosSin(double x, double& c, double& s) {
    const double x2 = x * x;
    const double magnitude = std::fabs(x);
    if (magnitude <= 0.00390625) {
        // |x| <= 2^-8: x^6 / 720 < 5e-18.
        c = 1.0 + x2 * (-1.0 / 2 + x2 * (1.0 / 24));
        s = x * (1.0 + x2 * (-1.0 / 6 + x2 * (1.0 / 120)));
    } else if (magnitude <= 0.0625) {
        // |x| <= 2^-4: x^10 / 10! < 3e-19.
        c = 1.0 + x2 * (-1.0 / 2 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320))));
        s = x *
            (1.0 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880)))));
    } else if (magnitude <= 0.25) {
        // Taylor terms to x^12; the first omitted one is below 3e-18.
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
static inline KernelRotation rotationOf(double x, double order) {
    const double mx = order * x;
    return {std::cos(x), std::sin(x), std::cos(mx), std::sin(mx)};
}

// A small angle x and M x.
static inline KernelRotation smallRotation(double x, double order) {
    KernelRotation r;
    cosSin(x, r.c, r.s);
    cosSin(order * x, r.mc, r.ms);
    return r;
}

// The sum of the two angles.
static inline KernelRotation sumOf(const KernelRotation& a, const KernelRotation& b) {
    return {a.c * b.c - a.s * b.s, a.s * b.c + a.c * b.s, a.mc * b.mc - a.ms * b.ms,
            a.ms * b.mc + a.mc * b.ms};
}

// The rotation of one phase step: the increment plus its rounding to the phase's precision,
// less 6.2831855 at the wrap; the angles turn by half of it. The wrap's half turn of pi is a
// sign for x and, M being odd, for M x.
static inline KernelRotation stepRotation(double phaseStep, float increment,
                                          const KernelRotation& incrementTurn, double order) {
    const bool wrapped = phaseStep < 0.0;
    const double rounding = (wrapped ? phaseStep + kPhaseWrap : phaseStep) - increment;
    KernelRotation step = sumOf(
        incrementTurn, smallRotation(0.5 * rounding - (wrapped ? kHalfWrapExcess : 0.0), order));
    if (wrapped)
        step = {-step.c, -step.s, -step.mc, -step.ms};
    return step;
}

// The four lanes' turn for a phase step and a change of w: lanes a1 and M a1 turn by the step
// plus the change, a2 and M a2 by the step less it.
static inline void laneTurn(const KernelRotation& step, const KernelRotation& change,
                            LaneTurn& turn) {
    turn.cosines[0] = step.c * change.c - step.s * change.s;
    turn.cosines[1] = step.c * change.c + step.s * change.s;
    turn.cosines[2] = step.mc * change.mc - step.ms * change.ms;
    turn.cosines[3] = step.mc * change.mc + step.ms * change.ms;
    turn.sines[0] = step.s * change.c + step.c * change.s;
    turn.sines[1] = step.s * change.c - step.c * change.s;
    turn.sines[2] = step.ms * change.mc + step.mc * change.ms;
    turn.sines[3] = step.ms * change.mc - step.mc * change.ms;
}

static inline double pulseAngle(double widthSum) {
    double w = widthSum * kHalfPi;
    if (!(w >= kMinPulseAngle)) // also NaN
        return kMinPulseAngle;
    if (w > kMaxPulseAngle)
        return kMaxPulseAngle;
    return w;
}

// How many of the next frames (at most `most`) step the phase by exactly `step` without a
// wrap. Inside one binade [2^e, 2^(e+1)) of the phase, phase + increment rounds the increment
// to the binade's spacing u, the same for every phase there unless the increment lies exactly
// halfway between two multiples of u (then the rounding to even alternates): so while
// phase + n step stays below the binade's top, and at most the wrap point, each step is `step`
// and leaves the phase on the grid. In whole units of u, from the bits of the two floats.
// 0 whenever that cannot be shown.
static inline std::int32_t plainSteps(float phase, float increment, double step,
                                      std::int32_t most) {
    if (!(phase > 0.0f) || !(increment > 0.0f) || most <= 0)
        return 0;
    std::uint32_t phaseBits, incrementBits, wrapBits;
    std::memcpy(&phaseBits, &phase, sizeof phaseBits);
    std::memcpy(&incrementBits, &increment, sizeof incrementBits);
    std::memcpy(&wrapBits, &kPhaseWrap, sizeof wrapBits);
    const auto phaseExponent = static_cast<std::int32_t>(phaseBits >> kFloatFractionBits);
    const auto incrementExponent = static_cast<std::int32_t>(incrementBits >> kFloatFractionBits);
    const auto wrapExponent = static_cast<std::int32_t>(wrapBits >> kFloatFractionBits);
    // Subnormal floats, an increment wider than the binade and a phase past the wrap's binade
    // take the frame-by-frame steps.
    if (phaseExponent == 0 || incrementExponent == 0 || incrementExponent > phaseExponent ||
        phaseExponent > wrapExponent)
        return 0;
    const std::int32_t shift = phaseExponent - incrementExponent; // increment = m / 2^shift units
    if (shift > kFloatFractionBits + 1)
        return 0; // below half a unit: the phase would stand
    const std::uint32_t mantissa = (incrementBits & kFloatFraction) | kFloatImplicitBit;
    std::uint32_t units = mantissa;
    if (shift > 0) {
        const std::uint32_t rest = mantissa & ((1u << shift) - 1);
        const std::uint32_t half = 1u << (shift - 1);
        if (rest == half)
            return 0;
        units = (mantissa >> shift) + (rest > half ? 1u : 0u);
    }
    if (units == 0)
        return 0;
    // u = 2^(e - bias - 23) as a double.
    const std::uint64_t spacingBits =
        static_cast<std::uint64_t>(phaseExponent - kFloatExponentBias - kFloatFractionBits +
                                   kDoubleExponentBias)
        << kDoubleFractionBits;
    double spacing;
    std::memcpy(&spacing, &spacingBits, sizeof spacing);
    if (units * spacing != step) // exact: at most 25 bits times a power of two
        return 0;
    // The phase in units of its binade is its 24-bit mantissa.
    const std::uint32_t at = (phaseBits & kFloatFraction) | kFloatImplicitBit;
    std::uint32_t n = (kFloatBinadeUnits - at - 1) / units;
    if (phaseExponent == wrapExponent) {
        const std::uint32_t wrapAt = (wrapBits & kFloatFraction) | kFloatImplicitBit;
        if (at > wrapAt)
            return 0;
        const std::uint32_t toWrap = (wrapAt - at) / units;
        n = n < toWrap ? n : toWrap;
    }
    return n < static_cast<std::uint32_t>(most) ? static_cast<std::int32_t>(n) : most;
}

// The coefficients of a cent index: period, increment, harmonic count, order and scale.
static inline void computeCoefficients(OscillatorState& s, std::int32_t index, double f,
                                       float sampleRate) {
    s.coefficientsStale = false;
    s.cachedIndex = static_cast<float>(index);
    s.period = static_cast<float>(sampleRate / f);
    const double harmonicsBelowLimit = std::floor(sampleRate * kHarmonicLimit / f);
    if (harmonicsBelowLimit < 1.0) {
        // No harmonic fits below the limit: the impulse train is empty (M = 0 makes the ratio
        // 0) and the phase holds still. The integrators then fall back to zero by their leak,
        // so the level fades over a tenth of a second instead of stepping to silence.
        s.increment = 0.0f;
        s.harmonicCount = 0.0f;
        s.order = 0.0f;
        s.scale = 0.0f;
        return;
    }
    s.increment = static_cast<float>(kTwoPi / s.period);
    const double h = 2.0 * std::floor((harmonicsBelowLimit - 1.0) * 0.5) + 1.0;
    s.harmonicCount = static_cast<float>(h);
    s.scale = static_cast<float>(0.5 / h);
    s.order = static_cast<float>(2.0 * h + 1.0);
}

// The turns of the last phase step, for the width standing and for the two kept changes.
[[gnu::noinline]] static inline void rebuildTurns(OscillatorState& s) {
    s.stepTurn = stepRotation(s.stepPhase, s.increment, s.incrementTurn, s.order);
    laneTurn(s.stepTurn, KernelRotation{}, s.turns[0]);
    for (int slot = 0; slot < 2; ++slot)
        if (s.changes[slot] == s.changes[slot])
            laneTurn(s.stepTurn, s.changeTurns[slot], s.turns[slot + 1]);
}

// A width change not among the two kept: its turn replaces the older one.
[[gnu::noinline]] static inline const LaneTurn* newWidthChange(OscillatorState& s, double change,
                                                               double changeOfW) {
    const int slot = 1 - s.latestChange;
    s.latestChange = slot;
    s.changes[slot] = change;
    s.changeTurns[slot] = smallRotation(changeOfW, s.order);
    laneTurn(s.stepTurn, s.changeTurns[slot], s.turns[slot + 1]);
    return &s.turns[slot + 1];
}

static inline void forgetWidthChanges(OscillatorState& s) {
    s.changes[0] = s.changes[1] = std::numeric_limits<double>::quiet_NaN();
}

// The angles of the frame about to be evaluated, directly: lanes a1, a2, M a1, M a2 (the saw's
// a, a, M a, M a).
[[gnu::noinline]] static inline void evaluateAngles(OscillatorState& s, bool saw, double w) {
    const double t = 0.5 * s.phase;
    const double order = s.order;
    KernelRotation first, second;
    if (saw) {
        first = second = rotationOf(t + kSawPhaseOffset, order);
    } else {
        first = rotationOf(t + w, order);
        second = rotationOf(t - w, order);
    }
    s.cosines[0] = first.c;
    s.cosines[1] = second.c;
    s.cosines[2] = first.mc;
    s.cosines[3] = second.mc;
    s.sines[0] = first.s;
    s.sines[1] = second.s;
    s.sines[2] = first.ms;
    s.sines[3] = second.ms;
    s.fresh = false;
    s.sinceFresh = 0;
}

// The ratios of a frame next to a pole, in the direct form: `near` has bit 0 for a1 (the saw's
// a) and bit 1 for a2.
[[gnu::noinline]] static inline __m128d ratiosNearPole(__m128d ratios, int near, float phase,
                                                       double w, double order, bool saw) {
    double r[2];
    _mm_storeu_pd(r, ratios);
    if (saw)
        return _mm_set1_pd(cosineRatio(order, (kHalfPi - kSawPhaseOffset) - 0.5 * phase));
    const double toPole = kHalfPi - 0.5 * phase;
    if (near & 1)
        r[0] = cosineRatio(order, toPole - w);
    if (near & 2)
        r[1] = cosineRatio(order, toPole + w);
    return _mm_loadu_pd(r);
}

// One run of frames at one set of coefficients, above the harmonic limit's silence. Per frame:
// the width's turn is chosen (pulse), the four angles turn, the ratios and the integrator; the
// phase steps. `Free`: every width sum of the block is inside the clamps, and the last frame's
// was too.
template <class Lanes, bool Saw, bool Free>
void renderRun(OscillatorState& s, const OscillatorBlock& b, std::int32_t k, std::int32_t end) {
    float phase = s.phase;
    const float increment = s.increment;
    const double order = s.order, scale = s.scale;
    const double leak = Saw ? kSawLeak : kPulseLeak;
    float integrator = Saw ? s.sawIntegrator : s.pulseIntegrator;
    float value = Saw ? s.sawOutput : s.pulseOutput;
    double stepPhase = s.stepPhase;
    double widthSum = s.widthSum, widthAngle = s.widthAngle;
    const double pulseWidth = b.pulseWidth;
    const float* offsets = b.widthOffsets;
    const float gain = b.widthGain;
    float* out = b.out;
    Lanes cosines = Lanes::load(s.cosines), sines = Lanes::load(s.sines);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d nearPole = _mm_set1_pd(kNearPole);

    // The turn into frame k for the step last taken: the width's change picks one.
    const auto chooseTurn = [&](std::int32_t at) __attribute__((always_inline))->const LaneTurn* {
        if constexpr (Saw) {
            return &s.turns[0];
        } else {
            const double sum = pulseWidth + static_cast<double>(offsets[at] * gain);
            double change, changeOfW;
            if constexpr (Free) {
                change = sum - widthSum;
                changeOfW = change * kHalfPi;
            } else {
                const double w = pulseAngle(sum);
                change = changeOfW = w - widthAngle;
                widthAngle = w;
            }
            widthSum = sum;
            if (change == s.changes[0])
                return &s.turns[1];
            if (change == s.changes[1])
                return &s.turns[2];
            if (change == 0.0)
                return &s.turns[0];
            return newWidthChange(s, change, changeOfW);
        }
    };
    // Frame k: the ratios of the angles, the impulse and the integrator.
    const auto evaluate = [&](std::int32_t at) __attribute__((always_inline)) {
        const __m128d denominators = cosines.lanes01();
        __m128d ratios = _mm_div_pd(cosines.lanes23(), denominators);
        const int near =
            _mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(denominators, magnitude), nearPole));
        if (near != 0) {
            const double w = Saw ? 0.0 : Free ? widthSum * kHalfPi : widthAngle;
            ratios = ratiosNearPole(ratios, near, phase, w, order, Saw);
        }
        double impulse;
        if constexpr (Saw)
            impulse = (_mm_cvtsd_f64(ratios) + 1.0) * scale;
        else
            impulse = _mm_cvtsd_f64(_mm_sub_sd(ratios, _mm_unpackhi_pd(ratios, ratios))) * scale;
        integrator = static_cast<float>(impulse + integrator * leak);
        value = static_cast<float>(integrator * kOutputGain);
        out[at] = value;
    };
    const auto turn = [&](const LaneTurn* t) __attribute__((always_inline)) {
        const Lanes c = Lanes::load(t->cosines), sn = Lanes::load(t->sines);
        const Lanes turned = Lanes::mulSub(cosines, c, sines * sn);
        sines = Lanes::mulAdd(sines, c, cosines * sn);
        cosines = turned;
    };
    // The phase's step after frame k, with the wrap; a new step rebuilds the turns.
    const auto stepChecked = [&]() __attribute__((always_inline)) {
        const float previous = phase;
        phase += increment;
        if (phase > kPhaseWrap)
            phase -= kPhaseWrap;
        const double step = static_cast<double>(phase) - previous; // exact
        if (step != stepPhase) {
            stepPhase = s.stepPhase = step;
            rebuildTurns(s);
        }
    };

    while (k < end) {
        if (s.fresh) {
            // The angles evaluated directly for frame k, which then needs no turn.
            if constexpr (!Saw) {
                widthSum = pulseWidth + static_cast<double>(offsets[k] * gain);
                widthAngle = pulseAngle(widthSum);
            }
            s.phase = phase;
            evaluateAngles(s, Saw, widthAngle);
            cosines = Lanes::load(s.cosines);
            sines = Lanes::load(s.sines);
            evaluate(k);
            ++k;
            ++s.sinceFresh;
            // The turns follow the order: built again whatever the step.
            const float previous = phase;
            phase += increment;
            if (phase > kPhaseWrap)
                phase -= kPhaseWrap;
            stepPhase = s.stepPhase = static_cast<double>(phase) - previous;
            rebuildTurns(s);
            continue;
        }
        // Frames whose phase step is known to be the one last taken, with no wrap: the phase
        // only adds the increment. At most up to the next direct evaluation.
        std::int32_t plain = plainSteps(phase, increment, stepPhase, end - k);
        if (plain > kFreshFrames - s.sinceFresh)
            plain = kFreshFrames - s.sinceFresh > 0 ? kFreshFrames - s.sinceFresh : 0;
        const std::int32_t plainEnd = k + plain;
        s.sinceFresh += plain;
        for (; k < plainEnd; ++k) {
            turn(chooseTurn(k));
            evaluate(k);
            phase += increment;
        }
        // Then frame by frame, as long as the step keeps changing: a step into the next binade
        // or across the wrap is followed by another new one.
        for (double before = stepPhase; k < end;) {
            turn(chooseTurn(k));
            evaluate(k);
            ++k;
            ++s.sinceFresh;
            stepChecked();
            if (stepPhase == before)
                break;
            before = stepPhase;
        }
        if (s.sinceFresh >= kFreshFrames)
            s.fresh = true;
    }

    s.phase = phase;
    if constexpr (Saw) {
        s.sawIntegrator = integrator;
        s.sawOutput = value;
    } else {
        s.pulseIntegrator = integrator;
        s.pulseOutput = value;
    }
    s.widthSum = widthSum;
    s.widthAngle = Free ? widthSum * kHalfPi : widthAngle;
    cosines.store(s.cosines);
    sines.store(s.sines);
}

// Above the harmonic limit: no impulses, the phase stands, the integrator leaks away.
static inline void renderSilent(OscillatorState& s, bool saw, float* out, std::int32_t k,
                                std::int32_t end) {
    const double leak = saw ? kSawLeak : kPulseLeak;
    float integrator = saw ? s.sawIntegrator : s.pulseIntegrator;
    float value = saw ? s.sawOutput : s.pulseOutput;
    for (; k < end; ++k) {
        integrator = static_cast<float>(integrator * leak);
        value = static_cast<float>(integrator * kOutputGain);
        out[k] = value;
    }
    if (saw) {
        s.sawIntegrator = integrator;
        s.sawOutput = value;
    } else {
        s.pulseIntegrator = integrator;
        s.pulseOutput = value;
    }
}

// One block: run by run, a coefficient computation where the index changes.
template <class Lanes> void renderBlock(OscillatorState& s, const OscillatorBlock& b) {
    const std::int32_t waveform = b.saw ? 0 : 1;
    if (s.angleWaveform != waveform) {
        s.angleWaveform = waveform;
        s.fresh = true;
    }
    // The kept width changes are changes of the sum only while every sum is inside the
    // clamps, this block's and the last frame's.
    const bool free = b.widthFree && s.widthAngle == s.widthSum * kHalfPi;
    if (free != s.changesOfSum) {
        s.changesOfSum = free;
        forgetWidthChanges(s);
        if (!s.fresh && s.stepPhase == s.stepPhase)
            rebuildTurns(s);
    }
    for (std::int32_t r = 0; r < b.runs; ++r) {
        const std::int32_t start = b.runStart[r];
        const std::int32_t end = r + 1 < b.runs ? b.runStart[r + 1] : b.frames;
        const std::int32_t index = b.runIndex[r];
        if (s.coefficientsStale || static_cast<float>(index) != s.cachedIndex) {
            computeCoefficients(s, index, b.frequencies[index], b.sampleRate);
            s.incrementTurn = rotationOf(0.5 * s.increment, s.order); // exact products
            s.stepPhase = std::numeric_limits<double>::quiet_NaN();
            forgetWidthChanges(s);
            s.fresh = true;
        }
        if (s.order == 0.0f)
            renderSilent(s, b.saw, b.out, start, end);
        else if (b.saw)
            renderRun<Lanes, true, false>(s, b, start, end);
        else if (free)
            renderRun<Lanes, false, true>(s, b, start, end);
        else
            renderRun<Lanes, false, false>(s, b, start, end);
    }
}

} // namespace kernel
} // namespace talvo
