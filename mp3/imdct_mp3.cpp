// Layer III inverse hybrid filterbank: alias reduction, 36-point and 3 x 12-point inverse MDCTs
// with the standard's windows (scaled by 0.25), overlap-add and frequency inversion.
//
// An inverse MDCT of 4H samples is a DCT-IV of N = 2H points read out with symmetries. The DCT-IV
// is computed from u[k] = X[k] + X[k - 1] as a DCT-III, z[n] = w[n] / (2 cos(pi/4N (2n + 1))),
// and the DCT-III splits into an H-point DCT-III of the even u and one of the odd u, the latter
// again folded to v[m] = u[2m + 1] + u[2m - 1] and scaled by 1 / (2 cos(pi/2N (2n + 1))). The
// folds are exact in double; everything after them is double arithmetic, and every result is
// converted once by the processor under the caller's rounding mode, saturated to the int32 rail
// it lies beyond. The cosine divisions, the sign of each read-out and 0.25 x the window are
// merged into one output factor per sample, built when the library loads. Overlap-add and
// frequency inversion saturate alike.
#include "mp3/imdct_mp3.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "frame/export_impls.h"
#include "mp3/frame_fields.h"
#include "mp3/hybrid_window_rules.h"
#include "mp3/round_under_mode.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

constexpr double kHalfRoot3 = 0.8660254037844386;

// An overlap-added (and possibly negated) sample on its rail when it lies beyond int32.
inline int32_t SaturateInt32(int64_t v) {
    return static_cast<int32_t>(Clamp64(v, INT32_MIN, INT32_MAX));
}

// The DCT-IV output that sample j of a 4H-sample inverse MDCT reads, and its sign: j < H reads
// z[H + j], j < 3H reads -z[3H - 1 - j], the rest -z[j - 3H].
int32_t ReadOutIndex(int32_t h, int32_t j, double* sign) {
    *sign = j < h ? 1.0 : -1.0;
    if (j < h) return h + j;
    return j < 3 * h ? 3 * h - 1 - j : j - 3 * h;
}

// 0.25 x window x sign / (2 cos(pi/8H (2n + 1))) for sample j reading z[n].
double OutputFactor(int32_t h, int32_t j, double window) {
    double sign;
    const int32_t n = ReadOutIndex(h, j, &sign);
    return 0.25 * window * sign / (2 * std::cos(kHybridPi / (8 * h) * (2 * n + 1)));
}

struct ImdctTables {
    double longOut[4][36];  // by block type; row 2 unused
    double shortOut[12];
    double cos9[4][9];  // cos(pi/9 m (n + 1/2)) for n = 0..3, m = 0..8
    double odd9[9];     // 1 / (2 cos(pi/18 (n + 1/2)))
    double odd3[3];     // 1 / (2 cos(pi/6 (n + 1/2)))
    double cs[8], ca[8];

    ImdctTables() {
        for (int32_t t = 0; t < 4; ++t)
            for (int32_t j = 0; j < 36; ++j)
                longOut[t][j] = OutputFactor(9, j, LongWindowValue(t, j));
        for (int32_t i = 0; i < 12; ++i) shortOut[i] = OutputFactor(3, i, ShortWindowValue(i));
        for (int32_t n = 0; n < 4; ++n)
            for (int32_t m = 0; m < 9; ++m) cos9[n][m] = std::cos(kHybridPi / 9 * m * (n + 0.5));
        for (int32_t n = 0; n < 9; ++n) odd9[n] = 1 / (2 * std::cos(kHybridPi / 18 * (n + 0.5)));
        for (int32_t n = 0; n < 3; ++n) odd3[n] = 1 / (2 * std::cos(kHybridPi / 6 * (n + 0.5)));
        for (int32_t i = 0; i < 8; ++i) {
            cs[i] = AliasCs(i);
            ca[i] = AliasCa(i);
        }
    }
};

const ImdctTables kImdct;

// The 9-point DCT-III d[n] = sum over m of g[m] cos(pi/9 m (n + 1/2)) of two sequences at once
// (one per lane), from the symmetry d[8 - n] = even-m part - odd-m part.
void Dct3Nine(const __m128d* g, __m128d* d) {
    for (int32_t n = 0; n < 4; ++n) {
        const double* c = kImdct.cos9[n];
        __m128d even = g[0], odd = _mm_mul_pd(g[1], _mm_set1_pd(c[1]));
        for (int32_t m = 2; m < 9; m += 2)
            even = _mm_add_pd(even, _mm_mul_pd(g[m], _mm_set1_pd(c[m])));
        for (int32_t m = 3; m < 9; m += 2)
            odd = _mm_add_pd(odd, _mm_mul_pd(g[m], _mm_set1_pd(c[m])));
        d[n] = _mm_add_pd(even, odd);
        d[8 - n] = _mm_sub_pd(even, odd);
    }
    d[4] = _mm_add_pd(_mm_sub_pd(_mm_add_pd(_mm_sub_pd(g[0], g[2]), g[4]), g[6]), g[8]);
}

// Places w[n] = p and w[2H - 1 - n] = q where the 4H-sample read-out takes them: q at H - 1 - n
// and H + n, p at 3H - 1 - n and 3H + n (the signs are in the output factors).
template <int32_t H>
inline void Spread(int32_t n, double p, double q, double* out) {
    out[H - 1 - n] = q;
    out[H + n] = q;
    out[3 * H - 1 - n] = p;
    out[3 * H + n] = p;
}

// The 36 read-out values of the 18-point DCT-III w of u[k] = X[k] + X[k - 1].
void LongReadOut(const int32_t* x, double* out) {
    double u[18];
    u[0] = x[0];
    for (int32_t k = 1; k < 18; ++k) u[k] = static_cast<double>(x[k]) + x[k - 1];
    __m128d g[9], d[9];
    g[0] = _mm_set_pd(u[1], u[0]);
    for (int32_t m = 1; m < 9; ++m) g[m] = _mm_set_pd(u[2 * m + 1] + u[2 * m - 1], u[2 * m]);
    Dct3Nine(g, d);
    for (int32_t n = 0; n < 9; ++n) {
        const double even = _mm_cvtsd_f64(d[n]);
        const double odd = _mm_cvtsd_f64(_mm_unpackhi_pd(d[n], d[n])) * kImdct.odd9[n];
        Spread<9>(n, even + odd, even - odd, out);
    }
}

// The 12 read-out values of the 6-point DCT-III of u[k] = X[k] + X[k - 1].
void ShortReadOut(const int32_t* x, double* out) {
    double u[6];
    u[0] = x[0];
    for (int32_t k = 1; k < 6; ++k) u[k] = static_cast<double>(x[k]) + x[k - 1];
    const double g[2][3] = {{u[0], u[2], u[4]}, {u[1], u[3] + u[1], u[5] + u[3]}};
    double d[2][3];
    for (int32_t s = 0; s < 2; ++s) {
        const double mid = g[s][0] + 0.5 * g[s][2], side = kHalfRoot3 * g[s][1];
        d[s][0] = mid + side;
        d[s][1] = g[s][0] - g[s][2];
        d[s][2] = mid - side;
    }
    for (int32_t n = 0; n < 3; ++n) {
        const double odd = d[1][n] * kImdct.odd3[n];
        Spread<3>(n, d[0][n] + odd, d[0][n] - odd, out);
    }
}

// Subbands that can hold signal: ceil(B / 18) for short blocks (2 at least when mixed), else
// floor((B + 8) / 18) + 1; at most 32.
int32_t SubbandCount(int32_t bound, int32_t blockType, int32_t mixed) {
    int32_t n;
    if (blockType == 2) {
        n = (bound * 3641 + 61897) >> 16;
        if (mixed == 1 && n < 2) n = 2;
    } else {
        n = ((bound * 3641 + 29128) >> 16) + 1;
    }
    return n > 32 ? 32 : n;
}

}  // namespace

void AliasReduceMP3(int32_t* xr, int32_t n) {
    const int32_t last = n > 2 ? n : 2;
    for (int32_t s = 1; s < last; ++s) {
        for (int32_t i = 0; i < 8; ++i) {
            const double u = xr[18 * s - 1 - i], d = xr[18 * s + i];
            xr[18 * s - 1 - i] = RoundSaturateUnderMode(u * kImdct.cs[i] - d * kImdct.ca[i]);
            xr[18 * s + i] = RoundSaturateUnderMode(d * kImdct.cs[i] + u * kImdct.ca[i]);
        }
    }
}

void InverseSubbandMP3(const int32_t* x, int32_t* y, int32_t window) {
    if (window == 2) {
        double acc[36] = {};
        for (int32_t v = 0; v < 3; ++v) {
            double r[12];
            ShortReadOut(x + 6 * v, r);
            for (int32_t i = 0; i < 12; ++i) acc[6 + 6 * v + i] += kImdct.shortOut[i] * r[i];
        }
        for (int32_t j = 0; j < 36; j += 4) {
            const __m128i v = RoundSaturateUnderMode4(_mm_loadu_pd(acc + j), _mm_loadu_pd(acc + j + 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(y + j), v);  // acc is 0 outside 6..29
        }
        return;
    }
    double r[36];
    LongReadOut(x, r);
    const double* f = kImdct.longOut[window];
    for (int32_t j = 0; j < 36; j += 4) {
        const __m128d lo = _mm_mul_pd(_mm_loadu_pd(f + j), _mm_loadu_pd(r + j));
        const __m128d hi = _mm_mul_pd(_mm_loadu_pd(f + j + 2), _mm_loadu_pd(r + j + 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + j), RoundSaturateUnderMode4(lo, hi));
    }
}

ZelStatus zelsMDCTInvWindow_MP3_32s(const int32_t* pSrc, int32_t* pDst, int32_t blockType) {
    if (AboveU(blockType, 3)) return StatusBadArgument;
    InverseSubbandMP3(pSrc, pDst, blockType);
    return StatusOk;
}

ZelStatus zelsMDCTInv_MP3_32s(int32_t* pSrcXr, int32_t* pDstY, int32_t* pSrcDstOverlapAdd,
                              int32_t nonZeroBound, int32_t* pPrevNumOfImdct, int32_t blockType,
                              int32_t mixedBlock) {
    if (pSrcXr == nullptr || pDstY == nullptr || pSrcDstOverlapAdd == nullptr ||
        pPrevNumOfImdct == nullptr)
        return StatusNullPointer;
    if (AboveU(nonZeroBound, 576) || AboveU(blockType, 3) || AboveU(mixedBlock, 1) ||
        AboveU(*pPrevNumOfImdct, 32))
        return StatusBadArgument;
    const int32_t n = SubbandCount(nonZeroBound, blockType, mixedBlock);
    if (blockType != 2 || mixedBlock == 1) AliasReduceMP3(pSrcXr, blockType == 2 ? 2 : n);
    const int32_t m = *pPrevNumOfImdct > n ? *pPrevNumOfImdct : n;
    for (int32_t sb = 0; sb < m; ++sb) {
        int32_t buf[36];
        if (sb >= n) {
            std::memset(buf, 0, sizeof buf);
        } else if (blockType == 2 && (mixedBlock == 0 || sb >= 2)) {
            InverseSubbandMP3(pSrcXr + 18 * sb, buf, 2);
        } else {
            InverseSubbandMP3(pSrcXr + 18 * sb, buf, sb < 2 && mixedBlock == 1 ? 0 : blockType);
        }
        int32_t* overlap = pSrcDstOverlapAdd + 18 * sb;
        for (int32_t t = 0; t < 18; ++t) {
            int64_t v = int64_t{buf[t]} + overlap[t];
            overlap[t] = buf[18 + t];
            if ((sb & 1) && (t & 1)) v = -v;
            pDstY[32 * t + sb] = SaturateInt32(v);
        }
    }
    for (int32_t t = 0; t < 18; ++t)
        for (int32_t sb = m; sb < 32; ++sb) pDstY[32 * t + sb] = 0;
    *pPrevNumOfImdct = n;
    return StatusOk;
}

}  // namespace zel
