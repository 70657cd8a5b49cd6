// Fixed complex FFT kernels of 1 to 32 points (orders 0 to 5): straight-line butterflies with
// their twiddles built in; no tables, no work buffer, no checks.
//
// Each kernel computes X[k] = sum x[n] W^(nk), W = e^(-2 pi i/N) forward and e^(+2 pi i/N)
// inverse, unnormalised; a scaled kernel returns scale * X[k]. The destination may equal the
// source (each split array independently); data need only 4-byte alignment.
//
// The tables hold entry [order] in `plain` and its scaled twin (entry [6 + order]) in `scaled`.
// The inverse table's 1- and 2-point entries are the forward kernels (the same transform).
#ifndef ZELAC_TRANSFORM_FFT_SMALL_KERNELS_H
#define ZELAC_TRANSFORM_FFT_SMALL_KERNELS_H

#include <cstdint>

namespace zel {

using InterleavedFftKernel = void (*)(const float* pSrc, float* pDst);
using InterleavedFftKernelScaled = void (*)(const float* pSrc, float* pDst, float scale);
using SplitFftKernel = void (*)(const float* pSrcRe, const float* pSrcIm, float* pDstRe,
                                float* pDstIm);
using SplitFftKernelScaled = void (*)(const float* pSrcRe, const float* pSrcIm, float* pDstRe,
                                      float* pDstIm, float scale);

struct InterleavedFftKernelTable {
    InterleavedFftKernel plain[6];
    InterleavedFftKernelScaled scaled[6];
};
struct SplitFftKernelTable {
    SplitFftKernel plain[6];
    SplitFftKernelScaled scaled[6];
};

constexpr int32_t kSmallFftMaxOrder = 5;

extern const InterleavedFftKernelTable ComplexFftForwardKernelTable;
extern const InterleavedFftKernelTable ComplexFftInverseKernelTable;
extern const SplitFftKernelTable SplitComplexFftForwardKernelTable;

}  // namespace zel

#endif  // ZELAC_TRANSFORM_FFT_SMALL_KERNELS_H
