// The diff_control_lr flags of a scalable extension layer.
#ifndef ZELAC_AAC_AAC_SCALABLE_HEADERS_H
#define ZELAC_AAC_AAC_SCALABLE_HEADERS_H

#include <cstdint>

#include "vlc/bit_reader.h"

namespace zel {

// Short windows: eight flags when lastMaxSfbMs is 0, else none. Otherwise one flag for each band
// from lastMaxSfbMs to min(maxSfbCore, maxSfb) - 1 whose msUsed flag (row 0) is 0, stored one
// after another (at most 51 with maxSfbCore at most 51).
void AacParseDiffControlLr(BitReader& br, int32_t windowSequence, int32_t lastMaxSfbMs,
                           int32_t maxSfbCore, int32_t maxSfb, const uint8_t* msUsed,
                           int32_t* pDiffControl);

}  // namespace zel

#endif  // ZELAC_AAC_AAC_SCALABLE_HEADERS_H
