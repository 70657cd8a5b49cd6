// zelsMDCTInv_AAC_32s16s and zelsMDCTInv_AAC_32s_I: the inverse core of one long frame or of
// eight short blocks, windowing, overlap-add with the caller's buffer and its update.
#include "aac/filterbank_checks.h"
#include "aac/filterbank_core.h"
#include "aac/filterbank_tables.h"
#include "aac/filterbank_window.h"
#include "frame/export_impls.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

constexpr int32_t kFrame = 2 * kAacLongHalf;
constexpr int32_t kShortStart = 448;  // frame position of the first short block

// The windowed frame of 2048 values from the spectrum x (used as the cores' work area): the
// block-floating core for the 16-bit form, the plain core for the in-place form.
void BuildFrame(int32_t* x, int32_t* frame, int32_t sequence, int32_t shape, int32_t prevShape, bool output) {
    const AacWindowRule rule = output ? AacWindowRule::InverseOutput : AacWindowRule::InverseHalved;
    const auto core = output ? AacDctIvFixed : AacDctIvPlain;
    if (sequence != kAacEightShort) {
        core(x, AacDctIvLong());
        AacUnfold(x, frame, kAacLongHalf);
        AacApplyWindow(frame, frame, AacLongFrameWindow(sequence, shape, prevShape), rule, kAacLongHalf);
        return;
    }
    for (int32_t t = 0; t < kFrame; ++t) frame[t] = 0;
    for (int32_t w = 0; w < 8; ++w) {
        int32_t* lines = x + kAacShortHalf * w;
        int32_t y[2 * kAacShortHalf];
        core(lines, AacDctIvShort());
        AacUnfold(lines, y, kAacShortHalf);
        AacApplyWindow(y, y, AacShortBlockWindow(shape, w == 0 ? prevShape : shape), rule, kAacShortHalf);
        int32_t* dst = frame + kShortStart + kAacShortHalf * w;
        for (int32_t t = 0; t < 2 * kAacShortHalf; ++t) dst[t] = WrapAdd32(dst[t], y[t]);
    }
}

void UpdateOverlap(const int32_t* frame, int32_t* overlap) {
    for (int32_t t = 0; t < kAacLongHalf; ++t) overlap[t] = frame[kAacLongHalf + t];
}

}  // namespace

ZelStatus zelsMDCTInv_AAC_32s16s(int32_t* pSrc, int16_t* pDst, int32_t* pOverlap, int32_t windowSequence,
                                 int32_t windowShape, int32_t prevWindowShape, int32_t outStride) {
    if (pSrc == nullptr || pDst == nullptr || pOverlap == nullptr) return StatusNullPointer;
    const ZelStatus status = CheckAacWindow(windowSequence, windowShape, prevWindowShape);
    if (status != StatusOk) return status;
    if (outStride != 1 && outStride != 2) return StatusAacBadOutputStride;
    int32_t frame[kFrame];
    BuildFrame(pSrc, frame, windowSequence, windowShape, prevWindowShape, true);
    const bool keepOutput = windowSequence != kAacEightShort;
    for (int32_t t = 0; t < kAacLongHalf; ++t) {
        // The three fraction bits of the spectrum leave with a rounding shift.
        const int32_t o = WrapAdd32(WrapAdd32(frame[t], pOverlap[t]), 4) >> 3;
        pDst[t * outStride] = Saturate16(o);
        if (keepOutput) pSrc[t] = o;
    }
    UpdateOverlap(frame, pOverlap);
    return StatusOk;
}

ZelStatus zelsMDCTInv_AAC_32s_I(int32_t* pSrcDst, int32_t* pOverlap, int32_t windowSequence, int32_t windowShape,
                                int32_t prevWindowShape, int32_t len) {
    if (pSrcDst == nullptr || pOverlap == nullptr) return StatusNullPointer;
    const ZelStatus status = CheckAacWindow(windowSequence, windowShape, prevWindowShape);
    if (status != StatusOk) return status;
    if (len != kAacLongHalf) return StatusBadSize;
    int32_t frame[kFrame];
    BuildFrame(pSrcDst, frame, windowSequence, windowShape, prevWindowShape, false);
    for (int32_t t = 0; t < kAacLongHalf; ++t) pSrcDst[t] = WrapAdd32(frame[t], pOverlap[t]);
    UpdateOverlap(frame, pOverlap);
    return StatusOk;
}

}  // namespace zel
