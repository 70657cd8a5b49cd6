// The bound test of blocked element loops.
//
// Loops that step over elements in blocks of n test whether a whole block still fits before the
// length. Written as `i + n <= len` in int32 the sum overflows for lengths near INT32_MAX (and
// the compiler may rely on it not doing so); BlockFits compares in int64, where no intermediate
// can overflow for any int32 index, block and length.
#ifndef ZELAC_VECTOR_LOOP_BOUNDS_H
#define ZELAC_VECTOR_LOOP_BOUNDS_H

#include <cstdint>

namespace zel {

// True when the n elements from index i on lie within len (i + n <= len, exactly).
constexpr bool BlockFits(int64_t i, int64_t n, int64_t len) { return i + n <= len; }

}  // namespace zel

#endif  // ZELAC_VECTOR_LOOP_BOUNDS_H
