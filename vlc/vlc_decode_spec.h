// Decode specifications: the records that VLCDecodeSpec and VLCDecodeUTupleSpec stand for, and the
// builders that turn a caller's code table into their multi-level lookup table.
//
// The lookup table is an array of unsigned entries (8, 16 or 32 bits) made of sub-tables: a header
// entry holding the sub-table's bit count b, then 2^b slots. A slot is
// - empty: all ones except bit 0;
// - a link (bit 0 clear): twice the entry index of the next level's header;
// - a leaf (bit 0 set): (value << (lenBits + 1)) | (used << 1) | 1, used being the bits of this
//   level that belong to the code.
#ifndef ZELAC_VLC_VLC_DECODE_SPEC_H
#define ZELAC_VLC_VLC_DECODE_SPEC_H

#include <cstddef>
#include <cstdint>

#include "frame/record.h"
#include "zelac.h"

namespace zel {

// Both kinds share the first six fields and the tag, so the decoders cannot tell them apart.
struct VLCDecodeRecord {
    uint32_t tag;          // kTagVLCDecodeSpec
    int32_t allocated;     // 1 when InitAlloc made the block
    int32_t maxLen;        // longest code, 1..32
    uint32_t tableOffset;  // the lookup table's byte offset from the record (always 64)
    int32_t entryBits;     // 8, 16 or 32
    int32_t lenBits;       // width of a leaf's used-bits field
};

struct VLCDecodeTupleRecord {
    VLCDecodeRecord base;
    int32_t tupleSize;
    int32_t elementBits;
    int32_t tupleBits;  // tupleSize * elementBits
};

static_assert(offsetof(VLCDecodeRecord, maxLen) == 8 && offsetof(VLCDecodeRecord, lenBits) == 20,
              "record layout");
static_assert(sizeof(VLCDecodeTupleRecord) == 36, "tuple record layout");

constexpr uint32_t kVLCTableOffset = 64;
constexpr int32_t kVLCPlainSizeExtra = 152;  // record, move to the 64-byte boundary, slack
constexpr int32_t kVLCTupleSizeExtra = 164;

// The record behind the pointer a caller holds: at its first 64-byte boundary.
inline VLCDecodeRecord* VLCRecordAt(const void* spec) {
    return reinterpret_cast<VLCDecodeRecord*>(AlignUp64(const_cast<void*>(spec)));
}
inline const uint8_t* VLCTableOf(const VLCDecodeRecord* r) {
    return reinterpret_cast<const uint8_t*>(r) + r->tableOffset;
}

// The value of an empty slot for an entry width.
constexpr uint32_t VLCEmptySlot(int32_t entryBits) {
    return entryBits == 32 ? 0xFFFFFFFEu : (1u << entryBits) - 2u;
}

// Tuple shape of a build; the builders take a null shape for the plain kind.
struct VLCTupleShape {
    int32_t tupleSize;
    int32_t elementBits;
};

// Size in bytes of the decode record, or the status of the first failed check after the null
// tests (which the exports do themselves).
ZelStatus VLCDecodeSpecSize(const VLCCodeEntry* table, int32_t n, const int32_t* subTableBits,
                            int32_t numSubTables, const VLCTupleShape* shape, int32_t* pSize);

// Checks as VLCDecodeSpecSize, then writes the record at AlignUp64(mem) and builds the table.
ZelStatus VLCDecodeSpecBuild(const VLCCodeEntry* table, int32_t n, const int32_t* subTableBits,
                             int32_t numSubTables, const VLCTupleShape* shape, void* mem,
                             int32_t allocated);

// Checks as VLCDecodeSpecSize, allocates the size and builds with allocated flag 1; *ppMem gets
// the raw block (also when the build then fails).
ZelStatus VLCDecodeSpecBuildAlloc(const VLCCodeEntry* table, int32_t n, const int32_t* subTableBits,
                                  int32_t numSubTables, const VLCTupleShape* shape, void** ppMem);

// Clears the tag and releases the block when InitAlloc made it; nothing for null.
void VLCDecodeSpecFree(void* spec);

// Entry count of the lookup table for the used (cut) sub-table bit counts.
void CountVLCTableEntries(const VLCCodeEntry* table, int32_t n, const int32_t* usedBits,
                          int32_t nLevels, int64_t* pEntries);

// In-place ascending sort: StatusNullPointer for null data, StatusBadSize for n below 1.
ZelStatus SortInt32Ascending(int32_t* data, int32_t n);

}  // namespace zel

#endif  // ZELAC_VLC_VLC_DECODE_SPEC_H
