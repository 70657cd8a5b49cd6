// Split steps of the real FFT: recombine the half-length complex spectrum Z of
// z_m = x_(2m) + i x_(2m+1) into the real spectrum X (forward), and back (inverse).
//
// Forward, a = Z_k, b = Z_(n-k), W = e^(-2 pi i/N):
//   X_k = (Z_k + conj Z_(n-k))/2 - i W^k (Z_k - conj Z_(n-k))/2, and X_(n-k) likewise.
// Inverse, a = X_k, b = X_(n-k):  2 Z_k = (X_k + conj X_(n-k)) + i W^-k (X_k - conj X_(n-k)).
//
// Each iteration takes four front elements k = 4r+1 .. 4r+4 and their partners n - k, loads all
// eight before it stores any (so the update may run in place; the pair k = n/2 is its own partner
// and both stores write the same value), and holds them in lanes ordered 4r+2, 4r+1, 4r+4, 4r+3,
// the order of the table blocks.
#include <xmmintrin.h>

#include "transform/real_fft.h"

namespace zel {
namespace {

using V = __m128;

constexpr int32_t kFineEntries = 1024;
constexpr int32_t kIterationsPerGroup = kFineEntries / 4;

inline V Add(V a, V b) { return _mm_add_ps(a, b); }
inline V Sub(V a, V b) { return _mm_sub_ps(a, b); }
inline V Mul(V a, V b) { return _mm_mul_ps(a, b); }

// Four complex values as real and imaginary lanes.
struct Quad {
    V re;
    V im;
};

inline V SwapHalves(V v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)); }

// Elements 4r+1 .. 4r+4 from p (their first float).
inline Quad LoadFront(const float* p) {
    const V lo = _mm_loadu_ps(p);
    const V hi = _mm_loadu_ps(p + 4);
    return {_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(0, 2, 0, 2)),
            _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 3, 1, 3))};
}
inline void StoreFront(float* p, Quad q) {
    _mm_storeu_ps(p, SwapHalves(_mm_unpacklo_ps(q.re, q.im)));
    _mm_storeu_ps(p + 4, SwapHalves(_mm_unpackhi_ps(q.re, q.im)));
}

// Elements n-4r-4 .. n-4r-1 from p (their first float), in the partner lanes of the front.
inline Quad LoadPartner(const float* p) {
    const V lo = _mm_loadu_ps(p);
    const V hi = _mm_loadu_ps(p + 4);
    return {_mm_shuffle_ps(hi, lo, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm_shuffle_ps(hi, lo, _MM_SHUFFLE(3, 1, 3, 1))};
}
inline void StorePartner(float* p, Quad q) {
    _mm_storeu_ps(p + 4, _mm_unpacklo_ps(q.re, q.im));
    _mm_storeu_ps(p, _mm_unpackhi_ps(q.re, q.im));
}

// Fine twiddles (cos, -sin) of a block times the coarse twiddle (cr, ci).
inline Quad CoarseTimesFine(V cr, V ci, const float* fine) {
    const V fr = _mm_loadu_ps(fine);
    const V fi = _mm_loadu_ps(fine + 4);
    return {Sub(Mul(cr, fr), Mul(ci, fi)), Add(Mul(cr, fi), Mul(ci, fr))};
}

// One-level forward: A = 0.5 cos, B = 0.5 (1 - sin).
inline void ForwardPrescaled(Quad a, Quad b, V A, V B, Quad* xk, Quad* xnk) {
    const V sumIm = Add(a.im, b.im);
    const V difRe = Sub(a.re, b.re);
    const V p = Add(Mul(A, sumIm), Mul(B, difRe));
    const V r = Sub(Mul(B, sumIm), Mul(A, difRe));
    *xk = {Add(b.re, p), Sub(r, b.im)};
    *xnk = {Sub(a.re, p), Sub(r, a.im)};
}

// Two-level forward with T = (cos, -sin) of th_k.
inline void ForwardTwiddled(Quad a, Quad b, Quad t, Quad* xk, Quad* xnk) {
    const V half = _mm_set1_ps(0.5f);
    const V sr = Add(Mul(half, a.re), Mul(half, b.re));
    const V dr = Sub(Mul(half, a.re), Mul(half, b.re));
    const V si = Add(Mul(half, a.im), Mul(half, b.im));
    const V di = Sub(Mul(half, a.im), Mul(half, b.im));
    const V siTr = Mul(si, t.re);
    const V drTi = Mul(dr, t.im);
    const V imCommon = Sub(Mul(si, t.im), Mul(dr, t.re));
    *xk = {Add(Add(sr, siTr), drTi), Add(imCommon, di)};
    *xnk = {Sub(Sub(sr, siTr), drTi), Sub(imCommon, di)};
}

// Inverse with T = (cos, -sin) of th_k (one level: straight from the table).
inline void InverseTwiddled(Quad a, Quad b, Quad t, Quad* zk, Quad* znk) {
    const V sumRe = Add(a.re, b.re);
    const V difRe = Sub(a.re, b.re);
    const V sumIm = Add(a.im, b.im);
    const V difIm = Sub(a.im, b.im);
    const V u = Sub(Mul(t.im, difRe), Mul(t.re, sumIm));
    const V v = Add(Mul(t.re, difRe), Mul(t.im, sumIm));
    *zk = {Add(sumRe, u), Add(v, difIm)};
    *znk = {Sub(sumRe, u), Sub(v, difIm)};
}

// Runs step(a, b, t, &front, &partner) for every iteration r, with the twiddle quad t of the
// iteration: block r of a one-level table, or coarse m times fine block r mod 256 of a two-level
// table (m = r / 256).
template <bool kTwoLevel, typename Step>
void ForEachIteration(const float* src, float* dst, int32_t n, const float* table, Step step) {
    const int32_t iterations = n / 8;
    const float* coarse = table + 2 * kFineEntries;
    for (int32_t r = 0; r < iterations; ++r) {
        const int32_t frontAt = 2 * (4 * r + 1);
        const int32_t partnerAt = 2 * (n - 4 * r - 4);
        const Quad a = LoadFront(src + frontAt);
        const Quad b = LoadPartner(src + partnerAt);
        Quad t;
        if constexpr (kTwoLevel) {
            const int32_t m = r / kIterationsPerGroup;
            t = CoarseTimesFine(_mm_set1_ps(coarse[2 * m]), _mm_set1_ps(coarse[2 * m + 1]),
                                table + 8 * (r % kIterationsPerGroup));
        } else {
            t = {_mm_loadu_ps(table + 8 * r), _mm_loadu_ps(table + 8 * r + 4)};
        }
        Quad front;
        Quad partner;
        step(a, b, t, &front, &partner);
        StorePartner(dst + partnerAt, partner);
        StoreFront(dst + frontAt, front);
    }
}

bool IsTwoLevel(int32_t n) { return 2 * int64_t{n} >= (int64_t{1} << kRealFftTwoLevelOrder); }

}  // namespace

void RealFftForwardSplit(float* data, int32_t n, const float* table) {
    const auto prescaled = [](Quad a, Quad b, Quad t, Quad* xk, Quad* xnk) {
        ForwardPrescaled(a, b, t.re, t.im, xk, xnk);
    };
    if (IsTwoLevel(n)) ForEachIteration<true>(data, data, n, table, ForwardTwiddled);
    else ForEachIteration<false>(data, data, n, table, prescaled);
}

void RealFftInverseSplit(const float* src, float* dst, int32_t n, const float* table) {
    if (IsTwoLevel(n)) ForEachIteration<true>(src, dst, n, table, InverseTwiddled);
    else ForEachIteration<false>(src, dst, n, table, InverseTwiddled);
}

}  // namespace zel
