// The run forms shared by the 64-band and the down-sampled float synthesis banks.
#include "frame/record.h"
#include "qmf/sbr_float_synthesis_run.h"

namespace zel {

// The shape and the modulate callback carry all that differs between the two banks, so argument
// checks and slot handling stay the same for both.
ZelStatus RunSbrSynthesisInterleaved(const SbrSynthesisShape& shape, uint32_t tag,
                                     void (*modulate)(const float* x, const ComplexFftSpec* fft,
                                                      uint8_t* work, float* v),
                                     const zelComplex32f** ppSrc, float* pDst, const float* pWindow,
                                     int32_t numLoop, void* pSpec, uint8_t* pWork) {
    if (pSpec == nullptr || pWindow == nullptr) return StatusNullPointer;
    // Has to follow the null check, as it reads the record. It also guards the transform lookup:
    // in a record of another kind the FFT word may never have been written, or may lead to an FFT
    // of the wrong order.
    if (!TagIs(pSpec, tag)) return StatusTagMismatch;
    if (ppSrc == nullptr || pDst == nullptr || pWork == nullptr) return StatusNullPointer;
    // Comes after the checks, so bad arguments are reported even for zero slots; delay and
    // position stay as they were.
    if (numLoop < 1) return StatusOk;
    const ComplexFftSpec* fft = SbrFloatComplexFft(pSpec);
    RunSbrSynthesis(pSpec, shape, pWindow, pDst, numLoop, [&](int32_t l, float* v) {
        // The row is read as re, im float pairs. Only the ppSrc array was checked for null, so
        // each row ppSrc[l] has to be valid.
        modulate(reinterpret_cast<const float*>(ppSrc[l]), fft, pWork, v);
    });
    return StatusOk;
}

ZelStatus RunSbrSynthesisSplit(const SbrSynthesisShape& shape, uint32_t tag,
                               void (*modulate)(const float* xr, const float* xi,
                                                const ComplexFftSpec* fft, uint8_t* work, float* v),
                               const float** ppSrcRe, const float** ppSrcIm, float* pDst,
                               const float* pWindow, int32_t numLoop, void* pSpec, uint8_t* pWork) {
    // Unlike the other two forms, a null pWork is reported here before a wrong tag.
    if (pSpec == nullptr || pWindow == nullptr || pWork == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, tag)) return StatusTagMismatch;
    if (ppSrcRe == nullptr || ppSrcIm == nullptr || pDst == nullptr) return StatusNullPointer;
    if (numLoop < 1) return StatusOk;
    // Looked up once, since the transform's offset does not change between slots.
    const ComplexFftSpec* fft = SbrFloatComplexFft(pSpec);
    RunSbrSynthesis(pSpec, shape, pWindow, pDst, numLoop,
                    [&](int32_t l, float* v) { modulate(ppSrcRe[l], ppSrcIm[l], fft, pWork, v); });
    return StatusOk;
}

ZelStatus RunSbrSynthesisReal(const SbrSynthesisShape& shape, uint32_t tag,
                              void (*modulate)(const float* x, const DctForwardSpec* dct,
                                               uint8_t* work, float* v),
                              const float** ppSrc, float* pDst, const float* pWindow,
                              int32_t numLoop, void* pSpec, uint8_t* pWork) {
    if (pSpec == nullptr || pWindow == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, tag)) return StatusTagMismatch;
    if (ppSrc == nullptr || pDst == nullptr || pWork == nullptr) return StatusNullPointer;
    if (numLoop < 1) return StatusOk;
    // This word is set only in records built with a forward DCT, which the tag check has
    // confirmed.
    const DctForwardSpec* dct = SbrFloatDctForward(pSpec);
    // The same pWork serves every slot as scratch; history lives in the record.
    RunSbrSynthesis(pSpec, shape, pWindow, pDst, numLoop,
                    [&](int32_t l, float* v) { modulate(ppSrc[l], dct, pWork, v); });
    return StatusOk;
}

}  // namespace zel
