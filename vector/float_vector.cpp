/*
 * Checks arguments for the complex and real vector operations, then passes the work to unchecked
 * kernels or a clearing routine. The kernels rely on these checks for non-null arrays and a length
 * of at least 1. No state is kept between calls.
 */
#include "vector/float_vector.h"

#include "vector/memory_kernels.h"
#include "vector/memory_ops.h"

namespace zel {

namespace {
constexpr int32_t kMaxComplexElements = 268435455;  // 8 * len must fit an int32
}  // namespace

ZelStatus ZeroComplexVector(void* pDst, int32_t len) {
    if (!pDst) return StatusNullPointer;
    if (len < 1 || len > kMaxComplexElements) return StatusBadSize;
    // At the limit the product is 2147483640; one more element would make it 2^31 and overflow.
    ZeroBytes(pDst, 8 * len);
    return StatusOk;
}

ZelStatus RealImagToComplex(const float* pSrcRe, const float* pSrcIm, float* pDst, int32_t len) {
    if (!pDst) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    // A single null source is valid and selects a kernel that fills the absent part with zeros.
    if (!pSrcRe && !pSrcIm) return StatusNullPointer;
    if (!pSrcIm) {
        RealToComplexKernel(pSrcRe, pDst, len);
    } else if (!pSrcRe) {
        ImagToComplexKernel(pSrcIm, pDst, len);
    } else {
        RealImagToComplexKernel(pSrcRe, pSrcIm, pDst, len);
    }
    return StatusOk;
}

ZelStatus ComplexToRealImag(const float* pSrc, float* pDstRe, float* pDstIm, int32_t len) {
    if (!pSrc || !pDstRe || !pDstIm) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    // Each pass reads pSrc afresh, so a real output overlapping it could spoil the imaginary
    // parts.
    ComplexRealPartKernel(pSrc, pDstRe, len);
    ComplexImagPartKernel(pSrc, pDstIm, len);
    return StatusOk;
}

ZelStatus MultiplyComplex(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len) {
    if (!pSrc1 || !pSrc2 || !pDst) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    MultiplyComplexKernel(pSrc1, pSrc2, pDst, len);
    return StatusOk;
}

ZelStatus MultiplyComplexInPlace(const float* pSrc, float* pSrcDst, int32_t len) {
    if (!pSrc || !pSrcDst) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    MultiplyComplexInPlaceKernel(pSrc, pSrcDst, len);
    return StatusOk;
}

ZelStatus ScaleFloatVector(float value, float* pSrcDst, int32_t len) {
    if (!pSrcDst) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    // A NaN value fails both this test and the next, so it reaches the kernel.
    if (value == 1.0f) return StatusOk;
    // This also matches -0.0. Clearing differs from multiplying: infinities and NaNs in the vector
    // become +0.0 too, and no element ends as -0.0.
    if (value == 0.0f) return ZeroVector32(pSrcDst, len);
    ScaleFloatVectorKernel(value, pSrcDst, len);
    return StatusOk;
}

ZelStatus ConjugateComplexCopy(const float* pSrc, float* pDst, int32_t len) {
    if (!pSrc || !pDst) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    ConjugateComplexCopyKernel(pSrc, pDst, len);
    return StatusOk;
}

}  // namespace zel
