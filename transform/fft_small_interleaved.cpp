// Fixed 1- to 32-point kernels on interleaved complex data, two complex values per vector.
#include <cstring>

#include "transform/fft_small_blocks.h"
#include "transform/fft_small_kernels.h"

namespace zel {
namespace {

using namespace fftsmall;
using fftsimd::Highs;
using fftsimd::LoadPair;
using fftsimd::LowHigh;
using fftsimd::Lows;
using fftsimd::RotateQuarter;
using fftsimd::Splat;
using fftsimd::StorePair;

// y times e^(-+2 pi i m/32), m = mLow for the low value and mHigh for the high one.
template <bool kInverse>
inline PairVec MulRoots(PairVec y, int mLow, int mHigh) {
    const Twiddle lo = Root32<kInverse>(mLow);
    const Twiddle hi = Root32<kInverse>(mHigh);
    return fftsimd::MulTwiddle(y, _mm_setr_ps(lo.re, lo.re, hi.re, hi.re),
                               _mm_setr_ps(lo.im, lo.im, hi.im, hi.im));
}

// Low value unchanged, high value times the root m.
template <bool kInverse>
inline PairVec MulHighRoot(PairVec y, int m) {
    return LowHigh(y, MulRoots<kInverse>(y, m, m));
}

template <bool kScaled>
inline void StoreScaled(float* p, PairVec x, float scale) {
    StorePair(p, ScaleIf<kScaled>(x, Splat(scale)));
}

template <bool kScaled>
void Fft1(const float* src, float* dst, float scale) {
    if constexpr (kScaled) {
        dst[0] = src[0] * scale;
        dst[1] = src[1] * scale;
    } else {
        float v[2];
        std::memcpy(v, src, sizeof v);
        std::memcpy(dst, v, sizeof v);
    }
}

template <bool kScaled>
void Fft2(const float* src, float* dst, float scale) {
    const PairVec x = LoadPair(src);
    const PairVec lo = Lows(x, x);
    const PairVec hi = Highs(x, x);
    StoreScaled<kScaled>(dst, Lows(lo + hi, lo - hi), scale);
}

template <bool kInverse, bool kScaled>
void Fft4(const float* src, float* dst, float scale) {
    const PairVec x01 = LoadPair(src);
    const PairVec x23 = LoadPair(src + 4);
    const PairVec sum = x01 + x23;   // (A, B)
    const PairVec diff = x01 - x23;  // (C, D)
    const PairVec ac = Lows(sum, diff);
    const PairVec bd = Highs(sum, diff);
    const PairVec bRotD = LowHigh(bd, RotateQuarter<kInverse>(bd));
    StoreScaled<kScaled>(dst, ac + bRotD, scale);
    StoreScaled<kScaled>(dst + 4, ac - bRotD, scale);
}

// Even samples in the low values, odd samples in the high values: one pass of 4-point DFTs
// gives (E[k], O[k]); then X[k] = E[k] + W^k O[k], X[k + 4] = E[k] - W^k O[k].
template <bool kInverse, bool kScaled>
void Fft8(const float* src, float* dst, float scale) {
    const PairVec x[4] = {LoadPair(src), LoadPair(src + 4), LoadPair(src + 8), LoadPair(src + 12)};
    PairVec y[4];
    Dft4<kInverse>(x, y);
    const PairVec e01 = Lows(y[0], y[1]);
    const PairVec e23 = Lows(y[2], y[3]);
    const PairVec t01 = Highs(y[0], MulRoot8<kInverse>(y[1]));
    const PairVec t23 = Highs(RotateQuarter<kInverse>(y[2]), MulRoot8Cubed<kInverse>(y[3]));
    StoreScaled<kScaled>(dst, e01 + t01, scale);
    StoreScaled<kScaled>(dst + 4, e23 + t23, scale);
    StoreScaled<kScaled>(dst + 8, e01 - t01, scale);
    StoreScaled<kScaled>(dst + 12, e23 - t23, scale);
}

// n = n1 + 4 n2, k = k1 + 4 k2. Vector p of stage 1 holds n1 = 2p and 2p + 1.
template <bool kInverse, bool kScaled>
void Fft16(const float* src, float* dst, float scale) {
    PairVec t[2][4];  // t[p][k1] = (T[2p][k1], T[2p + 1][k1])
    for (int p = 0; p < 2; ++p) {
        const PairVec x[4] = {LoadPair(src + 4 * p), LoadPair(src + 4 * p + 8),
                              LoadPair(src + 4 * p + 16), LoadPair(src + 4 * p + 24)};
        Dft4<kInverse>(x, t[p]);
    }
    // W16^e = W32^(2e): exponents n1 k1 of 1, 2, 3 / 2, 4, 6 / 3, 6, 9; W16^4 is exact.
    t[0][1] = MulHighRoot<kInverse>(t[0][1], 2);
    t[0][2] = MulHighRoot<kInverse>(t[0][2], 4);
    t[0][3] = MulHighRoot<kInverse>(t[0][3], 6);
    t[1][1] = MulRoots<kInverse>(t[1][1], 4, 6);
    t[1][2] = LowHigh(RotateQuarter<kInverse>(t[1][2]), MulRoots<kInverse>(t[1][2], 12, 12));
    t[1][3] = MulRoots<kInverse>(t[1][3], 12, 18);
    const V s = Splat(scale);
    for (int q = 0; q < 2; ++q) {
        const PairVec z[4] = {Lows(t[0][2 * q], t[0][2 * q + 1]), Highs(t[0][2 * q], t[0][2 * q + 1]),
                              Lows(t[1][2 * q], t[1][2 * q + 1]), Highs(t[1][2 * q], t[1][2 * q + 1])};
        PairVec out[4];
        Dft4<kInverse, kScaled>(z, out, s);
        for (int k2 = 0; k2 < 4; ++k2) StorePair(dst + 4 * q + 8 * k2, out[k2]);
    }
}

// n = n1 + 8 n2, k = k1 + 4 k2: 4-point DFTs over n2, twiddles W32^(n1 k1), 8-point DFTs over n1.
template <bool kInverse, bool kScaled>
void Fft32(const float* src, float* dst, float scale) {
    PairVec t[4][4];  // t[p][k1] = (T[2p][k1], T[2p + 1][k1])
    for (int p = 0; p < 4; ++p) {
        const PairVec x[4] = {LoadPair(src + 4 * p), LoadPair(src + 4 * p + 16),
                              LoadPair(src + 4 * p + 32), LoadPair(src + 4 * p + 48)};
        Dft4<kInverse>(x, t[p]);
    }
    for (int k1 = 1; k1 < 4; ++k1) t[0][k1] = MulHighRoot<kInverse>(t[0][k1], k1);
    for (int k1 = 1; k1 < 4; ++k1) t[1][k1] = MulRoots<kInverse>(t[1][k1], 2 * k1, 3 * k1);
    t[2][1] = MulRoots<kInverse>(t[2][1], 4, 5);
    t[2][2] = LowHigh(RotateQuarter<kInverse>(t[2][2]), MulRoots<kInverse>(t[2][2], 10, 10));
    t[2][3] = MulRoots<kInverse>(t[2][3], 12, 15);
    for (int k1 = 1; k1 < 4; ++k1) t[3][k1] = MulRoots<kInverse>(t[3][k1], 6 * k1, 7 * k1);
    for (int q = 0; q < 2; ++q) {
        PairVec z[8];  // z[n1] = (T[n1][2q], T[n1][2q + 1])
        for (int p = 0; p < 4; ++p) {
            z[2 * p] = Lows(t[p][2 * q], t[p][2 * q + 1]);
            z[2 * p + 1] = Highs(t[p][2 * q], t[p][2 * q + 1]);
        }
        const PairVec sums[4] = {z[0] + z[4], z[1] + z[5], z[2] + z[6], z[3] + z[7]};
        const PairVec diffs[4] = {z[0] - z[4], MulRoot8<kInverse>(z[1] - z[5]),
                                  RotateQuarter<kInverse>(z[2] - z[6]),
                                  MulRoot8Cubed<kInverse>(z[3] - z[7])};
        PairVec even[4];
        PairVec odd[4];
        Dft4<kInverse>(sums, even);
        Dft4<kInverse>(diffs, odd);
        for (int m = 0; m < 4; ++m) {
            StoreScaled<kScaled>(dst + 4 * q + 16 * m, even[m], scale);
            StoreScaled<kScaled>(dst + 4 * q + 8 + 16 * m, odd[m], scale);
        }
    }
}

template <void (*kKernel)(const float*, float*, float)>
void Plain(const float* src, float* dst) {
    kKernel(src, dst, 1.0f);
}

}  // namespace

const InterleavedFftKernelTable ComplexFftForwardKernelTable = {
    {Plain<Fft1<false>>, Plain<Fft2<false>>, Plain<Fft4<false, false>>, Plain<Fft8<false, false>>,
     Plain<Fft16<false, false>>, Plain<Fft32<false, false>>},
    {Fft1<true>, Fft2<true>, Fft4<false, true>, Fft8<false, true>, Fft16<false, true>,
     Fft32<false, true>},
};

const InterleavedFftKernelTable ComplexFftInverseKernelTable = {
    {Plain<Fft1<false>>, Plain<Fft2<false>>, Plain<Fft4<true, false>>, Plain<Fft8<true, false>>,
     Plain<Fft16<true, false>>, Plain<Fft32<true, false>>},
    {Fft1<true>, Fft2<true>, Fft4<true, true>, Fft8<true, true>, Fft16<true, true>,
     Fft32<true, true>},
};

}  // namespace zel
