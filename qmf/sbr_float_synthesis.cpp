// The float SBR 64-band synthesis banks (64 bands per slot into 64 samples): size queries, builders
// and the three run forms (interleaved complex rows, split complex rows, real rows).
#include "qmf/sbr_float_synthesis.h"

#include "frame/export_impls.h"
#include "frame/record.h"
#include "qmf/sbr_float_record.h"
#include "qmf/sbr_float_synthesis_run.h"

namespace zel {
namespace {

// Slack 15, header 32 and the delay line; the real form reserves 1284 values and clears 1281,
// one more than the line, never used afterwards.
constexpr int32_t kComplexRecordBytes = 15 + 32 + 4 * kSbrSynthesisDelay;
// This comes to 5183 bytes against 5167 for the complex record, so the two size queries are not
// interchangeable.
constexpr int32_t kRealRecordBytes = 15 + 32 + 4 * 1284;
// Ten slots of 128 values fill the 1280-value line. The window reaches 256 * 4 + 192 + 63 = 1279,
// so it needs the whole history.
constexpr SbrSynthesisShape kShape = {kSbrSynthesisDelay, 128, 64, SbrSynthesisWindow};

}  // namespace

// The order-5 FFT is enough for 64 bands because the modulator packs each 64-point cosine
// transform into 32 complex points. It runs that FFT twice per slot.
ZelStatus zelsSynthesisFilterGetSize_SBR_CToR_32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                  int32_t* pWorkBufSize) {
    return SbrFloatGetSize(SbrTransform::kComplexFft32, kComplexRecordBytes, pSpecSize,
                           pInitBufSize, pWorkBufSize);
}

// The real form needs a single 64-point DCT-II per slot, from which cosine symmetry gives all 128
// delay values.
ZelStatus zelsSynthesisFilterGetSize_SBR_RToR_32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                  int32_t* pWorkBufSize) {
    return SbrFloatGetSize(SbrTransform::kDctForward64, kRealRecordBytes, pSpecSize, pInitBufSize,
                           pWorkBufSize);
}

// Shares its size query with the split builder below; the tag alone tells the two records apart.
ZelStatus zelsSynthesisFilterInit_SBR_CToR_32fc32f(SbrSynthesisSpecCToR32fc** ppSpec, uint8_t* pMem,
                                                   uint8_t* pInitBuf) {
    return SbrFloatInit(SbrTransform::kComplexFft32, kTagSbrSynthesisSpecCToR32fc,
                        kSbrSynthesisDelay, reinterpret_cast<void**>(ppSpec), pMem, pInitBuf);
}

// The tag restricts this record to the split run form, even though its FFT and delay line match
// the interleaved one.
ZelStatus zelsSynthesisFilterInit_SBR_CToR_32f(SbrSynthesisSpecCToR32f** ppSpec, uint8_t* pMem,
                                               uint8_t* pInitBuf) {
    return SbrFloatInit(SbrTransform::kComplexFft32, kTagSbrSynthesisSpecCToR32f,
                        kSbrSynthesisDelay, reinterpret_cast<void**>(ppSpec), pMem, pInitBuf);
}

// Clearing 1281 values touches 5124 bytes, which fits the 5136 reserved by the real size query.
// The 5120 bytes of a complex record would be 4 too few, so the clear count and kRealRecordBytes
// belong together.
ZelStatus zelsSynthesisFilterInit_SBR_RToR_32f(SbrSynthesisSpecRToR32f** ppSpec, uint8_t* pMem,
                                               uint8_t* pInitBuf) {
    return SbrFloatInit(SbrTransform::kDctForward64, kTagSbrSynthesisSpecRToR32f,
                        kSbrSynthesisDelay + 1, reinterpret_cast<void**>(ppSpec), pMem, pInitBuf);
}

// Each ppSrc row holds 64 complex values for one slot. The kernel loads them unaligned, so rows
// need no special alignment.
ZelStatus zelsSynthesisFilter_SBR_CToR_32fc32f_D2L(const zelComplex32f** ppSrc, float* pDst,
                                                   const float* pWindow, int32_t numLoop,
                                                   SbrSynthesisSpecCToR32fc* pSpec,
                                                   uint8_t* pWork) {
    return RunSbrSynthesisInterleaved(kShape, kTagSbrSynthesisSpecCToR32fc,
                                      SbrSynthesisModulateInterleaved, ppSrc, pDst, pWindow,
                                      numLoop, pSpec, pWork);
}

// Real and imaginary parts come from separate rows of 64 floats. After pre-rotation the arithmetic
// is the same as in the interleaved form.
ZelStatus zelsSynthesisFilter_SBR_CToR_32f_D2L(const float** ppSrcRe, const float** ppSrcIm,
                                               float* pDst, const float* pWindow, int32_t numLoop,
                                               SbrSynthesisSpecCToR32f* pSpec, uint8_t* pWork) {
    return RunSbrSynthesisSplit(kShape, kTagSbrSynthesisSpecCToR32f, SbrSynthesisModulateComplex,
                                ppSrcRe, ppSrcIm, pDst, pWindow, numLoop, pSpec, pWork);
}

// The modulator skips v[96], whose value is always zero, and so relies on the delay line having
// been cleared at Init.
ZelStatus zelsSynthesisFilter_SBR_RToR_32f_D2L(const float** ppSrc, float* pDst,
                                               const float* pWindow, int32_t numLoop,
                                               SbrSynthesisSpecRToR32f* pSpec, uint8_t* pWork) {
    return RunSbrSynthesisReal(kShape, kTagSbrSynthesisSpecRToR32f, SbrSynthesisModulateReal, ppSrc,
                               pDst, pWindow, numLoop, pSpec, pWork);
}

}  // namespace zel
