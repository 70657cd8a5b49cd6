// Layer III inverse hybrid filterbank: alias reduction, 36-point and 3 x 12-point inverse MDCTs
// with the standard's windows (scaled by 0.25), overlap-add and frequency inversion.
//
// Subbands go four at a time: two transform pairs (imdct_mp3_kernels.cpp) whose outputs convert
// together under the caller's rounding mode into one int32 vector per sample, saturated to the
// rail a result beyond int32 lies on. Overlap-add and frequency inversion work on those vectors
// (the overlap buffer transposed in and out 4 x 4) and saturate alike; time slot t of the four
// subbands is one store into the [18][32] output.
#include <emmintrin.h>

#include <cmath>

#include "frame/export_impls.h"
#include "mp3/frame_fields.h"
#include "mp3/hybrid_window_rules.h"
#include "mp3/imdct_mp3.h"
#include "mp3/round_under_mode.h"

namespace zel {
namespace {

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

ImdctTablesMP3 BuildTables() {
    ImdctTablesMP3 t{};
    for (int32_t type = 0; type < 4; ++type)
        for (int32_t j = 0; j < 36; ++j) t.longOut[type][j] = OutputFactor(9, j, LongWindowValue(type, j));
    for (int32_t i = 0; i < 12; ++i) t.shortOut[i] = OutputFactor(3, i, ShortWindowValue(i));
    for (int32_t n = 0; n < 4; ++n)
        for (int32_t m = 0; m < 9; ++m) t.cos9[n][m] = std::cos(kHybridPi / 9 * m * (n + 0.5));
    for (int32_t n = 0; n < 9; ++n) t.odd9[n] = 1 / (2 * std::cos(kHybridPi / 18 * (n + 0.5)));
    for (int32_t n = 0; n < 3; ++n) t.odd3[n] = 1 / (2 * std::cos(kHybridPi / 6 * (n + 0.5)));
    for (int32_t i = 0; i < 8; ++i) {
        t.cs[i] = AliasCs(i);
        t.ca[i] = AliasCa(i);
    }
    return t;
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

// The alias-reduced spectrum and what selects each subband's transform.
struct Granule {
    const int32_t* xr;
    int32_t n, blockType, mixed;
};

// The unconverted outputs of subbands s and s + 1 (s even): zeros from n on; a mixed block's
// two long subbands take the normal window, the others their block type's (2: short).
int32_t PairWindow(const Granule& g, int32_t s) { return s < 2 && g.mixed == 1 ? 0 : g.blockType; }

const int32_t* SubbandInput(const Granule& g, int32_t s) { return s < g.n ? g.xr + 18 * s : kSilentSubbandMP3; }

void PairOutputs(const Granule& g, int32_t s, __m128d* y) {
    if (s >= g.n) {
        for (int32_t j = 0; j < 36; ++j) y[j] = _mm_setzero_pd();
        return;
    }
    InverseSubbandPairMP3(g.xr + 18 * s, SubbandInput(g, s + 1), PairWindow(g, s), y);
}

// The converted outputs of subbands s .. s + 3 (s < n). Two long pairs go through the quad
// kernel (a silent pair's transform of zeros converts to the zeros it stands for); a pair of
// short blocks through the pair transforms and one conversion.
void QuadOutputs(const Granule& g, int32_t s, __m128i* y) {
    const int32_t wLo = PairWindow(g, s), wHi = s + 2 < g.n ? PairWindow(g, s + 2) : 0;
    if (wLo != 2 && wHi != 2) {
        const int32_t* rows[4];
        for (int32_t i = 0; i < 4; ++i) rows[i] = SubbandInput(g, s + i);
        InverseLongQuadMP3(rows, kImdctMP3.longOut[wLo], kImdctMP3.longOut[wHi], y);
        return;
    }
    __m128d lo[36], hi[36];
    PairOutputs(g, s, lo);
    PairOutputs(g, s + 2, hi);
    for (int32_t j = 0; j < 36; ++j) y[j] = RoundSaturateFinite4(lo[j], hi[j]);
}

// Whether subbands s .. s + 3 (those below n) hold only zeros: their transforms, windowed and
// converted, are then zeros too, whatever the window.
bool QuadSilent(const Granule& g, int32_t s) {
    const int32_t end = s + 4 < g.n ? s + 4 : g.n;
    for (int32_t r = s; r < end; ++r) {  // row by row: a live quad usually stops at the first
        const int32_t* p = g.xr + 18 * r;
        __m128i any = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
        for (int32_t k = 0; k < 16; k += 4)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xFFFF) return false;
    }
    return true;
}

// rows[0..3] (18 values each) as the 18 columns col[t] = (rows[0][t], ..., rows[3][t]).
void LoadColumns(const int32_t* const* rows, __m128i* col) {
#pragma GCC unroll 4
    for (int32_t t = 0; t < 16; t += 4) {
        __m128i r[4];
        for (int32_t i = 0; i < 4; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + t));
        const __m128i a = _mm_unpacklo_epi32(r[0], r[1]), b = _mm_unpacklo_epi32(r[2], r[3]);
        const __m128i c = _mm_unpackhi_epi32(r[0], r[1]), d = _mm_unpackhi_epi32(r[2], r[3]);
        col[t] = _mm_unpacklo_epi64(a, b);
        col[t + 1] = _mm_unpackhi_epi64(a, b);
        col[t + 2] = _mm_unpacklo_epi64(c, d);
        col[t + 3] = _mm_unpackhi_epi64(c, d);
    }
    __m128i r[4];
    for (int32_t i = 0; i < 4; ++i) r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[i] + 16));
    const __m128i a = _mm_unpacklo_epi32(r[0], r[1]), b = _mm_unpacklo_epi32(r[2], r[3]);
    col[16] = _mm_unpacklo_epi64(a, b);
    col[17] = _mm_unpackhi_epi64(a, b);
}

// The columns col[0..17] back into rows[0..3].
void StoreColumns(const __m128i* col, int32_t* const* rows) {
#pragma GCC unroll 4
    for (int32_t t = 0; t < 16; t += 4) {
        const __m128i a = _mm_unpacklo_epi32(col[t], col[t + 1]), b = _mm_unpacklo_epi32(col[t + 2], col[t + 3]);
        const __m128i c = _mm_unpackhi_epi32(col[t], col[t + 1]), d = _mm_unpackhi_epi32(col[t + 2], col[t + 3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[0] + t), _mm_unpacklo_epi64(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[1] + t), _mm_unpackhi_epi64(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[2] + t), _mm_unpacklo_epi64(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[3] + t), _mm_unpackhi_epi64(c, d));
    }
    const __m128i a = _mm_unpacklo_epi32(col[16], col[17]), c = _mm_unpackhi_epi32(col[16], col[17]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[0] + 16), a);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[1] + 16), _mm_srli_si128(a, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[2] + 16), c);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[3] + 16), _mm_srli_si128(c, 8));
}

// a + b as the exact result saturated to int32, and in *over all ones where it overflowed. The
// wrapped sum is exact unless a and b share a sign it lacks; then it lies beyond the rail of a's
// sign.
inline __m128i SaturatedAdd(__m128i a, __m128i b, __m128i* over) {
    const __m128i sum = _mm_add_epi32(a, b);
    *over = _mm_srai_epi32(_mm_andnot_si128(_mm_xor_si128(a, b), _mm_xor_si128(a, sum)), 31);
    const __m128i rail = _mm_xor_si128(_mm_srai_epi32(a, 31), _mm_set1_epi32(INT32_MAX));
    return _mm_or_si128(_mm_and_si128(*over, rail), _mm_andnot_si128(*over, sum));
}

// a + b, negated in the lanes of `negate` (all ones there), as the exact result saturated to
// int32. The negation of the saturated r is ~r + 1, except that the negation of an overflowed
// sum or of INT32_MIN lies beyond the opposite rail, ~r.
inline __m128i OverlapAddNegated(__m128i a, __m128i b, __m128i negate) {
    __m128i over;
    const __m128i r = SaturatedAdd(a, b, &over);
    const __m128i keep = _mm_or_si128(over, _mm_cmpeq_epi32(r, _mm_set1_epi32(INT32_MIN)));
    return _mm_sub_epi32(_mm_xor_si128(r, negate), _mm_andnot_si128(keep, negate));
}

inline void StoreSlot(int32_t* pDstY, int32_t t, int32_t s, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pDstY + 32 * t + s), v);
}

// Subbands s .. s + 3 (s a multiple of 4, s < m): transforms, overlap-add with the overlap of
// the subbands below m (the others read zeros and keep theirs), frequency inversion in the odd
// subbands, time slot t at pDstY[32 t + s]. A quad with no signal (at or above n, or all zeros)
// has only its overlap to flush.
void QuadOfSubbands(const Granule& g, int32_t s, int32_t m, int32_t* overlap, int32_t* pDstY) {
    __m128i y[36], old[18];
    if (s < g.n && !QuadSilent(g, s)) {
        QuadOutputs(g, s, y);
    } else {
#pragma GCC unroll 36
        for (int32_t j = 0; j < 36; ++j) y[j] = _mm_setzero_si128();
    }
    int32_t unused[18];
    const int32_t* in[4];
    int32_t* out[4];
    for (int32_t i = 0; i < 4; ++i) {
        const bool live = s + i < m;
        in[i] = live ? overlap + 18 * (s + i) : kSilentSubbandMP3;
        out[i] = live ? overlap + 18 * (s + i) : unused;
    }
    LoadColumns(in, old);
    StoreColumns(y + 18, out);
    const __m128i oddLanes = _mm_set_epi32(-1, 0, -1, 0);
#pragma GCC unroll 9
    for (int32_t t = 0; t < 18; t += 2) {
        __m128i over;
        StoreSlot(pDstY, t, s, SaturatedAdd(y[t], old[t], &over));
        StoreSlot(pDstY, t + 1, s, OverlapAddNegated(y[t + 1], old[t + 1], oddLanes));
    }
}

}  // namespace

const ImdctTablesMP3 kImdctMP3 = BuildTables();

ZelStatus zelsMDCTInvWindow_MP3_32s(const int32_t* pSrc, int32_t* pDst, int32_t blockType) {
    if (AboveU(blockType, 3)) return StatusBadArgument;
    __m128d y[36];
    InverseSubbandPairMP3(pSrc, kSilentSubbandMP3, blockType, y);
    for (int32_t j = 0; j < 36; ++j) pDst[j] = RoundSaturateUnderMode(_mm_cvtsd_f64(y[j]));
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
    const Granule g{pSrcXr, n, blockType, mixedBlock};
    int32_t s = 0;
    for (; s < m; s += 4) QuadOfSubbands(g, s, m, pSrcDstOverlapAdd, pDstY);
    for (; s < 32; s += 4)
        for (int32_t t = 0; t < 18; ++t)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pDstY + 32 * t + s), _mm_setzero_si128());
    *pPrevNumOfImdct = n;
    return StatusOk;
}

}  // namespace zel
