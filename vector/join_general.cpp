// Join kernels for rows anywhere in memory.
#include <cstdint>

#include "vector/join_channel_groups.h"
#include "vector/join_frame_order.h"
#include "vector/join_kernels.h"
#include "vector/rounding_control.h"

namespace zel {
namespace {

// Frames to convert one by one before pDst + frames * N reaches a 16-byte boundary, or -1 when
// whole frames never reach one.
int64_t FramesToAlignment(const int16_t* pDst, int n) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(pDst);
    for (int64_t f = 0; f < 8; ++f) {
        if (((address + uintptr_t(f) * 2 * uintptr_t(n)) & 15) == 0) return f;
    }
    return -1;
}

template <int N, int S, bool kAlignedStores>
void JoinBlocks(const float* const* rows, int64_t begin, int64_t end, int16_t* pDst) {
    for (int64_t i = begin; i < end; i += S)
        JoinFrames<N, S, false, kAlignedStores>(rows, i, pDst + i * N);
}

}  // namespace

// Frames one by one until pDst is 16-byte aligned, then blocks of whole frames that fill
// aligned stores (8 frames for 3 and 5 channels, 4 for 4 and 6), then the rest one by one.
// Where no whole frame reaches the boundary the blocks use unaligned stores.
template <int N>
void JoinGeneralKernel(const float* const* pSrc, int32_t len, int16_t* pDst) {
    static_assert(N >= 3 && N <= 6, "three to six channels");
    constexpr int kStep = N == 3 || N == 5 ? 8 : 4;
    const float* rows[N];
    for (int c = 0; c < N; ++c) rows[c] = pSrc[c];
    NearestRoundingScope nearest;
    const int64_t toAlignment = FramesToAlignment(pDst, N);
    int64_t head = toAlignment < 0 ? 0 : toAlignment;
    if (head > len) head = len;
    for (int64_t f = 0; f < head; ++f) JoinFrame(rows, N, f, pDst);
    const int64_t blockEnd = head + (len - head) / kStep * kStep;
    if (toAlignment < 0) {
        JoinBlocks<N, kStep, false>(rows, head, blockEnd, pDst);
    } else {
        JoinBlocks<N, kStep, true>(rows, head, blockEnd, pDst);
    }
    for (int64_t f = blockEnd; f < len; ++f) JoinFrame(rows, N, f, pDst);
}

template void JoinGeneralKernel<3>(const float* const*, int32_t, int16_t*);
template void JoinGeneralKernel<4>(const float* const*, int32_t, int16_t*);
template void JoinGeneralKernel<5>(const float* const*, int32_t, int16_t*);
template void JoinGeneralKernel<6>(const float* const*, int32_t, int16_t*);

// Whole blocks of 4 frames channel group by channel group, then the last len mod 4 frames one
// by one.
void JoinManyChannelsKernel(const float* const* pSrc, int32_t nChannels, int32_t len,
                            int16_t* pDst) {
    NearestRoundingScope nearest;
    const int64_t blockEnd = len - len % 4;
    JoinChannelGroups<false>(pSrc, nChannels, blockEnd, pDst);
    for (int64_t f = blockEnd; f < len; ++f) JoinFrame(pSrc, nChannels, f, pDst);
}

}  // namespace zel
