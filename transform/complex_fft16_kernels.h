// Tables and integer kernels of the 16-bit complex FFT. Unchecked; no status.
//
// QuarterSineTable16 of order o (1 to 10): N/4 + 1 int16, entry k = round(16384 sin(2 pi k/N))
// (halves up), the last 16384. Fft16TwiddleTable of order o: N entries (C_k, S_k, -S_k, C_k),
// the Q14 cosine and sine of 2 pi k/N taken from that sine table by symmetry.
#ifndef ZELAC_TRANSFORM_COMPLEX_FFT16_KERNELS_H
#define ZELAC_TRANSFORM_COMPLEX_FFT16_KERNELS_H

#include <cstdint>

namespace zel {

// floor(16384 sin(2 pi k/1024) + 1/2), k = 0 .. 255.
extern const int16_t (&QuarterSineTable1024Q14)[256];

// Both return the first 64-byte boundary at or after the end of what they wrote.
int16_t* BuildQuarterSineTable16(int32_t order, int16_t* dst);
int16_t* BuildTwiddles16(int32_t order, const int16_t* sineTable, int32_t sineOrder, int16_t* dst);

// dst[j] = src[j] 2^shift (0 <= shift <= 16).
void Int16ToInt32Shift(const int16_t* src, int32_t* dst, int32_t n, int32_t shift);

// Radix-4 (and a last radix-2) decimation-in-frequency stages on N int32 pairs in place with
// Q14 rotations; the forward DFT lands in bit-reversed order. direction 1 only.
void ComplexFft16Butterflies(int32_t* data, int32_t n, int32_t direction, const int16_t* twiddles);

// data[j] = floor(data[j] 23170 / 32768), exact for every int32.
void MulInvSqrt2Int32(int32_t* data, int32_t n);

// Bit-reversal permutation of N int32 pairs by a BitReversalSwapTable; nothing for N below 4.
void SwapPermuteInt32Complex(int32_t* data, int32_t n, const int32_t* swapTable);

// dst[j] = sat16(src[j] / 2^shift rounded with halves up) for shift > 0, sat16(src[j]) for 0,
// sat16(src[j] 2^-shift) for shift < 0: the mathematical result for every value and shift.
void Int32ToInt16Shift(const int32_t* src, int16_t* dst, int32_t n, int32_t shift);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_COMPLEX_FFT16_KERNELS_H
