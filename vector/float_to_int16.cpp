// Float vectors to 16-bit integers under a chosen rounding, whatever the caller's MXCSR holds.
#include "vector/float_to_int16.h"

#include <emmintrin.h>

#include "vector/loop_bounds.h"
#include "vector/rounding_control.h"
#include "vector/unaligned.h"

namespace zel {
namespace {

// 2^-scaleFactor built from its exponent: biased exponent 127 - scaleFactor clamped to 0..255.
float ScaleMultiplier(int32_t scaleFactor) {
    int64_t exponent = 127 - int64_t(scaleFactor);
    exponent = exponent < 0 ? 0 : exponent > 255 ? 255 : exponent;
    const uint32_t bits = uint32_t(exponent) << 23;
    return LoadAt<float>(&bits);
}

// Lane conversions: four floats to four int32 lanes, narrowed afterwards with saturation.
struct TruncateLanes {
    __m128i operator()(__m128 y) const { return _mm_cvttps_epi32(y); }
};

// Needs round-to-nearest in MXCSR.
struct NearestLanes {
    __m128i operator()(__m128 y) const { return _mm_cvtps_epi32(y); }
};

// Needs round-toward-zero in MXCSR, which keeps abs(y) + 1/2 from rounding up to the next
// integer (0.49999997 + 0.5 stays below 1). minps gives its second operand for a NaN, so a NaN
// becomes 32767.
struct HalfAwayLanes {
    __m128i operator()(__m128 y) const {
        const __m128 signBit = _mm_set1_ps(-0.0f);
        y = _mm_min_ps(y, _mm_set1_ps(32767.0f));
        const __m128 sign = _mm_and_ps(y, signBit);
        const __m128 magnitude = _mm_add_ps(_mm_andnot_ps(signBit, y), _mm_set1_ps(0.5f));
        return _mm_cvttps_epi32(_mm_or_ps(magnitude, sign));
    }
};

template <class Lanes>
struct ScaledLanes {
    __m128 multiplier;
    __m128i operator()(__m128 x) const { return Lanes{}(_mm_mul_ps(x, multiplier)); }
};

template <class Convert>
inline void ConvertOne(const float* src, int16_t* dst, int64_t k, Convert convert) {
    const __m128i v = convert(_mm_set_ss(LoadElem(src, k)));
    StoreElem(dst, k, int16_t(_mm_cvtsi128_si32(_mm_packs_epi32(v, v))));
}

template <class Convert>
inline __m128i Convert8(const float* src, Convert convert) {
    return _mm_packs_epi32(convert(_mm_loadu_ps(src)), convert(_mm_loadu_ps(src + 4)));
}

// One pass: single elements until dst is 16-byte aligned, then 16, 8 and 4 at a time, then
// the rest one by one.
template <class Convert>
void ConvertRun(const float* src, int16_t* dst, int64_t len, Convert convert) {
    int64_t k = 0;
    const uintptr_t address = reinterpret_cast<uintptr_t>(dst);
    if ((address & 1) == 0) {
        const int64_t head = int64_t((16 - (address & 15)) & 15) / 2;
        for (; k < head && k < len; ++k) ConvertOne(src, dst, k, convert);
    }
    for (; BlockFits(k, 16, len); k += 16) {
        const __m128i a = Convert8(src + k, convert);
        const __m128i b = Convert8(src + k + 8, convert);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k + 8), b);
    }
    if (BlockFits(k, 8, len)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), Convert8(src + k, convert));
        k += 8;
    }
    if (BlockFits(k, 4, len)) {
        const __m128i v = convert(_mm_loadu_ps(src + k));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + k), _mm_packs_epi32(v, v));
        k += 4;
    }
    for (; k < len; ++k) ConvertOne(src, dst, k, convert);
}

template <class Lanes>
void ConvertScaled(const float* src, int16_t* dst, int64_t len, int32_t scaleFactor) {
    if (scaleFactor == 0) {
        ConvertRun(src, dst, len, Lanes{});
    } else {
        ConvertRun(src, dst, len, ScaledLanes<Lanes>{_mm_set1_ps(ScaleMultiplier(scaleFactor))});
    }
}

// The conversion to int32 gave the most negative value (narrowed to -32768) for NaN and for
// everything from 2^31 up; a NaN source gets 0, a source with its sign bit clear 32767.
void RepairInvalid(const float* src, int16_t* dst, int64_t len) {
    for (int64_t k = 0; k < len; ++k) {
        const uint32_t bits = LoadElem(reinterpret_cast<const uint32_t*>(src), k);
        if ((bits & 0x7FFFFFFFu) > 0x7F800000u) {
            StoreElem<int16_t>(dst, k, 0);
        } else if ((bits >> 31) == 0 && LoadElem(dst, k) == -32768) {
            StoreElem<int16_t>(dst, k, 32767);
        }
    }
}

// roundModes 0 and 1. Sets nearest rounding for mode 1 and clears the invalid flag, so that
// after the pass the flag tells whether any element needs the repair pass.
void ConvertTruncateNearestKernel(const float* src, int16_t* dst, int32_t len, int32_t roundMode,
                                  int32_t scaleFactor) {
    const uint32_t saved = ReadMxcsr();
    uint32_t work = saved & ~kMxcsrInvalidFlag;
    if (roundMode == kRoundNearestEven) work = (work & ~kMxcsrRoundMask) | kMxcsrRoundNearest;
    if (work != saved) WriteMxcsr(work);
    if (roundMode == kRoundNearestEven) {
        ConvertScaled<NearestLanes>(src, dst, len, scaleFactor);
    } else {
        ConvertScaled<TruncateLanes>(src, dst, len, scaleFactor);
    }
    const uint32_t after = ReadMxcsr();
    if (after & kMxcsrInvalidFlag) RepairInvalid(src, dst, len);
    const uint32_t back = MergeMxcsr(after, saved, kMxcsrRoundMask | kMxcsrInvalidFlag);
    if (back != after) WriteMxcsr(back);
}

// Half-away mode; expects toward-zero rounding in force.
void ConvertHalfAwayKernel(const float* src, int16_t* dst, int32_t len, int32_t scaleFactor) {
    ConvertScaled<HalfAwayLanes>(src, dst, len, scaleFactor);
}

}  // namespace

ZelStatus ConvertFloatToInt16(const float* src, int16_t* dst, int32_t len, int32_t roundMode,
                              int32_t scaleFactor) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    if (roundMode == kRoundTowardZero || roundMode == kRoundNearestEven) {
        ConvertTruncateNearestKernel(src, dst, len, roundMode, scaleFactor);
        return StatusOk;
    }
    const uint32_t saved = ReadMxcsr();
    const uint32_t work = (saved & ~kMxcsrRoundMask) | kMxcsrRoundTowardZero;
    if (work != saved) WriteMxcsr(work);
    ConvertHalfAwayKernel(src, dst, len, scaleFactor);
    const uint32_t after = ReadMxcsr();
    const uint32_t back = MergeMxcsr(after, saved, kMxcsrRoundMask | kMxcsrInvalidFlag);
    if (back != after) WriteMxcsr(back);
    return StatusOk;
}

}  // namespace zel
