// The float SBR down-sampled synthesis banks (32 bands per slot into 32 samples): size queries,
// builders and the three run forms (interleaved complex rows, split complex rows, real rows).
#include "frame/export_impls.h"
#include "frame/record.h"
#include "qmf/sbr_float_record.h"
#include "qmf/sbr_float_synthesis.h"
#include "qmf/sbr_float_synthesis_run.h"

namespace zel {
namespace {

// Slack 15, header 32 and the 640-value delay line.
constexpr int32_t kRecordBytes = 15 + 32 + 4 * kSbrDownSynthesisDelay;
// Each slot adds 64 values and yields 32 samples, so the 640-value line holds the last ten slots.
// The window's furthest read is 128 * 4 + 96 + 31 = 639, the last value of the line. The delay
// length, slot step and window function therefore have to change together.
constexpr SbrSynthesisShape kShape = {kSbrDownSynthesisDelay, 64, 32, SbrDownWindow};

}  // namespace

// One query serves both complex forms, since their builders use the same order-6 FFT and the same
// delay length and differ only in the tag.
ZelStatus zelsSynthesisDownFilterGetSize_SBR_CToR_32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                      int32_t* pWorkBufSize) {
    return SbrFloatGetSize(SbrTransform::kComplexFft64, kRecordBytes, pSpecSize, pInitBufSize,
                           pWorkBufSize);
}

// The delay line is as long as in the complex banks, so only the transform's share of the three
// sizes differs.
ZelStatus zelsSynthesisDownFilterGetSize_SBR_RToR_32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                      int32_t* pWorkBufSize) {
    return SbrFloatGetSize(SbrTransform::kDctForward32, kRecordBytes, pSpecSize, pInitBufSize,
                           pWorkBufSize);
}

// The tag written here ties the record to the interleaved run form; passing it to the split form
// gives StatusTagMismatch, although the two records are laid out alike.
ZelStatus zelsSynthesisDownFilterInit_SBR_CToR_32fc32f(SbrDownSynthesisSpecCToR32fc** ppSpec,
                                                       uint8_t* pMem, uint8_t* pInitBuf) {
    return SbrFloatInit(SbrTransform::kComplexFft64, kTagSbrDownSynthesisSpecCToR32fc,
                        kSbrDownSynthesisDelay, reinterpret_cast<void**>(ppSpec), pMem, pInitBuf);
}

// Memory sized by the CToR query fits this builder too, because transform and delay length match
// the interleaved one.
ZelStatus zelsSynthesisDownFilterInit_SBR_CToR_32f(SbrDownSynthesisSpecCToR32f** ppSpec,
                                                   uint8_t* pMem, uint8_t* pInitBuf) {
    return SbrFloatInit(SbrTransform::kComplexFft64, kTagSbrDownSynthesisSpecCToR32f,
                        kSbrDownSynthesisDelay, reinterpret_cast<void**>(ppSpec), pMem, pInitBuf);
}

// The DCT's offset goes into a different header word from the FFT's, and the real run form reads
// that word.
ZelStatus zelsSynthesisDownFilterInit_SBR_RToR_32f(SbrDownSynthesisSpecRToR32f** ppSpec,
                                                   uint8_t* pMem, uint8_t* pInitBuf) {
    return SbrFloatInit(SbrTransform::kDctForward32, kTagSbrDownSynthesisSpecRToR32f,
                        kSbrDownSynthesisDelay, reinterpret_cast<void**>(ppSpec), pMem, pInitBuf);
}

// Each ppSrc row supplies 32 complex values, real part first, for one slot.
ZelStatus zelsSynthesisDownFilter_SBR_CToR_32fc32f_D2L(const zelComplex32f** ppSrc, float* pDst,
                                                       const float* pWindow, int32_t numLoop,
                                                       SbrDownSynthesisSpecCToR32fc* pSpec,
                                                       uint8_t* pWork) {
    return RunSbrSynthesisInterleaved(kShape, kTagSbrDownSynthesisSpecCToR32fc,
                                      SbrDownModulateInterleaved, ppSrc, pDst, pWindow, numLoop,
                                      pSpec, pWork);
}

// Rows ppSrcRe[l] and ppSrcIm[l] together form slot l, 32 floats each.
ZelStatus zelsSynthesisDownFilter_SBR_CToR_32f_D2L(const float** ppSrcRe, const float** ppSrcIm,
                                                   float* pDst, const float* pWindow,
                                                   int32_t numLoop,
                                                   SbrDownSynthesisSpecCToR32f* pSpec,
                                                   uint8_t* pWork) {
    return RunSbrSynthesisSplit(kShape, kTagSbrDownSynthesisSpecCToR32f, SbrDownModulateComplex,
                                ppSrcRe, ppSrcIm, pDst, pWindow, numLoop, pSpec, pWork);
}

// The real modulator never stores v[48], so the zero expected there comes from the delay line
// cleared at Init.
ZelStatus zelsSynthesisDownFilter_SBR_RToR_32f_D2L(const float** ppSrc, float* pDst,
                                                   const float* pWindow, int32_t numLoop,
                                                   SbrDownSynthesisSpecRToR32f* pSpec,
                                                   uint8_t* pWork) {
    return RunSbrSynthesisReal(kShape, kTagSbrDownSynthesisSpecRToR32f, SbrDownModulateReal, ppSrc,
                               pDst, pWindow, numLoop, pSpec, pWork);
}

}  // namespace zel
