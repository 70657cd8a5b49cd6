// Building and releasing VLC encode specifications.
#include "vlc/vlc_encode_spec.h"

#include <cstring>
#include <limits>

#include "frame/alloc.h"
#include "frame/export_impls.h"
#include "frame/record.h"

namespace zel {
namespace {

// What the value range of a code table fixes. Sizes are computed in 64 bits: a table whose
// values span (nearly) the whole int32 range has no size that an int32 can report.
struct EncodeLayout {
    int32_t minValue;
    int32_t range;  // maxValue - minValue
    int32_t k;      // the least k with range + 1 < 2^k
    int32_t size;   // (range + 2^k) x 4 + 132 bytes
};

ZelStatus MeasureTable(const VLCCodeEntry* table, int32_t n, EncodeLayout* out) {
    if (n < 1) return StatusVLCError;
    int64_t lo = table[0].value, hi = table[0].value;
    for (int32_t i = 1; i < n; ++i) {
        if (table[i].value < lo) lo = table[i].value;
        if (table[i].value > hi) hi = table[i].value;
    }
    const int64_t range = hi - lo;
    int32_t k = 0;
    while ((int64_t{1} << k) <= range + 1) ++k;
    const int64_t size = (range + (int64_t{1} << k)) * 4 + 132;
    if (size > std::numeric_limits<int32_t>::max()) return StatusVLCError;
    *out = {static_cast<int32_t>(lo), static_cast<int32_t>(range), k, static_cast<int32_t>(size)};
    return StatusOk;
}

// The code's low `length` bits (all 32 for a length of 32 or more, none below 1).
uint32_t CodeBits(int32_t code, int32_t length) {
    if (length < 1) return 0;
    if (length >= 32) return static_cast<uint32_t>(code);
    return static_cast<uint32_t>(code) & ((uint32_t{1} << length) - 1);
}

// Fills the arrays and the record in the block. Lengths of values no record names are left 0,
// which the coders refuse; of two records with one value the earlier one is written last.
void BuildSpec(const VLCCodeEntry* table, int32_t n, const EncodeLayout& lay, void* block,
               int32_t allocated) {
    auto* rec = static_cast<VLCEncodeRecord*>(AlignUp64(block));
    auto* length = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(rec) +
                                               kVLCEncodeArrayOffset);
    uint32_t* code = length + (size_t{1} << lay.k);
    const uint32_t negMin = 0u - static_cast<uint32_t>(lay.minValue);
    std::memset(length, 0, sizeof(uint32_t) << lay.k);
    for (int32_t i = n - 1; i >= 0; --i) {
        const uint32_t at = static_cast<uint32_t>(table[i].value) + negMin;
        length[at] = static_cast<uint32_t>(table[i].length);
        code[at] = CodeBits(table[i].code, table[i].length);
    }
    rec->lengthOffset = kVLCEncodeArrayOffset;
    rec->negMinValue = static_cast<int32_t>(negMin);
    rec->k = lay.k;
    rec->allocated = allocated;
    rec->tag = kTagVLCEncodeSpec;
    rec->range = lay.range;
}

}  // namespace

bool FindVLCEncodeTables(const VLCEncodeSpec* pSpec, VLCEncodeTables* pTables) {
    const auto* rec = static_cast<const VLCEncodeRecord*>(AlignUp64(static_cast<const void*>(pSpec)));
    if (!TagIs(rec, kTagVLCEncodeSpec, kVLCEncodeTagOffset)) return false;
    const auto* length = reinterpret_cast<const uint32_t*>(
        reinterpret_cast<const uint8_t*>(rec) + rec->lengthOffset);
    *pTables = {length, length + (size_t{1} << rec->k), static_cast<uint32_t>(rec->negMinValue),
                static_cast<uint32_t>(rec->range)};
    return true;
}

ZelStatus VLCEncodeGetSize(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                           int32_t* pSize) {
    if (!pInputTable || !pSize) return StatusNullPointer;
    EncodeLayout lay;
    const ZelStatus st = MeasureTable(pInputTable, inputTableSize, &lay);
    if (st != StatusOk) return st;
    *pSize = lay.size;
    return StatusOk;
}

ZelStatus VLCEncodeInit(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                        VLCEncodeSpec* pSpec) {
    if (!pInputTable || !pSpec) return StatusNullPointer;
    EncodeLayout lay;
    const ZelStatus st = MeasureTable(pInputTable, inputTableSize, &lay);
    if (st != StatusOk) return st;
    BuildSpec(pInputTable, inputTableSize, lay, pSpec, 0);
    return StatusOk;
}

ZelStatus VLCEncodeInitAlloc(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                             VLCEncodeSpec** ppSpec) {
    if (!pInputTable || !ppSpec) return StatusNullPointer;
    EncodeLayout lay;
    const ZelStatus st = MeasureTable(pInputTable, inputTableSize, &lay);
    if (st != StatusOk) return st;
    void* block = AllocBytes(lay.size);
    if (!block) return StatusNoMemory;
    *ppSpec = static_cast<VLCEncodeSpec*>(block);
    BuildSpec(pInputTable, inputTableSize, lay, block, 1);
    return StatusOk;
}

void VLCEncodeFree(VLCEncodeSpec* pSpec) {
    if (!pSpec) return;
    auto* rec = static_cast<VLCEncodeRecord*>(AlignUp64(static_cast<void*>(pSpec)));
    SetTagAt(rec, 0, kVLCEncodeTagOffset);
    if (rec->allocated == 1) FreeBlock(pSpec);
}


// Both code variants run the same code.
ZEL_SAME_IN_BOTH_VARIANTS(
ZelStatus zelsVLCEncodeGetSize_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                   int32_t* pSize) {
    return VLCEncodeGetSize(pInputTable, inputTableSize, pSize);
}
ZelStatus zelsVLCEncodeInit_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                VLCEncodeSpec* pSpec) {
    return VLCEncodeInit(pInputTable, inputTableSize, pSpec);
}
ZelStatus zelsVLCEncodeInitAlloc_32s(const VLCCodeEntry* pInputTable,
                                     int32_t inputTableSize, VLCEncodeSpec** ppSpec) {
    return VLCEncodeInitAlloc(pInputTable, inputTableSize, ppSpec);
}
void zelsVLCEncodeFree_32s(VLCEncodeSpec* pSpec) { VLCEncodeFree(pSpec); }
)
}  // namespace zel
