// Exact conversion of signed 16-bit integers to single-precision floats.
#ifndef ZELAC_VECTOR_INT16_TO_FLOAT_H
#define ZELAC_VECTOR_INT16_TO_FLOAT_H

#include <cstdint>

namespace zel {

// dst[i] = float(src[i]) for i in 0..len-1. Unchecked: len >= 1, valid non-overlapping arrays of
// any alignment. Touches exactly src[0..len-1] and dst[0..len-1].
void Int16ToFloat(const int16_t* src, float* dst, int32_t len);

}  // namespace zel

#endif  // ZELAC_VECTOR_INT16_TO_FLOAT_H
