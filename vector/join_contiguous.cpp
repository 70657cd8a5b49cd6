// Join kernels for rows that lie back to back in one 16-byte aligned block.
#include <cstdint>

#include "vector/join_channel_groups.h"
#include "vector/join_frame_order.h"
#include "vector/join_kernels.h"
#include "vector/rounding_control.h"

namespace zel {
namespace {

bool IsAligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// pSrc[c] == pSrc[0] + c * len for every row, compared as addresses.
bool RowsBackToBack(const float* const* pSrc, int32_t nChannels, int32_t len) {
    // Going through uintptr_t keeps the comparison well defined even when the rows belong to
    // unrelated allocations.
    const uintptr_t base = reinterpret_cast<uintptr_t>(pSrc[0]);
    const uintptr_t rowBytes = uintptr_t(len) * sizeof(float);
    for (int32_t c = 1; c < nChannels; ++c) {
        if (reinterpret_cast<uintptr_t>(pSrc[c]) != base + uintptr_t(c) * rowBytes) return false;
    }
    return true;
}

}  // namespace

template <int N>
int32_t JoinContiguousKernel(const float* const* pSrc, int32_t len, int16_t* pDst) {
    static_assert(N >= 3 && N <= 7, "three to seven channels");
    constexpr int kStep = N == 3 ? 8 : 4;
    // One step writes 2 * kStep * N bytes: 48, 32 and 48 for N = 3, 4 and 6, so an aligned pDst
    // stays aligned at each step. N = 5 and 7 write 40 and 56 bytes, which would misalign the
    // second step, hence unaligned stores there.
    constexpr bool kAlignedDst = N == 3 || N == 4 || N == 6;
    // Besides leaving no tail, a multiple of 4 makes each row a multiple of 16 bytes; with pSrc[0]
    // aligned and the rows back to back, every row then meets the aligned loads of JoinFrames.
    if (len % kStep != 0) return 0;
    if (!IsAligned16(pSrc[0])) return 0;
    if (!RowsBackToBack(pSrc, N, len)) return 0;
    if (kAlignedDst && !IsAligned16(pDst)) return 0;
    const float* rows[N];
    for (int c = 0; c < N; ++c) rows[c] = pSrc[c];
    NearestRoundingScope nearest;
    // The index is 64-bit because i * N can exceed int32 for long rows.
    for (int64_t i = 0; i < len; i += kStep) {
        JoinFrames<N, kStep, true, kAlignedDst>(rows, i, pDst + i * N);
    }
    return 1;
}

// The template body is visible only here, so other sources link against these instantiations.
template int32_t JoinContiguousKernel<3>(const float* const*, int32_t, int16_t*);
template int32_t JoinContiguousKernel<4>(const float* const*, int32_t, int16_t*);
template int32_t JoinContiguousKernel<5>(const float* const*, int32_t, int16_t*);
template int32_t JoinContiguousKernel<6>(const float* const*, int32_t, int16_t*);
template int32_t JoinContiguousKernel<7>(const float* const*, int32_t, int16_t*);

int32_t JoinContiguousKernel(const float* const* pSrc, int32_t nChannels, int32_t len,
                             int16_t* pDst) {
    if (len % 4 != 0) return 0;
    if (!IsAligned16(pSrc[0])) return 0;
    if (!RowsBackToBack(pSrc, nChannels, len)) return 0;
    NearestRoundingScope nearest;
    JoinChannelGroups<true>(pSrc, nChannels, len, pDst);
    return 1;
}

}  // namespace zel
