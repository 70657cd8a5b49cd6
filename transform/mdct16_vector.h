// Vector operations of the 16-bit forward MDCT: the peak search, clearing and the narrowing of
// the 32-bit post-rotation output. The checked forms test pointers in argument order
// (StatusNullPointer), then the count (StatusBadSize below 1); the kernels test nothing. Any
// alignment; results never depend on it.
#ifndef ZELAC_TRANSFORM_MDCT16_VECTOR_H
#define ZELAC_TRANSFORM_MDCT16_VECTOR_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// The smallest and the largest of n values.
ZelStatus MinMaxInt16(const int16_t* src, int32_t n, int16_t* pMin, int16_t* pMax);
void MinMaxInt16Kernel(const int16_t* src, int32_t n, int16_t* pMin, int16_t* pMax);

// Clears n int16.
ZelStatus ZeroVector16(int16_t* dst, int32_t n);

// dst[j] = sat16(src[j] 2^-v): v = 0 saturates; v > 0 divides by 2^min(v, 31), rounding to
// nearest with ties to even; v < 0 multiplies by 2^min(-v, 15).
ZelStatus ConvertInt32ToInt16(const int32_t* src, int16_t* dst, int32_t n, int32_t scaleFactor);
void ConvertInt32ToInt16SaturateKernel(const int32_t* src, int16_t* dst, int32_t n);
void ConvertInt32ToInt16RoundKernel(const int32_t* src, int16_t* dst, int32_t n, int32_t shift);      // 1..31
void ConvertInt32ToInt16ShiftLeftKernel(const int32_t* src, int16_t* dst, int32_t n, int32_t shift);  // 1..15

}  // namespace zel

#endif  // ZELAC_TRANSFORM_MDCT16_VECTOR_H
