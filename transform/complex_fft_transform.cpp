// Complex FFT transforms: checks, work buffer, dispatch by order, normalisation.
#include "frame/record.h"
#include "zelac.h"
#include "transform/complex_fft.h"
#include "transform/fft_large.h"
#include "transform/fft_permute.h"
#include "transform/fft_radix.h"
#include "transform/fft_small_kernels.h"
#include "transform/work_buffer.h"
#include "vector/float_vector.h"

namespace zel {
namespace {

// Runs single-precision complex FFTs on interleaved or split data from a prepared record. The
// public calls check the record and pointers, then dispatch by order: small orders go to fixed
// kernels without a work buffer, larger ones obtain a buffer and use the permuted routine, a bit
// reversal followed by an in-place pass, or the large-order driver. Scaling follows the route: the
// small kernels take the factor as an argument, the two middle routes get a separate pass, and the
// large driver scales for itself. The OnTables entry points skip the checks and the small kernels
// and use the work memory they are given.
constexpr int32_t kPermutedMaxOrder = 14;
// Has to stay kPermutedMaxOrder + 1: the dispatch tests for equality, so an order left between the
// two limits would go to the large driver.
constexpr int32_t kRadixMaxOrder = 15;

// The order comes from the caller, not from the record, and work must already be large enough for
// the chosen route.
template <bool forward>
void OnTables(const FftSpecHeader* spec, int32_t order, const float* src, float* dst,
              uint8_t* work) {
    const int32_t n = int32_t{1} << order;
    float* workFloats = reinterpret_cast<float*>(work);
    if (order <= kPermutedMaxOrder) {
        (forward ? ComplexFftForwardPermuted : ComplexFftInversePermuted)(
            src, dst, n, spec->twiddleTable, spec->bitReversalTable, workFloats);
    } else if (order == kRadixMaxOrder) {
        // The in-place pass expects bit-reversed input in dst. Only exactly equal pointers select
        // the swapping variant; partial overlap is not detected.
        if (dst == src) BitReverseComplexInPlace(dst, n, spec->bitReversalTable);
        else BitReverseComplexCopy(src, dst, n, spec->bitReversalTable);
        (forward ? ComplexFftForwardInPlace : ComplexFftInverseInPlace)(dst, n, spec->twiddleTable,
                                                                        workFloats, 1);
    } else {
        (forward ? ComplexFftForwardLarge : ComplexFftInverseLarge)(spec, src, dst, order, work);
        return;  // the large-order drivers apply the scale themselves
    }
    if ((forward ? spec->forwardScaled : spec->inverseScaled) == 1) {
        // Interleaved data holds two floats per point, so order 10 scales 2048 floats.
        ScaleFloatVector(spec->scale, dst, 2 * n);
    }
}

template <bool forward>
ZelStatus Interleaved(const float* src, float* dst, const ComplexFftSpec* spec, uint8_t* buffer) {
    const int32_t order = spec->order;
    const bool scaled = (forward ? spec->forwardScaled : spec->inverseScaled) == 1;
    if (order <= kSmallFftMaxOrder) {
        // Kernels are indexed directly by order, and the scaled variants apply the factor
        // themselves, so this branch needs neither a scaling pass nor a work buffer.
        const InterleavedFftKernelTable& table =
            forward ? ComplexFftForwardKernelTable : ComplexFftInverseKernelTable;
        if (scaled) table.scaled[order](src, dst, spec->scale);
        else table.plain[order](src, dst);
        return StatusOk;
    }
    const CallWorkBuffer work(spec->workBytes, buffer, WorkBufferRule::kWhenSized);
    // Nothing has been written to dst yet, so a failed allocation leaves the output as it was.
    if (work.failed()) return StatusNoMemory;
    OnTables<forward>(spec, order, src, dst, work.bytes());
    return StatusOk;
}

// The record is tested for null before its tag is read. The tag comes before the data pointers, so
// a wrong record with a null src reports StatusTagMismatch.
ZelStatus CheckInterleaved(const float* src, const float* dst, const ComplexFftSpec* spec) {
    if (spec == nullptr) return StatusNullPointer;
    if (!TagIs(spec, kTagComplexFftSpec)) return StatusTagMismatch;
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    return StatusOk;
}

// Decides for one component array at a time, so the real part may be in place while the imaginary
// part is copied.
void BitReverseFloats(const float* src, float* dst, int32_t n, const int32_t* table) {
    if (dst == src) BitReverseFloatInPlace(dst, n, table);
    else BitReverseFloatCopy(src, dst, n, table);
}

}  // namespace

// No null or tag checks and no allocation: the caller vouches for the record, the pointers and the
// work memory.
void ComplexFftForwardOnTables(const FftSpecHeader* spec, int32_t order, const float* src,
                               float* dst, uint8_t* work) {
    OnTables<true>(spec, order, src, dst, work);
}

void ComplexFftInverseOnTables(const FftSpecHeader* spec, int32_t order, const float* src,
                               float* dst, uint8_t* work) {
    OnTables<false>(spec, order, src, dst, work);
}

ZelStatus ComplexFftForward(const float* pSrc, float* pDst, const ComplexFftSpec* pSpec,
                            uint8_t* pBuffer) {
    const ZelStatus st = CheckInterleaved(pSrc, pDst, pSpec);
    if (st != StatusOk) return st;
    return Interleaved<true>(pSrc, pDst, pSpec, pBuffer);
}

ZelStatus ComplexFftInverse(const float* pSrc, float* pDst, const ComplexFftSpec* pSpec,
                            uint8_t* pBuffer) {
    const ZelStatus st = CheckInterleaved(pSrc, pDst, pSpec);
    if (st != StatusOk) return st;
    return Interleaved<false>(pSrc, pDst, pSpec, pBuffer);
}

ZelStatus SplitComplexFftForward(const float* pSrcRe, const float* pSrcIm, float* pDstRe,
                                 float* pDstIm, const SplitComplexFftSpec* pSpec, uint8_t* pBuffer) {
    if (pSpec == nullptr) return StatusNullPointer;
    // Split records carry their own tag, so an interleaved record is refused here.
    if (!TagIs(pSpec, kTagSplitComplexFftSpec)) return StatusTagMismatch;
    if (pSrcRe == nullptr || pSrcIm == nullptr || pDstRe == nullptr || pDstIm == nullptr) {
        return StatusNullPointer;
    }
    const int32_t order = pSpec->order;
    const bool scaled = pSpec->forwardScaled == 1;
    if (order <= kSmallFftMaxOrder) {
        if (scaled) {
            SplitComplexFftForwardKernelTable.scaled[order](pSrcRe, pSrcIm, pDstRe, pDstIm,
                                                            pSpec->scale);
        } else {
            SplitComplexFftForwardKernelTable.plain[order](pSrcRe, pSrcIm, pDstRe, pDstIm);
        }
        return StatusOk;
    }
    const CallWorkBuffer work(pSpec->workBytes, pBuffer, WorkBufferRule::kWhenSized);
    if (work.failed()) return StatusNoMemory;
    const int32_t n = int32_t{1} << order;
    const int32_t* bitRev = pSpec->bitReversalTable;
    if (order <= kPermutedMaxOrder) {
        SplitComplexFftForwardPermuted(pSrcRe, pSrcIm, pDstRe, pDstIm, n, pSpec->twiddleTable,
                                       bitRev, work.floats());
    } else if (order == kRadixMaxOrder) {
        // Both parts go through the same table, which keeps each real value at the same index as
        // its imaginary partner.
        BitReverseFloats(pSrcRe, pDstRe, n, bitRev);
        BitReverseFloats(pSrcIm, pDstIm, n, bitRev);
        SplitComplexFftForwardInPlace(pDstRe, pDstIm, n, pSpec->twiddleTable, work.floats());
    } else {
        SplitComplexFftForwardLarge(pSpec, pSrcRe, pSrcIm, pDstRe, pDstIm, order, work.bytes());
        return StatusOk;  // scaled by the driver
    }
    if (scaled) {
        // Each array holds n floats, hence two passes of n instead of the single 2 * n pass used
        // for interleaved data.
        ScaleFloatVector(pSpec->scale, pDstRe, n);
        ScaleFloatVector(pSpec->scale, pDstIm, n);
    }
    return StatusOk;
}

}  // namespace zel
