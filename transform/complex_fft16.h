// Forward complex FFT on 16-bit data with a scale factor: N = 2^order (0 to 27) int16 pairs in,
// round(g 2^-scaleFactor DFT) saturated to int16 out, natural order; g is 1, 1/N or 1/sqrt N by
// the normalisation flag of transform/complex_fft.h.
//
// Paths, fixed by the builder: orders 1 to 3 with hint 0 or 1 run in 32-bit integer arithmetic
// (Q14 twiddles, halves rounded up); every other order and hint wraps a float ComplexFftSpec
// built with the caller's flag (ties rounded to even). Order 0 only scales and rounds its value.
//
// Memory: GetSize reports spec, init and work bytes including the 64-byte slack. The record sits
// at the first 64-byte boundary of pMemSpec, its tables or inner record behind it; pMemInit is
// required from order 1 on. A transform takes its work area from the first 64-byte boundary of
// pBuffer (GetBufSize bytes), or allocates the record's work bytes for the call.
// pSrc may equal pDst; other overlaps are not allowed.
#ifndef ZELAC_TRANSFORM_COMPLEX_FFT16_H
#define ZELAC_TRANSFORM_COMPLEX_FFT16_H

#include <cstddef>
#include <cstdint>

#include "transform/complex_fft.h"
#include "zelac.h"

namespace zel {

// The record (tag 1). Tables and the inner record lie in the record's own block and are held as
// byte offsets from the record's start (0: none), so the header keeps its 48 bytes.
struct ComplexFft16Spec {
    uint32_t tag;
    int32_t order;
    int32_t forwardShift;        // order for FftNormForwardByN, order/2 for FftNormBySqrtN, else 0
    int32_t inverseShift;        // stored, never read
    int32_t oddFlag;             // 1 for FftNormBySqrtN at an odd order: one more factor 1/sqrt 2
    int32_t hint;                // chooses the path at build time only
    int32_t workBytes;           // 0 at order 0; 8N (integer path); 8N + inner GetBufSize (float path)
    int32_t usesFloat;           // 1 on the float path; the transform reads only this field
    int32_t ownsMemory;          // 1 when ComplexFft16InitAlloc built it
    int32_t swapTableOffset;     // integer path: BitReversalSwapTable, directly behind the header
    int32_t twiddleTableOffset;  // integer path: Fft16TwiddleTable
    int32_t innerSpecOffset;     // float path: the ComplexFftSpec
};
static_assert(sizeof(ComplexFft16Spec) == 48, "the reported sizes assume a 48-byte header");

constexpr int32_t kMaxFft16Order = 27;  // the largest order whose work size fits an int32

// Order above 30 (as unsigned): StatusBadFftOrder; a null size pointer: StatusNullPointer; a bad
// flag: StatusBadFftFlag; float-path failures of ComplexFftGetSize; order 28: StatusBadFftOrder.
ZelStatus ComplexFft16GetSize(int32_t order, int32_t flag, int32_t hint, int32_t* pSpecSize,
                              int32_t* pInitSize, int32_t* pWorkSize);

ZelStatus ComplexFft16Init(ComplexFft16Spec** ppSpec, int32_t order, int32_t flag, int32_t hint,
                           uint8_t* pMemSpec, uint8_t* pMemInit);
ZelStatus ComplexFft16InitAlloc(ComplexFft16Spec** ppSpec, int32_t order, int32_t flag, int32_t hint);
ZelStatus ComplexFft16Free(ComplexFft16Spec* pSpec);
ZelStatus ComplexFft16GetBufSize(const ComplexFft16Spec* pSpec, int32_t* pSize);

ZelStatus ComplexFft16Forward(const int16_t* pSrc, int16_t* pDst, const ComplexFft16Spec* pSpec,
                              int32_t scaleFactor, uint8_t* pBuffer);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_COMPLEX_FFT16_H
