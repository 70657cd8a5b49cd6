// High-word products of the fixed-point SBR tools: hi(a, b) = floor(a b / 2^32).
#ifndef ZELAC_QMF_SBR_FIXED_ARITH_H
#define ZELAC_QMF_SBR_FIXED_ARITH_H

#include <cstdint>

#include "transform/fixed_arith.h"

namespace zel {

inline int32_t HighWord(int32_t a, int32_t b) {
    return static_cast<int32_t>(FloorShift64(int64_t{a} * b, 32));
}

// hi(s, a + b) with the sum a + b formed in 64 bits (no wrap).
inline int32_t HighWordOfSum(int32_t s, int32_t a, int32_t b) {
    return static_cast<int32_t>(FloorShift64(int64_t{s} * (int64_t{a} + b), 32));
}

// floor(v / 4)
inline int32_t Quarter(int32_t v) { return static_cast<int32_t>(FloorShift64(v, 2)); }

}  // namespace zel

#endif  // ZELAC_QMF_SBR_FIXED_ARITH_H
