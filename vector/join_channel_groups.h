// Many channels in groups of four: each group walks all frames four at a time, transposes a
// 4 x 4 block of samples and stores each frame's four values (8 bytes) at the group's place in
// the frame; a pair and a single channel take what is left.
#ifndef ZELAC_VECTOR_JOIN_CHANNEL_GROUPS_H
#define ZELAC_VECTOR_JOIN_CHANNEL_GROUPS_H

#include <emmintrin.h>

#include <cstdint>

#include "vector/join_frame_order.h"
#include "vector/join_kernels.h"
#include "vector/loop_bounds.h"
#include "vector/unaligned.h"

namespace zel {

// Frames 0 .. frames - 1 (a multiple of 4) of channels c .. c + 3.
template <bool kAlignedLoads>
inline void JoinGroupOfFour(const float* const* rows, int32_t nChannels, int32_t c, int64_t frames,
                            int16_t* pDst) {
    const float* r0 = rows[c];
    const float* r1 = rows[c + 1];
    const float* r2 = rows[c + 2];
    const float* r3 = rows[c + 3];
    for (int64_t i = 0; i < frames; i += 4) {
        __m128 f0 = LoadRow<kAlignedLoads>(r0 + i);
        __m128 f1 = LoadRow<kAlignedLoads>(r1 + i);
        __m128 f2 = LoadRow<kAlignedLoads>(r2 + i);
        __m128 f3 = LoadRow<kAlignedLoads>(r3 + i);
        _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
        const __m128i frames01 = _mm_packs_epi32(JoinLanes(f0), JoinLanes(f1));
        const __m128i frames23 = _mm_packs_epi32(JoinLanes(f2), JoinLanes(f3));
        int16_t* out = pDst + i * nChannels + c;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), frames01);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + nChannels),
                         _mm_unpackhi_epi64(frames01, frames01));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * int64_t(nChannels)), frames23);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * int64_t(nChannels)),
                         _mm_unpackhi_epi64(frames23, frames23));
    }
}

// Channels c and c + 1: 4 bytes a frame.
template <bool kAlignedLoads>
inline void JoinPair(const float* const* rows, int32_t nChannels, int32_t c, int64_t frames,
                     int16_t* pDst) {
    for (int64_t i = 0; i < frames; i += 4) {
        const __m128i a = JoinLanes(LoadRow<kAlignedLoads>(rows[c] + i));
        const __m128i b = JoinLanes(LoadRow<kAlignedLoads>(rows[c + 1] + i));
        __m128i pairs = _mm_packs_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
        int16_t* out = pDst + i * nChannels + c;
        for (int f = 0; f < 4; ++f, pairs = _mm_srli_si128(pairs, 4)) {
            StoreAt<int32_t>(out + f * int64_t(nChannels), _mm_cvtsi128_si32(pairs));
        }
    }
}

// Channel c alone: 2 bytes a frame.
template <bool kAlignedLoads>
inline void JoinSingle(const float* const* rows, int32_t nChannels, int32_t c, int64_t frames,
                       int16_t* pDst) {
    for (int64_t i = 0; i < frames; i += 4) {
        const __m128i a = JoinLanes(LoadRow<kAlignedLoads>(rows[c] + i));
        const int64_t packed = _mm_cvtsi128_si64(_mm_packs_epi32(a, a));
        int16_t* out = pDst + i * nChannels + c;
        for (int f = 0; f < 4; ++f) {
            StoreElem(out, f * int64_t(nChannels), int16_t(uint64_t(packed) >> (16 * f)));
        }
    }
}

// Frames 0 .. frames - 1 (a multiple of 4) of every channel: groups of four, a pair, a single.
template <bool kAlignedLoads>
inline void JoinChannelGroups(const float* const* rows, int32_t nChannels, int64_t frames,
                              int16_t* pDst) {
    int32_t c = 0;
    for (; BlockFits(c, 4, nChannels); c += 4)
        JoinGroupOfFour<kAlignedLoads>(rows, nChannels, c, frames, pDst);
    if (nChannels - c >= 2) {
        JoinPair<kAlignedLoads>(rows, nChannels, c, frames, pDst);
        c += 2;
    }
    if (c < nChannels) JoinSingle<kAlignedLoads>(rows, nChannels, c, frames, pDst);
}

}  // namespace zel

#endif  // ZELAC_VECTOR_JOIN_CHANNEL_GROUPS_H
