// Kernels of the interleave and deinterleave exports: pure bit copies, unchecked (valid arrays,
// len >= 1), any alignment.
#ifndef ZELAC_VECTOR_INTERLEAVE_KERNELS_H
#define ZELAC_VECTOR_INTERLEAVE_KERNELS_H

#include <cstdint>

namespace zel {

// dst0[i] = src[2i], dst1[i] = src[2i + 1].
void DeinterleaveStereo16sKernel(const int16_t* pSrc, int16_t* pDst0, int16_t* pDst1, int32_t len);
void DeinterleaveStereo32fKernel(const float* pSrc, float* pDst0, float* pDst1, int32_t len);

// dst[2i] = src0[i], dst[2i + 1] = src1[i].
void InterleaveStereo16sKernel(const int16_t* pSrc0, const int16_t* pSrc1, int16_t* pDst,
                               int32_t len);
void InterleaveStereo32fKernel(const float* pSrc0, const float* pSrc1, float* pDst, int32_t len);

// pDst[i * nChannels + c] = pSrc[c][i] for any nChannels >= 1.
void InterleaveChannels32fKernel(const float* const* pSrc, int32_t nChannels, int32_t len,
                                 float* pDst);

}  // namespace zel

#endif  // ZELAC_VECTOR_INTERLEAVE_KERNELS_H
