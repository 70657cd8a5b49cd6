// Quarter-block bit reversal. Index i = q N/4 + 4g + r (quarter q, group g, low bits r) goes to
// rev2(r) N/4 + 4 rev(g) + rev2(q), where rev2 exchanges 1 and 2: the 4 x 4 block of group g
// (rows q, columns r) lands transposed, rows and columns both in the order 0, 2, 1, 3.
#include "transform/fft_permute.h"

#include <emmintrin.h>

namespace zel {
namespace {

// The 16 elements of one group: row q holds its four elements of quarter q.
struct ComplexBlock {
    __m128d row[4][2];  // two complex values per vector
};
struct FloatBlock {
    __m128 row[4];
};

ComplexBlock LoadComplexGroup(const float* base, int64_t quarter, int64_t g) {
    ComplexBlock b;
    for (int q = 0; q < 4; ++q) {
        const double* p = reinterpret_cast<const double*>(base + 2 * (q * quarter + 4 * g));
        b.row[q][0] = _mm_loadu_pd(p);
        b.row[q][1] = _mm_loadu_pd(p + 2);
    }
    return b;
}

// Target row Q holds, at column p, source row rev2(p) and column rev2(Q).
void StoreComplexGroupPermuted(float* base, int64_t quarter, int64_t g, const ComplexBlock& s) {
    const __m128d(&r)[4][2] = s.row;
    const __m128d rows[4][2] = {
        {_mm_unpacklo_pd(r[0][0], r[2][0]), _mm_unpacklo_pd(r[1][0], r[3][0])},
        {_mm_unpacklo_pd(r[0][1], r[2][1]), _mm_unpacklo_pd(r[1][1], r[3][1])},
        {_mm_unpackhi_pd(r[0][0], r[2][0]), _mm_unpackhi_pd(r[1][0], r[3][0])},
        {_mm_unpackhi_pd(r[0][1], r[2][1]), _mm_unpackhi_pd(r[1][1], r[3][1])},
    };
    for (int q = 0; q < 4; ++q) {
        double* p = reinterpret_cast<double*>(base + 2 * (q * quarter + 4 * g));
        _mm_storeu_pd(p, rows[q][0]);
        _mm_storeu_pd(p + 2, rows[q][1]);
    }
}

FloatBlock LoadFloatGroup(const float* base, int64_t quarter, int64_t g) {
    FloatBlock b;
    for (int q = 0; q < 4; ++q) b.row[q] = _mm_loadu_ps(base + q * quarter + 4 * g);
    return b;
}

void StoreFloatGroupPermuted(float* base, int64_t quarter, int64_t g, const FloatBlock& s) {
    __m128 u0 = s.row[0];
    __m128 u1 = s.row[2];
    __m128 u2 = s.row[1];
    __m128 u3 = s.row[3];
    _MM_TRANSPOSE4_PS(u0, u1, u2, u3);
    const __m128 rows[4] = {u0, u2, u1, u3};
    for (int q = 0; q < 4; ++q) _mm_storeu_ps(base + q * quarter + 4 * g, rows[q]);
}

// Entry g of the table (g < N/16) is 8 rev_(o-4)(g).
inline int64_t PartnerGroup(const int32_t* table, int64_t g) { return table[g] / 8; }

template <typename Block, Block (*kLoad)(const float*, int64_t, int64_t),
          void (*kStore)(float*, int64_t, int64_t, const Block&)>
void PermuteInPlace(float* buf, int32_t n, const int32_t* table) {
    const int64_t quarter = n / 4;
    for (int64_t g = n / 16 - 1; g >= 0; --g) {
        const int64_t partner = PartnerGroup(table, g);
        if (partner < g) continue;
        const Block a = kLoad(buf, quarter, g);
        if (partner == g) {
            kStore(buf, quarter, g, a);
        } else {
            const Block b = kLoad(buf, quarter, partner);
            kStore(buf, quarter, partner, a);
            kStore(buf, quarter, g, b);
        }
    }
}

// Small copies scatter in source order; large ones gather in destination order, so a large
// destination is written front to back.
template <typename Block, Block (*kLoad)(const float*, int64_t, int64_t),
          void (*kStore)(float*, int64_t, int64_t, const Block&)>
void PermuteCopy(const float* src, float* dst, int32_t n, const int32_t* table, bool byDestination) {
    const int64_t quarter = n / 4;
    if (!byDestination) {
        for (int64_t g = n / 16 - 1; g >= 0; --g) {
            kStore(dst, quarter, PartnerGroup(table, g), kLoad(src, quarter, g));
        }
    } else {
        for (int64_t g = 0; g < n / 16; ++g) {
            kStore(dst, quarter, g, kLoad(src, quarter, PartnerGroup(table, g)));
        }
    }
}

// Largest copies (in elements) that run in source order: 256 KiB of data.
constexpr int32_t kComplexCopySourceOrderMax = 32768;
constexpr int32_t kFloatCopySourceOrderMax = 65536;

}  // namespace

void BitReverseComplexInPlace(float* buf, int32_t n, const int32_t* table) {
    PermuteInPlace<ComplexBlock, LoadComplexGroup, StoreComplexGroupPermuted>(buf, n, table);
}

void BitReverseComplexCopy(const float* src, float* dst, int32_t n, const int32_t* table) {
    PermuteCopy<ComplexBlock, LoadComplexGroup, StoreComplexGroupPermuted>(
        src, dst, n, table, n > kComplexCopySourceOrderMax);
}

void BitReverseFloatInPlace(float* buf, int32_t n, const int32_t* table) {
    PermuteInPlace<FloatBlock, LoadFloatGroup, StoreFloatGroupPermuted>(buf, n, table);
}

void BitReverseFloatCopy(const float* src, float* dst, int32_t n, const int32_t* table) {
    PermuteCopy<FloatBlock, LoadFloatGroup, StoreFloatGroupPermuted>(src, dst, n, table,
                                                                     n > kFloatCopySourceOrderMax);
}

}  // namespace zel
