// Single-precision FFT of 2^order real values (orders 0 to 29) with a packed half spectrum.
//
// Usage: size a record with RealFftGetSize, build it once in caller memory with RealFftInit,
// then run RealFftForward / RealFftInverse any number of times, from any number of threads,
// each call with its own work buffer or none. The record never owns memory and has no release
// function: the caller discards the memory when done.
//
// Packed spectrum (N floats), X_k = sum_t x_t e^(-2 pi i kt/N):
//   N >= 4: X_0, X_(N/2), Re X_1, Im X_1, ..., Re X_(N/2-1), Im X_(N/2-1)
//   N = 2:  X_0 = x_0 + x_1, X_1 = x_0 - x_1;  N = 1: x_0.
// The inverse reads such a spectrum (the other half taken as conjugates) and returns
// sum_k X_k e^(+2 pi i kt/N): N times the original sequence unless the flag scales it.
//
// Flags (complex_fft.h): FftNormNone, FftNormForwardByN, FftNormInverseByN, FftNormBySqrtN.
//
// Data need only float alignment; pDst may equal pSrc, any other overlap is not allowed, and an
// out-of-place call leaves pSrc unchanged. pBuffer is used from order 7 on: a non-null buffer
// must hold the work bytes of RealFftGetSize (it is moved to its 64-byte boundary); a null one
// makes the call allocate the record's work bytes for itself (StatusNoMemory before pDst is
// touched when that fails).
//
// Orders 0 to 4 run fixed kernels (real_fft_kernels.h); from order 5 the N values are taken as
// N/2 complex values, transformed by the half-length complex FFT and recombined by a split step.
#ifndef ZELAC_TRANSFORM_REAL_FFT_H
#define ZELAC_TRANSFORM_REAL_FFT_H

#include <cstdint>

#include "transform/complex_fft.h"
#include "zelac.h"

namespace zel {

constexpr int32_t kMaxRealFftOrder = 29;

// The complex FFT header with tag 6: order is the full real order; the bit-reversal, twiddle and
// large-order fields describe the half-length complex FFT of order - 1; forwardSplitTable and
// inverseSplitTable hold the split tables (orders 5 and up).
struct RealFftSpec : FftSpecHeader {};

// Sizes in bytes, alignment slack included. Checks order (unsigned, above 30), the three
// pointers, the flag, then order above 29; writes nothing on failure. hint is not read.
ZelStatus RealFftGetSize(int32_t order, int32_t flag, int32_t hint, int32_t* pSpecSize,
                         int32_t* pInitSize, int32_t* pWorkSize);

// Builds a tag-6 record at the first 64-byte boundary of pMem (spec bytes). pInitBuf (init
// bytes) is needed only from order 11 and may be null below. *ppSpec is written only on
// success; a rejected flag leaves tag 0, a missing init buffer tag 6 in an unfinished record.
ZelStatus RealFftInit(RealFftSpec** ppSpec, int32_t order, int32_t flag, int32_t hint,
                      uint8_t* pMem, uint8_t* pInitBuf);

// N real values to the packed spectrum, and back. Checks pSpec, the tag, pSrc, pDst.
ZelStatus RealFftForward(const float* pSrc, float* pDst, const RealFftSpec* pSpec,
                         uint8_t* pBuffer);
ZelStatus RealFftInverse(const float* pSrc, float* pDst, const RealFftSpec* pSpec,
                         uint8_t* pBuffer);

// ---- Split tables and split steps (unchecked; the record builder and transforms call them) ----
//
// Entries are float pairs for j = 1 .. N/4, stored in blocks of four: block b holds the first
// values of entries 4b+2, 4b+1, 4b+4, 4b+3, then their second values. Forward entries are
// (0.5 cos th_j, 0.5 (1 - sin th_j)), inverse entries (cos th_j, -sin th_j), th_j = 2 pi j/N.
// From order 18 both directions share a two-level form: 1024 fine entries (cos, -sin) in blocks,
// then N/4096 plain coarse pairs (cos th_(1024m), -sin th_(1024m)); the twiddle of pair
// k = 1024m + j is coarse m times fine j.
constexpr int32_t kRealFftTwoLevelOrder = 18;

// sineTable is a quarter-wave sine table of sine order >= order. Both return the table's end
// rounded up to a 64-byte boundary.
float* BuildRealFftForwardSplitTable(int32_t order, const float* sineTable, int32_t sineOrder,
                                     float* dst);
float* BuildRealFftInverseSplitTable(int32_t order, const float* sineTable, int32_t sineOrder,
                                     float* dst);

// Forward recombination in place: data hold the half-length spectrum Z_1 .. Z_(n-1) of the
// n = N/2 complex values (element 0 is left alone); they become X_1 .. X_(n-1). n >= 16.
void RealFftForwardSplit(float* data, int32_t n, const float* table);

// Inverse recombination: from the packed spectrum in src to twice the half-length spectrum in
// elements 1 .. n-1 of dst (element 0 is left alone); src may equal dst. n >= 16.
void RealFftInverseSplit(const float* src, float* dst, int32_t n, const float* table);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_REAL_FFT_H
