// VLCEncodeSpec: a code table turned into two arrays indexed by value - minValue.
//
// Layout from the first 64-byte boundary of the caller's pointer: the record below, then at
// record + 64 the length array (2^k uint32 entries), then the code array (range + 1 entries).
// The record keeps a byte offset instead of a pointer to the length array so that the tag stays
// in its fifth 32-bit word on 64-bit builds.
#ifndef ZELAC_VLC_VLC_ENCODE_SPEC_H
#define ZELAC_VLC_VLC_ENCODE_SPEC_H

#include <cstddef>
#include <cstdint>

#include "zelac.h"

namespace zel {

struct VLCEncodeRecord {
    uint32_t lengthOffset;  // byte offset of the length array from the record: 64
    int32_t negMinValue;    // -minValue modulo 2^32: value + negMinValue is the array index
    int32_t k;              // the length array holds 2^k entries, the code array follows it
    int32_t allocated;      // 1 when zelsVLCEncodeInitAlloc_32s made the block
    uint32_t tag;           // kTagVLCEncodeSpec while the record is valid
    int32_t range;          // maxValue - minValue: the last index a record can fill
};
constexpr size_t kVLCEncodeTagOffset = 16;
constexpr int32_t kVLCEncodeArrayOffset = 64;
static_assert(offsetof(VLCEncodeRecord, tag) == kVLCEncodeTagOffset, "tag in the fifth word");
static_assert(sizeof(VLCEncodeRecord) <= kVLCEncodeArrayOffset, "record before the arrays");

// Read access to a built specification's arrays.
struct VLCEncodeTables {
    const uint32_t* length;
    const uint32_t* code;
    uint32_t negMinValue;
    uint32_t range;

    // Length and code of value v. False when v lies outside the table's values or its entry
    // holds no length of 1..32 (no record names it, or the record's length is unusable).
    bool Lookup(int32_t v, uint32_t* pLength, uint32_t* pCode) const {
        const uint32_t i = static_cast<uint32_t>(v) + negMinValue;
        if (i > range) return false;
        const uint32_t len = length[i];
        if (len - 1u > 31u) return false;
        *pLength = len;
        *pCode = code[i];
        return true;
    }
};

// The tables of the encode record that the caller's buffer holds; false when its tag is not
// kTagVLCEncodeSpec (never built, or freed).
bool FindVLCEncodeTables(const VLCEncodeSpec* pSpec, VLCEncodeTables* pTables);

// A counter's result: the bit total when it fits an int32, else StatusVLCError with *pCount left
// as it was.
inline ZelStatus StoreBitCount(uint64_t bits, int32_t* pCount) {
    if (bits > static_cast<uint64_t>(INT32_MAX)) return StatusVLCError;
    *pCount = static_cast<int32_t>(bits);
    return StatusOk;
}

// The shared implementations behind both code variants of the encode-record exports.
ZelStatus VLCEncodeGetSize(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                           int32_t* pSize);
ZelStatus VLCEncodeInit(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                        VLCEncodeSpec* pSpec);
ZelStatus VLCEncodeInitAlloc(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                             VLCEncodeSpec** ppSpec);
void VLCEncodeFree(VLCEncodeSpec* pSpec);

}  // namespace zel

#endif  // ZELAC_VLC_VLC_ENCODE_SPEC_H
