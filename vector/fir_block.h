// Block FIR filter: len independent FIR filters, one per element position of equal-length blocks,
// each advanced by one sample per call. The exports zelsFIRBlockInitAlloc_32f,
// zelsFIRBlockOne_32f and zelsFIRBlockFree_32f are declared in frame/export_impls.h.
#ifndef ZELAC_VECTOR_FIR_BLOCK_H
#define ZELAC_VECTOR_FIR_BLOCK_H

#include <cstddef>
#include <cstdint>

#include "zelac.h"

// The record behind the public opaque FIRBlockState_32f. history holds order slots of paddedLen
// floats (a multiple of 4, so every slot starts on a 16-byte boundary); slots 0..order-2 form the
// ring of the order-1 latest input blocks, slot `position` holding the newest. The last slot and
// each slot's filler past len stay zero. The tag is the record's last field.
struct FIRBlockState_32f {
    float* history;
    int16_t order;
    int16_t len;
    int16_t paddedLen;
    int16_t position;
    int32_t tag;
};

static_assert(offsetof(FIRBlockState_32f, history) == 0);
static_assert(offsetof(FIRBlockState_32f, order) == 8);
static_assert(offsetof(FIRBlockState_32f, len) == 10);
static_assert(offsetof(FIRBlockState_32f, paddedLen) == 12);
static_assert(offsetof(FIRBlockState_32f, position) == 14);
static_assert(offsetof(FIRBlockState_32f, tag) == 16);
static_assert(sizeof(FIRBlockState_32f) == 24);

namespace zel {

// Byte offset of the tag within the record.
constexpr size_t kFIRBlockTagOffset = offsetof(FIRBlockState_32f, tag);

// Largest history, in floats, whose byte count fits a signed 32-bit size.
constexpr int64_t kFIRBlockMaxHistory = (int64_t{1} << 29) - 1;

// len rounded up to a multiple of 4 in the record's 16-bit field: len 32765..32767 wrap to -32768.
constexpr int16_t FIRBlockPaddedLength(int32_t len) {
    const int32_t down = len & ~3;
    return static_cast<int16_t>(static_cast<uint16_t>(down < len ? down + 4 : down));
}

}  // namespace zel

#endif  // ZELAC_VECTOR_FIR_BLOCK_H
