// Four double lanes: the vector type the oscillator's kernel is written in. Two SSE2 registers
// on the baseline path; one AVX register (with fused multiply-adds) in the translation unit
// built for AVX2 and FMA.
#pragma once

#include <emmintrin.h> // SSE2: the x86-64 baseline, and required of the 32-bit builds
#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#endif

namespace talvo {

// Lanes 0 and 1 in `low`, 2 and 3 in `high`; loads and stores need 16-byte alignment. mulAdd and
// mulSub round twice.
struct Sse2Lanes {
    __m128d low, high;

    static Sse2Lanes load(const double* p) { return {_mm_load_pd(p), _mm_load_pd(p + 2)}; }
    void store(double* p) const {
        _mm_store_pd(p, low);
        _mm_store_pd(p + 2, high);
    }
    static Sse2Lanes of(__m128d lanes01, __m128d lanes23) { return {lanes01, lanes23}; }
    __m128d lanes01() const { return low; }
    __m128d lanes23() const { return high; }

    friend Sse2Lanes operator*(Sse2Lanes a, Sse2Lanes b) {
        return {_mm_mul_pd(a.low, b.low), _mm_mul_pd(a.high, b.high)};
    }
    friend Sse2Lanes operator+(Sse2Lanes a, Sse2Lanes b) {
        return {_mm_add_pd(a.low, b.low), _mm_add_pd(a.high, b.high)};
    }
    friend Sse2Lanes operator-(Sse2Lanes a, Sse2Lanes b) {
        return {_mm_sub_pd(a.low, b.low), _mm_sub_pd(a.high, b.high)};
    }
    // a b + c and a b - c.
    static Sse2Lanes mulAdd(Sse2Lanes a, Sse2Lanes b, Sse2Lanes c) { return a * b + c; }
    static Sse2Lanes mulSub(Sse2Lanes a, Sse2Lanes b, Sse2Lanes c) { return a * b - c; }
    // Lane 0: a b + c for a product that is exact in double precision, so that fused or not
    // the sum rounds once.
    static __m128d exactProductAdd(__m128d a, __m128d b, __m128d c) {
        return _mm_add_sd(c, _mm_mul_sd(a, b));
    }
};

#if defined(__AVX2__) && defined(__FMA__)
// mulAdd and mulSub round once.
struct Avx2Lanes {
    __m256d lanes;

    static Avx2Lanes load(const double* p) { return {_mm256_loadu_pd(p)}; }
    void store(double* p) const { _mm256_storeu_pd(p, lanes); }
    static Avx2Lanes of(__m128d lanes01, __m128d lanes23) {
        return {_mm256_insertf128_pd(_mm256_castpd128_pd256(lanes01), lanes23, 1)};
    }
    __m128d lanes01() const { return _mm256_castpd256_pd128(lanes); }
    __m128d lanes23() const { return _mm256_extractf128_pd(lanes, 1); }

    friend Avx2Lanes operator*(Avx2Lanes a, Avx2Lanes b) {
        return {_mm256_mul_pd(a.lanes, b.lanes)};
    }
    friend Avx2Lanes operator+(Avx2Lanes a, Avx2Lanes b) {
        return {_mm256_add_pd(a.lanes, b.lanes)};
    }
    friend Avx2Lanes operator-(Avx2Lanes a, Avx2Lanes b) {
        return {_mm256_sub_pd(a.lanes, b.lanes)};
    }
    static Avx2Lanes mulAdd(Avx2Lanes a, Avx2Lanes b, Avx2Lanes c) {
        return {_mm256_fmadd_pd(a.lanes, b.lanes, c.lanes)};
    }
    static Avx2Lanes mulSub(Avx2Lanes a, Avx2Lanes b, Avx2Lanes c) {
        return {_mm256_fmsub_pd(a.lanes, b.lanes, c.lanes)};
    }
    // As Sse2Lanes's, one operation shorter on the chain.
    static __m128d exactProductAdd(__m128d a, __m128d b, __m128d c) {
        return _mm_fmadd_sd(a, b, c);
    }
};
#endif

} // namespace talvo
