// Four-lane int32 helpers of the fixed-point FFT and filterbanks (SSE2 and SSSE3): wrapping sums,
// signed 32x32-bit products (their high words, also summed in 64 bits, and mul31), and the
// product by sqrt(1/2), each lane equal to the scalar helpers of transform/fixed_arith.h for every
// input.
//
// The signed products come from unsigned ones: with ua = a + 2^32 [a < 0],
// a k = ua uk - 2^32 ([a < 0] k + [k < 0] a) mod 2^64, so the high word of a sum of products is
// the high word of the unsigned sum less the masked operands, in 32 bits.
#ifndef ZELAC_TRANSFORM_FIXED_FFT_SIMD_H
#define ZELAC_TRANSFORM_FIXED_FFT_SIMD_H

#include <emmintrin.h>
#include <tmmintrin.h>

#include <cstdint>

namespace zel::fixedsimd {

using V = __m128i;

inline V Load(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
inline void Store(int32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
inline V Add(V a, V b) { return _mm_add_epi32(a, b); }
inline V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
inline V Neg(V a) { return _mm_sub_epi32(_mm_setzero_si128(), a); }
inline V Shl2(V a) { return _mm_slli_epi32(a, 2); }
// Lane i negated (wrapping) where the sign pattern has -1, kept where it has 1.
inline V Signs(V a, int s0, int s1, int s2, int s3) { return _mm_sign_epi32(a, _mm_setr_epi32(s0, s1, s2, s3)); }
// (a0, a1, a2, a3) -> (a1, a0, a3, a2): real and imaginary parts of interleaved values exchanged.
inline V SwapPairs(V a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)); }
// The low 64 bits of a with the high 64 bits of b.
inline V LowHigh(V a, V b) { return _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(b), _mm_castsi128_pd(a))); }
// Lane 0 of b, lanes 1 to 3 of a.
inline V WithLane0(V a, V b) { return _mm_castps_si128(_mm_move_ss(_mm_castsi128_ps(a), _mm_castsi128_ps(b))); }

// Lanes (1, 3) of the 64-bit sums even and odd, which hold the products of lanes (0, 2) and
// (1, 3), back in lane order.
inline V HighWords(V even, V odd) {
    const V e1e3o1o3 = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(even), _mm_castsi128_ps(odd), _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_shuffle_epi32(e1e3o1o3, _MM_SHUFFLE(3, 1, 2, 0));
}

// Lanes (0, 2) of the 64-bit products even and odd, the low words of the products, in lane order.
inline V LowWords(V even, V odd) {
    const V e0e2o0o2 = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(even), _mm_castsi128_ps(odd), _MM_SHUFFLE(2, 0, 2, 0)));
    return _mm_shuffle_epi32(e0e2o0o2, _MM_SHUFFLE(3, 1, 2, 0));
}

// The signed 64-bit products a k per lane as their high words (floor(a k / 2^32)) and low words.
struct Products {
    V high, low;
};
inline Products SignedProducts(V a, V k) {
    const V even = _mm_mul_epu32(a, k);
    const V odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(k, 32));
    const V fix = _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), k),
                                _mm_and_si128(_mm_srai_epi32(k, 31), a));
    return {_mm_sub_epi32(HighWords(even, odd), fix), LowWords(even, odd)};
}
// hi(a, k) = floor(a k / 2^32) per lane.
inline V HighOfProduct(V a, V k) { return SignedProducts(a, k).high; }
// mul31(a, k) = floor(a k / 2^31) cut to 32 bits per lane: bits 31..62 of the product.
inline V Mul31(V a, V k) {
    const Products p = SignedProducts(a, k);
    return _mm_or_si128(_mm_slli_epi32(p.high, 1), _mm_srli_epi32(p.low, 31));
}
// (a3, a2, a1, a0): the lanes in reverse order.
inline V Reverse(V a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(0, 1, 2, 3)); }

// An operand of the products: its lanes, its odd lanes moved to the even ones, its sign masks.
struct Operand {
    V v, odd, sign;
};
inline Operand MakeOperand(V v) { return {v, _mm_srli_epi64(v, 32), _mm_srai_epi32(v, 31)}; }
// An operand whose odd lanes repeat its even ones, (a, a, b, b).
inline Operand MakeEvenPairOperand(V v) { return {v, v, _mm_srai_epi32(v, 31)}; }

// floor((a k + b l) / 2^32) per lane, the two signed products summed exactly modulo 2^64.
inline V HighOfProductSum(const Operand& a, const Operand& k, const Operand& b, const Operand& l) {
    const V even = _mm_add_epi64(_mm_mul_epu32(a.v, k.v), _mm_mul_epu32(b.v, l.v));
    const V odd = _mm_add_epi64(_mm_mul_epu32(a.odd, k.odd), _mm_mul_epu32(b.odd, l.odd));
    const V fixA = _mm_add_epi32(_mm_and_si128(a.sign, k.v), _mm_and_si128(k.sign, a.v));
    const V fixB = _mm_add_epi32(_mm_and_si128(b.sign, l.v), _mm_and_si128(l.sign, b.v));
    return _mm_sub_epi32(HighWords(even, odd), _mm_add_epi32(fixA, fixB));
}

// The 64-bit sums a k + b l per lane (exact modulo 2^64) as their high and low words.
inline Products ProductSum(const Operand& a, const Operand& k, const Operand& b, const Operand& l) {
    const V even = _mm_add_epi64(_mm_mul_epu32(a.v, k.v), _mm_mul_epu32(b.v, l.v));
    const V odd = _mm_add_epi64(_mm_mul_epu32(a.odd, k.odd), _mm_mul_epu32(b.odd, l.odd));
    const V fixA = _mm_add_epi32(_mm_and_si128(a.sign, k.v), _mm_and_si128(k.sign, a.v));
    const V fixB = _mm_add_epi32(_mm_and_si128(b.sign, l.v), _mm_and_si128(l.sign, b.v));
    return {_mm_sub_epi32(HighWords(even, odd), _mm_add_epi32(fixA, fixB)), LowWords(even, odd)};
}

// Lanes (0, 2) of a and of b, (a0, a2, b0, b2), and lanes (1, 3), (a1, a3, b1, b3): the even and
// odd elements of eight consecutive values.
inline V EvenLanes(V a, V b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
inline V OddLanes(V a, V b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// t times sqrt(1/2) rounded down per lane: floor(0x5A82799A * wrap(2t) / 2^32).
inline V MulSqrtHalf(V t) {
    const V k = _mm_set1_epi32(0x5A82799A);
    const V t2 = _mm_slli_epi32(t, 1);
    const V even = _mm_mul_epu32(t2, k), odd = _mm_mul_epu32(_mm_srli_epi64(t2, 32), k);
    return _mm_sub_epi32(HighWords(even, odd), _mm_and_si128(_mm_srai_epi32(t2, 31), k));
}

// The eighth-turn butterfly outputs from t = (ur, ui, vi, -vr) of one butterfly:
// (R(ur) + R(ui), R(ui) - R(ur), R(vi) + R(-vr), R(-vr) - R(vi)), R the product by sqrt(1/2).
inline V EighthTurn(V t) {
    const V r = MulSqrtHalf(t);
    return Add(r, Signs(SwapPairs(r), 1, -1, 1, -1));
}

}  // namespace zel::fixedsimd

#endif  // ZELAC_TRANSFORM_FIXED_FFT_SIMD_H
