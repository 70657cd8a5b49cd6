// Split-radix decimation-in-frequency FFT on interleaved int32 complex values, in place.
//
// The stages of blocks of 32 points and more run one after the other over the whole array; each
// smaller block then runs its remaining stages alone, in registers. Every butterfly does the same
// operations on the same values as in stage order, so the result does not depend on this order.
#include "transform/fixed_fft.h"

#include "transform/fixed_fft_internal.h"
#include "transform/fixed_fft_simd.h"

namespace zel {
namespace {

using namespace fixedsimd;

// Elements e and e + 1 (16 bytes).
V LoadTwo(const int32_t* x, int32_t e) { return Load(x + 2 * e); }
void StoreTwo(int32_t* x, int32_t e, V v) { Store(x + 2 * e, v); }

}  // namespace

void FixedSplitRadixFftCore(int32_t* x, int32_t order, const int32_t* twiddles) {
    for (int32_t s = 0; s <= order - 5; ++s) FixedFftTwiddledStage(x, order, s, twiddles);
    FixedFftSmallBlocks(x, order, twiddles);
}

void FixedFftBitReverse(int32_t* x, int32_t order, const uint8_t* bitRevTable) {
    // Orders 0 and 1 leave every element in place.
    if (order < 2) return;
    const int32_t h = (int32_t{1} << order) / 2;
    const uint8_t* p = bitRevTable;
    // The pair (a, b) exchanges a <-> b, a + 1 <-> h + b, h + a <-> b + 1, h + a + 1 <-> h + b + 1.
    for (; *p != 0; p += 2) {
        const int32_t a = p[0], b = p[1];
        const V xa = LoadTwo(x, a), xha = LoadTwo(x, h + a), xb = LoadTwo(x, b), xhb = LoadTwo(x, h + b);
        StoreTwo(x, a, _mm_unpacklo_epi64(xb, xhb));
        StoreTwo(x, h + a, _mm_unpackhi_epi64(xb, xhb));
        StoreTwo(x, b, _mm_unpacklo_epi64(xa, xha));
        StoreTwo(x, h + b, _mm_unpackhi_epi64(xa, xha));
    }
    // The 0 that ended the pairs stands for index 0; the self-reversed indices follow it. Each
    // exchanges a + 1 <-> h + a.
    do {
        const V xa = LoadTwo(x, *p), xha = LoadTwo(x, h + *p);
        StoreTwo(x, *p, _mm_unpacklo_epi64(xa, xha));
        StoreTwo(x, h + *p, _mm_unpackhi_epi64(xa, xha));
        ++p;
    } while (*p != 0);
}

void FixedComplexFft(int32_t* x, int32_t order, const int32_t* twiddles, const uint8_t* bitRevTable) {
    FixedSplitRadixFftCore(x, order, twiddles);
    FixedFftBitReverse(x, order, bitRevTable);
}

}  // namespace zel
