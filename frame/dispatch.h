// The dispatch table behind the export stubs.
#ifndef ZELAC_FRAME_DISPATCH_H
#define ZELAC_FRAME_DISPATCH_H

namespace zel {
constexpr int kExportCount = 214;
}

extern "C" {
// Row k-1 holds the implementations of ordinal k: entry 0 for variant 0, entry 1 for variant 1.
extern const void* const zelExportDispatchTable[zel::kExportCount][2];
}

#endif  // ZELAC_FRAME_DISPATCH_H
