// The twiddled stages of the fixed-point FFT, four butterflies per step: the butterflies j to j + 3
// of a block of length L = 4Q run on real and imaginary parts held in separate vectors. The
// butterflies j < E = Q/2 take the table entries of j, those at Q - j the same entries mirrored;
// j = 0 needs no product and j = E the sqrt(1/2) products, so the first quad of each half
// replaces its lane 0.
#include <cstdint>

#include "transform/fixed_fft_internal.h"
#include "transform/fixed_fft_simd.h"

namespace zel {
namespace {

using namespace fixedsimd;

struct Quad {
    V re, im;
};

// Complex values p[0] to p[3] of interleaved data as parts.
Quad LoadQuad(const int32_t* p) {
    const __m128 a = _mm_castsi128_ps(Load(p)), b = _mm_castsi128_ps(Load(p + 4));
    return {_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
            _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)))};
}

void StoreQuad(int32_t* p, V re, V im) {
    Store(p, _mm_unpacklo_epi32(re, im));
    Store(p + 4, _mm_unpackhi_epi32(re, im));
}

// The factors of one quad, f0 .. f5 lane by lane: x[i2] = (H(A f0 + B f1), H(A f1 + B f2)) and
// x[i3] = (H(A3 f3 + B3 f4), H(A3 f4 + B3 f5)).
struct QuadFactors {
    Operand f[6];
};

// p[i], p[i + d], p[i + 2d], p[i + 3d] for d = kStep, by vector loads for the steps of the first
// two stages; kStep 0 stands for any other step d.
template <int kStep>
V GatherLanes(const int32_t* p, int32_t i, int32_t d) {
    const auto evens = [](V lo, V hi) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    const auto reverse = [](V v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)); };
    if constexpr (kStep == 1) return Load(p + i);
    if constexpr (kStep == -1) return reverse(Load(p + i - 3));
    if constexpr (kStep == 2) return evens(Load(p + i), Load(p + i + 4));
    if constexpr (kStep == -2) return reverse(evens(Load(p + i - 6), Load(p + i - 2)));
    if constexpr (kStep == 0) return _mm_setr_epi32(p[i], p[i + d], p[i + 2 * d], p[i + 3 * d]);
}

// The table entries of the twiddle numbers t, t + dt, t + 2 dt, t + 3 dt (dt = 1 or -1) at a
// stage of the given stride (kStep = dt stride, or 0).
struct TwiddleLanes {
    V c1, c3, s1, s3;
};

template <int kStep>
TwiddleLanes LoadTwiddles(const int32_t* table, int32_t order, int32_t stride, int32_t t, int32_t dt) {
    const int32_t sub = (int32_t{1} << order) / 8 - 1, i = t * stride - 1, d = dt * stride;
    return {GatherLanes<kStep>(table, i, d), GatherLanes<kStep>(table + sub, i, d),
            GatherLanes<kStep>(table + 2 * sub, i, d), GatherLanes<kStep>(table + 3 * sub, i, d)};
}

// The same for the first quads, whose lane 0 (twiddle number 0 or e) reads no entry.
TwiddleLanes LoadFirstTwiddles(const int32_t* table, int32_t order, int32_t stride, int32_t t1, int32_t dt) {
    const int32_t sub = (int32_t{1} << order) / 8 - 1, i = t1 * stride - 1, d = dt * stride;
    const auto lanes = [&](const int32_t* p) { return _mm_setr_epi32(0, p[i], p[i + d], p[i + 2 * d]); };
    return {lanes(table), lanes(table + sub), lanes(table + 2 * sub), lanes(table + 3 * sub)};
}

inline __attribute__((always_inline)) QuadFactors DirectFactors(const TwiddleLanes& w) {
    return {{MakeOperand(w.c1), MakeOperand(Neg(w.s1)), MakeOperand(Neg(w.c1)), MakeOperand(w.s3),
             MakeOperand(w.c3), MakeOperand(Neg(w.s3))}};
}

inline __attribute__((always_inline)) QuadFactors MirroredFactors(const TwiddleLanes& w) {
    return {{MakeOperand(w.s1), MakeOperand(Neg(w.c1)), MakeOperand(Neg(w.s1)), MakeOperand(Neg(w.c3)),
             MakeOperand(Neg(w.s3)), MakeOperand(w.c3)}};
}

enum class Lane0 { Twiddled, NoProduct, EighthTurn };

// Butterflies on the quads at p, p + Q, p + 2Q, p + 3Q (qWords = 2Q words apart).
template <Lane0 kLane0>
void ButterflyQuad(int32_t* p, int32_t qWords, const QuadFactors& w) {
    const Quad x0 = LoadQuad(p), x1 = LoadQuad(p + qWords);
    const Quad x2 = LoadQuad(p + 2 * qWords), x3 = LoadQuad(p + 3 * qWords);
    const V d0r = Sub(x0.re, x2.re), d0i = Sub(x0.im, x2.im);
    const V d1r = Sub(x1.re, x3.re), d1i = Sub(x1.im, x3.im);
    StoreQuad(p, Add(x0.re, x2.re), Add(x0.im, x2.im));
    StoreQuad(p + qWords, Add(x1.re, x3.re), Add(x1.im, x3.im));

    const V ur = Add(d0r, d1i), ui = Sub(d0i, d1r);  // u = d0 - i d1
    const V vr = Sub(d0r, d1i), vi = Add(d0i, d1r);  // v = d0 + i d1
    const Operand a = MakeOperand(Shl2(ur)), b = MakeOperand(Shl2(Sub(d1r, d0i)));
    const Operand a3 = MakeOperand(Shl2(vi)), b3 = MakeOperand(Shl2(vr));
    V y2r = HighOfProductSum(a, w.f[0], b, w.f[1]), y2i = HighOfProductSum(a, w.f[1], b, w.f[2]);
    V y3r = HighOfProductSum(a3, w.f[3], b3, w.f[4]), y3i = HighOfProductSum(a3, w.f[4], b3, w.f[5]);
    if (kLane0 == Lane0::NoProduct) {
        y2r = WithLane0(y2r, ur);
        y2i = WithLane0(y2i, ui);
        y3r = WithLane0(y3r, vr);
        y3i = WithLane0(y3i, vi);
    } else if (kLane0 == Lane0::EighthTurn) {
        const V t = _mm_unpacklo_epi64(_mm_unpacklo_epi32(ur, ui), _mm_unpacklo_epi32(vi, Sub(d1i, d0r)));
        const V y = EighthTurn(t);
        y2r = WithLane0(y2r, y);
        y2i = WithLane0(y2i, _mm_shuffle_epi32(y, 1));
        y3r = WithLane0(y3r, _mm_shuffle_epi32(y, 2));
        y3i = WithLane0(y3i, _mm_shuffle_epi32(y, 3));
    }
    StoreQuad(p + 2 * qWords, y2r, y2i);
    StoreQuad(p + 3 * qWords, y3r, y3i);
}

template <int kStride>
void TwiddledStage(int32_t* x, int32_t order, int32_t s, const int32_t* twiddles) {
    const int32_t n = int32_t{1} << order, len = n >> s, q = len / 4, e = len / 8;
    const int32_t stride = int32_t{1} << s;
    // Positions j .. j + 3 take the entries of j .. j + 3; positions e + j .. e + j + 3 (that is
    // Q - (e - j) onwards) those of e - j down to e - j - 3.
    {
        const QuadFactors direct = DirectFactors(LoadFirstTwiddles(twiddles, order, stride, 1, 1));
        const QuadFactors mirrored = MirroredFactors(LoadFirstTwiddles(twiddles, order, stride, e - 1, -1));
        ForEachSplitRadixBlock(n, len, [&](int32_t b) {
            ButterflyQuad<Lane0::NoProduct>(x + 2 * b, 2 * q, direct);
            ButterflyQuad<Lane0::EighthTurn>(x + 2 * (b + e), 2 * q, mirrored);
        });
    }
    for (int32_t j = 4; j < e; j += 4) {
        const QuadFactors direct = DirectFactors(LoadTwiddles<kStride>(twiddles, order, stride, j, 1));
        const QuadFactors mirrored = MirroredFactors(LoadTwiddles<-kStride>(twiddles, order, stride, e - j, -1));
        ForEachSplitRadixBlock(n, len, [&](int32_t b) {
            ButterflyQuad<Lane0::Twiddled>(x + 2 * (b + j), 2 * q, direct);
            ButterflyQuad<Lane0::Twiddled>(x + 2 * (b + e + j), 2 * q, mirrored);
        });
    }
}

}  // namespace

void FixedFftTwiddledStage(int32_t* x, int32_t order, int32_t s, const int32_t* twiddles) {
    switch (s) {
        case 0: TwiddledStage<1>(x, order, s, twiddles); break;
        case 1: TwiddledStage<2>(x, order, s, twiddles); break;
        default: TwiddledStage<0>(x, order, s, twiddles); break;
    }
}

}  // namespace zel
