// Integer routines of the Layer III encoder tools: normalisation of a 64-bit value, reciprocal,
// base-2 logarithm, the tonality power law and square root. Each is a bit-exact recipe on 32-bit
// words and 64-bit products; each writes its results through its output pointers and returns
// StatusOk.
//
// nsh(v) is the normalisation shift of an unsigned 32-bit v: leading zeros minus one, so that
// v << nsh(v) has its top one at bit 30; 0 when bit 31 is set, 30 for v = 0.
#ifndef ZELAC_MP3_FIXED_MATH_H
#define ZELAC_MP3_FIXED_MATH_H

#include <cstdint>

#include "zelac.h"

namespace zel {

int32_t NormShift(uint32_t v);

// x = hi 2^32 + lo below 2^63 as mantissa 2^(32 - shift): mantissa in [2^30, 2^31) for x > 0;
// x = 0 gives mantissa 0 and shift 62.
ZelStatus Normalize64(uint32_t hi, uint32_t lo, uint32_t* mantissa, int32_t* shift);

// r with 1/m ~ r 2^(shift - 61), relative error below 0.37 %.
ZelStatus ReciprocalMantissa(uint32_t m, uint32_t* r, int32_t* shift);

// log2 x ~ exponent + fraction / 2^14 for 1 <= x < 2^31, absolute error below 0.0091.
ZelStatus Log2Q14(uint32_t x, int32_t* exponent, int32_t* fraction);

// y ~ 2^31 (x / 2^31)^1.18813 for Q31 x in [0, 2^31), relative error below 0.3 %.
ZelStatus PowTonalityQ16(int32_t x, int32_t* y);

// y ~ 32 sqrt(x) (Q5) for x = hi 2^32 + lo below 2^52.
ZelStatus Sqrt64Fixed(uint32_t hi, uint32_t lo, int32_t* y);

// The Q16 table of PowTonalityQ16: entry s ~ 65536 2^(-0.18813 s), within one unit except entry 14
// (12 units off); the typed values are kept so that every encoder makes the same decisions.
extern const int32_t PowTonalityTableQ16[31];

}  // namespace zel

#endif  // ZELAC_MP3_FIXED_MATH_H
