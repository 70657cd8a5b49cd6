// Real FFT transforms: checks, work buffer, fixed kernels, the half-length complex FFT on the
// record's tables, split steps.
#include "frame/record.h"
#include "zelac.h"
#include "transform/complex_fft.h"
#include "transform/real_fft.h"
#include "transform/real_fft_kernels.h"
#include "transform/work_buffer.h"

namespace zel {
namespace {

constexpr int32_t kHalfSmallMaxOrder = 6;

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
        // The half-length spectrum of pSrc into pDst, scaled by the flag.
        ComplexFftForwardOnTables(pSpec, order - 1, pSrc, pDst, work.bytes());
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
    ComplexFftInverseOnTables(pSpec, order - 1, pDst, pDst, work.bytes());
    return StatusOk;
}

}  // namespace zel
