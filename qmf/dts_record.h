// The DTS synthesis record: twelve 32-bit header words at the first 16-byte boundary R of the
// caller's memory, then the 576-value memory, the DCT-III (16) and FFT (8) specifications and
// their shared work area. Words 4 to 8 hold byte offsets from R where the layout was drawn with
// 32-bit pointers.
#ifndef ZELAC_QMF_DTS_RECORD_H
#define ZELAC_QMF_DTS_RECORD_H

#include <cstddef>
#include <cstdint>

#include "transform/complex_fft.h"
#include "transform/dct.h"

namespace zel {

struct DtsRecord {
    uint32_t tag;
    int32_t historyIndex;  // 15 after Init; never read
    int32_t owned;         // 1 when InitAlloc made the block
    uint32_t dctOffset;
    uint32_t fftOffset;
    uint32_t workOffset;
    uint32_t historyOffset;  // 48: right behind the header
    uint32_t carryOffset;    // history + 512 values
    uint32_t unused[4];
};
static_assert(sizeof(DtsRecord) == 48 && offsetof(DtsRecord, dctOffset) == 12 &&
                  offsetof(DtsRecord, carryOffset) == 28,
              "DTS record header layout");

// Memory: values 0..511 hold the 32 modulated values of each of the last 16 calls, newest
// first; 512..575 the partial sums carried to the next call.
constexpr int32_t kDtsMemoryValues = 576;
constexpr int32_t kDtsCarryIndex = 512;

inline uint8_t* DtsBase(DtsRecord* r) {
    return reinterpret_cast<uint8_t*>(r);
}
inline float* DtsHistory(DtsRecord* r) {
    return reinterpret_cast<float*>(DtsBase(r) + r->historyOffset);
}
inline float* DtsCarry(DtsRecord* r) {
    return reinterpret_cast<float*>(DtsBase(r) + r->carryOffset);
}
inline uint8_t* DtsWork(DtsRecord* r) {
    return DtsBase(r) + r->workOffset;
}
inline const DctInverseSpec* DtsDct(DtsRecord* r) {
    return reinterpret_cast<const DctInverseSpec*>(DtsBase(r) + r->dctOffset);
}
inline const ComplexFftSpec* DtsFft(DtsRecord* r) {
    return reinterpret_cast<const ComplexFftSpec*>(DtsBase(r) + r->fftOffset);
}

// The 32 modulated values of one call (see dts_modulation.cpp) from the 32 sub-band samples:
// a[j] and b[j], j = 0..15, at dst[j] and dst[16 + j].
void DtsModulate(const float* x, float* dst, DtsRecord* r);

}  // namespace zel

#endif  // ZELAC_QMF_DTS_RECORD_H
