// ComplexFft16Forward: the integer path of orders 1 to 3 and the float path around ComplexFftForward.
#include "transform/complex_fft16.h"

#include "frame/record.h"
#include "transform/complex_fft16_kernels.h"
#include "transform/fixed_arith.h"
#include "transform/work_buffer.h"
#include "vector/float_to_int16.h"
#include "vector/int16_to_float.h"

namespace zel {
namespace {

// Runs a forward FFT on 16-bit data, widening into a work area, transforming there and narrowing
// with saturation at the end. ComplexFft16Forward checks the arguments, settles order 0 itself and
// otherwise follows the path stored in the record. The tables and the inner float record are
// reached by byte offsets from the record's start, so they must stay in its block.
template <typename T>
const T* At(const ComplexFft16Spec* spec, int32_t offset) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(spec) + offset);
}

ZelStatus Int16ToFloatChecked(const int16_t* src, float* dst, int32_t n) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (n < 1) return StatusBadSize;
    Int16ToFloat(src, dst, n);
    return StatusOk;
}

void IntegerTransform(const int16_t* src, int16_t* dst, const ComplexFft16Spec* spec, int32_t scaleFactor,
                      int32_t* w) {
    const int32_t order = spec->order, n = int32_t{1} << order;
    // Input below 2^15 in size, shifted by 15 - order and grown up to N-fold, reaches about 2^30;
    // a rotation's further sqrt 2 still fits an int32.
    const int32_t headroom = 15 - order;
    Int16ToInt32Shift(src, w, 2 * n, headroom);
    ComplexFft16Butterflies(w, n, 1, At<int16_t>(spec, spec->twiddleTableOffset));
    // An odd order leaves half a power of two: 1/sqrt 8 is a shift by 1 times 1/sqrt 2.
    if (spec->oddFlag != 0) MulInvSqrt2Int32(w, 2 * n);
    // Summed in 64 bits: an extreme scale factor must not wrap the shift.
    const int64_t shift = int64_t{spec->forwardShift} + scaleFactor + headroom;
    SwapPermuteInt32Complex(w, n, At<int32_t>(spec, spec->swapTableOffset));
    // The shift also removes the headroom. At order 3 with 1/N scaling it is 3 + 0 + 12 = 15, so
    // an impulse of 800 becomes 3276800 and ends as 100.
    Int32ToInt16Shift(w, dst, 2 * n, static_cast<int32_t>(Clamp64(shift, -64, 64)));
}

ZelStatus FloatTransform(const int16_t* src, int16_t* dst, const ComplexFft16Spec* spec, int32_t scaleFactor,
                         uint8_t* w) {
    const int32_t n = int32_t{1} << spec->order;
    float* data = reinterpret_cast<float*>(w);
    // The status can be dropped: the caller has checked src and the work area, and 2n is at least
    // 4.
    Int16ToFloatChecked(src, data, 2 * n);
    const ZelStatus status =
        ComplexFftForward(data, data, At<ComplexFftSpec>(spec, spec->innerSpecOffset), w + 8 * int64_t{n});
    if (status != StatusOk) return status;
    ConvertFloatToInt16(data, dst, 2 * n, kRoundNearestEven, scaleFactor);
    return StatusOk;
}

}  // namespace

ZelStatus ComplexFft16Forward(const int16_t* pSrc, int16_t* pDst, const ComplexFft16Spec* pSpec,
                              int32_t scaleFactor, uint8_t* pBuffer) {
    if (pSpec == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagComplexFft16Spec)) return StatusTagMismatch;
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (pSpec->order == 0) {
        // Both parts are copied before writing, so pDst may equal pSrc. With scaleFactor 1, a 5
        // becomes 3.
        const int32_t value[2] = {pSrc[0], pSrc[1]};
        Int32ToInt16Shift(value, pDst, 2, scaleFactor);
        return StatusOk;
    }
    const CallWorkBuffer work(pSpec->workBytes, pBuffer, WorkBufferRule::kAlways);
    if (work.failed()) return StatusNoMemory;
    if (pSpec->usesFloat == 0) {
        IntegerTransform(pSrc, pDst, pSpec, scaleFactor, reinterpret_cast<int32_t*>(work.bytes()));
        return StatusOk;
    }
    return FloatTransform(pSrc, pDst, pSpec, scaleFactor, work.bytes());
}

}  // namespace zel
