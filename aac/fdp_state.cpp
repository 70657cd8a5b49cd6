// FDPState_32f: size query, construction in caller or allocated memory, release, and the three
// resets (all lines, the lines of flagged bands, one reset group).
#include "aac/fdp_predictor.h"
#include "aac/fdp_record.h"
#include "frame/alloc.h"
#include "frame/export_impls.h"

namespace zel {
namespace {

// The block size of a record of len lines: StatusBadSize below 1 line or above INT32_MAX bytes.
ZelStatus RecordSize(int32_t len, int32_t* size) {
    if (len < 1) return StatusBadSize;
    // For 1024 lines an array takes 4096 bytes and the block 6 * 4096 + 128 = 24704; a single line
    // still takes 64 bytes per array, 512 in all.
    const int64_t bytes = FdpRecordBytes(len);
    // This limit also keeps the array offsets that Build stores within 32 bits.
    if (bytes > INT32_MAX) return StatusBadSize;
    *size = static_cast<int32_t>(bytes);
    return StatusOk;
}

// Expects a length that RecordSize has accepted and a block of at least that size.
void Build(uint8_t* mem, int32_t len, uint32_t ownsMemory) {
    FdpHeader h{};
    const int64_t a = FdpArrayBytes(len);
    // With 1024 lines the offsets are 64, 4160, 8256 and so on up to 20544.
    for (int j = 0; j < kFdpArrayCount; ++j) h.arrayOffset[j] = static_cast<uint32_t>(kFdpHeaderBytes + j * a);
    h.len = len;
    h.tag = kTagFDPState_32f;
    h.ownsMemory = ownsMemory;
    WriteFdpHeader(mem, h);
    // The header must be written first, since FdpArraysOf finds the arrays through its offsets.
    FdpResetLines(FdpArraysOf(mem), 0, len);
}

bool Tagged(const FDPState_32f* s) { return TagIs(s, kTagFDPState_32f, kFdpTagOffset); }

}  // namespace

ZelStatus zelsFDPGetSize_32f(int32_t len, int32_t* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    return RecordSize(len, pSize);
}

// The caller must supply at least the bytes zelsFDPGetSize_32f reports for this length; the size
// of pMem cannot be checked here. The record is marked as not owning its memory, so
// zelsFDPFree_32f will not release it.
ZelStatus zelsFDPInit_32f(FDPState_32f** ppState, int32_t len, uint8_t* pMem) {
    if (ppState == nullptr || pMem == nullptr) return StatusNullPointer;
    int32_t size = 0;
    const ZelStatus status = RecordSize(len, &size);
    if (status != StatusOk) return status;
    Build(pMem, len, 0);
    *ppState = reinterpret_cast<FDPState_32f*>(pMem);
    return StatusOk;
}

ZelStatus zelsFDPInitAlloc_32f(FDPState_32f** ppState, int32_t len) {
    int32_t size = 0;
    const ZelStatus status = RecordSize(len, &size);
    if (status != StatusOk) return status;
    uint8_t* block = static_cast<uint8_t*>(AllocBytes(size));
    if (block == nullptr) return StatusNoMemory;
    // The pointer is tested after the length and the allocation, so those errors are reported
    // first, and the new block has to be released here.
    if (ppState == nullptr) {
        FreeBlock(block);
        return StatusNullPointer;
    }
    Build(block, len, 1);
    *ppState = reinterpret_cast<FDPState_32f*>(block);
    return StatusOk;
}

ZelStatus zelsFDPFree_32f(FDPState_32f* pState) {
    if (pState == nullptr) return StatusNullPointer;
    if (!Tagged(pState)) return StatusTagMismatch;
    // Ownership is read before the block can be freed.
    const bool owns = ReadFdpHeader(pState).ownsMemory == 1;
    // Cleared before release, so that memory the caller keeps no longer carries the record's tag.
    SetTagAt(pState, 0, kFdpTagOffset);
    if (owns) FreeBlock(pState);
    return StatusOk;
}

ZelStatus zelsFDPReset_32f(FDPState_32f* pState) {
    if (pState == nullptr) return StatusNullPointer;
    if (!Tagged(pState)) return StatusTagMismatch;
    const FdpArrays a = FdpArraysOf(pState);
    // Only the arrays change; length, tag and ownership stay as built.
    FdpResetLines(a, 0, a.len);
    return StatusOk;
}

ZelStatus zelsFDPResetSfb_32f(const int32_t* pBandOffset, int32_t nBands, const uint8_t* pResetFlag,
                              FDPState_32f* pState) {
    if (pState == nullptr || pBandOffset == nullptr || pResetFlag == nullptr) return StatusNullPointer;
    if (nBands < 1) return StatusBadSize;
    if (!Tagged(pState)) return StatusTagMismatch;
    const FdpArrays a = FdpArraysOf(pState);
    for (int32_t b = 0; b < nBands; ++b) {
        if (pResetFlag[b] == 0) continue;
        // Bands are clipped to the record's lines; an empty or reversed band resets nothing.
        const int64_t begin = pBandOffset[b] < 0 ? 0 : pBandOffset[b];
        const int64_t end = pBandOffset[b + 1] > a.len ? a.len : pBandOffset[b + 1];
        FdpResetLines(a, begin, end);
    }
    return StatusOk;
}

// Resets every step-th line from start: start 1 and step 30 over 100 lines reset 1, 31, 61 and 91.
// A start at or past the length resets nothing and still returns StatusOk.
ZelStatus zelsFDPResetGroup_32f(int32_t start, int32_t step, FDPState_32f* pState) {
    if (pState == nullptr) return StatusNullPointer;
    if (start < 0) return StatusBadSize;
    if (step < 1) return StatusBadStep;
    if (!Tagged(pState)) return StatusTagMismatch;
    const FdpArrays a = FdpArraysOf(pState);
    for (int64_t i = start; i < a.len; i += step) FdpResetLines(a, i, i + 1);  // 64-bit: no wrap
    return StatusOk;
}

}  // namespace zel
