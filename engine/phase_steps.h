// The oscillator's phase: a float in (0, kPhaseWrap] that takes one float addition of the
// increment per frame and wraps by one subtraction of kPhaseWrap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace talvo {

constexpr float kPhaseWrap = 6.2831855f; // 2 pi in single precision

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

} // namespace talvo
