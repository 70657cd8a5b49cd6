// Fixed real FFT kernels of 1 to 16 points and the two kernel tables through which the real FFT
// picks a kernel by order.
//
// A forward kernel reads N real samples and writes the packed spectrum of real_fft.h; an inverse
// kernel reads a packed spectrum and writes the unnormalised inverse (N times the sequence that
// the spectrum came from). A scaled twin multiplies the N values of its first stage by the
// scale. Straight-line scalar code: no checks, src may equal dst, float alignment suffices.
//
// Table entries: 0 to 5 the kernels of 1, 2, 4, 8, 16, 32 points, 6 to 11 their scaled twins,
// 12 to 23 the complex kernels of the same direction for 1 to 32 complex points (the entries of
// ComplexFftForwardKernelTable / ComplexFftInverseKernelTable, reached through `complex`). The
// real FFT selects entries 0 to 4 and 6 to 10 for orders 0 to 4 and entries 16, 17, 22, 23 for
// its half-length transforms at orders 5 and 6. Entries 5 and 11, the 32-point real kernels, are
// never selected and are left empty.
#ifndef ZELAC_TRANSFORM_REAL_FFT_KERNELS_H
#define ZELAC_TRANSFORM_REAL_FFT_KERNELS_H

#include <cstdint>

#include "transform/fft_small_kernels.h"

namespace zel {

constexpr int32_t kRealFftSmallMaxOrder = 4;

struct RealFftKernelTable {
    InterleavedFftKernel plain[6];
    InterleavedFftKernelScaled scaled[6];
    const InterleavedFftKernelTable* complex;

    // Entry [12 + order] / [18 + order] of the 24-entry table.
    InterleavedFftKernel ComplexPlain(int32_t order) const { return complex->plain[order]; }
    InterleavedFftKernelScaled ComplexScaled(int32_t order) const { return complex->scaled[order]; }
};

extern const RealFftKernelTable RealFftForwardKernelTable;
extern const RealFftKernelTable RealFftInverseKernelTable;

// The members shared by both directions (dst[0] = src[0]; the 2-point butterfly).
void RealFftCopy1(const float* src, float* dst);
void RealFftCopy1Scaled(const float* src, float* dst, float scale);
void RealFftButterfly2(const float* src, float* dst);
void RealFftButterfly2Scaled(const float* src, float* dst, float scale);

void RealFftForward4(const float* src, float* dst);
void RealFftForward8(const float* src, float* dst);
void RealFftForward16(const float* src, float* dst);
void RealFftForward4Scaled(const float* src, float* dst, float scale);
void RealFftForward8Scaled(const float* src, float* dst, float scale);
void RealFftForward16Scaled(const float* src, float* dst, float scale);

void RealFftInverse4(const float* src, float* dst);
void RealFftInverse8(const float* src, float* dst);
void RealFftInverse16(const float* src, float* dst);
void RealFftInverse4Scaled(const float* src, float* dst, float scale);
void RealFftInverse8Scaled(const float* src, float* dst, float scale);
void RealFftInverse16Scaled(const float* src, float* dst, float scale);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_REAL_FFT_KERNELS_H
