// Internal status values beside the public table of include/zelac.h.
#ifndef ZELAC_FRAME_STATUS_H
#define ZELAC_FRAME_STATUS_H

#include "zelac.h"

namespace zel {

// Returned by the placeholder of an export whose implementation is not built yet. No finished
// export returns it, and it is not in the public table.
constexpr ZelStatus StatusNotImplemented = -1000;

}  // namespace zel

#endif  // ZELAC_FRAME_STATUS_H
