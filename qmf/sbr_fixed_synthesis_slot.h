// The slot of the fixed-point synthesis banks (64-band and down-sampled, high quality and low
// power): the checks, the modulation of the slot's bands into `block` new values, the block
// position moved down, the values stored at it and the history windowed into the output.
#ifndef ZELAC_QMF_SBR_FIXED_SYNTHESIS_SLOT_H
#define ZELAC_QMF_SBR_FIXED_SYNTHESIS_SLOT_H

#include <cstdint>

#include "zelac.h"

namespace zel {

struct SbrFixedSynthesisBank {
    uint32_t tag;
    uint32_t alsoTag;  // a second record kind the bank runs on (its own tag where there is none)
    int32_t block;     // new values per slot: 128 or 64
    void (*modulate)(const int32_t* src, int32_t* v);
    void (*window)(const int32_t* delay, int32_t p, int32_t* out);
};

// Any pointer null: StatusNullPointer; a record of neither tag: StatusTagMismatch.
ZelStatus SbrFixedSynthesisSlot(const SbrFixedSynthesisBank& bank, const int32_t* src, int32_t* dst,
                                void* state);

}  // namespace zel

#endif  // ZELAC_QMF_SBR_FIXED_SYNTHESIS_SLOT_H
