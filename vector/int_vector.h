// Checked in-place operations on vectors of signed 32-bit integers (any alignment).
#ifndef ZELAC_VECTOR_INT_VECTOR_H
#define ZELAC_VECTOR_INT_VECTOR_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// srcDst[i] = (src[i] + srcDst[i]) * 2^-scaleFactor, the sum exact, rounded to nearest with ties
// to even, saturated to the int32 range. Every scaleFactor is valid. src null: -8; srcDst null:
// -8; n below 1: -6. src and srcDst are the same array or do not overlap.
ZelStatus AddVector32Sfs(const int32_t* src, int32_t* srcDst, int32_t n, int32_t scaleFactor);

// srcDst[i] >>= shift (arithmetic, toward minus infinity; 32 and above leave only the sign).
// srcDst null: -8; n below 1: -6; shift below 0: StatusBadShift (-32). shift 0 touches nothing.
ZelStatus ShiftRightVector32(int32_t shift, int32_t* srcDst, int32_t n);

// Unchecked arithmetic shift right in place; len >= 1, shift >= 0 (32 and above: the sign).
void ShiftRightInPlace32s(int32_t shift, int32_t* srcDst, int32_t len);

}  // namespace zel

#endif  // ZELAC_VECTOR_INT_VECTOR_H
