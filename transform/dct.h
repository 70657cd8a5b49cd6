// Orthonormal DCT-II (forward) and DCT-III (inverse) of any length N >= 1 in single precision.
//
//   forward  X[k] = s(k) sum_n x[n] cos(pi k (2n+1) / 2N)
//   inverse  y[n] = sum_k s(k) X[k] cos(pi k (2n+1) / 2N)
//   s(0) = 1/sqrt N, s(k) = sqrt(2/N); each undoes the other.
//
// Usage (the caller owns all memory; there is no allocating builder and no release):
//   int32_t specBytes, initBytes, workBytes;
//   DctGetSize(len, 0, &specBytes, &initBytes, &workBytes);
//   DctForwardSpec* spec;
//   DctForwardInit(&spec, len, 0, specMem, initMem);   // initMem may be null when initBytes is 0
//   DctForward(src, dst, spec, workMem);               // workMem: workBytes, any alignment
// The init buffer is needed only during the build. A record is read-only afterwards and may serve
// several threads at once, each with its own work buffer (or none: the call then allocates its
// work bytes and releases them before returning).
//
// Lengths: powers of two up to 2^27, other lengths up to 2^25 - 1. Paths, chosen by length:
//   1, 2, 4, 8                 fixed butterfly kernels (no work buffer, no tables)
//   other lengths below 36     direct sums over a cosine table
//   other powers of two        a real FFT of length N between two twiddle passes
//   all other lengths          a real DFT of length 2M (M = N or N/2) by Bluestein's method
// The library's own users build DCT-III of 16 and 32 and DCT-II of 32 and 64: all power-of-two
// records, for which the init buffer is 0 bytes (the inner real FFT needs one from N = 2048).
//
// Transforms: pSrc and pDst hold N floats with float alignment; pDst may equal pSrc (partial
// overlap is not supported). Checks: pSpec, pSrc, pDst null (StatusNullPointer), then the tag
// (StatusTagMismatch for a record of the other direction, a failed build or foreign memory).
#ifndef ZELAC_TRANSFORM_DCT_H
#define ZELAC_TRANSFORM_DCT_H

#include <cstdint>

#include "zelac.h"

namespace zel {

struct DctForwardSpec;  // tag 21
struct DctInverseSpec;  // tag 22

// Bytes of record (spec), one-time init buffer and per-call work buffer, alignment slack
// included; the same for both directions. len < 1 or over the limits: StatusBadSize (len < 1
// before the pointers); a null output pointer: StatusNullPointer. Nothing is written on failure.
// hint is stored by the builders and never read.
ZelStatus DctGetSize(int32_t len, int32_t hint, int32_t* pSpecSize, int32_t* pInitSize,
                     int32_t* pWorkSize);
ZelStatus DctInverseGetSize(int32_t len, int32_t hint, int32_t* pSpecSize, int32_t* pInitSize,
                            int32_t* pWorkSize);

// Build a record in pMem (spec bytes) at its first 64-byte boundary. pInitBuf must hold the init
// bytes when they are not 0. *ppSpec is written only on success; a build that fails after its
// first checks leaves a record with tag 0, which every transform refuses.
ZelStatus DctForwardInit(DctForwardSpec** ppSpec, int32_t len, int32_t hint, uint8_t* pMem,
                         uint8_t* pInitBuf);
ZelStatus DctInverseInit(DctInverseSpec** ppSpec, int32_t len, int32_t hint, uint8_t* pMem,
                         uint8_t* pInitBuf);

// N floats from pSrc to pDst; pBuffer is optional (the work bytes of DctGetSize).
ZelStatus DctForward(const float* pSrc, float* pDst, const DctForwardSpec* pSpec,
                     uint8_t* pBuffer);
ZelStatus DctInverse(const float* pSrc, float* pDst, const DctInverseSpec* pSpec,
                     uint8_t* pBuffer);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_DCT_H
