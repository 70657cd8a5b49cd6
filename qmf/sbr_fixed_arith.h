// High-word products of the fixed-point SBR tools: hi(a, b) = floor(a b / 2^32).
#ifndef ZELAC_QMF_SBR_FIXED_ARITH_H
#define ZELAC_QMF_SBR_FIXED_ARITH_H

#include <emmintrin.h>

#include <cstdint>

#include "transform/fixed_arith.h"
#include "transform/fixed_fft_simd.h"

namespace zel {

// hi(s, a + b) with the sum a + b formed in 64 bits (no wrap).
inline int32_t HighWordOfSum(int32_t s, int32_t a, int32_t b) {
    return static_cast<int32_t>(FloorShift64(int64_t{s} * (int64_t{a} + b), 32));
}

// floor(v / 4)
inline int32_t Quarter(int32_t v) {
    return static_cast<int32_t>(FloorShift64(v, 2));
}

// hi(a, b) in four lanes from the unsigned 32 x 32-bit products: the signed high word is the
// unsigned one less b where a is negative and less a where b is negative (mod 2^32).
inline __m128i HighWord4(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    const __m128i high = fixedsimd::HighWords(even, odd);
    const __m128i fix = _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), b),
                                      _mm_and_si128(_mm_srai_epi32(b, 31), a));
    return _mm_sub_epi32(high, fix);
}

}  // namespace zel

#endif  // ZELAC_QMF_SBR_FIXED_ARITH_H
