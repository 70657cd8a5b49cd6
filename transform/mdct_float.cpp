// The float MDCT transforms: fold, rotate, N/4-point complex FFT, rotate, unfold.
#include "transform/mdct_float.h"

#include "frame/export_impls.h"
#include "frame/record.h"
#include "transform/work_buffer.h"

namespace zel {

namespace {

// The two lengths whose records have no inner FFT (fft is null), so they must branch off before
// InnerFft is reached.
bool IsShort(int32_t N) { return N == 12 || N == 36; }

// The M complex values sit at the buffer's start, the inner FFT's work area from 2N bytes on.
ZelStatus InnerFft(const MdctRecord32f* rec, const CallWorkBuffer& work) {
    // Runs in place on the M values. They take N/4 * 8 = 2N bytes, so for N = 2048 the FFT's own
    // work area starts at byte 4096.
    return ComplexFftForward(work.floats(), work.floats(), rec->fft, work.bytes() + 2 * rec->length);
}

}  // namespace

ZelStatus zelsMDCTFwd_32f(const float* pSrc, float* pDst, const MdctForwardSpec32f* pSpec,
                          uint8_t* pBuffer) {
    // The record is checked before the data pointers, so a bad specification is reported even when
    // pSrc or pDst is null too.
    if (pSpec == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagMdctForwardSpec32f)) return StatusTagMismatch;
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;

    const CallWorkBuffer work(pSpec->workBytes, pBuffer, WorkBufferRule::kAlways);
    if (work.failed()) return StatusNoMemory;
    const int32_t N = pSpec->length;
    if (IsShort(N)) {
        MdctForwardShort(pSrc, pDst, N, pSpec->table, work.floats());
        return StatusOk;
    }
    // The input is read only here and the output written only after the FFT, with the work buffer
    // in between. This is what lets the in-place export pass one pointer for both.
    MdctForwardPreTwiddle(pSrc, work.floats(), N, pSpec->table);
    const ZelStatus status = InnerFft(pSpec, work);
    if (status != StatusOk) return status;
    MdctForwardPostTwiddle(work.floats(), pDst, N, pSpec->table);
    return StatusOk;
}

ZelStatus zelsMDCTInv_32f(const float* pSrc, float* pDst, const MdctInverseSpec32f* pSpec,
                          uint8_t* pBuffer) {
    if (pSpec == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagMdctInverseSpec32f)) return StatusTagMismatch;
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;

    const CallWorkBuffer work(pSpec->workBytes, pBuffer, WorkBufferRule::kAlways);
    if (work.failed()) return StatusNoMemory;
    const int32_t N = pSpec->length;
    // The two closed forms need neither table nor work area, but the buffer set up above can still
    // fail the call first.
    if (N == 12) {
        MdctInverse12(pSrc, pDst);
        return StatusOk;
    }
    if (N == 36) {
        MdctInverse36(pSrc, pDst);
        return StatusOk;
    }
    MdctInversePreTwiddle(pSrc, work.floats(), N, pSpec->table);
    const ZelStatus status = InnerFft(pSpec, work);
    if (status != StatusOk) return status;
    MdctInversePostTwiddle(work.floats(), pDst, N, pSpec->table);
    return StatusOk;
}

ZelStatus zelsMDCTFwd_32f_I(float* pSrcDst, const MdctForwardSpec32f* pSpec, uint8_t* pBuffer) {
    return zel::zelsMDCTFwd_32f(pSrcDst, pSrcDst, pSpec, pBuffer);
}

// The inverse reads N/2 coefficients and writes N samples, so pSrcDst must have room for N floats.
ZelStatus zelsMDCTInv_32f_I(float* pSrcDst, const MdctInverseSpec32f* pSpec, uint8_t* pBuffer) {
    return zel::zelsMDCTInv_32f(pSrcDst, pSrcDst, pSpec, pBuffer);
}

}  // namespace zel
