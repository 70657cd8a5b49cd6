// Single-precision complex FFT of 2^order points (orders 0 to 28): specification records, their
// size query, builders and release, and the transform entry points.
//
// Usage: size a record with ComplexFftGetSize, build it once in caller memory with ComplexFftInit
// (interleaved data, forward and inverse) or SplitComplexFftInit (separate real and imaginary
// arrays, forward only), or with ComplexFftInitAlloc in memory of its own; then transform any
// number of times, from any number of threads, each call with its own work buffer or none.
//
// Data: N = 2^order complex values in natural order, interleaved (re, im pairs of floats) or
// split (one float array of real parts, one of imaginary parts). Caller data need only 4-byte
// alignment. The destination may equal the source (for split data each array independently);
// any other overlap is not allowed. Forward is X[k] = sum x[n] e^(-2 pi i nk/N), inverse uses
// e^(+2 pi i nk/N); the record's flag chooses the scale of each direction.
//
// Memory: GetSize reports spec, init and work bytes that include the 64-byte alignment slack.
// The record sits at the first 64-byte boundary of pMemSpec; the init buffer is needed only by
// the build of orders 11 and up. A transform rounds a caller's work pointer up to its 64-byte
// boundary; given none, it allocates the record's work bytes for the call (orders 6 and up).
#ifndef ZELAC_TRANSFORM_COMPLEX_FFT_H
#define ZELAC_TRANSFORM_COMPLEX_FFT_H

#include <cstddef>
#include <cstdint>

#include "zelac.h"

namespace zel {

// Normalisation flags of the FFT builders (shared with the real and 16-bit FFTs).
constexpr int32_t FftNormForwardByN = 1;  // forward scaled by 1/N
constexpr int32_t FftNormInverseByN = 2;  // inverse scaled by 1/N
constexpr int32_t FftNormBySqrtN = 4;     // both directions scaled by 1/sqrt N
constexpr int32_t FftNormNone = 8;        // no scaling

constexpr int32_t kMaxFftOrder = 28;

// The header shared by ComplexFftSpec (tag 4), SplitComplexFftSpec (tag 5) and RealFftSpec
// (tag 6). It is followed in the same block by the record's tables; the table pointers point
// there (the large-order level tables and, for the real FFT, the split tables included).
struct FftSpecHeader {
    int32_t tag;
    int32_t order;
    int32_t forwardScaled;   // 1 when forward transforms are multiplied by scale
    int32_t inverseScaled;   // 1 when inverse transforms are multiplied by scale
    float scale;             // 1/N or 1/sqrt N; 0 for FftNormNone
    int32_t hint;            // stored, never read
    int32_t workBytes;       // work buffer a transform needs (0 for orders 0 to 5)
    int32_t ownsMemory;      // 1 when ComplexFftInitAlloc allocated the block
    const int32_t* bitReversalTable;  // directly behind the header (orders 6 and up)
    const float* twiddleTable;        // Radix4TwiddleTable, on a 64-byte boundary
    const float* forwardSplitTable;   // real FFT only
    const float* inverseSplitTable;   // real FFT only
    const float* levelTwiddles1;      // large orders: top-level column twiddles
    const float* levelTwiddles2;      // large orders 24 to 28: second-level column twiddles
};

// The sizes that ComplexFftGetSize reports assume a header of at most 84 bytes; with 8-byte
// pointers it takes 80, the fields in the order below.
static_assert(sizeof(FftSpecHeader) == 80 && sizeof(FftSpecHeader) <= 84,
              "FFT record header outgrows the reported sizes");
static_assert(offsetof(FftSpecHeader, tag) == 0 && offsetof(FftSpecHeader, workBytes) == 24 &&
                  offsetof(FftSpecHeader, bitReversalTable) == 32 &&
                  offsetof(FftSpecHeader, levelTwiddles2) == 72,
              "FFT record header fields out of order");

struct ComplexFftSpec : FftSpecHeader {};
struct SplitComplexFftSpec : FftSpecHeader {};

// True for the four normalisation flags above.
bool IsFftFlag(int32_t flag);

// 1/sqrt n in single precision: the processor's reciprocal-square-root estimate r refined by one
// Newton step, (r * -0.5) * ((n r) r - 3).
float ReciprocalSqrt(float n);

// Sets the scale flags and the scale of a header for N = 2^order: 1/N as one division for flags
// 1 and 2; for flag 4 ReciprocalSqrt(N); flag 8 leaves the scale 0. Returns false for any other
// flag and changes nothing then.
bool SetFftNormalisation(FftSpecHeader* header, int32_t flag, int32_t order);

// The start of every FFT record build: clears the header, stores order and hint and sets the
// normalisation for the flag. Returns false for a rejected flag, the tag left 0.
bool StartFftHeader(FftSpecHeader* header, int32_t order, int32_t flag, int32_t hint);

// The checks of an FFT record's size query, in this order: order (unsigned) above 30, the three
// pointers, the flag, then order above maxOrder.
ZelStatus CheckFftSizeQuery(int32_t order, int32_t flag, int32_t maxOrder, const int32_t* pSpecSize,
                            const int32_t* pInitSize, const int32_t* pWorkSize);

// Size query. Checks order (unsigned, above 30), the three pointers, the flag, then order above
// 28; writes nothing on failure.
ZelStatus ComplexFftGetSize(int32_t order, int32_t flag, int32_t hint, int32_t* pSpecSize,
                            int32_t* pInitSize, int32_t* pWorkSize);

// Builds a tag-4 record in pMemSpec (spec bytes); pMemInit (init bytes) is read only from order
// 11 on and may be null below. *ppSpec is written only on success. A rejected flag leaves tag 0;
// a missing init buffer leaves tag 4 in memory.
ZelStatus ComplexFftInit(ComplexFftSpec** ppSpec, int32_t order, int32_t flag, int32_t hint,
                         uint8_t* pMemSpec, uint8_t* pMemInit);

// The same build as ComplexFftInit, finished with tag 5 for SplitComplexFftForward.
ZelStatus SplitComplexFftInit(SplitComplexFftSpec** ppSpec, int32_t order, int32_t flag,
                              int32_t hint, uint8_t* pMemSpec, uint8_t* pMemInit);

// Builds a tag-4 record in an allocated block; release it with ComplexFftFree.
ZelStatus ComplexFftInitAlloc(ComplexFftSpec** ppSpec, int32_t order, int32_t flag, int32_t hint);

// Retires a tag-4 record (tag 0) and releases it when ComplexFftInitAlloc built it.
ZelStatus ComplexFftFree(ComplexFftSpec* pSpec);

// Work buffer bytes a caller passes to the transforms: work bytes + 64, or 0 when none is needed.
ZelStatus ComplexFftGetBufSize(const ComplexFftSpec* pSpec, int32_t* pSize);

// Transforms of N interleaved complex values (2N floats). pBuffer is optional.
ZelStatus ComplexFftForward(const float* pSrc, float* pDst, const ComplexFftSpec* pSpec,
                            uint8_t* pBuffer);
ZelStatus ComplexFftInverse(const float* pSrc, float* pDst, const ComplexFftSpec* pSpec,
                            uint8_t* pBuffer);

// The interleaved transforms of 2^order points for orders 6 to 28 on the tables of a header
// built for that order (the real FFT runs its half length here), scaled as the header's flag
// says for the direction. work: the record's work bytes at a 64-byte boundary.
void ComplexFftForwardOnTables(const FftSpecHeader* spec, int32_t order, const float* src,
                               float* dst, uint8_t* work);
void ComplexFftInverseOnTables(const FftSpecHeader* spec, int32_t order, const float* src,
                               float* dst, uint8_t* work);

// Forward transform of separate real and imaginary arrays (N floats each).
ZelStatus SplitComplexFftForward(const float* pSrcRe, const float* pSrcIm, float* pDstRe,
                                 float* pDstIm, const SplitComplexFftSpec* pSpec, uint8_t* pBuffer);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_COMPLEX_FFT_H
