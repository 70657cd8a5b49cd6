// Size of the processor's largest cache, read from the leaf-2 cache descriptors of the processor
// identification instruction. The large-block paths of the fill and copy kernels ask for it on
// every call that reaches their threshold; nothing is stored.
#ifndef ZELAC_VECTOR_CACHE_SIZE_H
#define ZELAC_VECTOR_CACHE_SIZE_H

#include <cstdint>

namespace zel {

struct CpuidRegs {
    uint32_t eax, ebx, ecx, edx;
};

// Answers one processor identification query (leaf in EAX, sub-leaf 0).
using CpuidQuery = CpuidRegs (*)(uint32_t leaf);

// The processor's own answer.
CpuidRegs QueryCpuid(uint32_t leaf);

// 43 pairs (descriptor byte, size byte), largest size first, then a terminating 0. A size byte
// with high nibble h and low nibble e stands for h * 2^(e + 18) bytes.
extern const uint8_t CacheDescriptorTable[87];

// Bytes of the largest cache that the leaf-2 answer reports, given the leaf-0 answer of the
// same processor; 0 when there is no size (another maker, several leaf-2 queries needed, no
// known descriptor).
int64_t CacheSizeFromCpuid(const CpuidRegs& leaf0, const CpuidRegs& leaf2);

// Runs the queries through `cpuid` (leaf 2 only when leaf 0 names the right maker) and returns
// CacheSizeFromCpuid's answer.
int64_t DetectCacheSize(CpuidQuery cpuid);

}  // namespace zel

#endif  // ZELAC_VECTOR_CACHE_SIZE_H
