// Column stages of the large-order FFT over a gathered QuadSplitComplex block: the radix-4
// decimation-in-time stages of lengths 4C, 16C, ..., N, with the butterflies of the radix
// kernels and the per-block twiddles of the ColumnTwiddleTable.
#include <emmintrin.h>

#include "transform/fft_large_internal.h"
#include "transform/fft_radix_stages.h"

namespace zel {
namespace {

using namespace fftradix;

// General stage: count sub-blocks of 4L values, every one reading the same L/4 twiddle groups.
template <bool kInverse>
void GeneralStage(float* block, int64_t l, int64_t count, const float* twiddles) {
    const QuadData y{block};
    for (int64_t base = 0; base < 4 * l * count; base += 4 * l) {
        for (int64_t k = 0; k < l; k += 4) {
            const TwiddleGroup w = LoadTwiddleGroup(twiddles + 6 * k);
            const int64_t v = base + k;
            QuadVec x[4] = {y.Load(v), y.Load(v + l), y.Load(v + 2 * l), y.Load(v + 3 * l)};
            Radix4Butterfly<kInverse>(x, w);
            for (int m = 0; m < 4; ++m) y.Store(v + m * l, x[m]);
        }
    }
}

// The radix-4 butterfly of the last stage in two radix-2 layers: the values a quarter apart
// first, with T2 = W^(2 kappa), then the halves with T1 = W^kappa.
template <bool kInverse>
inline void LastButterfly(QuadData y, int64_t k, int64_t l, V t1r, V t1i, V t2r, V t2i) {
    const QuadVec x0 = y.Load(k);
    const QuadVec m1 = Twiddle<kInverse>(y.Load(k + l), t2r, t2i);
    const QuadVec x2 = y.Load(k + 2 * l);
    const QuadVec m3 = Twiddle<kInverse>(y.Load(k + 3 * l), t2r, t2i);
    const QuadVec g0 = x0 + m1;
    const QuadVec g1 = x0 - m1;
    const QuadVec u = Twiddle<kInverse>(x2 + m3, t1r, t1i);
    const QuadVec v = Twiddle<kInverse>(x2 - m3, t1r, t1i);
    y.Store(k, g0 + u);
    y.Store(k + 2 * l, g0 - u);
    y.Store(k + l, MinusJ<kInverse>(g1, v));
    y.Store(k + 3 * l, PlusJ<kInverse>(g1, v));
}

// Last stage over a block of 4L values. Value k + L/2 has exponent kappa + N/8: its T1 is
// T1 e^(-j pi/4) = (h (c1 + s1), h (s1 - c1)) with h = sqrt(1/2) rounded to nearest, and its T2
// is -j T2 = (s2, -c2) (the products with the negated part equal the stated differences bit for
// bit, since x - y and x + (-y) round alike).
template <bool kInverse>
void LastStage(float* block, int64_t l, const float* twiddles) {
    const QuadData y{block};
    const V h = _mm_castsi128_ps(_mm_set1_epi32(0x3F3504F3));
    const int64_t half = l / 2;
    for (int64_t k = 0; k < half; k += 4) {
        const float* g = twiddles + 4 * k;
        const V c1 = Load(g);
        const V s1 = Load(g + 4);
        const V c2 = Load(g + 8);
        const V s2 = Load(g + 12);
        LastButterfly<kInverse>(y, k, l, c1, s1, c2, s2);
        LastButterfly<kInverse>(y, k + half, l, _mm_mul_ps(h, _mm_add_ps(c1, s1)),
                                _mm_mul_ps(h, _mm_sub_ps(s1, c1)), s2, fftsimd::Neg(c2));
    }
}

template <bool kInverse>
void ColumnPass(float* block, int32_t l, int32_t count, const float* twiddles) {
    if (count > 1) GeneralStage<kInverse>(block, l, count, twiddles);
    else LastStage<kInverse>(block, l, twiddles);
}

}  // namespace

void LargeFftForwardColumnPass(float* block, int32_t l, int32_t count, const float* twiddles) {
    ColumnPass<false>(block, l, count, twiddles);
}

void LargeFftInverseColumnPass(float* block, int32_t l, int32_t count, const float* twiddles) {
    ColumnPass<true>(block, l, count, twiddles);
}

}  // namespace zel
