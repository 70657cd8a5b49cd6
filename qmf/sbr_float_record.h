// The record shared by the nine float SBR banks (three analysis, three 64-band synthesis, three
// down-sampled synthesis), its placement behind the transform specification it owns, and the
// size query and builder common to all of them.
//
// Layout in the caller's block pMem: the transform specification at base = pMem rounded up to
// 16 (the transform puts its own record at its 64-byte boundary inside the bytes its size query
// reports), the bank's record at R = base + round16(transform bytes). R starts with eight 32-bit
// words, then the delay line at R + 32. The words that hold pointers in a 32-bit layout hold
// signed byte offsets from R here: the delay line's is +32, the transform's is negative.
#ifndef ZELAC_QMF_SBR_FLOAT_RECORD_H
#define ZELAC_QMF_SBR_FLOAT_RECORD_H

#include <cstddef>
#include <cstdint>

#include "transform/complex_fft.h"
#include "transform/dct.h"
#include "zelac.h"

namespace zel {

struct SbrFloatHeader {
    uint32_t tag;
    int32_t delayOffset;       // +32: the delay line right behind the header
    int32_t position;          // first delay index of the newest slot; 0 after Init
    int32_t complexFftOffset;  // the transform of the bank, in the word of its kind;
    int32_t splitFftOffset;    // the other three words keep whatever the memory held
    int32_t dctInverseOffset;
    int32_t dctForwardOffset;
    int32_t reserved;          // never read or written
};
static_assert(sizeof(SbrFloatHeader) == 32, "float SBR header is eight 32-bit words");
static_assert(offsetof(SbrFloatHeader, position) == 8 &&
                  offsetof(SbrFloatHeader, complexFftOffset) == 12 &&
                  offsetof(SbrFloatHeader, splitFftOffset) == 16 &&
                  offsetof(SbrFloatHeader, dctInverseOffset) == 20 &&
                  offsetof(SbrFloatHeader, dctForwardOffset) == 24,
              "float SBR header words out of place");

// The transform a bank owns, all built with FftNormNone where they are FFTs.
enum class SbrTransform {
    kSplitFft32,    // split complex FFT, order 5, hint 2 (complex analysis)
    kDctInverse32,  // DCT-III of 32, hint 2 (real analysis)
    kComplexFft32,  // complex FFT, order 5, hint 2 (64-band complex synthesis)
    kComplexFft64,  // complex FFT, order 6, hint 2 (down-sampled complex synthesis)
    kDctForward64,  // DCT-II of 64, hint 1 (64-band real synthesis)
    kDctForward32,  // DCT-II of 32, hint 1 (down-sampled real synthesis)
};

// The bank's size query: the transform's init and work bytes go straight to *pInitBufSize and
// *pWorkBufSize, then *pSpecSize = round16(transform bytes) + recordBytes (slack 15, header 32,
// the delay line's reserved values), and 4 is added to the init and work sizes. Any pointer null:
// StatusNullPointer, nothing written.
ZelStatus SbrFloatGetSize(SbrTransform transform, int32_t recordBytes, int32_t* pSpecSize,
                          int32_t* pInitBufSize, int32_t* pWorkBufSize);

// The bank's builder: ppRecord, pMem, pInitBuf null give StatusNullPointer; otherwise the
// transform is built at base, the header written (tag, delay offset, position 0, the transform's
// offset in its word), `clearValues` delay values cleared and R stored in *ppRecord.
ZelStatus SbrFloatInit(SbrTransform transform, uint32_t tag, int32_t clearValues,
                       void** ppRecord, uint8_t* pMem, uint8_t* pInitBuf);

// Where the pieces lie in the caller's block.
struct SbrFloatPlacement {
    uint8_t* base;    // the transform specification's memory
    uint8_t* record;  // R
};
SbrFloatPlacement PlaceSbrFloatRecord(uint8_t* pMem, int32_t transformBytes);

// A built record, read and written without assuming the alignment of R.
SbrFloatHeader ReadSbrFloatHeader(const void* record);
void StoreSbrFloatPosition(void* record, int32_t position);
inline float* SbrFloatDelay(void* record, const SbrFloatHeader& h) {
    return reinterpret_cast<float*>(static_cast<uint8_t*>(record) + h.delayOffset);
}
template <typename Spec>
inline const Spec* SbrFloatTransformAt(const void* record, int32_t offset) {
    return reinterpret_cast<const Spec*>(static_cast<const uint8_t*>(record) + offset);
}
// The bank's transform, by the word of its kind.
inline const SplitComplexFftSpec* SbrFloatSplitFft(const void* record) {
    return SbrFloatTransformAt<SplitComplexFftSpec>(record,
                                                    ReadSbrFloatHeader(record).splitFftOffset);
}
inline const ComplexFftSpec* SbrFloatComplexFft(const void* record) {
    return SbrFloatTransformAt<ComplexFftSpec>(record, ReadSbrFloatHeader(record).complexFftOffset);
}
inline const DctInverseSpec* SbrFloatDctInverse(const void* record) {
    return SbrFloatTransformAt<DctInverseSpec>(record, ReadSbrFloatHeader(record).dctInverseOffset);
}
inline const DctForwardSpec* SbrFloatDctForward(const void* record) {
    return SbrFloatTransformAt<DctForwardSpec>(record, ReadSbrFloatHeader(record).dctForwardOffset);
}

}  // namespace zel

#endif  // ZELAC_QMF_SBR_FLOAT_RECORD_H
