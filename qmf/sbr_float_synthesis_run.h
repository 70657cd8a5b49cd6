// The slot loop of the float SBR synthesis banks: modulate the slot's bands into the delay line
// at the position, window the line into the slot's output samples, move the position back by
// one block. Both banks, all forms, and the checked run forms built on it.
#ifndef ZELAC_QMF_SBR_FLOAT_SYNTHESIS_RUN_H
#define ZELAC_QMF_SBR_FLOAT_SYNTHESIS_RUN_H

#include <cstdint>

#include "qmf/sbr_float_record.h"
#include "transform/complex_fft.h"
#include "transform/dct.h"
#include "zelac.h"

namespace zel {

struct SbrSynthesisShape {
    int32_t delay;    // delay-line length: 1280 or 640
    int32_t block;    // new values per slot: 128 or 64
    int32_t samples;  // output samples per slot: 64 or 32
    void (*window)(const float* delay, int32_t p, const float* window, float* out);
};

// modulate(l, v) writes slot l's new values to v (the delay line at the position).
template <typename Modulate>
void RunSbrSynthesis(void* record, const SbrSynthesisShape& shape, const float* window, float* pDst,
                     int32_t numLoop, Modulate modulate) {
    const SbrFloatHeader h = ReadSbrFloatHeader(record);
    float* delay = SbrFloatDelay(record, h);
    int32_t p = h.position;
    for (int32_t l = 0; l < numLoop; ++l) {
        modulate(l, delay + p);
        shape.window(delay, p, window, pDst + int64_t(shape.samples) * l);
        p -= shape.block;
        if (p < 0) p += shape.delay;
    }
    StoreSbrFloatPosition(record, p);
}

// The three run forms of a bank, each checking its arguments in its own order (the same in both
// banks): interleaved and real rows check the spec and window, the tag, then source, output and
// work; split rows check spec, window and work, the tag, then both row tables and the output. No
// slot (numLoop < 1) is success with nothing written.
ZelStatus RunSbrSynthesisInterleaved(const SbrSynthesisShape& shape, uint32_t tag,
                                     void (*modulate)(const float* x, const ComplexFftSpec* fft,
                                                      uint8_t* work, float* v),
                                     const zelComplex32f** ppSrc, float* pDst, const float* pWindow,
                                     int32_t numLoop, void* pSpec, uint8_t* pWork);
ZelStatus RunSbrSynthesisSplit(const SbrSynthesisShape& shape, uint32_t tag,
                               void (*modulate)(const float* xr, const float* xi,
                                                const ComplexFftSpec* fft, uint8_t* work, float* v),
                               const float** ppSrcRe, const float** ppSrcIm, float* pDst,
                               const float* pWindow, int32_t numLoop, void* pSpec, uint8_t* pWork);
ZelStatus RunSbrSynthesisReal(const SbrSynthesisShape& shape, uint32_t tag,
                              void (*modulate)(const float* x, const DctForwardSpec* dct,
                                               uint8_t* work, float* v),
                              const float** ppSrc, float* pDst, const float* pWindow,
                              int32_t numLoop, void* pSpec, uint8_t* pWork);

}  // namespace zel

#endif  // ZELAC_QMF_SBR_FLOAT_SYNTHESIS_RUN_H
