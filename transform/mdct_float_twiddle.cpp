// The four power-of-two MDCT rotations, 4-wide.
//
// Step j of each kernel serves the complex points 4j..4j+3 from the front of the M-point
// sequence ("front") and M-4j-4..M-4j-1 from its back ("back"), with one 16-float table block:
// s_front, c_front, s_back, c_back. Every lane computes exactly the scalar formula, so the
// results do not depend on the alignment of the caller's arrays.
#include <emmintrin.h>

#include "transform/mdct_float.h"

namespace zel {

namespace {

struct Twiddles {
    __m128 sFront, cFront, sBack, cBack;
};

inline Twiddles LoadBlock(const float* table, int32_t j) {
    const float* b = table + 16 * j;
    return {_mm_load_ps(b), _mm_load_ps(b + 4), _mm_load_ps(b + 8), _mm_load_ps(b + 12)};
}

inline __m128 Negate(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }
inline __m128 Reverse(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

// Eight consecutive floats from p split into their even- and odd-indexed elements.
struct EvenOdd {
    __m128 even, odd;
};
inline EvenOdd LoadEvenOdd(const float* p) {
    const __m128 lo = _mm_loadu_ps(p);
    const __m128 hi = _mm_loadu_ps(p + 4);
    return {_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
}
inline void StoreEvenOdd(float* p, __m128 even, __m128 odd) {
    _mm_storeu_ps(p, _mm_unpacklo_ps(even, odd));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(even, odd));
}

// (c*a + s*b) + j(c*b - s*a), stored as four interleaved complex values.
inline void RotateStore(float* work, __m128 a, __m128 b, __m128 s, __m128 c) {
    const __m128 re = _mm_add_ps(_mm_mul_ps(c, a), _mm_mul_ps(s, b));
    const __m128 im = _mm_sub_ps(_mm_mul_ps(c, b), _mm_mul_ps(s, a));
    StoreEvenOdd(work, re, im);
}

}  // namespace

void MdctForwardPreTwiddle(const float* x, float* work, int32_t N, const float* table) {
    const int32_t M = N / 4;
    for (int32_t j = 0; j < N / 32; ++j) {
        const Twiddles t = LoadBlock(table, j);
        const EvenOdd A = LoadEvenOdd(x + 3 * M + 8 * j);      // from 3N/4 + 8j
        const EvenOdd B = LoadEvenOdd(x + 3 * M - 8 * j - 8);  // ending before 3N/4 - 8j
        const EvenOdd C = LoadEvenOdd(x + M + 8 * j);          // from N/4 + 8j
        const EvenOdd D = LoadEvenOdd(x + M - 8 * j - 8);      // ending before N/4 - 8j
        // Front, k = 4j + i < N/8: a = -x[3N/4+2k] - x[3N/4-1-2k], b = x[N/4-1-2k] - x[N/4+2k].
        const __m128 aFront = _mm_sub_ps(Negate(A.even), Reverse(B.odd));
        const __m128 bFront = _mm_sub_ps(Reverse(D.odd), C.even);
        // Back, k >= N/8: a = x[2k-N/4] - x[3N/4-1-2k], b = -x[5N/4-1-2k] - x[N/4+2k].
        const __m128 aBack = _mm_sub_ps(D.even, Reverse(C.odd));
        const __m128 bBack = _mm_sub_ps(Negate(Reverse(A.odd)), B.even);
        RotateStore(work + 8 * j, aFront, bFront, t.sFront, t.cFront);
        RotateStore(work + 2 * (M - 4 * j - 4), aBack, bBack, t.sBack, t.cBack);
    }
}

void MdctForwardPostTwiddle(const float* work, float* dst, int32_t N, const float* table) {
    const int32_t M = N / 4;
    const int32_t half = N / 2;
    for (int32_t j = 0; j < N / 32; ++j) {
        const Twiddles t = LoadBlock(table, j);
        const EvenOdd F = LoadEvenOdd(work + 8 * j);                // P, Q of the front points
        const EvenOdd K = LoadEvenOdd(work + 2 * (M - 4 * j - 4));  // P, Q of the back points
        // dst[2k] = c P + s Q, dst[N/2-1-2k] = s P - c Q.
        const __m128 evenFront = _mm_add_ps(_mm_mul_ps(t.cFront, F.even), _mm_mul_ps(t.sFront, F.odd));
        const __m128 oddFront = _mm_sub_ps(_mm_mul_ps(t.sFront, F.even), _mm_mul_ps(t.cFront, F.odd));
        const __m128 evenBack = _mm_add_ps(_mm_mul_ps(t.cBack, K.even), _mm_mul_ps(t.sBack, K.odd));
        const __m128 oddBack = _mm_sub_ps(_mm_mul_ps(t.sBack, K.even), _mm_mul_ps(t.cBack, K.odd));
        StoreEvenOdd(dst + 8 * j, evenFront, Reverse(oddBack));
        StoreEvenOdd(dst + half - 8 * j - 8, evenBack, Reverse(oddFront));
    }
}

void MdctInversePreTwiddle(const float* X, float* work, int32_t N, const float* table) {
    const int32_t M = N / 4;
    const int32_t half = N / 2;
    for (int32_t j = 0; j < N / 32; ++j) {
        const Twiddles t = LoadBlock(table, j);
        const EvenOdd lo = LoadEvenOdd(X + 8 * j);
        const EvenOdd hi = LoadEvenOdd(X + half - 8 * j - 8);
        // a = X[2k], b = X[N/2-1-2k].
        RotateStore(work + 8 * j, lo.even, Reverse(hi.odd), t.sFront, t.cFront);
        RotateStore(work + 2 * (M - 4 * j - 4), hi.even, Reverse(lo.odd), t.sBack, t.cBack);
    }
}

void MdctInversePostTwiddle(const float* work, float* y, int32_t N, const float* table) {
    const int32_t M = N / 4;
    for (int32_t j = 0; j < N / 32; ++j) {
        const Twiddles t = LoadBlock(table, j);
        const EvenOdd F = LoadEvenOdd(work + 8 * j);
        const EvenOdd K = LoadEvenOdd(work + 2 * (M - 4 * j - 4));
        // V = (c P + s Q) + j(c Q - s P).
        const __m128 reFront = _mm_add_ps(_mm_mul_ps(t.cFront, F.even), _mm_mul_ps(t.sFront, F.odd));
        const __m128 imFront = _mm_sub_ps(_mm_mul_ps(t.cFront, F.odd), _mm_mul_ps(t.sFront, F.even));
        const __m128 reBack = _mm_add_ps(_mm_mul_ps(t.cBack, K.even), _mm_mul_ps(t.sBack, K.odd));
        const __m128 imBack = _mm_sub_ps(_mm_mul_ps(t.cBack, K.odd), _mm_mul_ps(t.sBack, K.even));
        // First quarter, y[N/4-8j-8 .. N/4-8j-1]: back Re V at even, front -Im V (reversed) at odd.
        const __m128 q1Even = reBack;
        const __m128 q1Odd = Reverse(Negate(imFront));
        // Last quarter, y[3N/4+8j .. 3N/4+8j+7]: front -Re V at even, back Im V (reversed) at odd.
        const __m128 q4Even = Negate(reFront);
        const __m128 q4Odd = Reverse(imBack);
        StoreEvenOdd(y + M - 8 * j - 8, q1Even, q1Odd);
        StoreEvenOdd(y + 3 * M + 8 * j, q4Even, q4Odd);
        // The middle quarters mirror them: y[N/4+m] = -y[N/4-1-m], y[3N/4-1-m] = y[3N/4+m].
        StoreEvenOdd(y + M + 8 * j, Negate(Reverse(q1Odd)), Negate(Reverse(q1Even)));
        StoreEvenOdd(y + 3 * M - 8 * j - 8, Reverse(q4Odd), Reverse(q4Even));
    }
}

}  // namespace zel
