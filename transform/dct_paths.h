// The computing paths of the DCT transforms (other than the fixed kernels). Each reads all of its
// input before it writes pDst, so pSrc may equal pDst; `work` is the call's 64-byte aligned work
// buffer of the record's work bytes. The FFT-based paths pass up an inner transform's failure.
#ifndef ZELAC_TRANSFORM_DCT_PATHS_H
#define ZELAC_TRANSFORM_DCT_PATHS_H

#include <cstdint>

#include "transform/dct_record.h"
#include "zelac.h"

namespace zel {

// Direct sums with the cosine table (N not a power of two, N < 36). The forward direction folds
// x into (s_n, d_n) pairs in work; the inverse scales a copy of the input in work.
void DctForwardDirect(const DctSpec* spec, const float* src, float* dst, float* work);
void DctInverseDirect(const DctSpec* spec, const float* src, float* dst, float* work);

// A real FFT of length N on N floats at work (its own work area behind them).
ZelStatus DctForwardPow2(const DctSpec* spec, const float* src, float* dst, float* work);
ZelStatus DctInversePow2(const DctSpec* spec, const float* src, float* dst, float* work);

// An M-point complex DFT by Bluestein's method on L complex floats at work.
ZelStatus DctForwardBluestein(const DctSpec* spec, const float* src, float* dst, float* work);
ZelStatus DctInverseBluestein(const DctSpec* spec, const float* src, float* dst, float* work);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_DCT_PATHS_H
