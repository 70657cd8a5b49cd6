// zelsFDPFwd_32f (encoder: residuals of every line) and zelsFDPInv_32f_I (decoder: prediction
// added in the flagged bands, every band's predictors advanced).
#include "aac/fdp_predictor.h"
#include "aac/fdp_record.h"
#include "frame/export_impls.h"

namespace zel {
namespace {

bool Tagged(const FDPState_32f* s) { return TagIs(s, kTagFDPState_32f, kFdpTagOffset); }

}  // namespace

ZelStatus zelsFDPFwd_32f(const float* pSrc, float* pDst, FDPState_32f* pState) {
    if (pSrc == nullptr || pDst == nullptr || pState == nullptr) return StatusNullPointer;
    if (!Tagged(pState)) return StatusTagMismatch;
    const FdpArrays a = FdpArraysOf(pState);
    FdpRunLines(a, 0, a.len, pSrc, pDst, FdpDirection::Encode, true);
    return IsAligned16(pSrc) && IsAligned16(pDst) ? StatusOk : StatusMisalignedData;
}

ZelStatus zelsFDPInv_32f_I(float* pSrcDst, const int32_t* pBandOffset, int32_t nBands, const uint8_t* pPredUsed,
                           FDPState_32f* pState) {
    if (pSrcDst == nullptr || pBandOffset == nullptr || pState == nullptr || pPredUsed == nullptr) {
        return StatusNullPointer;
    }
    if (nBands < 1) return StatusBadSize;
    if (!Tagged(pState)) return StatusTagMismatch;
    const FdpArrays a = FdpArraysOf(pState);
    for (int32_t b = 0; b < nBands; ++b) {
        // Bands are clipped to the record's lines; an empty or reversed band is skipped.
        const int32_t begin = pBandOffset[b] < 0 ? 0 : pBandOffset[b];
        const int32_t end = pBandOffset[b + 1] > a.len ? a.len : pBandOffset[b + 1];
        if (begin < end) FdpRunLines(a, begin, end, pSrcDst, pSrcDst, FdpDirection::Decode, pPredUsed[b] != 0);
    }
    return IsAligned16(pSrcDst) ? StatusOk : StatusMisalignedData;
}

}  // namespace zel
