// The slot loop of the float SBR synthesis banks: modulate the slot's bands into the delay line
// at the position, window the line into the slot's output samples, move the position back by
// one block. Both banks, all forms.
#ifndef ZELAC_QMF_SBR_FLOAT_SYNTHESIS_RUN_H
#define ZELAC_QMF_SBR_FLOAT_SYNTHESIS_RUN_H

#include <cstdint>

#include "qmf/sbr_float_record.h"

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

}  // namespace zel

#endif  // ZELAC_QMF_SBR_FLOAT_SYNTHESIS_RUN_H
