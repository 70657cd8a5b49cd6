// Fixed orthonormal DCT kernels of 1, 2, 4 and 8 points (DCT-II forward, DCT-III inverse):
// straight-line single-precision butterflies with the orthonormal weights folded into their
// constants. No checks; src may equal dst; float alignment suffices.
//
// The tables are indexed by N (entries 1, 2, 4, 8; the others are empty and never selected);
// entry 1 of both is RealFftCopy1.
#ifndef ZELAC_TRANSFORM_DCT_KERNELS_H
#define ZELAC_TRANSFORM_DCT_KERNELS_H

#include "transform/fft_small_kernels.h"

namespace zel {

constexpr int32_t kDctFixedMaxLength = 8;

extern const InterleavedFftKernel DctForwardKernelTable[9];
extern const InterleavedFftKernel DctInverseKernelTable[9];

void DctOrthoTwoPoint(const float* src, float* dst);  // both directions
void DctForward4(const float* src, float* dst);
void DctForward8(const float* src, float* dst);
void DctInverse4(const float* src, float* dst);
void DctInverse8(const float* src, float* dst);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_DCT_KERNELS_H
