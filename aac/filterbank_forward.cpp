// zelsMDCTFwd_AAC_32s and zelsMDCTFwd_AAC_32s_I: window one long block (2048 samples) or, for
// EIGHT_SHORT, one short block (256 samples), then the forward DCT-IV core.
#include "aac/filterbank_checks.h"
#include "aac/filterbank_core.h"
#include "aac/filterbank_tables.h"
#include "aac/filterbank_window.h"
#include "frame/export_impls.h"

namespace zel {
namespace {

// Checks the arguments, picks the window and the DCT-IV tables together so that both describe the
// same block length, windows the block and runs the forward core. The first export keeps its
// source intact and windows into pWork, which needs room for 2048 values, or 256 for EIGHT_SHORT.
// The second works inside one buffer at the halved scale the block-floating core expects.
struct ForwardBlock {
    AacWindowShape window;
    const AacDctIvTables* tables;
};

ForwardBlock BlockOf(int32_t sequence, int32_t shape, int32_t prevShape) {
    if (sequence == kAacEightShort) return {AacShortBlockWindow(shape, prevShape), &AacDctIvShort()};
    return {AacLongFrameWindow(sequence, shape, prevShape), &AacDctIvLong()};
}

}  // namespace

ZelStatus zelsMDCTFwd_AAC_32s(const int32_t* pSrc, int32_t* pDst, const void* reserved, int32_t windowSequence,
                              int32_t windowShape, int32_t prevWindowShape, int32_t* pWork) {
    // reserved must be non-null, but nothing reads through it.
    if (pSrc == nullptr || pDst == nullptr || reserved == nullptr || pWork == nullptr) return StatusNullPointer;
    const ZelStatus status = CheckAacWindow(windowSequence, windowShape, prevWindowShape);
    if (status != StatusOk) return status;
    const ForwardBlock b = BlockOf(windowSequence, windowShape, prevWindowShape);
    AacApplyWindow(pSrc, pWork, b.window, AacWindowRule::ForwardPlain);
    AacMdctFixed(pWork, pDst, *b.tables);
    return StatusOk;
}

ZelStatus zelsMDCTFwd_AAC_32s_I(int32_t* pSrcDst, int32_t windowSequence, int32_t windowShape,
                                int32_t prevWindowShape, int32_t len) {
    if (pSrcDst == nullptr) return StatusNullPointer;
    const ZelStatus status = CheckAacWindow(windowSequence, windowShape, prevWindowShape);
    if (status != StatusOk) return status;
    // The length is 2048 even for EIGHT_SHORT, where only the first 256 values are used.
    if (len != 2 * kAacLongHalf) return StatusBadSize;
    const ForwardBlock b = BlockOf(windowSequence, windowShape, prevWindowShape);
    AacApplyWindow(pSrcDst, pSrcDst, b.window, AacWindowRule::ForwardHalved);
    // In-place use works because the core folds its whole input before writing; beyond the n
    // coefficients the buffer still holds windowed samples.
    AacMdctBlockFloat(pSrcDst, pSrcDst, *b.tables);
    return StatusOk;
}

}  // namespace zel
