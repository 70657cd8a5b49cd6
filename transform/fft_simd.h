// The vector layer of the FFT kernels: four-lane single-precision helpers and two complex vector
// types, so each butterfly is written once for both data layouts.
//
//   PairVec  two interleaved complex values in one vector: (re0, im0, re1, im1)
//   QuadVec  four complex values as a vector of real parts and a vector of imaginary parts
//
// Every product and sum is a separate IEEE operation (no fused multiply-add); negation flips the
// sign bit, so multiplying by +-j is exact.
#ifndef ZELAC_TRANSFORM_FFT_SIMD_H
#define ZELAC_TRANSFORM_FFT_SIMD_H

#include <pmmintrin.h>
#include <xmmintrin.h>

namespace zel::fftsimd {

using V = __m128;

inline V Load(const float* p) { return _mm_loadu_ps(p); }
inline void Store(float* p, V v) { _mm_storeu_ps(p, v); }
inline V LoadAligned(const float* p) { return _mm_load_ps(p); }
inline void StoreAligned(float* p, V v) { _mm_store_ps(p, v); }
inline V Splat(float x) { return _mm_set1_ps(x); }
inline V Neg(V v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }
// The value, held in a register: the compiler can no longer fold it back into a memory operand,
// so a vector used twice is loaded once (the kernels are otherwise bound by load throughput).
inline V InRegister(V v) {
    asm("" : "+x"(v));
    return v;
}

// Sign masks applied by exclusive or.
inline V SignOddLanes() { return _mm_castsi128_ps(_mm_set_epi32(int(0x80000000u), 0, int(0x80000000u), 0)); }
inline V SignEvenLanes() { return _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000u), 0, int(0x80000000u))); }

// Two complex values per vector.
struct PairVec {
    V v;
};
inline PairVec operator+(PairVec a, PairVec b) { return {_mm_add_ps(a.v, b.v)}; }
inline PairVec operator-(PairVec a, PairVec b) { return {_mm_sub_ps(a.v, b.v)}; }
inline PairVec operator*(PairVec a, V s) { return {_mm_mul_ps(a.v, s)}; }
inline PairVec LoadPair(const float* p) { return {Load(p)}; }
inline void StorePair(float* p, PairVec a) { Store(p, a.v); }
inline V SwapReIm(V v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
// (a + ib)(-j) = b - ia
inline PairVec MulNegJ(PairVec a) { return {_mm_xor_ps(SwapReIm(a.v), SignOddLanes())}; }
// (a + ib)(+j) = -b + ia
inline PairVec MulPosJ(PairVec a) { return {_mm_xor_ps(SwapReIm(a.v), SignEvenLanes())}; }
// (a + ib)(wr + i wi): real a wr - b wi, imaginary b wr + a wi. wr and wi hold each value's
// factor in both lanes of its pair.
inline PairVec MulTwiddle(PairVec a, V wr, V wi) {
    return {_mm_addsub_ps(_mm_mul_ps(a.v, wr), _mm_mul_ps(SwapReIm(a.v), wi))};
}
// The low value of a, the high value of b.
inline PairVec LowHigh(PairVec a, PairVec b) {
    return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(3, 2, 1, 0))};
}
// The low values of a and b, and the high values of a and b.
inline PairVec Lows(PairVec a, PairVec b) { return {_mm_movelh_ps(a.v, b.v)}; }
inline PairVec Highs(PairVec a, PairVec b) { return {_mm_movehl_ps(b.v, a.v)}; }

// Four complex values: real parts and imaginary parts.
struct QuadVec {
    V re;
    V im;
};
inline QuadVec operator+(QuadVec a, QuadVec b) {
    return {_mm_add_ps(a.re, b.re), _mm_add_ps(a.im, b.im)};
}
inline QuadVec operator-(QuadVec a, QuadVec b) {
    return {_mm_sub_ps(a.re, b.re), _mm_sub_ps(a.im, b.im)};
}
inline QuadVec operator*(QuadVec a, V s) { return {_mm_mul_ps(a.re, s), _mm_mul_ps(a.im, s)}; }
inline QuadVec MulNegJ(QuadVec a) { return {a.im, Neg(a.re)}; }
inline QuadVec MulPosJ(QuadVec a) { return {Neg(a.im), a.re}; }
// (a + ib)(wr + i wi) per lane.
inline QuadVec MulTwiddle(QuadVec a, V wr, V wi) {
    return {_mm_sub_ps(_mm_mul_ps(a.re, wr), _mm_mul_ps(a.im, wi)),
            _mm_add_ps(_mm_mul_ps(a.im, wr), _mm_mul_ps(a.re, wi))};
}
// Lanes chosen by a mask of all-ones lanes: mask ? b : a.
inline V Select(V a, V b, V mask) { return _mm_or_ps(_mm_and_ps(mask, b), _mm_andnot_ps(mask, a)); }
inline QuadVec Select(QuadVec a, QuadVec b, V mask) {
    return {Select(a.re, b.re, mask), Select(a.im, b.im, mask)};
}
inline void Transpose(V& a, V& b, V& c, V& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }

// Multiplication by -j (forward) or +j (inverse).
template <bool kInverse, typename C>
inline C RotateQuarter(C a) {
    if constexpr (kInverse) return MulPosJ(a);
    else return MulNegJ(a);
}

}  // namespace zel::fftsimd

#endif  // ZELAC_TRANSFORM_FFT_SIMD_H
