// Checked operations on single-precision complex vectors (pairs re, im) and real float vectors.
// Each tests its arguments in the order documented below, returns the first failing status
// without writing anything, and otherwise does the work and returns StatusOk. Lengths count
// elements (complex elements for complex vectors). No alignment is required.
#ifndef ZELAC_VECTOR_FLOAT_VECTOR_H
#define ZELAC_VECTOR_FLOAT_VECTOR_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// pDst null: -8; len below 1 (or above 268435455): -6. Clears 8 * len bytes.
ZelStatus ZeroComplexVector(void* pDst, int32_t len);

// pDst null: -8; len below 1: -6; both sources null: -8. pDst[k] = (pSrcRe[k], pSrcIm[k]); a null
// source contributes +0.0. Outputs must not overlap inputs.
ZelStatus RealImagToComplex(const float* pSrcRe, const float* pSrcIm, float* pDst, int32_t len);

// Any pointer null (in argument order): -8; len below 1: -6. Writes every real part, then every
// imaginary part.
ZelStatus ComplexToRealImag(const float* pSrc, float* pDstRe, float* pDstIm, int32_t len);

// pDst[k] = pSrc1[k] * pSrc2[k] (complex, single precision, no fused multiply-add). pDst may be
// pSrc1 or pSrc2.
ZelStatus MultiplyComplex(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len);

// pSrcDst[k] = pSrc[k] * pSrcDst[k]; pSrc may equal pSrcDst.
ZelStatus MultiplyComplexInPlace(const float* pSrc, float* pSrcDst, int32_t len);

// value 1.0: nothing is written; value +-0.0: the vector is cleared to +0.0; otherwise every
// element is multiplied by value.
ZelStatus ScaleFloatVector(float value, float* pSrcDst, int32_t len);

// pDst[k] = pSrc[k] with the sign bit of its imaginary part inverted; pDst may equal pSrc.
ZelStatus ConjugateComplexCopy(const float* pSrc, float* pDst, int32_t len);

// Unchecked kernels behind the operations above: valid arrays, len >= 1.
void RealImagToComplexKernel(const float* pSrcRe, const float* pSrcIm, float* pDst, int32_t len);
void RealToComplexKernel(const float* pSrcRe, float* pDst, int32_t len);
void ImagToComplexKernel(const float* pSrcIm, float* pDst, int32_t len);
void ComplexRealPartKernel(const float* pSrc, float* pDstRe, int32_t len);
void ComplexImagPartKernel(const float* pSrc, float* pDstIm, int32_t len);
void MultiplyComplexKernel(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len);
void MultiplyComplexInPlaceKernel(const float* pSrc, float* pSrcDst, int32_t len);
void ScaleFloatVectorKernel(float value, float* pSrcDst, int32_t len);
void ConjugateComplexCopyKernel(const float* pSrc, float* pDst, int32_t len);

}  // namespace zel

#endif  // ZELAC_VECTOR_FLOAT_VECTOR_H
