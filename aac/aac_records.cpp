// Layouts of the AAC side-information records: the pointer-free ones keep their 32-bit sizes.
#include <cstddef>

#include "zelac.h"

// These checks act at compile time: a member added or resized stops the build here. MainHeader and
// ExtensionHeader hold an ms_used pointer, so their size varies with the platform.
static_assert(sizeof(ADTSFrameHeader) == 64, "ADTSFrameHeader layout");
static_assert(sizeof(ADIFHeader) == 104, "ADIFHeader layout (101 bytes plus padding)");
// Offsets are pinned too, because a size check alone misses two members of equal size trading
// places.
static_assert(offsetof(ADIFHeader, copyright_id) == 92, "ADIFHeader layout");
static_assert(sizeof(PrgCfgElt) == 884, "PrgCfgElt layout");
// 884 - 628 leaves 256 bytes, and the 8-bit comment count stops at 255.
static_assert(offsetof(PrgCfgElt, comment_field_data) == 628, "PrgCfgElt layout");
static_assert(sizeof(IcsInfo) == 112, "IcsInfo layout");
static_assert(offsetof(IcsInfo, prediction_used) == 32, "IcsInfo layout");
static_assert(offsetof(IcsInfo, num_window_groups) == 76, "IcsInfo layout");
static_assert(sizeof(ChanPairElt) == 488, "ChanPairElt layout");
static_assert(sizeof(TnsBlock) == 256, "TnsBlock layout");
static_assert(offsetof(TnsBlock, coef) == 196, "TnsBlock layout");
static_assert(sizeof(LtpBlock) == 352, "LtpBlock layout");
static_assert(offsetof(LtpBlock, ltp_coef) == 8, "LtpBlock layout");
static_assert(offsetof(LtpBlock, long_used) == 12, "LtpBlock layout");
static_assert(offsetof(LtpBlock, short_lag) == 320, "LtpBlock layout");
