// Block copies between the strided rows of the caller's array and the contiguous work buffer,
// eight values per step. The strided side uses aligned 16-byte accesses when its first row starts
// on a 16-byte boundary (the strides keep every row on the alignment of the first), otherwise
// unaligned loads or pairs of 8-byte stores.
#include <xmmintrin.h>

#include "frame/record.h"
#include "transform/fft_large_internal.h"

namespace zel {
namespace {

using V = __m128;

// Moves blocks of rows between a strided array and a packed buffer, for complex values or for
// separate real and imaginary arrays. Each public function tests the alignment of the strided side
// once and picks a template instance, so the inner loops carry no such branch. The packed side is
// read and written with aligned accesses throughout and must start on a 16-byte boundary. Gathers
// from split arrays produce groups of four real parts followed by four imaginary parts, and
// scatters can turn such groups back into separate arrays or interleaved values.
template <bool kAligned>
inline V LoadStrided(const float* p) {
    if constexpr (kAligned) return _mm_load_ps(p);
    else return _mm_loadu_ps(p);
}

// The unaligned form writes the low and the high two floats separately, and neither store needs
// 16-byte alignment.
template <bool kAligned>
inline void StoreStrided(float* p, V v) {
    if constexpr (kAligned) {
        _mm_store_ps(p, v);
    } else {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
        _mm_storeh_pi(reinterpret_cast<__m64*>(p + 2), v);
    }
}

// Calls row(strided row start, contiguous row start) for every row: complex values, so the
// strided rows are 2 stride floats apart and the contiguous ones 2 cols.
template <typename Row>
inline void ForEachComplexRow(int32_t stride, int32_t rows, int32_t cols, Row row) {
    // The 64-bit row counter makes both products 64-bit, so offsets in large arrays do not
    // overflow.
    for (int64_t r = 0; r < rows; ++r) row(2 * r * stride, 2 * r * cols);
}

// Copies 16 floats, eight complex values, per step, so cols must be a multiple of 8; otherwise the
// last step runs past the row. With cols = 32 a row takes four steps.
template <bool kAligned>
void GatherComplexRows(const float* src, float* dst, int32_t stride, int32_t rows, int32_t cols) {
    ForEachComplexRow(stride, rows, cols, [&](int64_t s, int64_t d) {
        for (int64_t i = 0; i < 2 * int64_t{cols}; i += 16) {
            for (int v = 0; v < 16; v += 4) _mm_store_ps(dst + d + i + v, LoadStrided<kAligned>(src + s + i + v));
        }
    });
}

// With kInterleave each group of eight floats is read as four real and four imaginary parts and
// written as four (re, im) pairs; without it the floats are copied in their existing order.
template <bool kAligned, bool kInterleave>
void ScatterComplexRows(float* dst, const float* src, int32_t stride, int32_t rows, int32_t cols) {
    ForEachComplexRow(stride, rows, cols, [&](int64_t d, int64_t s) {
        for (int64_t i = 0; i < 2 * int64_t{cols}; i += 16) {
            for (int g = 0; g < 16; g += 8) {
                V a = _mm_load_ps(src + s + i + g);
                V b = _mm_load_ps(src + s + i + g + 4);
                if constexpr (kInterleave) {
                    // The first vector is saved because a is overwritten before the second unpack
                    // needs it: r0 r1 r2 r3 and i0 i1 i2 i3 become r0 i0 r1 i1 and r2 i2 r3 i3.
                    const V re = a;
                    a = _mm_unpacklo_ps(re, b);
                    b = _mm_unpackhi_ps(re, b);
                }
                StoreStrided<kAligned>(dst + d + i + g, a);
                StoreStrided<kAligned>(dst + d + i + g + 4, b);
            }
        }
    });
}

template <bool kAligned>
void GatherSplitRows(const float* re, const float* im, float* dst, int32_t stride, int32_t rows,
                     int32_t cols) {
    // Here the stride counts single floats, as each array holds one float per value, while a
    // packed row takes 2 cols floats. Values move four at a time, so cols must be a multiple of 4.
    for (int64_t r = 0; r < rows; ++r) {
        const float* pr = re + r * stride;
        const float* pi = im + r * stride;
        float* d = dst + 2 * r * cols;
        for (int64_t v = 0; v < cols; v += 4) {
            _mm_store_ps(d + 2 * v, LoadStrided<kAligned>(pr + v));
            _mm_store_ps(d + 2 * v + 4, LoadStrided<kAligned>(pi + v));
        }
    }
}

template <bool kAligned>
void ScatterSplitRows(float* re, float* im, const float* src, int32_t stride, int32_t rows,
                      int32_t cols) {
    // Undoes GatherSplitRows with the same stride, rows and cols: floats 0 to 3 of each group of
    // eight go to re, 4 to 7 to im.
    for (int64_t r = 0; r < rows; ++r) {
        float* pr = re + r * stride;
        float* pi = im + r * stride;
        const float* s = src + 2 * r * cols;
        for (int64_t v = 0; v < cols; v += 4) {
            StoreStrided<kAligned>(pr + v, _mm_load_ps(s + 2 * v));
            StoreStrided<kAligned>(pi + v, _mm_load_ps(s + 2 * v + 4));
        }
    }
}

}  // namespace

void GatherComplexBlocks(const float* src, float* dst, int32_t stride, int32_t rows, int32_t cols) {
    // Only the first row is tested. Rows lie 8 stride bytes apart, so the stride must be even for
    // the others to share its alignment.
    if (IsAligned16(src)) GatherComplexRows<true>(src, dst, stride, rows, cols);
    else GatherComplexRows<false>(src, dst, stride, rows, cols);
}

void ScatterComplexBlocks(float* dst, const float* src, int32_t stride, int32_t rows, int32_t cols,
                          int32_t mode) {
    const bool aligned = IsAligned16(dst);
    // Any mode other than kScatterInterleave copies the floats unchanged.
    if (mode == kScatterInterleave) {
        if (aligned) ScatterComplexRows<true, true>(dst, src, stride, rows, cols);
        else ScatterComplexRows<false, true>(dst, src, stride, rows, cols);
    } else {
        if (aligned) ScatterComplexRows<true, false>(dst, src, stride, rows, cols);
        else ScatterComplexRows<false, false>(dst, src, stride, rows, cols);
    }
}

void GatherSplitBlocks(const float* re, const float* im, float* dst, int32_t stride, int32_t rows,
                       int32_t cols) {
    // One template flag covers both arrays, so a single misaligned one sends both through
    // unaligned loads.
    if (IsAligned16(re) && IsAligned16(im)) GatherSplitRows<true>(re, im, dst, stride, rows, cols);
    else GatherSplitRows<false>(re, im, dst, stride, rows, cols);
}

void ScatterSplitBlocks(float* re, float* im, const float* src, int32_t stride, int32_t rows,
                        int32_t cols) {
    // The aligned stores need both destinations on a 16-byte boundary; otherwise both arrays take
    // the pairs of 8-byte stores.
    if (IsAligned16(re) && IsAligned16(im)) ScatterSplitRows<true>(re, im, src, stride, rows, cols);
    else ScatterSplitRows<false>(re, im, src, stride, rows, cols);
}

}  // namespace zel
