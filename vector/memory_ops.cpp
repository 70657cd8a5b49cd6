/*
 * Puts argument checks in front of the unchecked kernels, which take an int32 count and report no
 * status. Each function returns at the first failed check, so a kernel runs only with non-null
 * pointers and a positive count; the 32-bit variants, except the fill, turn elements into bytes
 * first.
 */
#include "vector/memory_ops.h"

#include "vector/memory_kernels.h"

namespace zel {

namespace {
// Largest element count whose byte count fits an int32.
constexpr int32_t kMaxElements32 = 536870911;
}  // namespace

ZelStatus ZeroVector8(void* dst, int32_t nBytes) {
    if (!dst) return StatusNullPointer;
    if (nBytes < 1) return StatusBadSize;
    ZeroBytes(dst, nBytes);
    return StatusOk;
}

ZelStatus ZeroVector32(void* dst, int32_t n) {
    if (!dst) return StatusNullPointer;
    // The upper limit must be tested before 4 * n is formed: 536870911 gives 2147483644, while one
    // more element would overflow int32.
    if (n < 1 || n > kMaxElements32) return StatusBadSize;
    ZeroBytes(dst, 4 * n);
    return StatusOk;
}

ZelStatus CopyVector8(const void* src, void* dst, int32_t nBytes) {
    if (!src || !dst) return StatusNullPointer;
    if (nBytes < 1) return StatusBadSize;
    CopyBytes(src, dst, nBytes);
    return StatusOk;
}

ZelStatus CopyVector32(const void* src, void* dst, int32_t n) {
    if (!src || !dst) return StatusNullPointer;
    if (n < 1 || n > kMaxElements32) return StatusBadSize;
    CopyBytes(src, dst, 4 * n);
    return StatusOk;
}

ZelStatus MoveVector8(const void* src, void* dst, int32_t nBytes) {
    if (!src || !dst) return StatusNullPointer;
    if (nBytes < 1) return StatusBadSize;
    MoveBytes(src, dst, nBytes);
    return StatusOk;
}

ZelStatus MoveVector32(const void* src, void* dst, int32_t n) {
    if (!src || !dst) return StatusNullPointer;
    if (n < 1 || n > kMaxElements32) return StatusBadSize;
    MoveBytes(src, dst, 4 * n);
    return StatusOk;
}

ZelStatus SetVector32(uint32_t value, void* dst, int32_t n) {
    if (!dst) return StatusNullPointer;
    // No upper limit is needed, since Fill32 takes the element count itself and widens its offsets
    // to 64 bits.
    if (n < 1) return StatusBadSize;
    Fill32(value, dst, n);
    return StatusOk;
}

}  // namespace zel
