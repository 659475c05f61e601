// Finding runs of equal values in signal buffers, four frames per comparison (SSE2).
#pragma once

#include <cstdint>

#include <emmintrin.h> // SSE2: the x86-64 baseline, and required of the 32-bit builds

namespace talvo {

// The first k from `from` on (below `frames`) with signal[k] != value, or frames if none. NaN
// differs from everything, itself included.
inline std::int32_t runEnd(const float* signal, float value, std::int32_t from,
                           std::int32_t frames) {
    const __m128 wanted = _mm_set1_ps(value);
    std::int32_t k = from;
    for (; k + 4 <= frames; k += 4) {
        const int differs = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(signal + k), wanted));
        if (differs != 0)
            return k + __builtin_ctz(static_cast<unsigned>(differs));
    }
    while (k < frames && signal[k] == value)
        ++k;
    return k;
}

// The same for two signals at once: the first k where either differs from its value.
inline std::int32_t runEnd(const float* first, float firstValue, const float* second,
                           float secondValue, std::int32_t from, std::int32_t frames) {
    const __m128 wantedFirst = _mm_set1_ps(firstValue);
    const __m128 wantedSecond = _mm_set1_ps(secondValue);
    std::int32_t k = from;
    for (; k + 4 <= frames; k += 4) {
        const __m128 differ = _mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(first + k), wantedFirst),
                                        _mm_cmpneq_ps(_mm_loadu_ps(second + k), wantedSecond));
        const int differs = _mm_movemask_ps(differ);
        if (differs != 0)
            return k + __builtin_ctz(static_cast<unsigned>(differs));
    }
    while (k < frames && first[k] == firstValue && second[k] == secondValue)
        ++k;
    return k;
}

} // namespace talvo
