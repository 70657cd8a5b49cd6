/*
 * Runs one slot for any bank the descriptor describes, finishing the modulation in a local buffer
 * before the record's position and history change.
 */
#include "qmf/sbr_fixed_synthesis_slot.h"

#include "qmf/sbr_fixed_record.h"

namespace zel {

ZelStatus SbrFixedSynthesisSlot(const SbrFixedSynthesisBank& bank, const int32_t* src, int32_t* dst,
                                void* state) {
    if (!src || !dst || !state) return StatusNullPointer;
    SbrFixedHeader* r = SbrFixedRecord(state);
    if (r->tag != bank.tag && r->tag != bank.alsoTag) return StatusTagMismatch;
    int32_t v[128];
    bank.modulate(src, v);
    const int32_t p = SbrFixedAdvance(r);
    int32_t* delay = SbrFixedDelay(r);
    // With block 128, p = 9 fills delay[1152..1279].
    for (int32_t n = 0; n < bank.block; ++n) delay[bank.block * p + n] = v[n];
    bank.window(delay, p, dst);
    return StatusOk;
}

}  // namespace zel
