// The inverse hybrid filterbank's transforms, two subbands at a time, and its alias butterflies.
//
// An inverse MDCT of 4H samples is a DCT-IV of N = 2H points read out with symmetries. The DCT-IV
// is computed from u[k] = X[k] + X[k - 1] as a DCT-III, z[n] = w[n] / (2 cos(pi/4N (2n + 1))),
// and the DCT-III splits into an H-point DCT-III of the even u and one of the odd u, the latter
// again folded to v[m] = u[2m + 1] + u[2m - 1] and scaled by 1 / (2 cos(pi/2N (2n + 1))). The
// folds are exact in double; everything after them is double arithmetic. The cosine divisions,
// the sign of each read-out and 0.25 x the window are merged into one output factor per sample.
// Two subbands share each vector, one per lane, so every lane sees exactly the operations a
// single-subband computation would.
#include <emmintrin.h>
#include <pmmintrin.h>

#include "mp3/imdct_mp3.h"
#include "mp3/round_under_mode.h"

namespace zel {

const int32_t kSilentSubbandMP3[18] = {};

namespace {

constexpr double kHalfRoot3 = 0.8660254037844386;

inline __m128d Dup(const double* p) { return _mm_loaddup_pd(p); }

// x[k] = (a[k], b[k]) as doubles, k = 0..17.
void LoadPair(const int32_t* a, const int32_t* b, __m128d* x) {
#pragma GCC unroll 4
    for (int32_t k = 0; k < 16; k += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        const __m128i lo = _mm_unpacklo_epi32(va, vb), hi = _mm_unpackhi_epi32(va, vb);
        x[k] = _mm_cvtepi32_pd(lo);
        x[k + 1] = _mm_cvtepi32_pd(_mm_srli_si128(lo, 8));
        x[k + 2] = _mm_cvtepi32_pd(hi);
        x[k + 3] = _mm_cvtepi32_pd(_mm_srli_si128(hi, 8));
    }
    const __m128i t = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 16)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 16)));
    x[16] = _mm_cvtepi32_pd(t);
    x[17] = _mm_cvtepi32_pd(_mm_srli_si128(t, 8));
}

// The 9-point DCT-III d[n] = sum over m of g[m] cos(pi/9 m (n + 1/2)) of two sequences g and h
// at once (into d and e), from the symmetry d[8 - n] = even-m part - odd-m part.
void Dct3NineTwice(const __m128d* g, const __m128d* h, __m128d* d, __m128d* e) {
// Fully unrolled: the loop overhead was a fifth of the transform.
#pragma GCC unroll 4
    for (int32_t n = 0; n < 4; ++n) {
        const double* c = kImdctMP3.cos9[n];
        __m128d ge = g[0], go = _mm_mul_pd(g[1], Dup(c + 1));
        __m128d he = h[0], ho = _mm_mul_pd(h[1], Dup(c + 1));
#pragma GCC unroll 4
        for (int32_t m = 2; m < 9; m += 2) {
            const __m128d cm = Dup(c + m);
            ge = _mm_add_pd(ge, _mm_mul_pd(g[m], cm));
            he = _mm_add_pd(he, _mm_mul_pd(h[m], cm));
        }
#pragma GCC unroll 3
        for (int32_t m = 3; m < 9; m += 2) {
            const __m128d cm = Dup(c + m);
            go = _mm_add_pd(go, _mm_mul_pd(g[m], cm));
            ho = _mm_add_pd(ho, _mm_mul_pd(h[m], cm));
        }
        d[n] = _mm_add_pd(ge, go);
        d[8 - n] = _mm_sub_pd(ge, go);
        e[n] = _mm_add_pd(he, ho);
        e[8 - n] = _mm_sub_pd(he, ho);
    }
    d[4] = _mm_add_pd(_mm_sub_pd(_mm_add_pd(_mm_sub_pd(g[0], g[2]), g[4]), g[6]), g[8]);
    e[4] = _mm_add_pd(_mm_sub_pd(_mm_add_pd(_mm_sub_pd(h[0], h[2]), h[4]), h[6]), h[8]);
}

// The two 9-point DCT-IIIs of the 36-point transform, de of the even u and dd of the folded odd
// u, where u[k] = x[k] + x[k - 1].
void LongHalves(const __m128d* x, __m128d* de, __m128d* dd) {
    __m128d u[18];
    u[0] = x[0];
#pragma GCC unroll 17
    for (int32_t k = 1; k < 18; ++k) u[k] = _mm_add_pd(x[k], x[k - 1]);
    __m128d ge[9], go[9];
    ge[0] = u[0];
    go[0] = u[1];
#pragma GCC unroll 8
    for (int32_t m = 1; m < 9; ++m) {
        ge[m] = u[2 * m];
        go[m] = _mm_add_pd(u[2 * m + 1], u[2 * m - 1]);
    }
    Dct3NineTwice(ge, go, de, dd);
}

// w[n] = p and w[17 - n] = q of the 18-point DCT-III, from the halves.
inline void LongReadOut(const __m128d* de, const __m128d* dd, int32_t n, __m128d* p, __m128d* q) {
    const __m128d odd = _mm_mul_pd(dd[n], Dup(kImdctMP3.odd9 + n));
    *p = _mm_add_pd(de[n], odd);
    *q = _mm_sub_pd(de[n], odd);
}

// The 36-point transform: y[j] = f[j] x (read-out j of the 18-point DCT-III of u), where the
// read-out places w[n] = p and w[17 - n] = q at 8 - n, 9 + n (q) and 26 - n, 27 + n (p).
void LongPair(const __m128d* x, const double* f, __m128d* y) {
    __m128d de[9], dd[9];
    LongHalves(x, de, dd);
    for (int32_t n = 0; n < 9; ++n) {
        __m128d p, q;
        LongReadOut(de, dd, n, &p, &q);
        y[8 - n] = _mm_mul_pd(Dup(f + 8 - n), q);
        y[9 + n] = _mm_mul_pd(Dup(f + 9 + n), q);
        y[26 - n] = _mm_mul_pd(Dup(f + 26 - n), p);
        y[27 + n] = _mm_mul_pd(Dup(f + 27 + n), p);
    }
}

// The three 12-point transforms, summed in window order into outputs 6..29 (the rest 0); the
// 12 read-out values of window v's 6-point DCT-III: q at 2 - n, 3 + n and p at 8 - n, 9 + n.
// Window v writes the half it alone covers (the first half of window 0) and adds to the one
// window v - 1 has written; a zero output may come out as -0 rather than +0, both convert to 0.
void ShortPair(const __m128d* x, __m128d* y) {
    const __m128d zero = _mm_setzero_pd(), half = _mm_set1_pd(0.5), root = _mm_set1_pd(kHalfRoot3);
    for (int32_t j = 0; j < 6; ++j) y[j] = zero;
    for (int32_t j = 30; j < 36; ++j) y[j] = zero;
    for (int32_t v = 0; v < 3; ++v) {
        const __m128d* xv = x + 6 * v;
        __m128d u[6];
        u[0] = xv[0];
        for (int32_t k = 1; k < 6; ++k) u[k] = _mm_add_pd(xv[k], xv[k - 1]);
        const __m128d g[2][3] = {{u[0], u[2], u[4]}, {u[1], _mm_add_pd(u[3], u[1]), _mm_add_pd(u[5], u[3])}};
        __m128d d[2][3];
        for (int32_t s = 0; s < 2; ++s) {
            const __m128d mid = _mm_add_pd(g[s][0], _mm_mul_pd(half, g[s][2]));
            const __m128d side = _mm_mul_pd(root, g[s][1]);
            d[s][0] = _mm_add_pd(mid, side);
            d[s][1] = _mm_sub_pd(g[s][0], g[s][2]);
            d[s][2] = _mm_sub_pd(mid, side);
        }
        __m128d r[12];
        for (int32_t n = 0; n < 3; ++n) {
            const __m128d odd = _mm_mul_pd(d[1][n], Dup(kImdctMP3.odd3 + n));
            const __m128d p = _mm_add_pd(d[0][n], odd), q = _mm_sub_pd(d[0][n], odd);
            r[2 - n] = q;
            r[3 + n] = q;
            r[8 - n] = p;
            r[9 + n] = p;
        }
        __m128d* out = y + 6 + 6 * v;
        for (int32_t i = 0; i < 6; ++i) {
            const __m128d f = _mm_mul_pd(Dup(kImdctMP3.shortOut + i), r[i]);
            out[i] = v == 0 ? f : _mm_add_pd(out[i], f);
        }
        for (int32_t i = 6; i < 12; ++i) out[i] = _mm_mul_pd(Dup(kImdctMP3.shortOut + i), r[i]);
    }
}

}  // namespace

void InverseSubbandPairMP3(const int32_t* a, const int32_t* b, int32_t window, __m128d* y) {
    __m128d x[18];
    LoadPair(a, b, x);
    if (window == 2)
        ShortPair(x, y);
    else
        LongPair(x, kImdctMP3.longOut[window], y);
}

namespace {

// Output j of two long pairs, converted: (fLo[j] lo, fHi[j] hi).
inline __m128i ScaledQuad(const double* fLo, const double* fHi, int32_t j, __m128d lo, __m128d hi) {
    return RoundSaturateFinite4(_mm_mul_pd(Dup(fLo + j), lo), _mm_mul_pd(Dup(fHi + j), hi));
}

}  // namespace

void InverseLongQuadMP3(const int32_t* const* rows, const double* fLo, const double* fHi, __m128i* y) {
    __m128d deLo[9], ddLo[9], deHi[9], ddHi[9];
    {
        __m128d x[18];
        LoadPair(rows[0], rows[1], x);
        LongHalves(x, deLo, ddLo);
        LoadPair(rows[2], rows[3], x);
        LongHalves(x, deHi, ddHi);
    }
#pragma GCC unroll 9
    for (int32_t n = 0; n < 9; ++n) {
        __m128d pLo, qLo, pHi, qHi;
        LongReadOut(deLo, ddLo, n, &pLo, &qLo);
        LongReadOut(deHi, ddHi, n, &pHi, &qHi);
        y[8 - n] = ScaledQuad(fLo, fHi, 8 - n, qLo, qHi);
        y[9 + n] = ScaledQuad(fLo, fHi, 9 + n, qLo, qHi);
        y[26 - n] = ScaledQuad(fLo, fHi, 26 - n, pLo, pHi);
        y[27 + n] = ScaledQuad(fLo, fHi, 27 + n, pLo, pHi);
    }
}

// Per boundary s, four butterflies at a time: u = xr[18s - 1 - i] (read backwards) and
// d = xr[18s + i] become R(u cs_i - d ca_i) and R(d cs_i + u ca_i).
void AliasReduceMP3(int32_t* xr, int32_t n) {
    const int32_t last = n > 2 ? n : 2;
    for (int32_t s = 1; s < last; ++s) {
#pragma GCC unroll 2
        for (int32_t i = 0; i < 8; i += 4) {
            __m128i* up = reinterpret_cast<__m128i*>(xr + 18 * s - 4 - i);
            __m128i* down = reinterpret_cast<__m128i*>(xr + 18 * s + i);
            const __m128i u4 = _mm_shuffle_epi32(_mm_loadu_si128(up), 0x1B), d4 = _mm_loadu_si128(down);
            const __m128d u[2] = {_mm_cvtepi32_pd(u4), _mm_cvtepi32_pd(_mm_srli_si128(u4, 8))};
            const __m128d d[2] = {_mm_cvtepi32_pd(d4), _mm_cvtepi32_pd(_mm_srli_si128(d4, 8))};
            __m128d nu[2], nd[2];
#pragma GCC unroll 2
            for (int32_t h = 0; h < 2; ++h) {
                const __m128d cs = _mm_loadu_pd(kImdctMP3.cs + i + 2 * h);
                const __m128d ca = _mm_loadu_pd(kImdctMP3.ca + i + 2 * h);
                nu[h] = _mm_sub_pd(_mm_mul_pd(u[h], cs), _mm_mul_pd(d[h], ca));
                nd[h] = _mm_add_pd(_mm_mul_pd(d[h], cs), _mm_mul_pd(u[h], ca));
            }
            _mm_storeu_si128(up, _mm_shuffle_epi32(RoundSaturateFinite4(nu[0], nu[1]), 0x1B));
            _mm_storeu_si128(down, RoundSaturateFinite4(nd[0], nd[1]));
        }
    }
}

}  // namespace zel
