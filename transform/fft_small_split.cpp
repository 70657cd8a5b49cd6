// Fixed 1- to 32-point kernels on separate real and imaginary arrays: the same stages as the
// interleaved kernels, scalar up to 8 points, four values per vector at 16 and 32 points.
#include <cstring>

#include "transform/fft_small_blocks.h"
#include "transform/fft_small_kernels.h"

namespace zel {
namespace {

using namespace fftsmall;
using fftsimd::Load;
using fftsimd::RotateQuarter;
using fftsimd::Splat;
using fftsimd::Store;

inline Cx LoadCx(const float* re, const float* im, int n) { return {re[n], im[n]}; }
inline void StoreCx(float* re, float* im, int n, Cx x) {
    re[n] = x.re;
    im[n] = x.im;
}
inline QuadVec LoadQuad(const float* re, const float* im, int n) {
    return {Load(re + n), Load(im + n)};
}
template <bool kScaled>
inline void StoreQuad(float* re, float* im, int n, QuadVec x, float scale) {
    const QuadVec y = ScaleIf<kScaled>(x, Splat(scale));
    Store(re + n, y.re);
    Store(im + n, y.im);
}

// Lanes times e^(-+2 pi i m/32) for the four exponents; lane 0 (exponent 0) is left unchanged.
template <bool kInverse>
inline QuadVec MulLaneRoots(QuadVec y, int m1, int m2, int m3) {
    const Twiddle w1 = Root32<kInverse>(m1);
    const Twiddle w2 = Root32<kInverse>(m2);
    const Twiddle w3 = Root32<kInverse>(m3);
    const QuadVec p = fftsimd::MulTwiddle(y, _mm_setr_ps(1.0f, w1.re, w2.re, w3.re),
                                          _mm_setr_ps(0.0f, w1.im, w2.im, w3.im));
    // Lane 0 is put back from y and lanes 1 to 3 come from the product, so exponent 0 keeps its
    // input bits; an infinite value, for example, would become NaN when multiplied by 0.
    return {_mm_move_ss(p.re, y.re), _mm_move_ss(p.im, y.im)};
}

// Lanes times the four roots; lane 0 takes the exact quarter turn instead of a product.
template <bool kInverse>
inline QuadVec MulLaneRootsQuarterFirst(QuadVec y, int m1, int m2, int m3) {
    const Twiddle w1 = Root32<kInverse>(m1);
    const Twiddle w2 = Root32<kInverse>(m2);
    const Twiddle w3 = Root32<kInverse>(m3);
    // Lane 0 of both factors is a filler, because _mm_move_ss below replaces that lane with the
    // rotated value. Its exponent is 8, and 8/32 of a turn is the quarter turn.
    const QuadVec p = fftsimd::MulTwiddle(y, _mm_setr_ps(0.0f, w1.re, w2.re, w3.re),
                                          _mm_setr_ps(0.0f, w1.im, w2.im, w3.im));
    const QuadVec r = RotateQuarter<kInverse>(y);
    return {_mm_move_ss(p.re, r.re), _mm_move_ss(p.im, r.im)};
}

// Lanes times the roots (0, m1, quarter turn, m3).
template <bool kInverse>
inline QuadVec MulLaneRootsQuarterThird(QuadVec y, int m1, int m3) {
    // The exponent 0 given for lane 2 is a placeholder: the all-ones lane of the mask makes the
    // select take the rotated input there.
    const QuadVec p = MulLaneRoots<kInverse>(y, m1, 0, m3);
    const V lane2 = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, 0));
    return fftsimd::Select(p, RotateQuarter<kInverse>(y), lane2);
}

// Swaps the roles of vector index and lane, in place: lane l of x[v] becomes lane v of x[l].
inline void Transpose(QuadVec (&x)[4]) {
    fftsimd::Transpose(x[0].re, x[1].re, x[2].re, x[3].re);
    fftsimd::Transpose(x[0].im, x[1].im, x[2].im, x[3].im);
}

template <bool kScaled>
void Fft1(const float* sr, const float* si, float* dr, float* di, float scale) {
    if constexpr (kScaled) {
        dr[0] = sr[0] * scale;
        di[0] = si[0] * scale;
    } else {
        // memmove stays valid when source and destination are the same address, which memcpy does
        // not allow.
        std::memmove(dr, sr, sizeof(float));
        std::memmove(di, si, sizeof(float));
    }
}

template <bool kScaled>
void Fft2(const float* sr, const float* si, float* dr, float* di, float scale) {
    const Cx x0 = LoadCx(sr, si, 0);
    const Cx x1 = LoadCx(sr, si, 1);
    StoreCx(dr, di, 0, ScaleIf<kScaled>(x0 + x1, scale));
    StoreCx(dr, di, 1, ScaleIf<kScaled>(x0 - x1, scale));
}

// The scaled twin scales the intermediates of its 4-point DFT.
template <bool kInverse, bool kScaled>
void Fft4(const float* sr, const float* si, float* dr, float* di, float scale) {
    const Cx x[4] = {LoadCx(sr, si, 0), LoadCx(sr, si, 1), LoadCx(sr, si, 2), LoadCx(sr, si, 3)};
    Cx y[4];
    // The scale is applied inside this call, so the stores below must not apply it again.
    Dft4<kInverse, kScaled>(x, y, scale);
    for (int k = 0; k < 4; ++k) StoreCx(dr, di, k, y[k]);
}

template <bool kInverse, bool kScaled>
void Fft8(const float* sr, const float* si, float* dr, float* di, float scale) {
    const Cx xe[4] = {LoadCx(sr, si, 0), LoadCx(sr, si, 2), LoadCx(sr, si, 4), LoadCx(sr, si, 6)};
    const Cx xo[4] = {LoadCx(sr, si, 1), LoadCx(sr, si, 3), LoadCx(sr, si, 5), LoadCx(sr, si, 7)};
    Cx e[4];
    Cx o[4];
    Dft4<kInverse>(xe, e);
    Dft4<kInverse>(xo, o);
    // t[k] is W8^k o[k]. Since W8^(k + 4) = -W8^k, the upper outputs need only a subtraction: X[1]
    // = e[1] + t[1], X[5] = e[1] - t[1].
    const Cx t[4] = {o[0], MulRoot8<kInverse>(o[1]), RotateQuarter<kInverse>(o[2]),
                     MulRoot8Cubed<kInverse>(o[3])};
    for (int k = 0; k < 4; ++k) {
        StoreCx(dr, di, k, ScaleIf<kScaled>(e[k] + t[k], scale));
        StoreCx(dr, di, k + 4, ScaleIf<kScaled>(e[k] - t[k], scale));
    }
}

// n = n1 + 4 n2, k = k1 + 4 k2; the lanes hold n1 through the twiddles, then k1.
template <bool kInverse, bool kScaled>
void Fft16(const float* sr, const float* si, float* dr, float* di, float scale) {
    // Lane n1 of x[n2] is sample n1 + 4 n2, so sample 6 sits in lane 2 of x[1] and one Dft4 runs
    // four transforms at once. Reading all input before the first store permits in-place use.
    const QuadVec x[4] = {LoadQuad(sr, si, 0), LoadQuad(sr, si, 4), LoadQuad(sr, si, 8),
                          LoadQuad(sr, si, 12)};
    QuadVec t[4];  // t[k1], lane n1
    Dft4<kInverse>(x, t);
    // The exponents are 2 n1 k1 in 32nds of a turn: 0, 2, 4, 6, then 0, 4, 8, 12, then 0, 6, 12,
    // 18. The 8 in lane 2 is the quarter turn.
    t[1] = MulLaneRoots<kInverse>(t[1], 2, 4, 6);
    t[2] = MulLaneRootsQuarterThird<kInverse>(t[2], 4, 12);
    t[3] = MulLaneRoots<kInverse>(t[3], 6, 12, 18);
    // The next DFT runs over n1, so n1 must become the vector index; out[k2] then holds X[4 k2] to
    // X[4 k2 + 3] in order.
    Transpose(t);  // t[n1], lane k1
    QuadVec out[4];
    Dft4<kInverse>(t, out);
    for (int k2 = 0; k2 < 4; ++k2) StoreQuad<kScaled>(dr, di, 4 * k2, out[k2], scale);
}

// n = n1 + 8 n2, k = k1 + 4 k2; half h holds n1 = 4h + lane.
template <bool kInverse, bool kScaled>
void Fft32(const float* sr, const float* si, float* dr, float* di, float scale) {
    QuadVec t[2][4];  // t[h][k1], lane n1 - 4h
    for (int h = 0; h < 2; ++h) {
        const QuadVec x[4] = {LoadQuad(sr, si, 4 * h), LoadQuad(sr, si, 4 * h + 8),
                              LoadQuad(sr, si, 4 * h + 16), LoadQuad(sr, si, 4 * h + 24)};
        Dft4<kInverse>(x, t[h]);
    }
    for (int k1 = 1; k1 < 4; ++k1) t[0][k1] = MulLaneRoots<kInverse>(t[0][k1], k1, 2 * k1, 3 * k1);
    // The exponents are n1 k1 with n1 = 4 to 7 in this half, so lane 0 needs a root too: 4, 5, 6,
    // 7 for k1 = 1, then 8, 10, 12, 14 with the quarter turn first, then 12, 15, 18, 21.
    t[1][1] = fftsimd::MulTwiddle(t[1][1], _mm_setr_ps(Root32<kInverse>(4).re, Root32<kInverse>(5).re,
                                                       Root32<kInverse>(6).re, Root32<kInverse>(7).re),
                                  _mm_setr_ps(Root32<kInverse>(4).im, Root32<kInverse>(5).im,
                                              Root32<kInverse>(6).im, Root32<kInverse>(7).im));
    t[1][2] = MulLaneRootsQuarterFirst<kInverse>(t[1][2], 10, 12, 14);
    t[1][3] = fftsimd::MulTwiddle(t[1][3],
                                  _mm_setr_ps(Root32<kInverse>(12).re, Root32<kInverse>(15).re,
                                              Root32<kInverse>(18).re, Root32<kInverse>(21).re),
                                  _mm_setr_ps(Root32<kInverse>(12).im, Root32<kInverse>(15).im,
                                              Root32<kInverse>(18).im, Root32<kInverse>(21).im));
    QuadVec sums[4];   // sums[k1], lane p
    QuadVec diffs[4];  // diffs[k1], lane p
    // First step of the 8-point DFT over n1, pairing n1 = p with p + 4. The sums lead to the even
    // k2; the differences, once multiplied by W8^p, lead to the odd k2.
    for (int k1 = 0; k1 < 4; ++k1) {
        sums[k1] = t[0][k1] + t[1][k1];
        diffs[k1] = t[0][k1] - t[1][k1];
    }
    Transpose(sums);  // sums[p], lane k1
    Transpose(diffs);
    // After the transpose each vector holds a single p, so one root serves all its lanes; p = 0
    // needs none.
    diffs[1] = MulRoot8<kInverse>(diffs[1]);
    diffs[2] = RotateQuarter<kInverse>(diffs[2]);
    diffs[3] = MulRoot8Cubed<kInverse>(diffs[3]);
    QuadVec even[4];
    QuadVec odd[4];
    Dft4<kInverse>(sums, even);
    Dft4<kInverse>(diffs, odd);
    // even[m] has k2 = 2m and odd[m] has k2 = 2m + 1, so k1 + 4 k2 starts at 8m and 8m + 4: m = 3
    // fills outputs 24 to 27 and 28 to 31.
    for (int m = 0; m < 4; ++m) {
        StoreQuad<kScaled>(dr, di, 8 * m, even[m], scale);
        StoreQuad<kScaled>(dr, di, 8 * m + 4, odd[m], scale);
    }
}

// Gives a kernel the table signature that has no scale; the table below uses it only with kScaled
// false.
template <void (*kKernel)(const float*, const float*, float*, float*, float)>
void Plain(const float* sr, const float* si, float* dr, float* di) {
    kKernel(sr, si, dr, di, 1.0f);
}

}  // namespace

const SplitFftKernelTable SplitComplexFftForwardKernelTable = {
    {Plain<Fft1<false>>, Plain<Fft2<false>>, Plain<Fft4<false, false>>, Plain<Fft8<false, false>>,
     Plain<Fft16<false, false>>, Plain<Fft32<false, false>>},
    {Fft1<true>, Fft2<true>, Fft4<false, true>, Fft8<false, true>, Fft16<false, true>,
     Fft32<false, true>},
};

}  // namespace zel
