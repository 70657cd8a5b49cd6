// The SBR encoder analysis bank's exports: size query, builders, release and the slot call.
#include "qmf/sbr_enc_analysis.h"

#include "frame/alloc.h"
#include "frame/export_impls.h"
#include "frame/record.h"
#include "qmf/record_words.h"

namespace zel {
namespace {

// Sizes, builds, releases and runs an analysis state held in a single memory block. The header
// sits at the block's first 16-byte boundary, followed by the FFT work area and then the FFT
// specification, and its words locate them by byte offset. Init has to come before the slot call
// and Free, as both check the tag it writes.
constexpr int32_t kFftOrder = 6;
constexpr int32_t kFftHint = 2;

// S, I and W of the 64-point FFT; the query cannot fail with these arguments.
struct FftSizes {
    int32_t spec = 0, init = 0, work = 0;
};
FftSizes QueryFft() {
    FftSizes s;
    ComplexFftGetSize(kFftOrder, FftNormNone, kFftHint, &s.spec, &s.init, &s.work);
    return s;
}

// The record may start up to 15 bytes past the handle, so header access goes through this while
// FreeBlock gets the handle itself.
uint8_t* RecordOf(void* handle) {
    return AlignUp16(static_cast<uint8_t*>(handle));
}

}  // namespace

ZelStatus zelsAnalysisFilterEncGetSize_SBR_32f(int32_t* pSize, int32_t* pInitBufSize) {
    if (pSize == nullptr || pInitBufSize == nullptr) return StatusNullPointer;
    const FftSizes s = QueryFft();
    *pInitBufSize = s.init + 4;
    *pSize = static_cast<int32_t>(RoundUp(int64_t(s.spec) + 4, 16) +
                                  RoundUp(int64_t(s.work) + 4, 16) + 63);
    return StatusOk;
}

ZelStatus zelsAnalysisFilterEncInit_SBR_32f(uint8_t* pMem, uint8_t* pInitBuf) {
    if (pMem == nullptr || pInitBuf == nullptr) return StatusNullPointer;
    const FftSizes s = QueryFft();
    uint8_t* r = RecordOf(pMem);
    const int32_t work = static_cast<int32_t>(sizeof(SbrEncHeader));
    // Rounding keeps the specification area at a multiple of 16 from the end of the header: a work
    // size of 100 takes 112 bytes.
    const int32_t specMem = work + static_cast<int32_t>(RoundUp(s.work, 16));
    StoreWord(r, offsetof(SbrEncHeader, workOffset), work);
    StoreWord(r, offsetof(SbrEncHeader, specMemOffset), specMem);
    SetTagAt(r, kTagSbrEncAnalysisState);
    ComplexFftSpec* fft = nullptr;
    ComplexFftInit(&fft, kFftOrder, FftNormNone, kFftHint, r + specMem, pInitBuf);
    // The offset comes from the pointer ComplexFftInit hands back, not from specMem, so it holds
    // wherever in that area the specification begins.
    StoreWord(r, offsetof(SbrEncHeader, fftOffset),
              static_cast<int32_t>(reinterpret_cast<uint8_t*>(fft) - r));
    // Zero makes Free leave the caller's memory alone.
    StoreWord(r, offsetof(SbrEncHeader, owned), 0);
    return StatusOk;
}

ZelStatus zelsAnalysisFilterEncInitAlloc_SBR_32f(SbrEncAnalysisState** ppState) {
    if (ppState == nullptr) return StatusNullPointer;
    int32_t size = 0, initSize = 0;
    const ZelStatus sized = zelsAnalysisFilterEncGetSize_SBR_32f(&size, &initSize);
    if (sized != StatusOk) return sized;
    *ppState = nullptr;
    auto* block = static_cast<uint8_t*>(AllocBytes(size));
    if (block == nullptr) return StatusNoMemory;
    *ppState = reinterpret_cast<SbrEncAnalysisState*>(block);
    auto* init = static_cast<uint8_t*>(AllocBytes(initSize));
    // The state block is released and the handle nulled, so a failed call leaks nothing and leaves
    // no dangling pointer.
    if (init == nullptr) {
        FreeBlock(block);
        *ppState = nullptr;
        return StatusNoMemory;
    }
    zelsAnalysisFilterEncInit_SBR_32f(block, init);
    FreeBlock(init);
    // Must follow Init, which stores 0 here; in the other order Free would never release the
    // block.
    StoreWord(RecordOf(block), offsetof(SbrEncHeader, owned), 1);
    return StatusOk;
}

ZelStatus zelsAnalysisFilterEncFree_SBR_32f(SbrEncAnalysisState* pState) {
    if (pState == nullptr) return StatusNullPointer;
    const uint8_t* r = RecordOf(pState);
    if (!TagIs(r, kTagSbrEncAnalysisState)) return StatusTagMismatch;
    if (LoadWord(r, offsetof(SbrEncHeader, owned)) == 1) FreeBlock(pState);
    return StatusOk;
}

ZelStatus zelsAnalysisFilterEnc_SBR_32f32fc(const float* pSrc, zelComplex32f* pDst,
                                            SbrEncAnalysisState* pState) {
    if (pSrc == nullptr || pDst == nullptr || pState == nullptr) return StatusNullPointer;
    uint8_t* r = RecordOf(pState);
    // The tag is checked before the stored offsets are turned into pointers.
    if (!TagIs(r, kTagSbrEncAnalysisState)) return StatusTagMismatch;
    const auto* fft =
        reinterpret_cast<const ComplexFftSpec*>(r + LoadWord(r, offsetof(SbrEncHeader, fftOffset)));
    uint8_t* work = r + LoadWord(r, offsetof(SbrEncHeader, workOffset));
    SbrEncAnalyzeSlot(pSrc, reinterpret_cast<float*>(pDst), fft, work);
    return StatusOk;
}

}  // namespace zel
