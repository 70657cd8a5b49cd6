// Float vectors to 16-bit integers: scale by 2^-scaleFactor, round, saturate.
#ifndef ZELAC_VECTOR_FLOAT_TO_INT16_H
#define ZELAC_VECTOR_FLOAT_TO_INT16_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// Rounding modes of ConvertFloatToInt16; every value other than 0 and 1 selects half-away.
constexpr int32_t kRoundTowardZero = 0;
constexpr int32_t kRoundNearestEven = 1;
constexpr int32_t kRoundHalfAway = 2;

// dst[k] = saturate16(round(src[k] * 2^-scaleFactor)) for k < len.
//   roundMode 0: truncation; 1: to nearest, ties to even; other: to nearest, ties away from zero.
//   A NaN gives 0 (roundMode 0 and 1) or 32767 (half-away); infinities saturate by their sign.
//   The multiplier is the float with biased exponent 127 - scaleFactor clamped to 0..255
//   (0.0 from 127 up, +infinity from -128 down); scaleFactor 0 multiplies nothing.
// Checks: src or dst null gives StatusNullPointer, len below 1 StatusBadSize (nothing written).
// Works whatever rounding mode the caller has set; on return the MXCSR rounding control and
// invalid-operation flag are the caller's again. src and dst must not overlap.
ZelStatus ConvertFloatToInt16(const float* src, int16_t* dst, int32_t len, int32_t roundMode,
                              int32_t scaleFactor);

}  // namespace zel

#endif  // ZELAC_VECTOR_FLOAT_TO_INT16_H
