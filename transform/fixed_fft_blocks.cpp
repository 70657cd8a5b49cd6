// The blocks of 16 points and fewer of the fixed-point FFT, each transformed whole in registers:
// two interleaved complex values per vector, so vector vk holds elements 2k and 2k + 1.
#include <cstdint>

#include "transform/fixed_arith.h"
#include "transform/fixed_fft_internal.h"
#include "transform/fixed_fft_simd.h"

namespace zel {
namespace {

using namespace fixedsimd;

// -i d for both values of d.
V MulNegI(V d) { return Signs(SwapPairs(d), 1, -1, 1, -1); }

// (x0, x1) -> (x0 + x1, x0 - x1).
V Block2(V v) { return Add(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)), Signs(v, 1, 1, -1, -1)); }

// (x0, x1), (x2, x3): the butterfly j = 0, then the 2-point block x0, x1.
void Block4(V& v0, V& v1) {
    const V d = Sub(v0, v1);  // (d0, d1)
    const V s = Add(v0, v1);
    // (d0 - i d1, d0 + i d1)
    v1 = Add(_mm_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 1, 0)),
             Signs(_mm_shuffle_epi32(d, _MM_SHUFFLE(2, 3, 2, 3)), 1, -1, -1, 1));
    v0 = Block2(s);
}

// Butterflies j = 0 (lane 0) and j = 1, the eighth turn (lane 1), on x[j], x[j + 2], x[j + 4],
// x[j + 6]; then the 4-point block x0 .. x3 and the 2-point blocks x4, x5 and x6, x7.
inline __attribute__((always_inline)) void Block8(V& v0, V& v1, V& v2, V& v3) {
    const V d0 = Sub(v0, v2), d1 = Sub(v1, v3);
    v0 = Add(v0, v2);
    v1 = Add(v1, v3);
    const V nid1 = MulNegI(d1);
    const V u = Add(d0, nid1), w = Sub(d0, nid1);  // d0 - i d1, d0 + i d1
    // Lane 1: (ur, ui, vi, -vr) through the sqrt(1/2) products; -i v = (vi, -vr).
    const V y = EighthTurn(_mm_unpackhi_epi64(u, MulNegI(w)));
    v2 = Block2(_mm_unpacklo_epi64(u, y));
    v3 = Block2(LowHigh(w, y));
    Block4(v0, v1);
}

// The factors of the butterflies j = 1 and j = 3 of a 16-point block, which use the same table
// entries (k = N/16) directly and mirrored: lanes (re, im) of j = 1, then (re, im) of j = 3.
struct Block16Factors {
    Operand y2a, y2b, y3a, y3b;
};

Block16Factors MakeBlock16Factors(const int32_t* twiddles, int32_t order) {
    const int32_t sub = (int32_t{1} << order) / 8 - 1, k = (int32_t{1} << order) / 16 - 1;
    const int32_t c1 = twiddles[k], c3 = twiddles[sub + k], s1 = twiddles[2 * sub + k], s3 = twiddles[3 * sub + k];
    const int32_t nc1 = WrapNeg32(c1), ns1 = WrapNeg32(s1), nc3 = WrapNeg32(c3), ns3 = WrapNeg32(s3);
    return {MakeOperand(_mm_setr_epi32(c1, ns1, s1, nc1)), MakeOperand(_mm_setr_epi32(ns1, nc1, nc1, ns1)),
            MakeOperand(_mm_setr_epi32(s3, c3, nc3, ns3)), MakeOperand(_mm_setr_epi32(c3, ns3, ns3, c3))};
}

// Butterflies j = 0 .. 3 on x[j], x[j + 4], x[j + 8], x[j + 12]: v0, v2, v4, v6 hold j = 0
// (no product) and 1 (direct), v1, v3, v5, v7 hold j = 2 (eighth turn) and 3 (mirrored).
// Then the 8-point block x0 .. x7 and the 4-point blocks x8 .. x11 and x12 .. x15.
void Block16(V (&v)[8], const Block16Factors& f) {
    const V d0a = Sub(v[0], v[4]), d1a = Sub(v[2], v[6]), d0b = Sub(v[1], v[5]), d1b = Sub(v[3], v[7]);
    v[0] = Add(v[0], v[4]);
    v[2] = Add(v[2], v[6]);
    v[1] = Add(v[1], v[5]);
    v[3] = Add(v[3], v[7]);
    const V nia = MulNegI(d1a), nib = MulNegI(d1b);
    const V ua = Add(d0a, nia), wa = Sub(d0a, nia), ub = Add(d0b, nib), wb = Sub(d0b, nib);

    // j = 1 and 3: u = (ur, ui, ur', ui') and v = (vr, vi, vr', vi'); A = 4 ur, B = -4 ui,
    // A3 = 4 vi, B3 = 4 vr, each repeated over the real and imaginary lanes of its value.
    const V u4 = Shl2(_mm_unpackhi_epi64(ua, ub)), w4 = Shl2(_mm_unpackhi_epi64(wa, wb));
    const Operand a = MakeEvenPairOperand(_mm_shuffle_epi32(u4, _MM_SHUFFLE(2, 2, 0, 0)));
    const Operand b = MakeEvenPairOperand(_mm_shuffle_epi32(Neg(u4), _MM_SHUFFLE(3, 3, 1, 1)));
    const Operand a3 = MakeEvenPairOperand(_mm_shuffle_epi32(w4, _MM_SHUFFLE(3, 3, 1, 1)));
    const Operand b3 = MakeEvenPairOperand(_mm_shuffle_epi32(w4, _MM_SHUFFLE(2, 2, 0, 0)));
    const V y2 = HighOfProductSum(a, f.y2a, b, f.y2b), y3 = HighOfProductSum(a3, f.y3a, b3, f.y3b);
    // j = 2: (ur, ui, vi, -vr) through the sqrt(1/2) products.
    const V e = EighthTurn(_mm_unpacklo_epi64(ub, MulNegI(wb)));

    v[4] = _mm_unpacklo_epi64(ua, y2);
    v[5] = LowHigh(e, y2);
    v[6] = _mm_unpacklo_epi64(wa, y3);
    v[7] = _mm_unpackhi_epi64(e, y3);
    Block8(v[0], v[1], v[2], v[3]);
    Block4(v[4], v[5]);
    Block4(v[6], v[7]);
}

template <int kCount>
void LoadVectors(const int32_t* p, V (&v)[kCount]) {
    for (int i = 0; i < kCount; ++i) v[i] = Load(p + 4 * i);
}

template <int kCount>
void StoreVectors(int32_t* p, const V (&v)[kCount]) {
    for (int i = 0; i < kCount; ++i) Store(p + 4 * i, v[i]);
}

void Block8At(int32_t* p) {
    V v[4];
    LoadVectors(p, v);
    Block8(v[0], v[1], v[2], v[3]);
    StoreVectors(p, v);
}

void Block16At(int32_t* p, const Block16Factors& f) {
    V v[8];
    LoadVectors(p, v);
    Block16(v, f);
    StoreVectors(p, v);
}

}  // namespace

void FixedFftSmallBlocks(int32_t* x, int32_t order, const int32_t* twiddles) {
    if (order == 1) {
        // Two values: 16 bytes, one vector.
        Store(x, Block2(Load(x)));
        return;
    }
    if (order == 2) {
        V v[2];
        LoadVectors(x, v);
        Block4(v[0], v[1]);
        StoreVectors(x, v);
        return;
    }
    if (order == 3) {
        Block8At(x);
        return;
    }
    if (order < 4) return;
    const int32_t n = int32_t{1} << order;
    const Block16Factors f = MakeBlock16Factors(twiddles, order);
    ForEachSplitRadixBlock(n, 16, [&](int32_t b) { Block16At(x + 2 * b, f); });
    if (order == 4) return;
    // The quarters of the 32-point blocks.
    ForEachSplitRadixBlock(n, 32, [&](int32_t b) {
        Block8At(x + 2 * (b + 16));
        Block8At(x + 2 * (b + 24));
    });
}

}  // namespace zel
