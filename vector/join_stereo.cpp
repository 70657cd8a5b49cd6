// Two-channel Join kernels, one per code variant.
#include <emmintrin.h>

#include <cstdint>

#include "vector/join_kernels.h"
#include "vector/loop_bounds.h"
#include "vector/rounding_control.h"
#include "vector/unaligned.h"

namespace zel {
namespace {

// Four frames: four samples of each row converted by `lanes`, interleaved, narrowed.
template <class Lanes>
inline void JoinStereo4(const float* left, const float* right, int16_t* out, Lanes lanes) {
    const __m128i l = lanes(_mm_loadu_ps(left));
    const __m128i r = lanes(_mm_loadu_ps(right));
    const __m128i frames = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), frames);
}

template <class Lanes>
inline void JoinStereo1(const float* left, const float* right, int64_t f, int16_t* pDst,
                        Lanes lanes) {
    const __m128i l = lanes(_mm_set_ss(LoadElem(left, f)));
    const __m128i r = lanes(_mm_set_ss(LoadElem(right, f)));
    StoreAt<int32_t>(pDst + 2 * f, _mm_cvtsi128_si32(_mm_packs_epi32(_mm_unpacklo_epi32(l, r), l)));
}

// Frames one by one until pDst is 16-byte aligned (when 4-byte frames can get there), blocks
// of 8 frames, then the rest one by one.
template <class Lanes>
void JoinStereoRun(const float* left, const float* right, int64_t len, int16_t* pDst, Lanes lanes) {
    int64_t f = 0;
    const uintptr_t address = reinterpret_cast<uintptr_t>(pDst);
    if ((address & 3) == 0) {
        const int64_t head = int64_t((16 - (address & 15)) & 15) / 4;
        for (; f < head && f < len; ++f) JoinStereo1(left, right, f, pDst, lanes);
    }
    for (; BlockFits(f, 8, len); f += 8) {
        JoinStereo4(left + f, right + f, pDst + 2 * f, lanes);
        JoinStereo4(left + f + 4, right + f + 4, pDst + 2 * f + 8, lanes);
    }
    if (BlockFits(f, 4, len)) {
        JoinStereo4(left + f, right + f, pDst + 2 * f, lanes);
        f += 4;
    }
    for (; f < len; ++f) JoinStereo1(left, right, f, pDst, lanes);
}

struct LimitedLanes {
    __m128i operator()(__m128 x) const { return JoinLanes(x); }
};

// No upper limit: NaN and everything from 2^31 up give the most negative int32 and raise the
// invalid flag.
struct UnlimitedLanes {
    __m128i operator()(__m128 x) const { return _mm_cvtps_epi32(x); }
};

// Outputs of -32768 whose source is a NaN become 0, those whose source is above zero 32767.
void RepairStereoRow(const float* row, int64_t len, int16_t* pDst, int channel) {
    for (int64_t f = 0; f < len; ++f) {
        const int64_t k = 2 * f + channel;
        if (LoadElem(pDst, k) != -32768) continue;
        const uint32_t bits = LoadElem(reinterpret_cast<const uint32_t*>(row), f);
        const uint32_t magnitude = bits & 0x7FFFFFFFu;
        if (magnitude > 0x7F800000u) {
            StoreElem<int16_t>(pDst, k, 0);
        } else if ((bits >> 31) == 0 && magnitude != 0) {
            StoreElem<int16_t>(pDst, k, 32767);
        }
    }
}

}  // namespace

namespace q5 {

void JoinStereoKernel(const float* const* pSrc, int32_t len, int16_t* pDst) {
    NearestRoundingScope nearest;
    JoinStereoRun(pSrc[0], pSrc[1], len, pDst, LimitedLanes{});
}

}  // namespace q5

namespace j5 {

void JoinStereoKernel(const float* const* pSrc, int32_t len, int16_t* pDst) {
    constexpr uint32_t kFields = kMxcsrRoundMask | kMxcsrInvalidMask | kMxcsrInvalidFlag;
    const uint32_t saved = ReadMxcsr();
    const uint32_t work = MergeMxcsr(saved, kMxcsrRoundNearest | kMxcsrInvalidMask, kFields);
    if (work != saved) WriteMxcsr(work);
    JoinStereoRun(pSrc[0], pSrc[1], len, pDst, UnlimitedLanes{});
    const uint32_t after = ReadMxcsr();
    if (after & kMxcsrInvalidFlag) {
        RepairStereoRow(pSrc[0], len, pDst, 0);
        RepairStereoRow(pSrc[1], len, pDst, 1);
    }
    const uint32_t back = MergeMxcsr(after, saved, kFields);
    if (back != after) WriteMxcsr(back);
}

}  // namespace j5
}  // namespace zel
