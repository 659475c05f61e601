// The oscillator's kernel: the state of its evaluation in one layout, the rotations that carry
// the cosine ratios from frame to frame, the counting of phase steps, and the run loop. Written
// once over four double lanes (engine/lanes.h) and built twice: oscillator.cpp instantiates it
// for SSE2, oscillator_avx2.cpp for AVX2 with FMA. Everything here that is not a template on
// the lanes is `static`, so that neither build can lend the other a function compiled for
// another instruction set.
#pragma once

#include "engine/lanes.h"
#include "engine/oscillator_state.h"
#include "engine/phase_steps.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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
// Half the wrap exceeds pi by this much: t = phase / 2 turns by -(pi + this) at the wrap.
constexpr double kHalfWrapExcess = 0.5 * static_cast<double>(kPhaseWrap) - 3.141592653589793;
// Closer to the pole of a ratio than this, cos(a) from products keeps too few significant
// digits; the few frames there take the direct form.
constexpr double kNearPole = 1.0e-4;
// Frames after which the angles are evaluated directly again.
constexpr std::int32_t kFreshFrames = 512;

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

// The frequency of a run key, in Hz: the whole cents' entry, times the fraction's ratio (1 for
// every untuned key).
static inline double frequencyOf(const OscillatorBlock& b, std::int32_t key) {
    return b.frequencies->hz[key & kCentIndexMask] * b.frequencies->fraction[key >> kCentIndexBits];
}

// The coefficients of a run key: period, increment, harmonic count, order and scale.
static inline void computeCoefficients(OscillatorState& s, std::int32_t index, double f,
                                       float sampleRate) {
    s.coefficientsStale = false;
    s.cachedIndex = static_cast<float>(index);
    s.period = static_cast<float>(sampleRate / f);
    const double harmonicsBelowLimit = std::floor(sampleRate * kHarmonicLimit / f);
    if (harmonicsBelowLimit < 1.0) {
        // No harmonic fits below the limit: the impulse train is empty (a scale of 0) and the
        // phase holds still. The integrators then fall back to zero by their leak, so the
        // level fades over a tenth of a second instead of stepping to silence.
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

// The phase after one step: phase + increment in single precision, less 6.2831855 past it.
static inline float advance(float phase, float increment) {
    phase += increment;
    if (phase > kPhaseWrap)
        phase -= kPhaseWrap;
    return phase;
}

// The rotation by half the difference of two phase steps, one of which may cross the wrap
// (a difference of about 2 pi, whose half turn of pi is a sign, as in stepRotation).
static inline KernelRotation stepDifference(double step, double next, double order) {
    const double difference = step - next; // exact: both are differences of floats
    if (difference < -kHalfPi || difference > kHalfPi) {
        const bool down = difference < 0.0;
        const double rest = down ? difference + kPhaseWrap : difference - kPhaseWrap;
        const KernelRotation r =
            smallRotation(0.5 * rest + (down ? -kHalfWrapExcess : kHalfWrapExcess), order);
        return {-r.c, -r.s, -r.mc, -r.ms};
    }
    return smallRotation(0.5 * difference, order);
}

// The four lanes' turns for the phase step last taken: lanes a1 and M a1 turn by the step plus
// a change of w, a2 and M a2 by the step less it. With V = (cos, cos, cos M, cos M) of the step,
// W the same of its sines, D = (cos, cos, cos M, cos M) of the change and E = (sin, -sin, sin M,
// -sin M): cosines V D - W E, sines W D + V E.
template <class Lanes>
static inline void laneTurn(const Lanes& v, const Lanes& w, const KernelRotation& change,
                            LaneTurn& turn) {
    const Lanes d = Lanes::of(_mm_set1_pd(change.c), _mm_set1_pd(change.mc));
    const Lanes e = Lanes::of(_mm_set_pd(-change.s, change.s), _mm_set_pd(-change.ms, change.ms));
    Lanes::mulSub(v, d, w * e).store(turn.cosines);
    Lanes::mulAdd(w, d, v * e).store(turn.sines);
}

template <class Lanes> [[gnu::noinline]] void rebuildTurns(OscillatorState& s) {
    s.stepTurn = stepRotation(s.stepPhase, s.increment, s.incrementTurn, s.order);
    const Lanes v = Lanes::of(_mm_set1_pd(s.stepTurn.c), _mm_set1_pd(s.stepTurn.mc));
    const Lanes w = Lanes::of(_mm_set1_pd(s.stepTurn.s), _mm_set1_pd(s.stepTurn.ms));
    v.store(s.turns[0].cosines);
    w.store(s.turns[0].sines);
    for (int slot = 0; slot < 2; ++slot)
        if (s.changes[slot] == s.changes[slot])
            laneTurn(v, w, s.changeTurns[slot], s.turns[slot + 1]);
}

// A width change not among the two kept: its turn replaces the older one.
template <class Lanes>
[[gnu::noinline]] const LaneTurn* newWidthChange(OscillatorState& s, double change,
                                                 double changeOfW) {
    const int slot = 1 - s.latestChange;
    s.latestChange = slot;
    s.changes[slot] = change;
    s.changeTurns[slot] = smallRotation(changeOfW, s.order);
    const Lanes v = Lanes::load(s.turns[0].cosines), w = Lanes::load(s.turns[0].sines);
    laneTurn(v, w, s.changeTurns[slot], s.turns[slot + 1]);
    return &s.turns[slot + 1];
}

static inline void forgetWidthChanges(OscillatorState& s) {
    s.changes[0] = s.changes[1] = kNotEvaluated;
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
    // The saw's pole, phase pi - 2 (pi/20 in single precision), lies between two float phases:
    // the nearer leaves |cos a| = 1.6e-8, where even the products' ratio keeps within 1e-6 of
    // the formula, so no saw frame needs this form to stay right; it keeps them exact all the same.
    if (saw)
        return _mm_set1_pd(cosineRatio(order, (kHalfPi - kSawPhaseOffset) - 0.5 * phase));
    double r[2];
    _mm_storeu_pd(r, ratios);
    const double toPole = kHalfPi - 0.5 * phase;
    if (near & 1)
        r[0] = cosineRatio(order, toPole - w);
    if (near & 2)
        r[1] = cosineRatio(order, toPole + w);
    return _mm_loadu_pd(r);
}

// A branch taken on few frames: the frame loops keep their values in registers past its calls.
static inline bool rarely(bool condition) {
    return __builtin_expect(condition, 0);
}

// One oscillator during a loop: what its frames keep in registers, and where it stands in its
// runs.
template <class Lanes> struct Running {
    OscillatorState* s;
    const OscillatorBlock* b;
    Lanes cosines, sines;
    float phase;
    // The integrator and the output in lane 0: both single precision, the integrator widened.
    __m128d integrator;
    __m128 value;
    double stepPhase, widthSum, widthAngle;
    // Copies of the coefficients and of the block's settings, which no store can touch.
    float increment, widthGain;
    double scale, pulseWidth;
    const float* widthOffsets;
    float* out;
    std::int32_t run;    // the current run (of one key)
    std::int32_t runEnd; // the frame after it
    std::int32_t next;   // the next frame that needs more than the plain steps
    // The frame of the last plan and the plain steps it counted from there, unbounded by the run.
    std::int32_t plannedAt, plannedSteps;

    void begin(OscillatorState& state, const OscillatorBlock& block, bool saw) {
        s = &state;
        b = &block;
        cosines = Lanes::load(state.cosines);
        sines = Lanes::load(state.sines);
        phase = state.phase;
        integrator = _mm_set_sd(saw ? state.sawIntegrator : state.pulseIntegrator);
        value = _mm_set_ss(saw ? state.sawOutput : state.pulseOutput);
        stepPhase = state.stepPhase;
        widthSum = state.widthSum;
        widthAngle = state.widthAngle;
        coefficients();
        widthGain = block.widthGain;
        pulseWidth = block.pulseWidth;
        widthOffsets = block.widthOffsets;
        out = block.out;
        run = -1;
        runEnd = 0;
        next = 0;
        plannedAt = plannedSteps = 0;
    }

    void coefficients() {
        increment = s->increment;
        scale = s->scale;
    }

    void finish(bool saw, bool free) {
        cosines.store(s->cosines);
        sines.store(s->sines);
        s->phase = phase;
        const float integratorNow = static_cast<float>(_mm_cvtsd_f64(integrator));
        if (saw) {
            s->sawIntegrator = integratorNow;
            s->sawOutput = _mm_cvtss_f32(value);
        } else {
            s->pulseIntegrator = integratorNow;
            s->pulseOutput = _mm_cvtss_f32(value);
        }
        s->stepPhase = stepPhase;
        s->widthSum = widthSum;
        s->widthAngle = free ? widthSum * kHalfPi : widthAngle;
        // Every frame from the last plan on was plain.
        s->ahead = plannedSteps - (b->frames - plannedAt);
        s->aheadPhase = phase;
        s->aheadIncrement = increment;
        s->aheadStep = stepPhase;
    }
};

// The frames of one oscillator: `Saw` or the pulse, `Free` when every width sum of the block
// (and the last frame's) lies inside the clamps, so that w follows the sum's changes.
template <class Lanes, bool Saw, bool Free> struct Frames {
    using R = Running<Lanes>;

    // The turn into frame k for the step last taken: the width's change picks one.
    static inline const LaneTurn* chooseTurn(R& r, std::int32_t k) {
        OscillatorState& s = *r.s;
        if constexpr (Saw) {
            return &s.turns[0];
        } else {
            const double sum = r.pulseWidth + static_cast<double>(r.widthOffsets[k] * r.widthGain);
            double change, changeOfW;
            if constexpr (Free) {
                change = sum - r.widthSum;
                changeOfW = change * kHalfPi;
            } else {
                const double w = pulseAngle(sum);
                change = changeOfW = w - r.widthAngle;
                r.widthAngle = w;
            }
            r.widthSum = sum;
            // Which of the two kept width changes this is, without a branch: a smooth
            // modulation's changes take both in an order no branch predictor follows (two
            // compares and branches cost the baseline path about 5 % of the voice's time).
            const __m128d changes = _mm_set1_pd(change);
            const int kept = _mm_movemask_pd(_mm_cmpeq_pd(changes, _mm_loadu_pd(s.changes)));
            if (rarely(kept == 0))
                return change == 0.0 ? &s.turns[0] : newWidthChange<Lanes>(s, change, changeOfW);
            return &s.turns[kept];
        }
    }

    static inline void turn(R& r, const LaneTurn* t) {
        const Lanes c = Lanes::load(t->cosines), sn = Lanes::load(t->sines);
        const Lanes turned = Lanes::mulSub(r.cosines, c, r.sines * sn);
        r.sines = Lanes::mulAdd(r.sines, c, r.cosines * sn);
        r.cosines = turned;
    }

    // Frame k from its angles: the ratios, the impulse and the integrator.
    static inline void evaluate(R& r, std::int32_t k) {
        const OscillatorState& s = *r.s;
        const __m128d denominators = r.cosines.lanes01();
        __m128d ratios = _mm_div_pd(r.cosines.lanes23(), denominators);
        // |cos a| < the bound, as squares.
        const int near = _mm_movemask_pd(_mm_cmplt_pd(_mm_mul_pd(denominators, denominators),
                                                      _mm_set1_pd(kNearPole * kNearPole)));
        if (rarely(near != 0)) {
            const double w = Free ? r.widthSum * kHalfPi : r.widthAngle;
            ratios = ratiosNearPole(ratios, near, r.phase, w, s.order, Saw);
        }
        __m128d impulse;
        if constexpr (Saw)
            impulse = _mm_add_sd(ratios, _mm_set_sd(1.0));
        else
            impulse = _mm_sub_sd(ratios, _mm_unpackhi_pd(ratios, ratios));
        impulse = _mm_mul_sd(impulse, _mm_set_sd(r.scale));
        // Both rounded to single precision; the packed conversions write the whole register.
        // The pulse's leak is a float, as is the integrator: their product is exact.
        const __m128d leaked =
            Saw ? _mm_add_sd(impulse, _mm_mul_sd(r.integrator, _mm_set_sd(kSawLeak)))
                : Lanes::exactProductAdd(r.integrator, _mm_set_sd(kPulseLeak), impulse);
        r.integrator = _mm_cvtps_pd(_mm_cvtpd_ps(leaked));
        r.value = _mm_cvtpd_ps(_mm_mul_sd(r.integrator, _mm_set_sd(kOutputGain)));
        _mm_store_ss(r.out + k, r.value);
    }

    // A frame whose phase step is known to be the one last taken, with no wrap.
    static inline void plain(R& r, std::int32_t k) {
        turn(r, chooseTurn(r, k));
        evaluate(r, k);
        r.phase += r.increment;
    }

    // The step after a frame, with the wrap; a new step rebuilds the turns.
    //
    // A step into the next binade of the phase, or across the wrap, is mostly a step of its own,
    // followed by another: the turns are then built for the step after it, and the angles turn
    // now by the difference, so that the next frame can take them as it takes any.
    static inline void stepChecked(R& r, bool rebuildAlways) {
        const float previous = r.phase;
        r.phase = advance(previous, r.increment);
        const double step = static_cast<double>(r.phase) - previous; // exact
        if (step != r.stepPhase || rebuildAlways) {
            const double next = static_cast<double>(advance(r.phase, r.increment)) - r.phase;
            if (next != step) {
                const KernelRotation d = stepDifference(step, next, r.s->order);
                const Lanes v = Lanes::of(_mm_set1_pd(d.c), _mm_set1_pd(d.mc));
                const Lanes w = Lanes::of(_mm_set1_pd(d.s), _mm_set1_pd(d.ms));
                const Lanes turned = Lanes::mulSub(r.cosines, v, r.sines * w);
                r.sines = Lanes::mulAdd(r.sines, v, r.cosines * w);
                r.cosines = turned;
            }
            r.stepPhase = r.s->stepPhase = next;
            rebuildTurns<Lanes>(*r.s);
        }
    }

    // The next frame from k on that is not plain: a new run, a direct evaluation of the
    // angles, or a step that may differ from the last.
    static inline void plan(R& r, std::int32_t k, bool blockStart = false) {
        OscillatorState& s = *r.s;
        std::int32_t plainFrames = 0;
        if (r.increment == 0.0f && r.stepPhase == 0.0) {
            // Above the harmonic limit the phase stands: every step is the last, of 0.
            plainFrames = r.runEnd - k;
            r.plannedSteps = 0;
        } else if (r.runEnd > k) {
            // The count depends on these three alone: the last block's stands while they do.
            const bool counted = blockStart && s.ahead > 0 && r.phase == s.aheadPhase &&
                                 r.increment == s.aheadIncrement && r.stepPhase == s.aheadStep;
            r.plannedSteps = counted ? s.ahead : plainSteps(r.phase, r.increment, r.stepPhase);
            plainFrames = r.plannedSteps < r.runEnd - k ? r.plannedSteps : r.runEnd - k;
        } else {
            r.plannedSteps = 0;
        }
        r.plannedAt = k;
        const std::int32_t beforeFresh = kFreshFrames - s.sinceFresh;
        if (beforeFresh <= 0) {
            s.fresh = true;
            plainFrames = 0;
        } else if (plainFrames > beforeFresh) {
            plainFrames = beforeFresh;
        }
        s.sinceFresh += plainFrames;
        r.next = k + plainFrames;
    }

    // A block that goes on where the last one stopped, at the same index, starts with plain
    // frames; any other starts with a frame that is not.
    static void startBlock(R& r) {
        const OscillatorState& s = *r.s;
        const OscillatorBlock& b = *r.b;
        if (s.coefficientsStale || s.fresh || static_cast<float>(b.runIndex[0]) != s.cachedIndex ||
            !(r.stepPhase == r.stepPhase))
            return;
        r.run = 0;
        r.runEnd = b.runs > 1 ? b.runStart[1] : b.frames;
        plan(r, 0, true);
    }

    // Frame k where it is not plain.
    static void special(R& r, std::int32_t k) {
        OscillatorState& s = *r.s;
        const OscillatorBlock& b = *r.b;
        if (k == r.runEnd) {
            ++r.run;
            r.runEnd = r.run + 1 < b.runs ? b.runStart[r.run + 1] : b.frames;
            const std::int32_t index = b.runIndex[r.run];
            if (s.coefficientsStale || static_cast<float>(index) != s.cachedIndex) {
                computeCoefficients(s, index, frequencyOf(b, index), b.sampleRate);
                s.incrementTurn = rotationOf(0.5 * s.increment, s.order); // exact products
                forgetWidthChanges(s);
                s.fresh = true;
                r.coefficients();
            }
        }
        ++s.sinceFresh;
        if (s.fresh) {
            // The angles evaluated directly for frame k, which then needs no turn; the turns
            // follow the order, built again whatever the step.
            if constexpr (!Saw) {
                r.widthSum = r.pulseWidth + static_cast<double>(r.widthOffsets[k] * r.widthGain);
                r.widthAngle = pulseAngle(r.widthSum);
            }
            s.phase = r.phase;
            evaluateAngles(s, Saw, r.widthAngle);
            r.cosines = Lanes::load(s.cosines);
            r.sines = Lanes::load(s.sines);
            evaluate(r, k);
            stepChecked(r, true);
        } else {
            turn(r, chooseTurn(r, k));
            evaluate(r, k);
            stepChecked(r, false);
        }
        plan(r, k + 1);
    }
};

// One oscillator through one block: plain frames in a tight loop up to the next frame that is
// not, then that one. (Three oscillators interleaved in one loop measured slower: their state
// no longer fits the registers.)
template <class Lanes, bool Saw, bool Free>
void renderOne(OscillatorState& state, const OscillatorBlock& block) {
    using F = Frames<Lanes, Saw, Free>;
    Running<Lanes> r;
    r.begin(state, block, Saw);
    F::startBlock(r);
    const std::int32_t frames = block.frames;
    for (std::int32_t k = 0; k < frames; ++k) {
        for (; k < r.next; ++k)
            F::plain(r, k);
        if (k < frames)
            F::special(r, k);
    }
    r.finish(Saw, Free);
}

// Whether an oscillator's width follows the changes of its sum this block; the kept width
// changes are forgotten when that changes.
static inline bool prepareWidth(OscillatorState& s, const OscillatorBlock& b) {
    const std::int32_t waveform = b.saw ? 0 : 1;
    if (s.angleWaveform != waveform) {
        s.angleWaveform = waveform;
        s.fresh = true;
    }
    const bool free = !b.saw && b.widthFree && s.widthAngle == s.widthSum * kHalfPi;
    if (!b.saw && free != s.changesOfSum) {
        s.changesOfSum = free;
        forgetWidthChanges(s);
    }
    return free;
}

// `count` oscillators, each through its block.
template <class Lanes>
void renderBlocks(OscillatorState* const* states, const OscillatorBlock* blocks, int count) {
    for (int n = 0; n < count; ++n) {
        OscillatorState& s = *states[n];
        const OscillatorBlock& b = blocks[n];
        const bool free = prepareWidth(s, b);
        if (b.saw)
            renderOne<Lanes, true, false>(s, b);
        else if (free)
            renderOne<Lanes, false, true>(s, b);
        else
            renderOne<Lanes, false, false>(s, b);
    }
}

} // namespace kernel
} // namespace talvo
