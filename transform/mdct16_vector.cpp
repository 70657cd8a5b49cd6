// SSE2 kernels of the 16-bit MDCT's vector operations; unaligned loads and stores throughout.
#include "transform/mdct16_vector.h"

#include <emmintrin.h>

#include "transform/fixed_arith.h"
#include "vector/loop_bounds.h"
#include "vector/memory_kernels.h"
#include "vector/unaligned.h"

namespace zel {
namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline void StoreLow(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }

// Scalar twin of RoundHalfEven4 for the tail elements, so an element's result does not depend on
// its position. With shift 2, x = 6 (1.5) gives (6 + 1 + 1) >> 2 = 2, and x = 10 (2.5) gives (10 +
// 1 + 0) >> 2 = 2. The 64-bit sum cannot overflow.
inline int16_t RoundHalfEven(int32_t x, int32_t shift) {
    const int64_t v = x;
    return Saturate16(FloorShift64(v + (int64_t{1} << (shift - 1)) - 1 + ((v >> shift) & 1), shift));
}

// Ties to even: (x + 2^(s-1) - 1 + bit s of x) >> s; where the sum passes 2^31 (large positive
// x) it is shifted as unsigned, which keeps the result exact.
inline __m128i RoundHalfEven4(__m128i x, __m128i count, __m128i bias) {
    const __m128i bit = _mm_and_si128(_mm_sra_epi32(x, count), _mm_set1_epi32(1));
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(x, bias), bit);
    // All ones where x is negative. Those lanes take the arithmetic shift, which keeps the sign;
    // the others take the logical shift, which reads a sum past 2^31 as a positive number.
    const __m128i negative = _mm_srai_epi32(x, 31);
    return _mm_or_si128(_mm_and_si128(negative, _mm_sra_epi32(sum, count)),
                        _mm_andnot_si128(negative, _mm_srl_epi32(sum, count)));
}

// sat16(sat16(x) 2^s): equal to sat16(x 2^s) for every int32 x.
inline __m128i ShiftLeftSaturated4(__m128i x, __m128i count) {
    const __m128i narrow = _mm_packs_epi32(x, x);
    // Unpacking a value with itself puts it in the upper half of each 32-bit lane, and the
    // arithmetic shift by 16 then sign-extends it. After the clamp, a shift of up to 15 stays
    // within 2^30 in magnitude, so the left shift cannot overflow.
    const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(narrow, narrow), 16);
    return _mm_sll_epi32(wide, count);
}

}  // namespace

void MinMaxInt16Kernel(const int16_t* src, int32_t n, int16_t* pMin, int16_t* pMax) {
    // Needs n >= 1, as the first element is read before any count test. It seeds all lanes, so for
    // n below 16 the lane reduction simply returns this value and the tail loop does the search.
    const int16_t first = LoadElem(src, 0);
    __m128i lo = _mm_set1_epi16(first), hi = lo;
    int32_t j = 0;
    for (; BlockFits(j, 16, n); j += 16) {
        const __m128i a = Load(src + j), b = Load(src + j + 8);
        lo = _mm_min_epi16(lo, _mm_min_epi16(a, b));
        hi = _mm_max_epi16(hi, _mm_max_epi16(a, b));
    }
    int16_t mn = first, mx = first;
    // One array holds both results: lanes 0..7 the minima, lanes 8..15 the maxima.
    alignas(16) int16_t lanes[16];
    Store(lanes, lo);
    Store(lanes + 8, hi);
    for (int i = 0; i < 8; ++i) {
        mn = lanes[i] < mn ? lanes[i] : mn;
        mx = lanes[8 + i] > mx ? lanes[8 + i] : mx;
    }
    for (; j < n; ++j) {
        const int16_t v = LoadElem(src, j);
        mn = v < mn ? v : mn;
        mx = v > mx ? v : mx;
    }
    *pMin = mn;
    *pMax = mx;
}

ZelStatus MinMaxInt16(const int16_t* src, int32_t n, int16_t* pMin, int16_t* pMax) {
    if (src == nullptr || pMin == nullptr || pMax == nullptr) return StatusNullPointer;
    if (n < 1) return StatusBadSize;
    MinMaxInt16Kernel(src, n, pMin, pMax);
    return StatusOk;
}

ZelStatus ZeroVector16(int16_t* dst, int32_t n) {
    if (dst == nullptr) return StatusNullPointer;
    if (n < 1) return StatusBadSize;
    // 2n bytes may pass the int32 range: clear in runs that fit.
    constexpr int32_t kRun = 1 << 29;
    // A run of 2^29 elements is 2^30 bytes, which fits int32. The largest n, 2^31 - 1, takes four
    // runs, the last one element short. The 64-bit counter keeps done + kRun from overflowing.
    for (int64_t done = 0; done < n; done += kRun) {
        const int64_t run = n - done < kRun ? n - done : kRun;
        ZeroBytes(dst + done, static_cast<int32_t>(2 * run));
    }
    return StatusOk;
}

void ConvertInt32ToInt16SaturateKernel(const int32_t* src, int16_t* dst, int32_t n) {
    int32_t j = 0;
    for (; BlockFits(j, 8, n); j += 8)
        Store(dst + j, _mm_packs_epi32(Load(src + j), Load(src + j + 4)));
    for (; j < n; ++j) StoreElem(dst, j, Saturate16(LoadElem(src, j)));
}

void ConvertInt32ToInt16RoundKernel(const int32_t* src, int16_t* dst, int32_t n, int32_t shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    // Half of 2^shift less one; the parity bit added later makes up the missing one for odd
    // quotients. Needs shift >= 1, since shift - 1 is itself a shift count.
    const __m128i bias = _mm_set1_epi32(static_cast<int32_t>((uint32_t{1} << (shift - 1)) - 1));
    int32_t j = 0;
    for (; BlockFits(j, 8, n); j += 8) {
        const __m128i lo = RoundHalfEven4(Load(src + j), count, bias);
        Store(dst + j, _mm_packs_epi32(lo, RoundHalfEven4(Load(src + j + 4), count, bias)));
    }
    // A remaining group of four still goes through the vector path, and StoreLow writes only its
    // four int16 results.
    for (; BlockFits(j, 4, n); j += 4) {
        const __m128i r = RoundHalfEven4(Load(src + j), count, bias);
        StoreLow(dst + j, _mm_packs_epi32(r, r));
    }
    for (; j < n; ++j) StoreElem(dst, j, RoundHalfEven(LoadElem(src, j), shift));
}

void ConvertInt32ToInt16ShiftLeftKernel(const int32_t* src, int16_t* dst, int32_t n, int32_t shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t j = 0;
    for (; BlockFits(j, 4, n); j += 4) {
        const __m128i r = ShiftLeftSaturated4(Load(src + j), count);
        // The pack saturates a second time, after the shift: 40000 with shift 1 becomes 32767,
        // then 65534, then 32767 again.
        StoreLow(dst + j, _mm_packs_epi32(r, r));
    }
    for (; j < n; ++j) StoreElem(dst, j, Saturate16(int64_t{Saturate16(LoadElem(src, j))} * (1 << shift)));
}

ZelStatus ConvertInt32ToInt16(const int32_t* src, int16_t* dst, int32_t n, int32_t scaleFactor) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (n < 1) return StatusBadSize;
    // Widened so that negating the smallest int32 scale factor below is well defined.
    const int64_t v = scaleFactor;
    if (v == 0) {
        ConvertInt32ToInt16SaturateKernel(src, dst, n);
    } else if (v > 0) {
        ConvertInt32ToInt16RoundKernel(src, dst, n, static_cast<int32_t>(Clamp64(v, 1, 31)));
    } else {
        // 15 is enough for any larger left shift: 1 * 2^15 already saturates to 32767, -1 gives
        // -32768, and zero stays zero.
        ConvertInt32ToInt16ShiftLeftKernel(src, dst, n, static_cast<int32_t>(Clamp64(-v, 1, 15)));
    }
    return StatusOk;
}

}  // namespace zel
