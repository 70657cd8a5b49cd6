// The stages of the radix-4 kernels, written once for both directions and every data layout.
//
// Stage plan for N = 2^o: a first pass (the 4-point stage, fused with the bit-reversal gather or
// with the 16-point stage), radix-4 stages of length L = 16, 64, ... up to 4^floor(o/2), and for
// odd o a radix-2 stage of length N. The stage of length N writes the caller's layout. Above 2048
// values the stages up to length 1024 run block by block over 2048-value blocks (same results).
//
// Inputs and outputs are reached through small adaptors: `Load(v)` gives values v..v+3 as a
// QuadVec, `Store(v, x)` writes them (v a multiple of 4).
#ifndef ZELAC_TRANSFORM_FFT_RADIX_STAGES_H
#define ZELAC_TRANSFORM_FFT_RADIX_STAGES_H

#include <cstdint>

#include "transform/fft_simd.h"

namespace zel::fftradix {

using fftsimd::Load;
using fftsimd::QuadVec;
using fftsimd::Store;
using fftsimd::V;

// The stage drivers are inlined into each kernel, so sizes fixed by a caller fold into them.
#define ZEL_FFT_INLINE inline __attribute__((always_inline))
#define ZEL_FFT_INLINE_LAMBDA __attribute__((always_inline))

constexpr int64_t kBlockValues = 2048;  // 16 KiB of complex values
constexpr int64_t kBlockedStageMax = 1024;

// ---- layouts ----------------------------------------------------------------------------------

// QuadSplitComplex working data, 16-byte aligned (the work buffer, or an aligned destination).
struct QuadData {
    float* y;
    QuadVec Load(int64_t v) const {
        return {fftsimd::LoadAligned(y + 2 * v), fftsimd::LoadAligned(y + 2 * v + 4)};
    }
    void Store(int64_t v, QuadVec x) const {
        fftsimd::StoreAligned(y + 2 * v, x.re);
        fftsimd::StoreAligned(y + 2 * v + 4, x.im);
    }
};

// QuadSplitComplex groups in a caller's buffer of any alignment.
struct QuadDataUnaligned {
    float* y;
    QuadVec Load(int64_t v) const { return {fftsimd::Load(y + 2 * v), fftsimd::Load(y + 2 * v + 4)}; }
    void Store(int64_t v, QuadVec x) const {
        fftsimd::Store(y + 2 * v, x.re);
        fftsimd::Store(y + 2 * v + 4, x.im);
    }
};

// Interleaved complex values (T = const float for a source).
template <typename T>
struct InterleavedData {
    T* p;
    QuadVec Load(int64_t v) const {
        const V a = fftsimd::Load(p + 2 * v);
        const V b = fftsimd::Load(p + 2 * v + 4);
        return {_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))};
    }
    void Store(int64_t v, QuadVec x) const {
        fftsimd::Store(p + 2 * v, _mm_unpacklo_ps(x.re, x.im));
        fftsimd::Store(p + 2 * v + 4, _mm_unpackhi_ps(x.re, x.im));
    }
};

// Separate real and imaginary arrays.
template <typename T>
struct SplitData {
    T* re;
    T* im;
    QuadVec Load(int64_t v) const { return {fftsimd::Load(re + v), fftsimd::Load(im + v)}; }
    void Store(int64_t v, QuadVec x) const {
        fftsimd::Store(re + v, x.re);
        fftsimd::Store(im + v, x.im);
    }
};

// ---- butterflies ------------------------------------------------------------------------------

// x times W = (Wr, Wi) = (cos, -sin): forward (Xr Wr - Xi Wi, Wr Xi + Wi Xr); inverse with the
// conjugate twiddle, (Xr Wr + Xi Wi, Wr Xi - Wi Xr).
template <bool kInverse>
inline QuadVec Twiddle(QuadVec x, V wr, V wi) {
    x = {fftsimd::InRegister(x.re), fftsimd::InRegister(x.im)};
    const V rr = _mm_mul_ps(x.re, wr);
    const V ii = _mm_mul_ps(x.im, wi);
    const V ri = _mm_mul_ps(wr, x.im);
    const V ir = _mm_mul_ps(wi, x.re);
    if constexpr (kInverse) return {_mm_add_ps(rr, ii), _mm_sub_ps(ri, ir)};
    else return {_mm_sub_ps(rr, ii), _mm_add_ps(ri, ir)};
}

// b -+ j d (forward: (Br + Di, Bi - Dr)) and b +- j d.
template <bool kInverse>
inline QuadVec MinusJ(QuadVec b, QuadVec d) {
    if constexpr (kInverse) return {_mm_sub_ps(b.re, d.im), _mm_add_ps(b.im, d.re)};
    else return {_mm_add_ps(b.re, d.im), _mm_sub_ps(b.im, d.re)};
}
template <bool kInverse>
inline QuadVec PlusJ(QuadVec b, QuadVec d) {
    return MinusJ<!kInverse>(b, d);
}

// 4-point DFT of the first pass on four values in bit-reversed order.
template <bool kInverse>
inline void FirstDft4(QuadVec (&y)[4]) {
    const QuadVec a = y[0] + y[1];
    const QuadVec b = y[2] + y[3];
    const QuadVec c = y[0] - y[1];
    const QuadVec d = y[2] - y[3];
    y[0] = a + b;
    y[2] = a - b;
    y[1] = MinusJ<kInverse>(c, d);
    y[3] = PlusJ<kInverse>(c, d);
}

// One twiddle group: w^k, w^2k, w^3k for four consecutive k.
struct TwiddleGroup {
    V r1, i1, r2, i2, r3, i3;
};
// Twiddle tables start on 64-byte boundaries, so every group is 16-byte aligned.
inline TwiddleGroup LoadTwiddleGroup(const float* w) {
    using fftsimd::LoadAligned;
    return {LoadAligned(w),      LoadAligned(w + 4),  LoadAligned(w + 8),
            LoadAligned(w + 12), LoadAligned(w + 16), LoadAligned(w + 20)};
}

// Radix-4 butterfly over the quarters x[0..3] of a block (x[1] a quarter in takes w^2k, x[2]
// half way takes w^k: bit-reversed quarters hold the residues 0, 2, 1, 3 modulo 4).
// The sums of x[0] come first and the product of x[3] last, so few values are live at once.
template <bool kInverse>
inline void Radix4Butterfly(QuadVec (&x)[4], const TwiddleGroup& w) {
    const QuadVec r = Twiddle<kInverse>(x[1], w.r2, w.i2);
    const QuadVec a = x[0] + r;
    const QuadVec b = x[0] - r;
    const QuadVec p = Twiddle<kInverse>(x[2], w.r1, w.i1);
    const QuadVec q = Twiddle<kInverse>(x[3], w.r3, w.i3);
    const QuadVec c = p + q;
    const QuadVec d = p - q;
    x[0] = a + c;
    x[2] = a - c;
    x[1] = MinusJ<kInverse>(b, d);
    x[3] = PlusJ<kInverse>(b, d);
}

// ---- stages -----------------------------------------------------------------------------------

// Writes x[m] at values v + m s.
template <typename Out>
inline void StoreQuarters(Out out, int64_t v, int64_t s, const QuadVec (&x)[4]) {
    out.Store(v, x[0]);
    out.Store(v + s, x[1]);
    out.Store(v + 2 * s, x[2]);
    out.Store(v + 3 * s, x[3]);
}

inline const float* StageTwiddles(const float* table, int64_t len) { return table + len / 2 - 8; }

// Radix-4 stage of length len over the values [begin, end), reading `in` and writing `out`
// (which may be the same memory: each butterfly reads its four groups before writing them).
template <bool kInverse, typename In, typename Out>
ZEL_FFT_INLINE void Radix4Stage(In in, Out out, int64_t begin, int64_t end, int64_t len, const float* table) {
    const float* w = StageTwiddles(table, len);
    const int64_t s = len / 4;
    if (s == 4) {
        const TwiddleGroup g = LoadTwiddleGroup(w);
        for (int64_t b = begin; b < end; b += 16) {
            QuadVec x[4] = {in.Load(b), in.Load(b + 4), in.Load(b + 8), in.Load(b + 12)};
            Radix4Butterfly<kInverse>(x, g);
            StoreQuarters(out, b, 4, x);
        }
        return;
    }
    for (int64_t b = begin; b < end; b += len) {
        for (int64_t k = 0; k < s; k += 4) {
            const TwiddleGroup g = LoadTwiddleGroup(w + 6 * k);
            const int64_t v = b + k;
            QuadVec x[4] = {in.Load(v), in.Load(v + s), in.Load(v + 2 * s), in.Load(v + 3 * s)};
            Radix4Butterfly<kInverse>(x, g);
            StoreQuarters(out, v, s, x);
        }
    }
}

// Radix-2 stage of length n (odd orders): y[k] +- y[k + n/2] w^k.
template <bool kInverse, typename In, typename Out>
ZEL_FFT_INLINE void Radix2Stage(In in, Out out, int64_t n, const float* table) {
    const float* w = table + n - 8;
    const int64_t h = n / 2;
    for (int64_t k = 0; k < h; k += 4) {
        const QuadVec x0 = in.Load(k);
        const QuadVec p = Twiddle<kInverse>(in.Load(k + h), fftsimd::LoadAligned(w + 2 * k),
                                            fftsimd::LoadAligned(w + 2 * k + 4));
        out.Store(k, x0 + p);
        out.Store(k + h, x0 - p);
    }
}

// Radix-4 stages of lengths first, 4 first, ... up to last over [begin, end) in place.
template <bool kInverse>
ZEL_FFT_INLINE void Radix4Stages(QuadData y, int64_t begin, int64_t end, int64_t first, int64_t last,
                         const float* table) {
    for (int64_t len = first; len <= last; len *= 4) {
        Radix4Stage<kInverse>(y, y, begin, end, len, table);
    }
}

// Length of the last radix-4 stage, 4^floor(o/2).
inline int64_t LastRadix4Length(int64_t n, int32_t order) { return (order % 2 == 0) ? n : n / 2; }

inline int32_t OrderOf(int64_t n) { return __builtin_ctzll(static_cast<unsigned long long>(n)); }

// Every stage after the first pass, the stage of length n writing `out`. Above 2048 values the
// stages from firstLen up to length 1024 run block by block, each 2048-value block through all
// of them (after `perBlock(begin, end)`, which may run a first pass on the block); otherwise
// perBlock covers the whole array.
template <bool kInverse, typename Out, typename PerBlock>
ZEL_FFT_INLINE void RunStages(QuadData y, Out out, int64_t n, int64_t firstLen, const float* table,
                      PerBlock perBlock) {
    const int32_t order = OrderOf(n);
    const bool radix2Last = order % 2 != 0;
    const int64_t lastRadix4 = LastRadix4Length(n, order);
    const int64_t beforeLast = radix2Last ? lastRadix4 : lastRadix4 / 4;
    int64_t len = firstLen;
    if (n > kBlockValues) {
        const int64_t blockedLast = kBlockedStageMax < beforeLast ? kBlockedStageMax : beforeLast;
        for (int64_t b = 0; b < n; b += kBlockValues) {
            perBlock(b, b + kBlockValues);
            Radix4Stages<kInverse>(y, b, b + kBlockValues, firstLen, blockedLast, table);
        }
        while (len <= blockedLast) len *= 4;
    } else {
        perBlock(int64_t{0}, n);
    }
    Radix4Stages<kInverse>(y, 0, n, len, beforeLast, table);
    if (radix2Last) {
        Radix2Stage<kInverse>(y, out, n, table);
    } else {
        Radix4Stage<kInverse>(y, out, 0, n, n, table);
    }
}

// ---- first passes -----------------------------------------------------------------------------

inline void Transpose(QuadVec (&x)[4]) {
    fftsimd::Transpose(x[0].re, x[1].re, x[2].re, x[3].re);
    fftsimd::Transpose(x[0].im, x[1].im, x[2].im, x[3].im);
}

// Calls entry(t) for the N/16 entries t of the permuted first pass. Entries t and t + N/32 read
// the two halves of the same cache lines of the source; visited one after the other, each line
// is fetched once even when the data outgrow the first-level cache.
template <typename Entry>
ZEL_FFT_INLINE void ForEachFirstPassEntry(int64_t n, Entry entry) {
    const int64_t partner = n / 32;
    if (partner == 0) return entry(int64_t{0});
    for (int64_t t = 0; t < partner; ++t) {
        entry(t);
        entry(t + partner);
    }
}

// Permuted first pass: group g receives the 4-point DFT of x[h], x[h + N/2], x[h + N/4],
// x[h + 3N/4] with h = rev_(o-2)(g). Entry 4t of the table gives u = 4 rev_(o-4)(t): the four
// butterflies of x[u..u+3] fill the groups at values 4t, 4t + N/2, 4t + N/4 and 4t + 3N/4.
template <bool kInverse, typename In>
ZEL_FFT_INLINE void FirstPassPermuted(In in, QuadData y, int64_t n, const int32_t* bitRev) {
    const int64_t half = n / 2;
    const int64_t quarter = n / 4;
    ForEachFirstPassEntry(n, [&](int64_t t) ZEL_FFT_INLINE_LAMBDA {
        const int64_t u = 2 * int64_t{bitRev[4 * t]};
        QuadVec x[4] = {in.Load(u), in.Load(u + half), in.Load(u + quarter), in.Load(u + half + quarter)};
        FirstDft4<kInverse>(x);
        Transpose(x);  // x[c]: the group of butterfly c
        y.Store(4 * t, x[0]);
        y.Store(4 * t + half, x[1]);
        y.Store(4 * t + quarter, x[2]);
        y.Store(4 * t + half + quarter, x[3]);
    });
}


// First-pass 4-point DFTs of two butterflies held in pairs of complex values (butterfly a in
// the low value of each pair, b in the high one), left as the QuadSplitComplex groups of a and b.
template <bool kInverse>
ZEL_FFT_INLINE void FirstDft4Pairs(fftsimd::PairVec y0, fftsimd::PairVec y1, fftsimd::PairVec y2,
                                   fftsimd::PairVec y3, QuadVec& groupA, QuadVec& groupB) {
    using fftsimd::PairVec;
    const PairVec a = y0 + y1;
    const PairVec b = y2 + y3;
    const PairVec c = y0 - y1;
    const PairVec e = fftsimd::RotateQuarter<kInverse>(y2 - y3);
    const V z0 = (a + b).v;
    const V z2 = (a - b).v;
    const V z1 = (c + e).v;
    const V z3 = (c - e).v;
    const V lo01 = _mm_unpacklo_ps(z0, z1);
    const V lo23 = _mm_unpacklo_ps(z2, z3);
    const V hi01 = _mm_unpackhi_ps(z0, z1);
    const V hi23 = _mm_unpackhi_ps(z2, z3);
    groupA = {_mm_movelh_ps(lo01, lo23), _mm_movehl_ps(lo23, lo01)};
    groupB = {_mm_movelh_ps(hi01, hi23), _mm_movehl_ps(hi23, hi01)};
}

// The permuted pass on interleaved input, computed on pairs of complex values as loaded (no
// de-interleaving).
template <bool kInverse>
ZEL_FFT_INLINE void FirstPassPermuted(InterleavedData<const float> in, QuadData y, int64_t n,
                                      const int32_t* bitRev) {
    using fftsimd::LoadPair;
    const int64_t half = n / 2;
    const int64_t quarter = n / 4;
    ForEachFirstPassEntry(n, [&](int64_t t) ZEL_FFT_INLINE_LAMBDA {
        // The four butterflies of x[u..u+3], two per pair of complex values, all inputs loaded
        // first; their groups lie at 4t, 4t + N/2 (first pair), 4t + N/4, 4t + 3N/4.
        const float* x = in.p + 4 * int64_t{bitRev[4 * t]};
        fftsimd::PairVec p[2][4];
        for (int i = 0; i < 2; ++i) {
            const float* xi = x + 4 * i;
            p[i][0] = LoadPair(xi);
            p[i][1] = LoadPair(xi + 2 * half);
            p[i][2] = LoadPair(xi + 2 * quarter);
            p[i][3] = LoadPair(xi + 2 * (half + quarter));
        }
        QuadVec g[4];
        FirstDft4Pairs<kInverse>(p[0][0], p[0][1], p[0][2], p[0][3], g[0], g[1]);
        FirstDft4Pairs<kInverse>(p[1][0], p[1][1], p[1][2], p[1][3], g[2], g[3]);
        y.Store(4 * t, g[0]);
        y.Store(4 * t + half, g[1]);
        y.Store(4 * t + quarter, g[2]);
        y.Store(4 * t + half + quarter, g[3]);
    });
}

// In-place first pass over [begin, end): each run of 16 bit-reversed values goes through the
// 4-point DFTs of its quartets and the 16-point stage (the table's first group).
template <bool kInverse, typename In>
ZEL_FFT_INLINE void FirstPassInPlace(In in, QuadData y, int64_t begin, int64_t end, const float* table) {
    const TwiddleGroup w = LoadTwiddleGroup(table);
    for (int64_t b = begin; b < end; b += 16) {
        QuadVec x[4] = {in.Load(b), in.Load(b + 4), in.Load(b + 8), in.Load(b + 12)};
        Transpose(x);  // x[r], lane g: value 4g + r
        FirstDft4<kInverse>(x);
        Transpose(x);  // x[m], lane k: value 4m + k
        Radix4Butterfly<kInverse>(x, w);
        StoreQuarters(y, b, 4, x);
    }
}

// The in-place pass on interleaved input: two quartets at a time as pairs of complex values.
template <bool kInverse>
ZEL_FFT_INLINE void FirstPassInPlace(InterleavedData<float> in, QuadData y, int64_t begin, int64_t end,
                                     const float* table) {
    using fftsimd::LoadPair;
    const TwiddleGroup w = LoadTwiddleGroup(table);
    // Quartets at p[0..3] and p[4..7]: value r of both in the pair y_r.
    auto twoQuartets = [](const float* p, QuadVec& a, QuadVec& b) ZEL_FFT_INLINE_LAMBDA {
        const fftsimd::PairVec a01 = LoadPair(p);
        const fftsimd::PairVec a23 = LoadPair(p + 4);
        const fftsimd::PairVec b01 = LoadPair(p + 8);
        const fftsimd::PairVec b23 = LoadPair(p + 12);
        FirstDft4Pairs<kInverse>(fftsimd::Lows(a01, b01), fftsimd::Highs(a01, b01),
                                 fftsimd::Lows(a23, b23), fftsimd::Highs(a23, b23), a, b);
    };
    for (int64_t b = begin; b < end; b += 16) {
        QuadVec x[4];
        twoQuartets(in.p + 2 * b, x[0], x[1]);
        twoQuartets(in.p + 2 * b + 16, x[2], x[3]);
        Radix4Butterfly<kInverse>(x, w);
        StoreQuarters(y, b, 4, x);
    }
}

// Permuted kernels: the first pass over the whole array, then the stages from length 16.
template <bool kInverse, typename In, typename Out>
ZEL_FFT_INLINE void RunPermuted(In in, QuadData y, Out out, int64_t n, const float* table,
                        const int32_t* bitRev) {
    FirstPassPermuted<kInverse>(in, y, n, bitRev);
    RunStages<kInverse>(y, out, n, 16, table, [](int64_t, int64_t) {});
}

// In-place kernels: the fused first pass block by block with the stages from length 64.
template <bool kInverse, typename In, typename Out>
ZEL_FFT_INLINE void RunInPlace(In in, QuadData y, Out out, int64_t n, const float* table) {
    RunStages<kInverse>(y, out, n, 64, table, [&](int64_t begin, int64_t end) {
        FirstPassInPlace<kInverse>(in, y, begin, end, table);
    });
}

}  // namespace zel::fftradix

#endif  // ZELAC_TRANSFORM_FFT_RADIX_STAGES_H
