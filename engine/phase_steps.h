// The oscillator's phase: a float in (0, kPhaseWrap] that takes one float addition of the
// increment per frame and wraps by one subtraction of kPhaseWrap.
#pragma once

#include <cstdint>
#include <cstring>

namespace talvo {

constexpr float kPhaseWrap = 6.2831855f; // 2 pi in single precision

// IEEE 754 single precision: a sign bit, 8 exponent bits and 23 fraction bits, with an implicit
// leading 1 for normal numbers; double precision has 11 exponent and 52 fraction bits.
inline constexpr int kFloatFractionBits = 23;
inline constexpr std::uint32_t kFloatFraction = (1u << kFloatFractionBits) - 1;
inline constexpr std::uint32_t kFloatImplicitBit = 1u << kFloatFractionBits;
inline constexpr std::uint32_t kFloatBinadeUnits = kFloatImplicitBit << 1; // 2^24: a binade's top
inline constexpr std::int32_t kFloatExponentBias = 127;
inline constexpr int kDoubleFractionBits = 52;
inline constexpr std::int32_t kDoubleExponentBias = 1023;

// How many of the next frames (at most `most`) step the phase by exactly `step` without a
// wrap. Inside one binade [2^e, 2^(e+1)) of the phase, phase + increment rounds the increment
// to the binade's spacing u, the same for every phase there (an increment exactly halfway
// between two multiples of u rounds to the even one once the phase is even): so while
// phase + n step stays below the binade's top, and at most the wrap point, each step is `step`
// and leaves the phase on the grid. In whole units of u, from the bits of the two floats.
// 0 whenever that cannot be shown. `static`: the oscillator's kernels, built for different
// instruction sets, each keep a copy of their own.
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
    // The phase in units of its binade is its 24-bit mantissa.
    const std::uint32_t at = (phaseBits & kFloatFraction) | kFloatImplicitBit;
    std::uint32_t units = mantissa;
    if (shift > 0) {
        const std::uint32_t rest = mantissa & ((1u << shift) - 1);
        const std::uint32_t half = 1u << (shift - 1);
        units = (mantissa >> shift) + (rest > half ? 1u : 0u);
        if (rest == half) {
            // Halfway: the sum rounds to an even number of units, so from an even phase every
            // step is the even one of the two neighbours of the increment.
            if ((at & 1u) != 0)
                return 0;
            units += units & 1u;
        }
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

// The same without a limit: the steps left in the phase's binade and before the wrap (at most
// 2^24). From a phase n steps further on, the count is n fewer.
static inline std::int32_t plainSteps(float phase, float increment, double step) {
    return plainSteps(phase, increment, step, static_cast<std::int32_t>(kFloatBinadeUnits));
}

} // namespace talvo
