// zelsJoin_32f16s_D2L: argument checks and the choice of kernel by channel count.
#include <cstdint>

#include "frame/export_impls.h"
#include "vector/float_to_int16.h"
#include "vector/join_kernels.h"

namespace zel {
namespace {

using StereoKernel = void (*)(const float* const*, int32_t, int16_t*);

// Sizes are tested before pSrc, so a null pSrc with len 0 gives StatusBadSize, while a null pDst
// wins over everything. A bad channel count shares StatusBadSize with a bad len.
ZelStatus CheckJoin(const float* const* pSrc, int32_t nChannels, int32_t len, const int16_t* pDst) {
    if (pDst == nullptr) return StatusNullPointer;
    if (nChannels < 1) return StatusBadSize;
    if (len < 1) return StatusBadSize;
    if (pSrc == nullptr) return StatusNullPointer;
    for (int32_t c = 0; c < nChannels; ++c) {
        if (pSrc[c] == nullptr) return StatusNullPointer;
    }
    return StatusOk;
}

template <int N>
void JoinThreeToSix(const float* const* pSrc, int32_t len, int16_t* pDst) {
    // A false return means the contiguous kernel did not take the job, and the general kernel then
    // gets the same arguments for the whole length.
    if (!JoinContiguousKernel<N>(pSrc, len, pDst)) JoinGeneralKernel<N>(pSrc, len, pDst);
}

// The stereo kernel is the one step that varies between callers; it is used for two channels only.
ZelStatus Join(const float* const* pSrc, int32_t nChannels, int32_t len, int16_t* pDst,
               StereoKernel stereo) {
    const ZelStatus status = CheckJoin(pSrc, nChannels, len, pDst);
    if (status != StatusOk) return status;
    switch (nChannels) {
        // One channel needs no interleaving, so this is a straight conversion. Its result is
        // dropped: once the checks pass, Join returns StatusOk.
        case 1: (void)ConvertFloatToInt16(pSrc[0], pDst, len, kRoundNearestEven, 0); break;
        case 2: stereo(pSrc, len, pDst); break;
        case 3: JoinThreeToSix<3>(pSrc, len, pDst); break;
        case 4: JoinThreeToSix<4>(pSrc, len, pDst); break;
        case 5: JoinThreeToSix<5>(pSrc, len, pDst); break;
        case 6: JoinThreeToSix<6>(pSrc, len, pDst); break;
        // Seven is a compile-time count for the contiguous attempt only; the fallback takes it as
        // an ordinary argument.
        case 7:
            if (!JoinContiguousKernel<7>(pSrc, len, pDst))
                JoinManyChannelsKernel(pSrc, 7, len, pDst);
            break;
        // Reached with 8 or more channels, since CheckJoin has already turned away counts below 1.
        default:
            if (!JoinContiguousKernel(pSrc, nChannels, len, pDst)) {
                JoinManyChannelsKernel(pSrc, nChannels, len, pDst);
            }
            break;
    }
    return StatusOk;
}

}  // namespace

namespace q5 {
ZelStatus zelsJoin_32f16s_D2L(const float** pSrc, int32_t nChannels, int32_t len, int16_t* pDst) {
    return Join(pSrc, nChannels, len, pDst, &q5::JoinStereoKernel);
}
}  // namespace q5

namespace j5 {
// Gives the same checks and kernels as the q5 entry except when nChannels is 2.
ZelStatus zelsJoin_32f16s_D2L(const float** pSrc, int32_t nChannels, int32_t len, int16_t* pDst) {
    return Join(pSrc, nChannels, len, pDst, &j5::JoinStereoKernel);
}
}  // namespace j5

}  // namespace zel
