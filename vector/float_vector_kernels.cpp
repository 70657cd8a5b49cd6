#include <cstring>

#include "vector/float_vector.h"
#include "vector/unaligned.h"

namespace zel {

void RealImagToComplexKernel(const float* pSrcRe, const float* pSrcIm, float* pDst, int32_t len) {
    for (int64_t k = 0; k < len; ++k) {
        StoreElem(pDst, 2 * k, LoadElem(pSrcRe, k));
        StoreElem(pDst, 2 * k + 1, LoadElem(pSrcIm, k));
    }
}

void RealToComplexKernel(const float* pSrcRe, float* pDst, int32_t len) {
    for (int64_t k = 0; k < len; ++k) {
        StoreElem(pDst, 2 * k, LoadElem(pSrcRe, k));
        StoreElem(pDst, 2 * k + 1, 0.0f);
    }
}

void ImagToComplexKernel(const float* pSrcIm, float* pDst, int32_t len) {
    for (int64_t k = 0; k < len; ++k) {
        StoreElem(pDst, 2 * k, 0.0f);
        StoreElem(pDst, 2 * k + 1, LoadElem(pSrcIm, k));
    }
}

void ComplexRealPartKernel(const float* pSrc, float* pDstRe, int32_t len) {
    for (int64_t k = 0; k < len; ++k) StoreElem(pDstRe, k, LoadElem(pSrc, 2 * k));
}

void ComplexImagPartKernel(const float* pSrc, float* pDstIm, int32_t len) {
    for (int64_t k = 0; k < len; ++k) StoreElem(pDstIm, k, LoadElem(pSrc, 2 * k + 1));
}

namespace {
void MultiplyOne(const float* a, const float* b, float* dst, int64_t k) {
    const float ar = LoadElem(a, 2 * k), ai = LoadElem(a, 2 * k + 1);
    const float br = LoadElem(b, 2 * k), bi = LoadElem(b, 2 * k + 1);
    const float p1 = ar * br, p2 = ai * bi, p3 = ai * br, p4 = ar * bi;
    StoreElem(dst, 2 * k, p1 - p2);
    StoreElem(dst, 2 * k + 1, p3 + p4);
}
}  // namespace

void MultiplyComplexKernel(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len) {
    for (int64_t k = 0; k < len; ++k) MultiplyOne(pSrc1, pSrc2, pDst, k);
}

void MultiplyComplexInPlaceKernel(const float* pSrc, float* pSrcDst, int32_t len) {
    for (int64_t k = 0; k < len; ++k) MultiplyOne(pSrc, pSrcDst, pSrcDst, k);
}

void ScaleFloatVectorKernel(float value, float* pSrcDst, int32_t len) {
    for (int64_t k = 0; k < len; ++k) StoreElem(pSrcDst, k, LoadElem(pSrcDst, k) * value);
}

void ConjugateComplexCopyKernel(const float* pSrc, float* pDst, int32_t len) {
    for (int64_t k = 0; k < len; ++k) {
        const float re = LoadElem(pSrc, 2 * k);
        const uint32_t im = LoadElem(reinterpret_cast<const uint32_t*>(pSrc), 2 * k + 1) ^ 0x80000000u;
        StoreElem(pDst, 2 * k, re);
        StoreElem(reinterpret_cast<uint32_t*>(pDst), 2 * k + 1, im);
    }
}

}  // namespace zel
