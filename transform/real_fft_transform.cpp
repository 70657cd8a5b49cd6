// Real FFT transforms: checks, work buffer, the half-length complex FFT by order, split steps.
#include "frame/record.h"
#include "frame/status.h"
#include "transform/fft_permute.h"
#include "transform/fft_radix.h"
#include "transform/real_fft.h"
#include "transform/real_fft_kernels.h"
#include "transform/fft_large.h"
#include "transform/work_buffer.h"
#include "vector/float_vector.h"

namespace zel {
namespace {

constexpr int32_t kHalfSmallMaxOrder = 6;
constexpr int32_t kHalfPermutedMaxOrder = 15;
constexpr int32_t kHalfRadixMaxOrder = 16;

ZelStatus Check(const float* src, const float* dst, const RealFftSpec* spec) {
    if (spec == nullptr) return StatusNullPointer;
    if (!TagIs(spec, kTagRealFftSpec)) return StatusTagMismatch;
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    return StatusOk;
}

// Orders 0 to 4: one fixed kernel, plain or scaled.
void RunSmall(const RealFftKernelTable& table, const float* src, float* dst, int32_t order,
              bool scaled, float scale) {
    if (scaled) table.scaled[order](src, dst, scale);
    else table.plain[order](src, dst);
}

// Orders 5 and 6: the fixed complex kernel of the half length.
void RunHalfSmall(const RealFftKernelTable& table, const float* src, float* dst, int32_t order,
                  bool scaled, float scale) {
    if (scaled) table.ComplexScaled(order - 1)(src, dst, scale);
    else table.ComplexPlain(order - 1)(src, dst);
}

// Orders 7 to 29, forward: the half-length spectrum of src into dst, scaled by the flag (the
// large-order drivers scale by themselves).
void ForwardHalfLength(const RealFftSpec* spec, const float* src, float* dst, float* work) {
    const int32_t order = spec->order;
    const int32_t half = int32_t{1} << (order - 1);
    if (order <= kHalfPermutedMaxOrder) {
        ComplexFftForwardPermuted(src, dst, half, spec->twiddleTable, spec->bitReversalTable, work);
    } else if (order == kHalfRadixMaxOrder) {
        if (dst == src) BitReverseComplexInPlace(dst, half, spec->bitReversalTable);
        else BitReverseComplexCopy(src, dst, half, spec->bitReversalTable);
        ComplexFftForwardInPlace(dst, half, spec->twiddleTable, work, 1);
    } else {
        ComplexFftForwardLarge(spec, src, dst, order - 1, reinterpret_cast<uint8_t*>(work));
        return;
    }
    if (spec->forwardScaled == 1) ScaleFloatVector(spec->scale, dst, 2 * half);
}

// Orders 7 to 29, inverse: the half-length inverse in place on buf, scaled by the flag.
void InverseHalfLength(const RealFftSpec* spec, float* buf, float* work) {
    const int32_t order = spec->order;
    const int32_t half = int32_t{1} << (order - 1);
    if (order <= kHalfPermutedMaxOrder) {
        ComplexFftInversePermuted(buf, buf, half, spec->twiddleTable, spec->bitReversalTable, work);
    } else if (order == kHalfRadixMaxOrder) {
        BitReverseComplexInPlace(buf, half, spec->bitReversalTable);
        ComplexFftInverseInPlace(buf, half, spec->twiddleTable, work, 1);
    } else {
        ComplexFftInverseLarge(spec, buf, buf, order - 1, reinterpret_cast<uint8_t*>(work));
        return;
    }
    if (spec->inverseScaled == 1) ScaleFloatVector(spec->scale, buf, 2 * half);
}

}  // namespace

ZelStatus RealFftForward(const float* pSrc, float* pDst, const RealFftSpec* pSpec,
                         uint8_t* pBuffer) {
    const ZelStatus checked = Check(pSrc, pDst, pSpec);
    if (checked != StatusOk) return checked;
    const int32_t order = pSpec->order;
    const bool scaled = pSpec->forwardScaled == 1;
    if (order <= kRealFftSmallMaxOrder) {
        RunSmall(RealFftForwardKernelTable, pSrc, pDst, order, scaled, pSpec->scale);
        return StatusOk;
    }
    if (order <= kHalfSmallMaxOrder) {
        RunHalfSmall(RealFftForwardKernelTable, pSrc, pDst, order, scaled, pSpec->scale);
    } else {
        const CallWorkBuffer work(pSpec->workBytes, pBuffer, WorkBufferRule::kWhenSized);
        if (work.failed()) return StatusNoMemory;
        ForwardHalfLength(pSpec, pSrc, pDst, work.floats());
    }
    // Z_0 = (Re, Im) becomes X_0 = Re + Im and X_(N/2) = Re - Im.
    const float z0re = pDst[0];
    const float z0im = pDst[1];
    pDst[0] = z0re + z0im;
    pDst[1] = z0re - z0im;
    RealFftForwardSplit(pDst, int32_t{1} << (order - 1), pSpec->forwardSplitTable);
    return StatusOk;
}

ZelStatus RealFftInverse(const float* pSrc, float* pDst, const RealFftSpec* pSpec,
                         uint8_t* pBuffer) {
    const ZelStatus checked = Check(pSrc, pDst, pSpec);
    if (checked != StatusOk) return checked;
    const int32_t order = pSpec->order;
    const bool scaled = pSpec->inverseScaled == 1;
    if (order <= kRealFftSmallMaxOrder) {
        RunSmall(RealFftInverseKernelTable, pSrc, pDst, order, scaled, pSpec->scale);
        return StatusOk;
    }
    // The buffer first, so that a failed allocation leaves pDst untouched.
    const CallWorkBuffer work(pSpec->workBytes, pBuffer, WorkBufferRule::kWhenSized);
    if (work.failed()) return StatusNoMemory;
    // Twice Z_0 from X_0 and X_(N/2), then twice Z_1 .. Z_(n-1).
    const float x0 = pSrc[0];
    const float xHalf = pSrc[1];
    pDst[0] = x0 + xHalf;
    pDst[1] = x0 - xHalf;
    RealFftInverseSplit(pSrc, pDst, int32_t{1} << (order - 1), pSpec->inverseSplitTable);
    if (order <= kHalfSmallMaxOrder) {
        RunHalfSmall(RealFftInverseKernelTable, pDst, pDst, order, scaled, pSpec->scale);
        return StatusOk;
    }
    InverseHalfLength(pSpec, pDst, work.floats());
    return StatusOk;
}

}  // namespace zel
