// Float polyphase filter objects: size, construction in caller memory or allocated memory, and
// release, for both directions.
#include "frame/alloc.h"
#include "frame/export_impls.h"
#include "frame/record.h"
#include "mp3/polyphase_float.h"
#include "vector/memory_ops.h"

namespace zel {
namespace {

// Prepares and releases the filter records of both directions, which differ here only in their
// tag. Build places a record at the first 16-byte boundary in the given memory and sets it to the
// fresh state. Init hands out that aligned record with owned 0, InitAlloc the raw block with owned
// 1, and Free reads this flag to decide whether the memory is released.
PolyphaseRecord32f* Build(uint8_t* mem, uint32_t tag, int32_t owned) {
    PolyphaseRecord32f* rec = RecordOf(mem);
    rec->tag = tag;
    // The ring runs downwards: the first call fills slot 15 and stores (15 + 15) & 15 = 14 for the
    // next.
    rec->position = 15;
    rec->owned = owned;
    rec->historyOffset = offsetof(PolyphaseRecord32f, history);
    // The first 15 calls also window slots not yet filled, which must read as silence.
    ZeroVector32(rec->history, 512);
    return rec;
}

template <typename State>
ZelStatus Init(uint32_t tag, State** ppState, uint8_t* pMem) {
    if (ppState == nullptr || pMem == nullptr) return StatusNullPointer;
    *ppState = reinterpret_cast<State*>(Build(pMem, tag, 0));
    return StatusOk;
}

template <typename State>
ZelStatus InitAlloc(uint32_t tag, State** ppState) {
    if (ppState == nullptr) return StatusNullPointer;
    auto* block = static_cast<uint8_t*>(AllocBytes(kPolyphaseStateBytes));
    if (block == nullptr) return StatusNoMemory;
    // The aligned pointer is dropped, as RecordOf finds it again: a block at 8 mod 16 has its
    // record at +8, ending at byte 2072 of 2091.
    Build(block, tag, 1);
    *ppState = reinterpret_cast<State*>(block);
    return StatusOk;
}

// The handle goes back to FreeBlock as it came (InitAlloc returned the block start).
ZelStatus Free(void* handle, uint32_t tag) {
    if (handle == nullptr) return StatusNullPointer;
    const PolyphaseRecord32f* rec = RecordOf(handle);
    // Must precede the read of owned, which means nothing under a foreign tag.
    if (!TagIs(rec, tag)) return StatusTagMismatch;
    if (rec->owned == 1) FreeBlock(handle);
    return StatusOk;
}

}  // namespace

// The size covers either direction and any alignment of the memory: at most 15 + 2064 = 2079 bytes
// are used.
ZelStatus zelsAnalysisFilterGetSize_PQMF_MP3_32f(int32_t* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    *pSize = kPolyphaseStateBytes;
    return StatusOk;
}

ZelStatus zelsAnalysisFilterInit_PQMF_MP3_32f(AnalysisFilterState_PQMF_MP3_32f** ppState,
                                              uint8_t* pMem) {
    return Init(kTagAnalysisFilterState_PQMF_MP3_32f, ppState, pMem);
}

ZelStatus zelsSynthesisFilterInit_PQMF_MP3_32f(SynthesisFilterState_PQMF_MP3_32f** ppState,
                                               uint8_t* pMem) {
    return Init(kTagSynthesisFilterState_PQMF_MP3_32f, ppState, pMem);
}

ZelStatus zelsAnalysisFilterInitAlloc_PQMF_MP3_32f(AnalysisFilterState_PQMF_MP3_32f** ppState) {
    return InitAlloc(kTagAnalysisFilterState_PQMF_MP3_32f, ppState);
}

ZelStatus zelsSynthesisFilterInitAlloc_PQMF_MP3_32f(SynthesisFilterState_PQMF_MP3_32f** ppState) {
    return InitAlloc(kTagSynthesisFilterState_PQMF_MP3_32f, ppState);
}

ZelStatus zelsAnalysisFilterFree_PQMF_MP3_32f(AnalysisFilterState_PQMF_MP3_32f* pState) {
    return Free(pState, kTagAnalysisFilterState_PQMF_MP3_32f);
}

ZelStatus zelsSynthesisFilterFree_PQMF_MP3_32f(SynthesisFilterState_PQMF_MP3_32f* pState) {
    return Free(pState, kTagSynthesisFilterState_PQMF_MP3_32f);
}

}  // namespace zel
