// Checked memory operations: test pointers in argument order (StatusNullPointer), then the count
// (StatusBadSize below 1), and only then hand the work to a kernel of memory_kernels.h. A failed
// check writes nothing. Suffix 8: count in bytes; suffix 32: count of 32-bit elements (at most
// 536870911, so the byte count fits an int32).
#ifndef ZELAC_VECTOR_MEMORY_OPS_H
#define ZELAC_VECTOR_MEMORY_OPS_H

#include <cstdint>

#include "zelac.h"

namespace zel {

ZelStatus ZeroVector8(void* dst, int32_t nBytes);
ZelStatus ZeroVector32(void* dst, int32_t n);
// Copies require ranges that do not overlap.
ZelStatus CopyVector8(const void* src, void* dst, int32_t nBytes);
ZelStatus CopyVector32(const void* src, void* dst, int32_t n);
// Moves accept any overlap, src equal to dst included.
ZelStatus MoveVector8(const void* src, void* dst, int32_t nBytes);
ZelStatus MoveVector32(const void* src, void* dst, int32_t n);
// Stores value in n consecutive 32-bit elements.
ZelStatus SetVector32(uint32_t value, void* dst, int32_t n);

}  // namespace zel

#endif  // ZELAC_VECTOR_MEMORY_OPS_H
