#include "frame/entry.h"

#include "core/zelcore.h"
#include "vector/spread.h"

extern "C" {
uint32_t zelCodeVariantIndex = 0;
}

namespace zel {

namespace {
constexpr uint64_t kFeatureSsse3 = 0x10;
constexpr uint64_t kFeatureMovbe = 0x20;
}  // namespace

int32_t LibraryEntry(void* /*module*/, int32_t reason, void* /*reserved*/) {
    if (reason != kProcessAttach) return 1;
    const uint64_t mask = zelGetEnabledCpuFeatures();
    const bool nubo = (mask & kFeatureMovbe) != 0 && (mask & kFeatureSsse3) != 0;
    zelCodeVariantIndex = nubo ? 1 : 0;
    // Tables that need the math library are built here, so that no export builds one lazily
    // (the others are compile-time constants).
    BuildSpreadTables();
    return 1;
}

namespace {
// The ELF loader's counterpart of the process-attach notification: runs before any export.
__attribute__((constructor)) void OnLoad() { LibraryEntry(nullptr, kProcessAttach, nullptr); }
}  // namespace

}  // namespace zel
