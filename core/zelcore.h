// zelcore: the small core layer libzelac stands on (processor features and aligned allocation).
#ifndef ZELCORE_H
#define ZELCORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZELCORE_API __attribute__((visibility("default")))

// Feature bits of zelGetEnabledCpuFeatures.
#define ZEL_CPU_SSE2 0x4u
#define ZEL_CPU_SSE3 0x8u
#define ZEL_CPU_SSSE3 0x10u
#define ZEL_CPU_MOVBE 0x20u
#define ZEL_CPU_SSE41 0x40u
#define ZEL_CPU_SSE42 0x80u
#define ZEL_CPU_AVX 0x100u
#define ZEL_CPU_AVX2 0x200u

// The enabled processor features (CPUID), or the mask set by zelcoreTestSetFeatureMask.
ZELCORE_API uint64_t zelGetEnabledCpuFeatures(void);

// A block of at least `size` bytes aligned to 64 bytes; null when size < 1 or memory is short.
ZELCORE_API void* zelMalloc(int64_t size);

// Releases a block from zelMalloc; null is accepted.
ZELCORE_API void zelFree(void* block);

// Test hooks. zelcoreTestSetFeatureMask overrides the reported features (call it before the
// library is loaded); zelcoreTestClearFeatureMask restores detection. zelcoreTestFailAllocation(k)
// makes the k-th zelMalloc call from now return null (k = 0 disarms). zelcoreTestAllocationCount
// counts the zelMalloc calls made so far, zelcoreTestLastAllocationSize gives the size asked for
// by the latest one.
ZELCORE_API void zelcoreTestSetFeatureMask(uint64_t mask);
ZELCORE_API void zelcoreTestClearFeatureMask(void);
ZELCORE_API void zelcoreTestFailAllocation(int k);
ZELCORE_API int64_t zelcoreTestAllocationCount(void);
ZELCORE_API int64_t zelcoreTestLastAllocationSize(void);

#ifdef __cplusplus
}
#endif

#endif  // ZELCORE_H
