// The float MDCT transforms: fold, rotate, N/4-point complex FFT, rotate, unfold.
#include "transform/mdct_float.h"

#include "frame/alloc.h"
#include "frame/export_impls.h"
#include "frame/record.h"

namespace zel {

namespace {

// The call's work buffer: the caller's, moved up to its 64-byte boundary, or one allocated for
// the call and released when this object goes.
class WorkBuffer {
public:
    WorkBuffer(uint8_t* caller, int32_t bytes)
        : owned_(caller == nullptr ? static_cast<uint8_t*>(AllocBytes(bytes)) : nullptr),
          data_(caller == nullptr ? owned_ : AlignUp64(caller)) {}
    ~WorkBuffer() {
        if (owned_ != nullptr) FreeBlock(owned_);
    }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;

    float* floats() const { return reinterpret_cast<float*>(data_); }
    uint8_t* bytes() const { return data_; }

private:
    uint8_t* owned_;
    uint8_t* data_;
};

bool IsShort(int32_t N) { return N == 12 || N == 36; }

// The M complex values sit at the buffer's start, the inner FFT's work area from 2N bytes on.
ZelStatus InnerFft(const MdctRecord32f* rec, const WorkBuffer& work) {
    return ComplexFftForward(work.floats(), work.floats(), rec->fft, work.bytes() + 2 * rec->length);
}

}  // namespace

ZelStatus zelsMDCTFwd_32f(const float* pSrc, float* pDst, const MdctForwardSpec32f* pSpec,
                          uint8_t* pBuffer) {
    if (pSpec == nullptr) return StatusNullPointer;
    if (pSpec->tag != kTagMdctForwardSpec32f) return StatusTagMismatch;
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;

    const WorkBuffer work(pBuffer, pSpec->workBytes);
    if (work.bytes() == nullptr) return StatusNoMemory;
    const int32_t N = pSpec->length;
    if (IsShort(N)) {
        MdctForwardShort(pSrc, pDst, N, pSpec->table, work.floats());
        return StatusOk;
    }
    MdctForwardPreTwiddle(pSrc, work.floats(), N, pSpec->table);
    const ZelStatus status = InnerFft(pSpec, work);
    if (status != StatusOk) return status;
    MdctForwardPostTwiddle(work.floats(), pDst, N, pSpec->table);
    return StatusOk;
}

ZelStatus zelsMDCTInv_32f(const float* pSrc, float* pDst, const MdctInverseSpec32f* pSpec,
                          uint8_t* pBuffer) {
    if (pSpec == nullptr) return StatusNullPointer;
    if (pSpec->tag != kTagMdctInverseSpec32f) return StatusTagMismatch;
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;

    const WorkBuffer work(pBuffer, pSpec->workBytes);
    if (work.bytes() == nullptr) return StatusNoMemory;
    const int32_t N = pSpec->length;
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

ZelStatus zelsMDCTInv_32f_I(float* pSrcDst, const MdctInverseSpec32f* pSpec, uint8_t* pBuffer) {
    return zel::zelsMDCTInv_32f(pSrcDst, pSrcDst, pSpec, pBuffer);
}

}  // namespace zel
