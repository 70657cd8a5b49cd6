// The record of the fixed-point SBR banks (analysis, synthesis, down-sampled synthesis): at the
// first 16-byte boundary R of the caller's block, a 32-byte header, then the delay words. The
// header holds byte offsets from R where a 32-bit layout would hold pointers: field 2 (the
// QmfDelayLine) holds 12, the delay-line field 32.
#ifndef ZELAC_QMF_SBR_FIXED_RECORD_H
#define ZELAC_QMF_SBR_FIXED_RECORD_H

#include <cstddef>
#include <cstdint>

#include "zelac.h"

namespace zel {

struct QmfDelayLine {
    uint32_t delayOffset;  // 32
    int32_t position;      // block p, 0..9
};

struct SbrFixedHeader {
    uint32_t tag;
    uint32_t delayLineOffset;  // 12
    int32_t owned;             // 1 when InitAlloc made the block
    QmfDelayLine delayLine;
    uint32_t unused[3];
};
static_assert(sizeof(SbrFixedHeader) == 32 && offsetof(SbrFixedHeader, delayLine) == 12 &&
                  offsetof(SbrFixedHeader, delayLine.position) == 16,
              "fixed-point SBR record header layout");

constexpr int32_t kSbrFixedHeaderBytes = 32;

// Bytes GetSize reports for a record of `words` delay words: 15 bytes of alignment slack, the
// header and the delay line.
constexpr int32_t SbrFixedRecordBytes(int32_t words) {
    return 15 + kSbrFixedHeaderBytes + 4 * words;
}
static_assert(SbrFixedRecordBytes(320) == 1327 && SbrFixedRecordBytes(1280) == 5167 &&
                  SbrFixedRecordBytes(640) == 2607,
              "fixed-point SBR record sizes");

SbrFixedHeader* SbrFixedRecord(void* handle);
inline int32_t* SbrFixedDelay(SbrFixedHeader* r) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(r) + kSbrFixedHeaderBytes);
}

// Builds the record in mem: tag, owned flag, p = 0, `words` delay words cleared.
void SbrFixedBuild(void* mem, uint32_t tag, int32_t words, int32_t owned);

// The shared entry points: GetSize of `words`, Init, InitAlloc (raw block into *ppState only on
// success) and Free (tag check, release of owned blocks, tag kept).
ZelStatus SbrFixedGetSize(int32_t words, int32_t* pSize);
ZelStatus SbrFixedInit(uint8_t* pMem, uint32_t tag, int32_t words);
ZelStatus SbrFixedInitAlloc(void** ppState, uint32_t tag, int32_t words);
ZelStatus SbrFixedFree(void* pState, uint32_t tag);

// Moves the block position down by one (0 wraps to 9), stores and returns it.
int32_t SbrFixedAdvance(SbrFixedHeader* r);

}  // namespace zel

#endif  // ZELAC_QMF_SBR_FIXED_RECORD_H
