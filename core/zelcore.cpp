/*
 * Reports processor features and hands out 64-byte-aligned blocks, with test controls over both
 * held in process-wide atomics. A feature query runs CPUID afresh unless an override is armed. An
 * allocation is counted and its size recorded before any check, so refused requests show in the
 * counters too.
 */
#include "core/zelcore.h"

#include <cpuid.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> g_maskOverridden{false};
std::atomic<uint64_t> g_mask{0};
std::atomic<int> g_failCountdown{0};
std::atomic<int64_t> g_allocations{0};
std::atomic<int64_t> g_lastSize{0};

uint64_t DetectFeatures() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    uint64_t mask = 0;
    if (edx & bit_SSE2) mask |= ZEL_CPU_SSE2;
    if (ecx & bit_SSE3) mask |= ZEL_CPU_SSE3;
    if (ecx & bit_SSSE3) mask |= ZEL_CPU_SSSE3;
    if (ecx & bit_MOVBE) mask |= ZEL_CPU_MOVBE;
    if (ecx & bit_SSE4_1) mask |= ZEL_CPU_SSE41;
    if (ecx & bit_SSE4_2) mask |= ZEL_CPU_SSE42;
    if (ecx & bit_AVX) mask |= ZEL_CPU_AVX;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2)) mask |= ZEL_CPU_AVX2;
    return mask;
}

}  // namespace

extern "C" {

uint64_t zelGetEnabledCpuFeatures(void) {
    if (g_maskOverridden.load()) return g_mask.load();
    return DetectFeatures();
}

void* zelMalloc(int64_t size) {
    g_allocations.fetch_add(1);
    g_lastSize.store(size);
    if (size < 1) return nullptr;
    int countdown = g_failCountdown.load();
    // A countdown of 2 passes this call and leaves 1, so the next one fails and disarms; sizes
    // below 1 return earlier without using it up.
    if (countdown > 0) {
        g_failCountdown.store(countdown - 1);
        if (countdown == 1) return nullptr;
    }
    // aligned_alloc wants a multiple of the alignment: 1 becomes 64, 65 becomes 128.
    const uint64_t rounded = (static_cast<uint64_t>(size) + 63u) & ~uint64_t{63};
    return std::aligned_alloc(64, rounded);
}

void zelFree(void* block) { std::free(block); }

void zelcoreTestSetFeatureMask(uint64_t mask) {
    // Mask first, so a reader that sees the flag also sees this mask.
    g_mask.store(mask);
    g_maskOverridden.store(true);
}

void zelcoreTestClearFeatureMask(void) { g_maskOverridden.store(false); }

void zelcoreTestFailAllocation(int k) { g_failCountdown.store(k > 0 ? k : 0); }

int64_t zelcoreTestAllocationCount(void) { return g_allocations.load(); }

int64_t zelcoreTestLastAllocationSize(void) { return g_lastSize.load(); }

}  // extern "C"
