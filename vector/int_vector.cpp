// Integer vector operations in place, four 32-bit lanes at a time. The last 1..3 elements go
// through the same lane code on a small local block, so every element takes the same arithmetic.
#include "vector/int_vector.h"

#include <emmintrin.h>

#include <cstring>

#include "vector/loop_bounds.h"
#include "vector/memory_ops.h"
#include "vector/unaligned.h"

namespace zel {

namespace {

inline __m128i Load(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// srcDst[i] = lane(src[i], srcDst[i]) for i < n; any alignment, src equal to srcDst allowed.
template <typename Lane>
void AddLanes(const int32_t* src, int32_t* srcDst, int64_t n, Lane lane) {
    int64_t i = 0;
    for (; BlockFits(i, 4, n); i += 4) Store(srcDst + i, lane(Load(src + i), Load(srcDst + i)));
    if (const int64_t r = n - i) {
        int32_t a[4] = {}, b[4] = {};
        std::memcpy(a, src + i, size_t(4 * r));
        std::memcpy(b, srcDst + i, size_t(4 * r));
        Store(b, lane(Load(a), Load(b)));
        std::memcpy(srcDst + i, b, size_t(4 * r));
    }
}

inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// All ones in the lanes whose exact sum a + b is negative, given t = a + b wrapped.
inline __m128i SumNegative(__m128i a, __m128i b, __m128i t) {
    return _mm_srai_epi32(_mm_or_si128(_mm_and_si128(a, b), _mm_and_si128(_mm_xor_si128(a, b), t)), 31);
}

// MAX in the lanes where neg is clear, MIN where it is set.
inline __m128i Bound(__m128i neg) { return _mm_xor_si128(neg, _mm_set1_epi32(INT32_MAX)); }

// Scale factor 0: saturating addition.
void AddSaturateKernel(const int32_t* src, int32_t* srcDst, int64_t n) {
    AddLanes(src, srcDst, n, [](__m128i a, __m128i b) {
        const __m128i t = _mm_add_epi32(a, b);
        const __m128i overflow = _mm_srai_epi32(_mm_and_si128(_mm_xor_si128(a, t), _mm_xor_si128(b, t)), 31);
        return Select(overflow, Bound(_mm_srai_epi32(a, 31)), t);
    });
}

// Scale factor 1: the halved sum never reaches the bounds.
void AddHalveKernel(const int32_t* src, int32_t* srcDst, int64_t n) {
    AddLanes(src, srcDst, n, [](__m128i a, __m128i b) {
        const __m128i one = _mm_set1_epi32(1);
        const __m128i h = _mm_add_epi32(_mm_srai_epi32(a, 1), _mm_srai_epi32(b, 1));
        const __m128i low = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(a, one), _mm_and_si128(b, one)),
                                          _mm_and_si128(h, one));
        return _mm_add_epi32(h, _mm_srli_epi32(low, 1));
    });
}

// Scale factors 2 to 32: quarter both operands, add the rounding offset and a parity bit that
// turns ties to even, then shift the rest of the way.
void AddScaleDownKernel(const int32_t* src, int32_t* srcDst, int64_t n, int32_t scaleFactor) {
    const __m128i three = _mm_set1_epi32(3), one = _mm_set1_epi32(1);
    if (scaleFactor == 2) {
        AddLanes(src, srcDst, n, [&](__m128i a, __m128i b) {
            const __m128i h = _mm_add_epi32(_mm_srai_epi32(a, 2), _mm_srai_epi32(b, 2));
            const __m128i l = _mm_add_epi32(_mm_and_si128(a, three), _mm_and_si128(b, three));
            const __m128i q = _mm_add_epi32(h, _mm_srli_epi32(l, 2));  // floor(S / 4)
            const __m128i r = _mm_add_epi32(_mm_add_epi32(l, one), _mm_and_si128(q, one));
            return _mm_add_epi32(h, _mm_srli_epi32(r, 2));
        });
        return;
    }
    const __m128i k = _mm_cvtsi32_si128(scaleFactor - 2);
    const __m128i offset = _mm_set1_epi32(int32_t((uint32_t(1) << (scaleFactor - 1)) - 1));
    AddLanes(src, srcDst, n, [&](__m128i a, __m128i b) {
        const __m128i h = _mm_add_epi32(_mm_srai_epi32(a, 2), _mm_srai_epi32(b, 2));
        const __m128i parity = _mm_and_si128(_mm_srl_epi32(h, k), one);
        const __m128i l = _mm_add_epi32(_mm_and_si128(a, three), _mm_and_si128(b, three));
        const __m128i r = _mm_add_epi32(_mm_add_epi32(l, offset), parity);  // unsigned 32-bit
        return _mm_sra_epi32(_mm_add_epi32(h, _mm_srli_epi32(r, 2)), k);
    });
}

// Scale factors -30 to -1, s = -scaleFactor: the wrapped sum shifted up, or the bound when the
// exact sum does not fit.
void AddScaleUpKernel(const int32_t* src, int32_t* srcDst, int64_t n, int32_t s) {
    const __m128i up = _mm_cvtsi32_si128(s), top = _mm_cvtsi32_si128(31 - s);
    AddLanes(src, srcDst, n, [&](__m128i a, __m128i b) {
        const __m128i t = _mm_add_epi32(a, b);
        const __m128i neg = SumNegative(a, b, t);
        const __m128i fits = _mm_cmpeq_epi32(_mm_sra_epi32(t, top), neg);
        return Select(fits, _mm_sll_epi32(t, up), Bound(neg));
    });
}

// Scale factors -31 and below: only the sign of the exact sum survives.
void AddSignBound(const int32_t* src, int32_t* srcDst, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const int64_t s = int64_t(LoadElem(src, i)) + LoadElem(srcDst, i);
        StoreElem(srcDst, i, s > 0 ? INT32_MAX : (s < 0 ? INT32_MIN : 0));
    }
}

template <int kShift>
void ShiftRightBy(int32_t* p, int64_t n) {
    int64_t i = 0;
    for (; BlockFits(i, 4, n); i += 4) Store(p + i, _mm_srai_epi32(Load(p + i), kShift));
    for (; i < n; ++i) StoreElem(p, i, int32_t(LoadElem(p, i) >> kShift));
}

}  // namespace

ZelStatus AddVector32Sfs(const int32_t* src, int32_t* srcDst, int32_t n, int32_t scaleFactor) {
    if (!src || !srcDst) return StatusNullPointer;
    if (n < 1) return StatusBadSize;
    if (scaleFactor >= 33) return ZeroVector32(srcDst, n);  // every scaled sum rounds to 0
    if (scaleFactor <= -31) {
        AddSignBound(src, srcDst, n);
    } else if (scaleFactor < 0) {
        AddScaleUpKernel(src, srcDst, n, -scaleFactor);
    } else if (scaleFactor == 0) {
        AddSaturateKernel(src, srcDst, n);
    } else if (scaleFactor == 1) {
        AddHalveKernel(src, srcDst, n);
    } else {
        AddScaleDownKernel(src, srcDst, n, scaleFactor);
    }
    return StatusOk;
}

void ShiftRightInPlace32s(int32_t shift, int32_t* srcDst, int32_t len) {
    const int32_t s = shift > 31 ? 31 : shift;
    const __m128i count = _mm_cvtsi32_si128(s);
    int64_t i = 0;
    for (; BlockFits(i, 4, len); i += 4) Store(srcDst + i, _mm_sra_epi32(Load(srcDst + i), count));
    for (; i < len; ++i) StoreElem(srcDst, i, int32_t(LoadElem(srcDst, i) >> s));
}

ZelStatus ShiftRightVector32(int32_t shift, int32_t* srcDst, int32_t n) {
    if (!srcDst) return StatusNullPointer;
    if (n < 1) return StatusBadSize;
    if (shift < 0) return StatusBadShift;
    switch (shift) {
        case 0: break;
        case 1: ShiftRightBy<1>(srcDst, n); break;
        case 2: ShiftRightBy<2>(srcDst, n); break;
        case 3: ShiftRightBy<3>(srcDst, n); break;
        case 4: ShiftRightBy<4>(srcDst, n); break;
        case 5: ShiftRightBy<5>(srcDst, n); break;
        case 6: ShiftRightBy<6>(srcDst, n); break;
        case 7: ShiftRightBy<7>(srcDst, n); break;
        case 8: ShiftRightBy<8>(srcDst, n); break;
        case 16: ShiftRightBy<16>(srcDst, n); break;
        default:
            if (shift >= 32) {
                ShiftRightBy<31>(srcDst, n);  // only the sign is left
            } else {
                ShiftRightInPlace32s(shift, srcDst, n);
            }
    }
    return StatusOk;
}

}  // namespace zel
