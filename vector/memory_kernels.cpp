/*
 * Fills, copies and moves raw memory by handing the work to memset, memcpy and memmove, with a
 * loop of four-byte copies for 32-bit patterns. The variants in detail ignore their processor
 * query and forward to the plain kernels, so both give the same bytes.
 */
#include "vector/memory_kernels.h"

#include <cstring>

namespace zel {

// Plain versions; the vector paths replace them.
void* ZeroBytes(void* dst, int32_t nBytes) { return std::memset(dst, 0, size_t(nBytes)); }
void* FillBytes(uint32_t value, void* dst, int32_t nBytes) {
    return std::memset(dst, int(value & 0xFF), size_t(nBytes));
}
void* Fill32(uint32_t value, void* dst, int32_t count) {
    auto* p = static_cast<unsigned char*>(dst);
    // Copying through memcpy permits an odd dst, and the 64-bit offset holds past element
    // 536870911, where 4 * i would overflow int32.
    for (int32_t i = 0; i < count; ++i) std::memcpy(p + 4 * int64_t(i), &value, 4);
    return dst;
}
void* CopyBytes(const void* src, void* dst, int32_t nBytes) {
    // A negative count would become a huge size_t; zero skips the call, leaving both pointers
    // unused.
    if (nBytes > 0) std::memcpy(dst, src, size_t(nBytes));
    return dst;
}
void* CopyBytesAliasAware(const void* src, void* dst, int32_t nBytes) { return CopyBytes(src, dst, nBytes); }
void MoveBytes(const void* src, void* dst, int32_t nBytes) {
    if (nBytes > 0) std::memmove(dst, src, size_t(nBytes));
}

namespace detail {
void* ZeroBytesWith(void* dst, int32_t nBytes, CpuidQuery) { return ZeroBytes(dst, nBytes); }
void* FillBytesWith(uint32_t value, void* dst, int32_t nBytes, CpuidQuery) { return FillBytes(value, dst, nBytes); }
void* Fill32With(uint32_t value, void* dst, int32_t count, CpuidQuery) { return Fill32(value, dst, count); }
void* CopyBytesWith(const void* src, void* dst, int32_t nBytes, CpuidQuery) { return CopyBytes(src, dst, nBytes); }
void* CopyBytesAliasAwareWith(const void* src, void* dst, int32_t nBytes, CpuidQuery) {
    return CopyBytes(src, dst, nBytes);
}
}  // namespace detail

}  // namespace zel
