#include "vector/int16_to_float.h"

#include <emmintrin.h>

#include "vector/loop_bounds.h"
#include "vector/unaligned.h"

namespace zel {

namespace {

// Four integers from 8 bytes at any address, sign-extended and converted (exactly).
inline __m128 Convert4(const int16_t* src) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));
}

template <bool kAligned>
inline void Store4(float* dst, __m128 v) {
    if (kAligned) {
        _mm_store_ps(dst, v);
    } else {
        _mm_storeu_ps(dst, v);
    }
}

template <int kGroups, bool kAligned>
inline void ConvertGroups(const int16_t* src, float* dst) {
    for (int g = 0; g < kGroups; ++g) Store4<kAligned>(dst + 4 * g, Convert4(src + 4 * g));
}

// Blocks of 32, then at most one block each of 16, 8 and 4; returns the elements done.
template <bool kAligned>
int64_t ConvertBulk(const int16_t* src, float* dst, int64_t len) {
    int64_t i = 0;
    for (; BlockFits(i, 32, len); i += 32) ConvertGroups<8, kAligned>(src + i, dst + i);
    if ((len - i) & 16) ConvertGroups<4, kAligned>(src + i, dst + i), i += 16;
    if ((len - i) & 8) ConvertGroups<2, kAligned>(src + i, dst + i), i += 8;
    if ((len - i) & 4) ConvertGroups<1, kAligned>(src + i, dst + i), i += 4;
    return i;
}

inline void ConvertOne(const int16_t* src, float* dst, int64_t i) { StoreElem(dst, i, float(LoadElem(src, i))); }

}  // namespace

void Int16ToFloat(const int16_t* src, float* dst, int32_t len) {
    int64_t i = 0;
    // Lead-in: single elements until address bits 2 and 3 of the destination are clear, never
    // beyond len.
    while (i < len && (reinterpret_cast<uintptr_t>(dst + i) & 0xC) != 0) ConvertOne(src, dst, i++);
    if ((reinterpret_cast<uintptr_t>(dst + i) & 15) == 0) {
        i += ConvertBulk<true>(src + i, dst + i, len - i);
    } else {
        i += ConvertBulk<false>(src + i, dst + i, len - i);
    }
    if (len - i >= 2) {
        const int32_t pair = LoadAt<int32_t>(src + i);
        const __m128i x = _mm_cvtsi32_si128(pair);
        const __m128 v = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_castps_si128(v));
        i += 2;
    }
    if (i < len) ConvertOne(src, dst, i);
}

}  // namespace zel
