// Unchecked fill, copy and move kernels used throughout the library.
//
// None of them checks its arguments or reports a status: callers pass valid pointers and counts
// (at least 1 for the fills, at least 0 for the copies and the move). Any alignment is accepted;
// results never depend on it. Very large fills and copies use non-temporal stores when the
// largest cache of the processor is known (see cache_size.h).
#ifndef ZELAC_VECTOR_MEMORY_KERNELS_H
#define ZELAC_VECTOR_MEMORY_KERNELS_H

#include <cstdint>

#include "vector/cache_size.h"

namespace zel {

// dst[0..nBytes-1] = 0; nBytes >= 1. Returns dst.
void* ZeroBytes(void* dst, int32_t nBytes);

// Every byte of dst[0..nBytes-1] = value & 0xFF; nBytes >= 1. Returns dst.
void* FillBytes(uint32_t value, void* dst, int32_t nBytes);

// count consecutive 32-bit elements from dst = value (little-endian bytes); count >= 1; dst may
// have any alignment, even odd. Returns dst.
void* Fill32(uint32_t value, void* dst, int32_t count);

// dst[0..nBytes-1] = src[0..nBytes-1]; the ranges must not overlap; nBytes >= 0. Returns dst.
void* CopyBytes(const void* src, void* dst, int32_t nBytes);

// CopyBytes with the same contract and results; picks its direction from the page offsets of
// source and destination and touches large source blocks before streaming them out.
void* CopyBytesAliasAware(const void* src, void* dst, int32_t nBytes);

// dst[0..nBytes-1] receives what src[0..nBytes-1] held before the call, for any overlap;
// nBytes >= 0. Never streams.
void MoveBytes(const void* src, void* dst, int32_t nBytes);

// The same kernels with the processor-identification queries taken from `cpuid`, so tests can
// run the large-block paths as if on any processor.
namespace detail {
void* ZeroBytesWith(void* dst, int32_t nBytes, CpuidQuery cpuid);
void* FillBytesWith(uint32_t value, void* dst, int32_t nBytes, CpuidQuery cpuid);
void* Fill32With(uint32_t value, void* dst, int32_t count, CpuidQuery cpuid);
void* CopyBytesWith(const void* src, void* dst, int32_t nBytes, CpuidQuery cpuid);
void* CopyBytesAliasAwareWith(const void* src, void* dst, int32_t nBytes, CpuidQuery cpuid);
}  // namespace detail

}  // namespace zel

#endif  // ZELAC_VECTOR_MEMORY_KERNELS_H
