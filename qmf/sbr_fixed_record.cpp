/*
 * Builds, sizes, releases and steps the delay-line record that the fixed-point banks share. The
 * handle is the raw block pointer, and each function that needs the header aligns it afresh. Init
 * and InitAlloc both go through SbrFixedBuild and differ in the owned flag, which later decides
 * whether Free releases memory.
 */
#include "qmf/sbr_fixed_record.h"

#include "frame/alloc.h"
#include "frame/record.h"
#include "vector/memory_ops.h"

namespace zel {

SbrFixedHeader* SbrFixedRecord(void* handle) {
    return static_cast<SbrFixedHeader*>(AlignUp16(handle));
}

void SbrFixedBuild(void* mem, uint32_t tag, int32_t words, int32_t owned) {
    SbrFixedHeader* r = SbrFixedRecord(mem);
    *r = SbrFixedHeader{};
    r->tag = tag;
    r->delayLineOffset = offsetof(SbrFixedHeader, delayLine);
    r->owned = owned;
    // Position 0 makes the first SbrFixedAdvance wrap to block 9.
    r->delayLine = {kSbrFixedHeaderBytes, 0};
    ZeroVector32(SbrFixedDelay(r), words);
}

ZelStatus SbrFixedGetSize(int32_t words, int32_t* pSize) {
    if (!pSize) return StatusNullPointer;
    *pSize = SbrFixedRecordBytes(words);
    return StatusOk;
}

ZelStatus SbrFixedInit(uint8_t* pMem, uint32_t tag, int32_t words) {
    if (!pMem) return StatusNullPointer;
    SbrFixedBuild(pMem, tag, words, 0);
    return StatusOk;
}

ZelStatus SbrFixedInitAlloc(void** ppState, uint32_t tag, int32_t words) {
    if (!ppState) return StatusNullPointer;
    void* block = AllocBytes(SbrFixedRecordBytes(words));
    if (!block) return StatusNoMemory;
    SbrFixedBuild(block, tag, words, 1);
    *ppState = block;
    return StatusOk;
}

ZelStatus SbrFixedFree(void* pState, uint32_t tag) {
    if (!pState) return StatusNullPointer;
    SbrFixedHeader* r = SbrFixedRecord(pState);
    if (r->tag != tag) return StatusTagMismatch;
    // FreeBlock gets the raw pointer that AllocBytes returned, not the aligned header address.
    if (r->owned == 1) FreeBlock(pState);
    return StatusOk;
}

int32_t SbrFixedAdvance(SbrFixedHeader* r) {
    // A position outside 0..9 (foreign memory under a valid tag) restarts at 9 rather than
    // addressing beyond the delay line.
    const uint32_t p = static_cast<uint32_t>(r->delayLine.position) - 1u;
    // One unsigned test covers the wrap and bad values: 5 gives 4, while 0 becomes 4294967295 and
    // so 9.
    r->delayLine.position = p > 9u ? 9 : static_cast<int32_t>(p);
    return r->delayLine.position;
}

}  // namespace zel
