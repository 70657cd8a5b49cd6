// Building blocks of the fixed 1- to 32-point kernels, written once over the complex types of
// fft_simd.h and a scalar complex type: the 4-point DFT, the eighth-root products and the
// twiddle constants e^(-+2 pi i m/32).
#ifndef ZELAC_TRANSFORM_FFT_SMALL_BLOCKS_H
#define ZELAC_TRANSFORM_FFT_SMALL_BLOCKS_H

#include <cstring>

#include "transform/fft_simd.h"

namespace zel::fftsmall {

using fftsimd::PairVec;
using fftsimd::QuadVec;
using fftsimd::V;

// One complex float.
struct Cx {
    float re;
    float im;
};
inline Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx operator-(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
inline Cx operator*(Cx a, float s) { return {a.re * s, a.im * s}; }
inline Cx MulNegJ(Cx a) { return {a.im, -a.re}; }
inline Cx MulPosJ(Cx a) { return {-a.im, a.re}; }

// sqrt(1/2) rounded to nearest (0x3F3504F3).
constexpr float kRootHalf = 0x1.6a09e6p-1f;

// cos(2 pi m / 32) for m = 0 to 8, each correctly rounded.
constexpr float kCos32[9] = {1.0f,           0x1.f6297cp-1f, 0x1.d906bcp-1f,
                             0x1.a9b662p-1f, kRootHalf,      0x1.1c73b4p-1f,
                             0x1.87de2ap-2f, 0x1.8f8b84p-3f, 0.0f};

// e^(-2 pi i m/32) (forward) or e^(+2 pi i m/32) (inverse), 0 <= m < 24, folded from kCos32.
struct Twiddle {
    float re;
    float im;
};
template <bool kInverse>
constexpr Twiddle Root32(int m) {
    float c = 0.0f;
    float s = 0.0f;
    if (m <= 8) {
        c = kCos32[m];
        s = kCos32[8 - m];
    } else if (m <= 16) {
        c = -kCos32[16 - m];
        s = kCos32[m - 8];
    } else {
        c = -kCos32[m - 16];
        s = -kCos32[24 - m];
    }
    return {c, kInverse ? s : -s};
}

template <bool kScaled, typename C, typename S>
inline C ScaleIf(C a, S s) {
    if constexpr (kScaled) return a * s;
    else return a;
}

// 4-point DFT of (x0, x1, x2, x3): A = x0 + x2, B = x1 + x3, C = x0 - x2, D = x1 - x3;
// X0 = A + B, X2 = A - B, X1 = C -+ jD, X3 = C +- jD. With kScaledInside the four
// intermediates (D already rotated) are multiplied by s before the last additions.
template <bool kInverse, bool kScaledInside = false, typename C, typename S = float>
inline void Dft4(const C (&x)[4], C (&y)[4], S s = S()) {
    const C a = ScaleIf<kScaledInside>(x[0] + x[2], s);
    const C b = ScaleIf<kScaledInside>(x[1] + x[3], s);
    const C c = ScaleIf<kScaledInside>(x[0] - x[2], s);
    const C d = ScaleIf<kScaledInside>(fftsimd::RotateQuarter<kInverse>(x[1] - x[3]), s);
    y[0] = a + b;
    y[2] = a - b;
    y[1] = c + d;
    y[3] = c - d;
}

// Products by the eighth roots W8 = (1 -+ j) r and W8^3 = (-1 -+ j) r, r = sqrt(1/2), one
// multiplication per part after the additions:
//   forward W8 (a + ib) = r(a + b) + i r(b - a),   W8^3 (a + ib) = -r(a - b) - i r(a + b)
//   inverse W8 (a + ib) = r(a - b) + i r(a + b),   W8^3 (a + ib) = -r(a + b) + i r(a - b)
template <bool kInverse>
inline Cx MulRoot8(Cx x) {
    if constexpr (kInverse) return {kRootHalf * (x.re - x.im), kRootHalf * (x.re + x.im)};
    else return {kRootHalf * (x.re + x.im), kRootHalf * (x.im - x.re)};
}
template <bool kInverse>
inline Cx MulRoot8Cubed(Cx x) {
    if constexpr (kInverse) return {-(kRootHalf * (x.re + x.im)), kRootHalf * (x.re - x.im)};
    else return {-(kRootHalf * (x.re - x.im)), -(kRootHalf * (x.re + x.im))};
}
template <bool kInverse>
inline QuadVec MulRoot8(QuadVec x) {
    const V r = fftsimd::Splat(kRootHalf);
    const V sum = _mm_add_ps(x.re, x.im);
    if constexpr (kInverse) return {_mm_mul_ps(r, _mm_sub_ps(x.re, x.im)), _mm_mul_ps(r, sum)};
    else return {_mm_mul_ps(r, sum), _mm_mul_ps(r, _mm_sub_ps(x.im, x.re))};
}
template <bool kInverse>
inline QuadVec MulRoot8Cubed(QuadVec x) {
    const V r = fftsimd::Splat(kRootHalf);
    const V sum = _mm_mul_ps(r, _mm_add_ps(x.re, x.im));
    const V diff = _mm_mul_ps(r, _mm_sub_ps(x.re, x.im));
    if constexpr (kInverse) return {fftsimd::Neg(sum), diff};
    else return {fftsimd::Neg(diff), fftsimd::Neg(sum)};
}
// The same on two interleaved values; x - y is computed as x + (-y), which is the same operation.
template <bool kInverse>
inline PairVec MulRoot8(PairVec x) {
    const V r = fftsimd::Splat(kRootHalf);
    const V swapped = fftsimd::SwapReIm(x.v);
    if constexpr (kInverse) {
        // (a + (-b), b + a)
        return {_mm_mul_ps(r, _mm_add_ps(x.v, _mm_xor_ps(swapped, fftsimd::SignEvenLanes())))};
    } else {
        // (a + b, b + (-a))
        return {_mm_mul_ps(r, _mm_add_ps(x.v, _mm_xor_ps(swapped, fftsimd::SignOddLanes())))};
    }
}
template <bool kInverse>
inline PairVec MulRoot8Cubed(PairVec x) {
    const V r = fftsimd::Splat(kRootHalf);
    const V swapped = fftsimd::SwapReIm(x.v);
    if constexpr (kInverse) {
        // (-(r(b + a)), r(a + (-b)))
        const V t = _mm_add_ps(swapped, _mm_xor_ps(x.v, fftsimd::SignOddLanes()));
        return {_mm_xor_ps(_mm_mul_ps(r, t), fftsimd::SignEvenLanes())};
    } else {
        // (-(r(a + (-b))), -(r(b + a)))
        const V t = _mm_add_ps(x.v, _mm_xor_ps(swapped, fftsimd::SignEvenLanes()));
        return {fftsimd::Neg(_mm_mul_ps(r, t))};
    }
}

}  // namespace zel::fftsmall

#endif  // ZELAC_TRANSFORM_FFT_SMALL_BLOCKS_H
