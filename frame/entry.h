// Load-time choice of the code variant.
#ifndef ZELAC_FRAME_ENTRY_H
#define ZELAC_FRAME_ENTRY_H

#include <cstdint>

// Read by the export stubs (assembly), hence C linkage.
extern "C" {

// 0: the SSSE3 code (q5); 1: the code for processors with SSSE3 and MOVBE (j5).
extern uint32_t zelCodeVariantIndex;

}

namespace zel {

constexpr int32_t kProcessAttach = 1;

// The dynamic-library notification: on process attach it reads the feature mask, fixes the
// variant and builds the load-time tables; every other reason is ignored. Always returns 1.
int32_t LibraryEntry(void* module, int32_t reason, void* reserved);

}  // namespace zel

#endif  // ZELAC_FRAME_ENTRY_H
