#include "engine/oscillator.h"

#include "engine/runs.h"
#include "engine/shared_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h> // SSE2: the x86-64 baseline, and required of the 32-bit builds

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

// cos and sin of x; polynomials for the small angles of the corrections between frames, of
// a degree that keeps the first omitted term below 5e-18.
inline void cosSin(double x, double& c, double& s) {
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

// The rotation of one phase step: the increment plus its rounding to the phase's precision,
// less 6.2831855 at the wrap; the angles turn by half of it. The wrap's half turn of pi is a
// sign for x and, M being odd, for M x. Rare (about twice per octave of phase, and at the
// wrap), so kept out of the frame loop.
[[gnu::noinline]] KernelRotation stepRotation(double phaseStep, float increment,
                                              KernelRotation incrementTurn, double order) {
    const bool wrapped = phaseStep < 0.0;
    const double rounding = (wrapped ? phaseStep + kPhaseWrap : phaseStep) - increment;
    KernelRotation step =
        incrementTurn *
        smallKernelRotation(0.5 * rounding - (wrapped ? kHalfWrapExcess : 0.0), order);
    if (wrapped)
        step = {-step.c, -step.s, -step.mc, -step.ms};
    return step;
}

inline std::int32_t centIndex(double cents) {
    // Clamped in floating point before the conversion; NaN takes the lowest entry.
    if (!(cents >= 0.0))
        return 0;
    if (cents >= Oscillator::kTableSize - 1)
        return Oscillator::kTableSize - 1;
    return static_cast<std::int32_t>(cents);
}

// Frames after which the rotations are rebuilt from the phase and the width directly.
constexpr std::int32_t kResyncFrames = 512;

// Frames whose cent indices are computed together, ahead of the runs.
constexpr std::int32_t kIndexChunk = 256;

// index[k] = centIndex(detune + pitch[k]), two frames at a time in double precision. The clamps
// come before the conversion (max turns NaN into its second operand, 0); in range the
// truncation is the floor.
inline void centIndices(const float* pitch, double detune, std::int32_t frames,
                        std::int32_t* index) {
    const __m128d offset = _mm_set1_pd(detune);
    const __m128d lowest = _mm_setzero_pd();
    const __m128d highest = _mm_set1_pd(Oscillator::kTableSize - 1);
    std::int32_t k = 0;
    for (; k + 2 <= frames; k += 2) {
        const __m128 pair =
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pitch + k)));
        const __m128d cents = _mm_add_pd(_mm_cvtps_pd(pair), offset);
        const __m128d held = _mm_min_pd(_mm_max_pd(cents, lowest), highest);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(index + k), _mm_cvttpd_epi32(held));
    }
    for (; k < frames; ++k)
        index[k] = centIndex(detune + pitch[k]);
}

// The first k from `from` on with index[k] != value (frames if none), four at a time.
inline std::int32_t sameIndexEnd(const std::int32_t* index, std::int32_t from, std::int32_t frames,
                                 std::int32_t value) {
    const __m128i wanted = _mm_set1_epi32(value);
    std::int32_t k = from;
    for (; k + 4 <= frames; k += 4) {
        const __m128i same =
            _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(index + k)), wanted);
        const int differs = ~_mm_movemask_ps(_mm_castsi128_ps(same)) & 0xf;
        if (differs != 0)
            return k + __builtin_ctz(static_cast<unsigned>(differs));
    }
    while (k < frames && index[k] == value)
        ++k;
    return k;
}

inline double pulseAngle(double widthSum) {
    double w = widthSum * kHalfPi;
    if (!(w >= kMinPulseAngle)) // also NaN
        return kMinPulseAngle;
    if (w > kMaxPulseAngle)
        return kMaxPulseAngle;
    return w;
}

// An angle x and M x as two lanes each: {cos x, cos M x} and {sin x, sin M x}, so that one
// packed product turns both.
struct PairRotation {
    __m128d cosines = _mm_set_pd(1.0, 1.0);
    __m128d sines = _mm_setzero_pd();
};

inline PairRotation pairOf(const KernelRotation& r) {
    return {_mm_set_pd(r.mc, r.c), _mm_set_pd(r.ms, r.s)};
}

inline KernelRotation kernelOf(const PairRotation& r) {
    KernelRotation k;
    k.c = _mm_cvtsd_f64(r.cosines);
    k.mc = _mm_cvtsd_f64(_mm_unpackhi_pd(r.cosines, r.cosines));
    k.s = _mm_cvtsd_f64(r.sines);
    k.ms = _mm_cvtsd_f64(_mm_unpackhi_pd(r.sines, r.sines));
    return k;
}

// The sum of the two angles, in both lanes.
inline PairRotation turn(const PairRotation& a, const PairRotation& b) {
    return {_mm_sub_pd(_mm_mul_pd(a.cosines, b.cosines), _mm_mul_pd(a.sines, b.sines)),
            _mm_add_pd(_mm_mul_pd(a.sines, b.cosines), _mm_mul_pd(a.cosines, b.sines))};
}

// A small angle x and M x (a width change between frames), both lanes at once: the
// polynomial's degree follows the larger angle, M x.
inline PairRotation smallPairRotation(double x, double order) {
    const double mx = order * x;
    const double magnitude = std::fabs(mx);
    if (magnitude > 0.0625)
        return pairOf(smallKernelRotation(x, order));
    const __m128d v = _mm_set_pd(mx, x);
    const __m128d v2 = _mm_mul_pd(v, v);
    const auto splat = [](double c) { return _mm_set1_pd(c); };
    __m128d c, sPoly;
    if (magnitude <= 0.00390625) {
        // |M x| <= 2^-8: x^6 / 720 < 5e-18.
        c = _mm_add_pd(splat(-1.0 / 2), _mm_mul_pd(v2, splat(1.0 / 24)));
        sPoly = _mm_add_pd(splat(-1.0 / 6), _mm_mul_pd(v2, splat(1.0 / 120)));
    } else {
        // |M x| <= 2^-4: x^10 / 10! < 3e-19.
        c = _mm_add_pd(splat(-1.0 / 720), _mm_mul_pd(v2, splat(1.0 / 40320)));
        c = _mm_add_pd(splat(1.0 / 24), _mm_mul_pd(v2, c));
        c = _mm_add_pd(splat(-1.0 / 2), _mm_mul_pd(v2, c));
        sPoly = _mm_add_pd(splat(-1.0 / 5040), _mm_mul_pd(v2, splat(1.0 / 362880)));
        sPoly = _mm_add_pd(splat(1.0 / 120), _mm_mul_pd(v2, sPoly));
        sPoly = _mm_add_pd(splat(-1.0 / 6), _mm_mul_pd(v2, sPoly));
    }
    c = _mm_add_pd(splat(1.0), _mm_mul_pd(v2, c));
    const __m128d sines = _mm_mul_pd(v, _mm_add_pd(splat(1.0), _mm_mul_pd(v2, sPoly)));
    return {c, sines};
}

// The range of sums whose product with pi/2 lies inside the pulse angle's clamps: the lowest
// sum with sum x pi/2 >= pi/20 and the highest with sum x pi/2 <= 9 pi/20, as evaluated.
double freeSumBound(bool lowest) {
    const double limit = lowest ? kMinPulseAngle : kMaxPulseAngle;
    double sum = limit / kHalfPi;
    const auto inside = [&](double s) {
        return lowest ? s * kHalfPi >= limit : s * kHalfPi <= limit;
    };
    const double outward = lowest ? -1.0 : 2.0;
    const double inward = lowest ? 2.0 : -1.0;
    while (!inside(sum))
        sum = std::nextafter(sum, inward);
    while (inside(std::nextafter(sum, outward)))
        sum = std::nextafter(sum, outward);
    return sum;
}
const double kFreeSumLowest = freeSumBound(true);
const double kFreeSumHighest = freeSumBound(false);

// The pulse angle w = clamp((pulse width + offset) x pi/2) and its rotation. A moving width
// turns by its change from frame to frame; the offsets are floats on a fine grid that a smooth
// modulation crosses in steps of a few sizes only, so the turns of the last two changes of the
// sum are kept and reused while w stays inside its clamps.
struct WidthTrack {
    PairRotation rotation;
    double angle = std::numeric_limits<double>::quiet_NaN(); // NaN: not evaluated yet
    double sum = 0.0;  // pulse width + offset that gave the angle
    bool free = false; // the angle is sum x pi/2, unclamped
    // The last two changes of the sum and their turns; `latest` says which was made last.
    double change0 = std::numeric_limits<double>::quiet_NaN();
    double change1 = std::numeric_limits<double>::quiet_NaN();
    PairRotation turn0, turn1;
    bool latest = false;

    void set(double newSum, double order) {
        const double w = pulseAngle(newSum);
        if (w == angle)
            return;
        const bool newFree = w == newSum * kHalfPi;
        if (free && newFree) {
            const double change = newSum - sum;
            if (change == change0) {
                rotation = turn(rotation, turn0);
            } else if (change == change1) {
                rotation = turn(rotation, turn1);
            } else {
                changeTurn(change, order);
            }
        } else if (angle == angle) {
            rotation = turn(rotation, smallPairRotation(w - angle, order));
        } else {
            rotation = pairOf(rotationOf(w, order));
        }
        angle = w;
        sum = newSum;
        free = newFree;
    }

    // Within the clamps, from one free sum to another, for a change not seen lately (the frame
    // loop takes the two kept turns itself).
    [[gnu::noinline]] void changeTurnOutOfLine(double change, double order) {
        changeTurn(change, order);
    }

    // A change not seen lately: its turn replaces the older of the two kept.
    void changeTurn(double change, double order) {
        const PairRotation t = smallPairRotation(change * kHalfPi, order);
        if (latest) {
            change0 = change;
            turn0 = t;
        } else {
            change1 = change;
            turn1 = t;
        }
        latest = !latest;
        rotation = turn(rotation, t);
    }

    // The rotation carried over from the last block; the kept turns are not.
    void restore(const PairRotation& kept, double keptAngle, double keptSum) {
        rotation = kept;
        angle = keptAngle;
        sum = keptSum;
        free = keptAngle == keptSum * kHalfPi;
        change0 = change1 = std::numeric_limits<double>::quiet_NaN();
    }

    // After a change of the kernel order: everything is evaluated afresh.
    void forget() {
        angle = change0 = change1 = std::numeric_limits<double>::quiet_NaN();
        free = false;
    }
};

// Whether pulse width + offset stays inside the clamps on every frame (NaN does not): the
// offsets' extremes, four at a time.
inline bool sumsStayFree(const float* offsets, std::int32_t frames, double pulseWidth) {
    __m128 low = _mm_set1_ps(offsets[0]), high = low;
    std::int32_t k = 0;
    for (; k + 4 <= frames; k += 4) {
        const __m128 v = _mm_loadu_ps(offsets + k);
        // A NaN lane makes the comparison below fail through the unordered test.
        if (_mm_movemask_ps(_mm_cmpunord_ps(v, v)) != 0)
            return false;
        low = _mm_min_ps(low, v);
        high = _mm_max_ps(high, v);
    }
    float lowest = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
    float highest = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
    for (; k < frames; ++k) {
        if (!(offsets[k] == offsets[k]))
            return false;
        lowest = std::min(lowest, offsets[k]);
        highest = std::max(highest, offsets[k]);
    }
    return pulseWidth + lowest >= kFreeSumLowest && pulseWidth + highest <= kFreeSumHighest;
}

} // namespace

void CentFrequencies::fill() {
    for (std::int32_t i = 0; i < kSize; ++i)
        hz[i] = static_cast<float>(kBaseFrequency * std::pow(2.0, i * kOctavesPerCent));
}

Oscillator::Oscillator() noexcept : frequencies_(SharedTable<CentFrequencies>::acquire(0)) {
    if (!frequencies_)
        ready_ = 0;
}

Oscillator::~Oscillator() {
    SharedTable<CentFrequencies>::release(frequencies_);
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
    // The frequency table does not depend on the rate.
    coefficientsStale_ = true;
}

void Oscillator::recomputeCoefficients(std::int32_t index) {
    coefficientsStale_ = false;
    cachedIndex_ = static_cast<float>(index);
    const double f = frequencies_->hz[index];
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

// The state one block of rendering works on: copies of the fields. Each run loop takes its
// own copies into locals (registers) and writes them back when it ends.
struct Oscillator::Render {
    float phase, increment;
    double order, scale;
    float integrator;
    double leak;
    float value;
    KernelRotation incrementTurn; // x = half the phase increment
    PairRotation step;            // x = half the phase step last taken
    double stepPhase;             // that step, radians
    // x = phase / 2 for the pulse; phase / 2 + pi/20 for the saw, whose angle a is tracked
    // directly.
    PairRotation angle;
    WidthTrack width;
};

namespace {

// How many of the next frames (at most `most`) step the phase by exactly `step` without a
// wrap. Inside one binade [2^e, 2^(e+1)) of the phase, phase + increment rounds the increment
// to the binade's spacing u, the same for every phase there unless the increment lies exactly
// halfway between two multiples of u (then the rounding to even alternates): so while
// phase + n step stays below the binade's top, and at most the wrap point, each step is `step`
// and leaves the phase on the grid. In whole units of u, from the bits of the two floats.
// 0 whenever that cannot be shown.
inline std::int32_t plainSteps(float phase, float increment, double step, std::int32_t most) {
    if (!(phase > 0.0f) || !(increment > 0.0f) || most <= 0)
        return 0;
    std::uint32_t phaseBits, incrementBits, wrapBits;
    std::memcpy(&phaseBits, &phase, sizeof phaseBits);
    std::memcpy(&incrementBits, &increment, sizeof incrementBits);
    std::memcpy(&wrapBits, &kPhaseWrap, sizeof wrapBits);
    const std::int32_t phaseExponent = static_cast<std::int32_t>(phaseBits >> 23);
    const std::int32_t incrementExponent = static_cast<std::int32_t>(incrementBits >> 23);
    const std::int32_t wrapExponent = static_cast<std::int32_t>(wrapBits >> 23);
    // Subnormal floats, an increment wider than the binade and a phase past the wrap's binade
    // take the frame-by-frame steps.
    if (phaseExponent == 0 || incrementExponent == 0 || incrementExponent > phaseExponent ||
        phaseExponent > wrapExponent)
        return 0;
    constexpr std::uint32_t kImplicit = 0x800000, kFraction = 0x7fffff;
    const std::int32_t shift =
        phaseExponent - incrementExponent; // the increment in units: m / 2^shift
    if (shift > 24)
        return 0; // below half a unit: the phase would stand
    const std::uint32_t mantissa = (incrementBits & kFraction) | kImplicit;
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
    const std::uint64_t spacingBits = static_cast<std::uint64_t>(phaseExponent - 150 + 1023) << 52;
    double spacing;
    std::memcpy(&spacing, &spacingBits, sizeof spacing);
    if (units * spacing != step) // exact: at most 25 bits times a power of two
        return 0;
    // The phase in units of its binade is its 24-bit mantissa; the top is 2^24 units.
    const std::uint32_t at = (phaseBits & kFraction) | kImplicit;
    std::uint32_t n = (0x1000000u - at - 1) / units;
    if (phaseExponent == wrapExponent) {
        const std::uint32_t wrapAt = (wrapBits & kFraction) | kImplicit;
        if (at > wrapAt)
            return 0;
        n = std::min(n, (wrapAt - at) / units);
    }
    return static_cast<std::int32_t>(std::min<std::uint32_t>(n, static_cast<std::uint32_t>(most)));
}

// pulseFree: a moving width whose sums all stay inside the clamps for the whole run.
enum class Shape { saw, pulse, pulseModulated, pulseFree };

// A run of frames at one set of coefficients. Per frame: the ratio (or two) of the kernel, the
// integrator, the phase step and one rotation of the angle; with a moving pulse width, the
// width's turn too.
template <Shape Wave>
void renderRun(Oscillator::Render& state, float* out, const float* widthOffset, std::int32_t frames,
               double pulseWidth) {
    float phase = state.phase;
    const float increment = state.increment;
    const double order = state.order, scale = state.scale, leak = state.leak;
    float integrator = state.integrator;
    float value = state.value;
    PairRotation step = state.step;
    double stepPhase = state.stepPhase;
    PairRotation angle = state.angle;
    WidthTrack width = state.width;
    // The free width's rotation and sum, kept out of `width` in the frame loop.
    PairRotation widthRotation = width.rotation;
    double widthSum = width.sum;
    const KernelRotation incrementTurn = state.incrementTurn;

    // Frame k's impulse, integrator and output.
    const auto render = [&](std::int32_t k) __attribute__((always_inline)) {
        double impulse;
        if constexpr (Wave == Shape::saw) {
            // cos(M a) / cos(a); the direct form for the few frames next to the pole, where
            // cos(a) from products keeps too few significant digits.
            const double cosine = _mm_cvtsd_f64(angle.cosines);
            const double ratio =
                std::fabs(cosine) >= kNearPole
                    ? _mm_cvtsd_f64(_mm_unpackhi_pd(angle.cosines, angle.cosines)) / cosine
                    : cosineRatio(order, (kHalfPi - kSawPhaseOffset) - 0.5 * phase);
            impulse = (ratio + 1.0) * scale;
        } else {
            if constexpr (Wave == Shape::pulseModulated) {
                width.set(pulseWidth + widthOffset[k], order);
            } else if constexpr (Wave == Shape::pulseFree) {
                // w is the sum times pi/2 throughout: the width turns by the sum's change,
                // and w itself is needed only next to a pole. A smooth modulation's changes
                // take one of the two kept turns on nearly every frame.
                // The kept changes are never 0, and the sums (0.1 to 0.9) differ by far more
                // than the smallest normal number: a change of 0 is a sum that stands.
                const double sum = pulseWidth + widthOffset[k];
                const double change = sum - widthSum;
                if (change == width.change0) {
                    widthRotation = turn(widthRotation, width.turn0);
                } else if (change == width.change1) {
                    widthRotation = turn(widthRotation, width.turn1);
                } else if (change != 0.0) {
                    width.rotation = widthRotation;
                    width.changeTurnOutOfLine(change, order);
                    widthRotation = width.rotation;
                }
                widthSum = sum;
            }
            // With a1 = t + w and a2 = t - w: lanes {cos a, cos M a} of both from products.
            const PairRotation& widthNow =
                Wave == Shape::pulseFree ? widthRotation : width.rotation;
            const __m128d p = _mm_mul_pd(angle.cosines, widthNow.cosines);
            const __m128d q = _mm_mul_pd(angle.sines, widthNow.sines);
            const __m128d first = _mm_sub_pd(p, q);
            const __m128d second = _mm_add_pd(p, q);
            const __m128d denominators = _mm_unpacklo_pd(first, second);
            const __m128d ratios = _mm_div_pd(_mm_unpackhi_pd(first, second), denominators);
            const __m128d magnitudes = _mm_andnot_pd(_mm_set1_pd(-0.0), denominators);
            const int nearPole = _mm_movemask_pd(_mm_cmplt_pd(magnitudes, _mm_set1_pd(kNearPole)));
            double difference;
            if (nearPole == 0) {
                difference = _mm_cvtsd_f64(_mm_sub_sd(ratios, _mm_unpackhi_pd(ratios, ratios)));
            } else {
                const double toPole = kHalfPi - 0.5 * phase;
                const double w = Wave == Shape::pulseFree ? widthSum * kHalfPi : width.angle;
                const double r1 =
                    nearPole & 1 ? cosineRatio(order, toPole - w) : _mm_cvtsd_f64(ratios);
                const double r2 = nearPole & 2 ? cosineRatio(order, toPole + w)
                                               : _mm_cvtsd_f64(_mm_unpackhi_pd(ratios, ratios));
                difference = r1 - r2;
            }
            impulse = difference * scale;
        }
        integrator = static_cast<float>(impulse + integrator * leak);
        value = static_cast<float>(integrator * kOutputGain);
        out[k] = value;
    };

    std::int32_t k = 0;
    while (k < frames) {
        // Frames whose phase step is known to be the one last taken, with no wrap: the phase
        // only adds the increment and the angle turns by the same step.
        const std::int32_t plainEnd = k + plainSteps(phase, increment, stepPhase, frames - k);
        for (; k < plainEnd; ++k) {
            render(k);
            phase += increment;
            angle = turn(angle, step);
        }
        // Then frame by frame, as long as the step keeps changing: a step into the next binade
        // or across the wrap is followed by another new one.
        for (bool changed = true; changed && k < frames; ++k) {
            render(k);
            const float previousPhase = phase;
            phase += increment;
            if (phase > kPhaseWrap)
                phase -= kPhaseWrap;
            const double phaseStep = static_cast<double>(phase) - previousPhase; // exact
            changed = phaseStep != stepPhase;
            if (changed) {
                stepPhase = phaseStep;
                step = pairOf(stepRotation(phaseStep, increment, incrementTurn, order));
            }
            angle = turn(angle, step);
        }
    }

    state.phase = phase;
    state.integrator = integrator;
    state.value = value;
    state.step = step;
    state.stepPhase = stepPhase;
    state.angle = angle;
    if constexpr (Wave == Shape::pulseFree) {
        width.rotation = widthRotation;
        width.sum = widthSum;
        width.angle = widthSum * kHalfPi;
    }
    state.width = width;
}

// Above the harmonic limit: no impulses, the phase stands, the integrator leaks away.
void renderSilent(Oscillator::Render& state, float* out, std::int32_t frames) {
    float integrator = state.integrator;
    float value = state.value;
    for (std::int32_t k = 0; k < frames; ++k) {
        integrator = static_cast<float>(integrator * state.leak);
        value = static_cast<float>(integrator * kOutputGain);
        out[k] = value;
    }
    state.integrator = integrator;
    state.value = value;
}

} // namespace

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

    // Per block: the state in locals (no store through `out` can touch them) and the cent
    // indices of up to 256 frames at a time. The block is rendered in runs of frames that share
    // one whole-cent index; per run: at most one coefficient computation, and the rotations
    // rebuilt from the phase and w once 512 frames have passed since the last time, so that
    // rounding cannot pile up whatever the block size. Per frame: the ratio (or two), the
    // integrator, the phase step and one rotation; with a moving pulse width, its turn too.
    // Rare: step corrections (the phase's rounding changes, about twice per octave of phase
    // and at the wrap) and the direct form near a pole.
    const bool saw = waveform_ == 0;
    const double detune = static_cast<double>(transpose_) + fineTune_;
    const double pulseWidth = pulseWidth_;
    Render r;
    r.phase = phase_;
    r.increment = phaseIncrement_;
    r.order = kernelOrder_;
    r.scale = impulseScale_;
    r.integrator = saw ? sawIntegrator_ : pulseIntegrator_;
    r.leak = saw ? kSawLeak : kPulseLeak;
    r.value = saw ? sawOutput_ : pulseOutput_;
    r.incrementTurn = incrementRotation_;
    r.step = pairOf(stepRotation_);
    r.stepPhase = stepPhase_;
    // The rotations run on from the last block unless they belong to the other waveform.
    r.angle = pairOf(angleRotation_);
    r.width.restore(pairOf(widthRotation_), widthAngle_, widthSum_);
    bool rotationStale = rotationStale_;
    std::int32_t sinceResync = framesSinceResync_;
    bool resyncDue = angleWaveform_ != waveform_;
    std::int32_t cached = static_cast<std::int32_t>(cachedIndex_);

    std::int32_t indices[kIndexChunk];
    for (std::int32_t start = 0; start < frames;) {
        if (start % kIndexChunk == 0)
            centIndices(pitch + start, detune, std::min(kIndexChunk, frames - start), indices);
        const std::int32_t chunkStart = start - start % kIndexChunk;
        const std::int32_t chunkEnd = std::min(chunkStart + kIndexChunk, frames);
        const std::int32_t index = indices[start - chunkStart];
        if (coefficientsStale_ || index != cached) {
            recomputeCoefficients(index);
            cached = index;
            r.increment = phaseIncrement_;
            r.order = kernelOrder_;
            r.scale = impulseScale_;
            rotationStale = true;
        }
        const std::int32_t end = chunkStart + sameIndexEnd(indices, start - chunkStart + 1,
                                                           chunkEnd - chunkStart, index);
        const std::int32_t length = end - start;

        if (r.order == 0.0) {
            renderSilent(r, out + start, length);
        } else {
            if (rotationStale) {
                r.incrementTurn = rotationOf(0.5 * r.increment, r.order); // exact products
                r.stepPhase = std::numeric_limits<double>::quiet_NaN();
                r.width.forget();
                rotationStale = false;
                resyncDue = true;
            }
            // Rebuilt from the phase and w every so many frames (whatever the block size), so that
            // rounding cannot pile up.
            if (resyncDue || sinceResync >= kResyncFrames) {
                r.angle =
                    pairOf(rotationOf(0.5 * r.phase + (saw ? kSawPhaseOffset : 0.0), r.order));
                r.width.forget();
                resyncDue = false;
                sinceResync = 0;
            }
            sinceResync += length;
            if (saw) {
                renderRun<Shape::saw>(r, out + start, nullptr, length, 0.0);
            } else {
                const float runWidth = widthOffset[start];
                const bool widthMoves = runEnd(widthOffset, runWidth, start + 1, end) < end;
                r.width.set(pulseWidth + runWidth, r.order);
                if (widthMoves && r.width.free &&
                    sumsStayFree(widthOffset + start, length, pulseWidth))
                    renderRun<Shape::pulseFree>(r, out + start, widthOffset + start, length,
                                                pulseWidth);
                else if (widthMoves)
                    renderRun<Shape::pulseModulated>(r, out + start, widthOffset + start, length,
                                                     pulseWidth);
                else
                    renderRun<Shape::pulse>(r, out + start, nullptr, length, pulseWidth);
            }
        }
        start = end;
    }

    phase_ = r.phase;
    if (saw) {
        sawIntegrator_ = r.integrator;
        sawOutput_ = r.value;
    } else {
        pulseIntegrator_ = r.integrator;
        pulseOutput_ = r.value;
    }
    rotationStale_ = rotationStale;
    angleRotation_ = kernelOf(r.angle);
    widthRotation_ = kernelOf(r.width.rotation);
    widthAngle_ = r.width.angle;
    widthSum_ = r.width.sum;
    angleWaveform_ = waveform_;
    framesSinceResync_ = sinceResync;
    incrementRotation_ = r.incrementTurn;
    stepRotation_ = kernelOf(r.step);
    stepPhase_ = r.stepPhase;
}

} // namespace talvo
