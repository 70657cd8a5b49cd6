// The SBR encoder's 64-band complex analysis bank: the record layout and the slot kernel.
//
// The record lies at R, the first 16-byte boundary of the caller's block (the raw pointer is
// the handle, re-aligned on every call): twelve 32-bit words, the FFT work buffer at R + 48,
// the FFT record's memory behind the work buffer. Words that hold pointers in a 32-bit
// layout hold byte offsets from R here. Words 2, 3, 5 to 7, 11 and 12 are never touched.
#ifndef ZELAC_QMF_SBR_ENC_ANALYSIS_H
#define ZELAC_QMF_SBR_ENC_ANALYSIS_H

#include <cstddef>
#include <cstdint>

#include "transform/complex_fft.h"

namespace zel {

struct SbrEncHeader {
    uint32_t tag;  // word 1
    int32_t unused2[2];
    int32_t fftOffset;  // word 4: the FFT record where ComplexFftInit placed it
    int32_t unused5[3];
    int32_t specMemOffset;  // word 8: the FFT record's memory, work + round16(W)
    int32_t workOffset;     // word 9: +48
    int32_t owned;          // word 10: 1 when InitAlloc made the block
    int32_t unused11[2];
};
static_assert(sizeof(SbrEncHeader) == 48, "encoder analysis header is twelve 32-bit words");
static_assert(offsetof(SbrEncHeader, fftOffset) == 12 &&
                  offsetof(SbrEncHeader, specMemOffset) == 28 &&
                  offsetof(SbrEncHeader, workOffset) == 32 && offsetof(SbrEncHeader, owned) == 36,
              "encoder analysis header words out of place");

// One slot: src holds 640 samples, the newest last; dst gets 64 interleaved complex bands
//   X(k) = sum_{n<128} u(n) e^(i pi (k + 1/2)(2n + 1)/128),
//   u(n) = sum_{j<5} c(n + 128 j) src[639 - n - 128 j], c = SbrQmfPrototype.
void SbrEncAnalyzeSlot(const float* src, float* dst, const ComplexFftSpec* fft, uint8_t* work);

}  // namespace zel

#endif  // ZELAC_QMF_SBR_ENC_ANALYSIS_H
