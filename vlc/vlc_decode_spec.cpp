// Decode specification builders: the shape of the lookup table, its size, and the build.
#include "vlc/vlc_decode_spec.h"

#include <cstring>

#include "frame/alloc.h"
#include "vector/memory_kernels.h"
#include "vlc/vlc_table_walk.h"

namespace zel {
namespace {

// Everything that fixes a lookup table, computed the same way by GetSize, Init and InitAlloc.
struct VLCLayout {
    int32_t maxLen;
    int32_t nLevels;
    int32_t levelBits[32];  // used (cut) bit count of each level; they sum to maxLen
    int32_t lenBits;
    int32_t entries;
    int32_t entryBits;
    int32_t sizeBytes;
};

// The least n >= 0 with v < 2^n.
int32_t BitsToHold(uint64_t v) {
    int32_t n = 0;
    while (n < 64 && (v >> n) != 0) ++n;
    return n;
}

// maxLen and the largest magnitude; a record length outside 1..32 is refused.
ZelStatus ScanCodeTable(const VLCCodeEntry* table, int32_t n, int32_t* pMaxLen,
                        uint64_t* pMaxAbs) {
    int32_t maxLen = 0;
    uint64_t maxAbs = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (table[i].length < 1 || table[i].length > 32) return StatusBadCodeTable;
        if (table[i].length > maxLen) maxLen = table[i].length;
        const int64_t v = table[i].value;
        const uint64_t a = static_cast<uint64_t>(v < 0 ? -v : v);
        if (a > maxAbs) maxAbs = a;
    }
    if (maxLen < 1) return StatusBadCodeTable;
    *pMaxLen = maxLen;
    *pMaxAbs = maxAbs;
    return StatusOk;
}

// Takes sub-table counts in order until they reach maxLen, cutting the last one.
ZelStatus TakeLevels(const int32_t* counts, int32_t numSubTables, VLCLayout* lay) {
    int64_t sum = 0;
    int32_t largest = 0;
    for (int32_t i = 0; i < numSubTables; ++i) {
        if (counts[i] < 1) return StatusBadCodeTable;
        const int64_t before = sum;  // below maxLen here
        sum += counts[i];
        int32_t b = counts[i];
        if (sum >= lay->maxLen) b = static_cast<int32_t>(lay->maxLen - before);
        lay->levelBits[i] = b;
        if (b > largest) largest = b;
        if (sum >= lay->maxLen) {
            lay->nLevels = i + 1;
            lay->lenBits = BitsToHold(static_cast<uint64_t>(largest));  // largest >= 1
            return StatusOk;
        }
    }
    return StatusBadCodeTable;
}

// Entry width and byte size from the entry count and the payload bits a leaf carries above its
// used field. Links must fit 32 bits and the size an int32.
ZelStatus SizeTable(int64_t entries, int64_t leafBits, int32_t extra, bool isTuple,
                    VLCLayout* lay) {
    const int64_t idxBits = BitsToHold(static_cast<uint64_t>(entries + 1));
    const int64_t need = leafBits > idxBits + 1 ? leafBits : idxBits + 1;
    if (need > 32) {
        if (isTuple) return StatusBadArgument;
        if (idxBits + 1 > 32) return StatusBadCodeTable;
    }
    lay->entryBits = need <= 8 ? 8 : need <= 16 ? 16 : 32;
    const int64_t size = entries * (lay->entryBits / 8) + extra;
    if (size > INT32_MAX) return StatusBadCodeTable;
    lay->entries = static_cast<int32_t>(entries);
    lay->sizeBytes = static_cast<int32_t>(size);
    return StatusOk;
}

ZelStatus ComputeLayout(const VLCCodeEntry* table, int32_t n, const int32_t* counts,
                        int32_t numSubTables, const VLCTupleShape* shape, VLCLayout* lay) {
    const bool isTuple = shape != nullptr;
    if (isTuple && (shape->tupleSize < 1 || shape->elementBits < 1)) return StatusBadArgument;
    uint64_t maxAbs = 0;
    ZelStatus s = ScanCodeTable(table, n, &lay->maxLen, &maxAbs);
    if (s == StatusOk) s = TakeLevels(counts, numSubTables, lay);
    if (s != StatusOk) return s;
    int64_t entries = 0;
    CountVLCTableEntries(table, n, lay->levelBits, lay->nLevels, &entries);
    // Bits of a leaf: the payload above the used field, the used field and the leaf flag.
    const int64_t leafBits =
        isTuple ? int64_t{shape->tupleSize} * shape->elementBits + lay->lenBits + 1
                : BitsToHold(maxAbs) + lay->lenBits + 2;
    s = SizeTable(entries, leafBits, isTuple ? kVLCTupleSizeExtra : kVLCPlainSizeExtra, isTuple,
                  lay);
    if (s != StatusOk) return s;
    // The tuple decoders take a code and its sign bits from one window of at most 32 bits.
    if (isTuple && lay->maxLen + int64_t{shape->tupleSize} > 32) return StatusBadCodeTable;
    return StatusOk;
}

void WriteRecord(const VLCLayout& lay, const VLCTupleShape* shape, int32_t allocated,
                 VLCDecodeTupleRecord* r) {
    std::memset(r, 0, sizeof *r);
    r->base.tag = kTagVLCDecodeSpec;
    r->base.allocated = allocated;
    r->base.maxLen = lay.maxLen;
    r->base.tableOffset = kVLCTableOffset;
    r->base.entryBits = lay.entryBits;
    r->base.lenBits = lay.lenBits;
    if (shape) {  // the plain kind keeps zeros, which the tuple decoders refuse
        r->tupleSize = shape->tupleSize;
        r->elementBits = shape->elementBits;
        r->tupleBits = shape->tupleSize * shape->elementBits;
    }
}

void FillEmpty(const VLCLayout& lay, uint8_t* t) {
    if (lay.entryBits == 8) {
        FillBytes(0xFE, t, lay.entries);
    } else if (lay.entryBits == 16) {
        Fill32(0xFFFEFFFEu, t, lay.entries / 2);
        if (lay.entries & 1) reinterpret_cast<uint16_t*>(t)[lay.entries - 1] = 0xFFFE;
    } else {
        Fill32(0xFFFFFFFEu, t, lay.entries);
    }
}

// Places one code: walks to the level where it ends, opening sub-tables on the way, and sets the
// slots it covers to its leaf.
template <typename E>
ZelStatus PlaceCode(const VLCLayout& lay, uint32_t payload, const VLCCodeEntry& rec, E* t,
                    uint32_t* pNextFree) {
    const int32_t len = rec.length;
    const uint32_t code = static_cast<uint32_t>(rec.code) & LowMask(len);
    uint32_t base = 0;
    int32_t sum = 0;
    for (int32_t l = 0;; ++l) {
        const int32_t b = lay.levelBits[l];
        sum += b;
        if (sum >= len) {
            const int32_t used = len - (sum - b);
            const uint32_t first = (code & LowMask(used)) << (sum - len);
            const uint32_t leaf = (payload << (lay.lenBits + 1)) | (uint32_t(used) << 1) | 1u;
            const uint32_t count = 1u << (sum - len);
            for (uint32_t k = 0; k < count; ++k) t[base + 1 + first + k] = static_cast<E>(leaf);
            return StatusOk;
        }
        E& slot = t[base + 1 + ((code >> (len - sum)) & LowMask(b))];
        if (slot == static_cast<E>(VLCEmptySlot(lay.entryBits))) {
            slot = static_cast<E>(*pNextFree << 1);
            base = *pNextFree;
            t[base] = static_cast<E>(lay.levelBits[l + 1]);
            *pNextFree += (1u << lay.levelBits[l + 1]) + 1u;
        } else if (slot & 1u) {
            return StatusBadCodeTable;  // a shorter code is a prefix of this one
        } else {
            base = slot >> 1;
        }
    }
}

template <typename E>
ZelStatus PlaceCodes(const VLCLayout& lay, const VLCTupleShape* shape, const VLCCodeEntry* table,
                     int32_t n, E* t) {
    const uint32_t payloadMask = shape ? LowMask(shape->tupleSize * shape->elementBits) : ~0u;
    t[0] = static_cast<E>(lay.levelBits[0]);
    uint32_t nextFree = (1u << lay.levelBits[0]) + 1u;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t payload = static_cast<uint32_t>(table[i].value) & payloadMask;
        const ZelStatus s = PlaceCode(lay, payload, table[i], t, &nextFree);
        if (s != StatusOk) return s;
    }
    return StatusOk;
}

ZelStatus BuildInto(const VLCLayout& lay, const VLCTupleShape* shape, const VLCCodeEntry* table,
                    int32_t n, void* mem, int32_t allocated) {
    auto* r = reinterpret_cast<VLCDecodeTupleRecord*>(VLCRecordAt(mem));
    WriteRecord(lay, shape, allocated, r);
    uint8_t* t = reinterpret_cast<uint8_t*>(r) + kVLCTableOffset;
    FillEmpty(lay, t);
    if (lay.entryBits == 8) return PlaceCodes(lay, shape, table, n, t);
    if (lay.entryBits == 16) {
        return PlaceCodes(lay, shape, table, n, reinterpret_cast<uint16_t*>(t));
    }
    return PlaceCodes(lay, shape, table, n, reinterpret_cast<uint32_t*>(t));
}

}  // namespace

ZelStatus VLCDecodeSpecSize(const VLCCodeEntry* table, int32_t n, const int32_t* subTableBits,
                            int32_t numSubTables, const VLCTupleShape* shape, int32_t* pSize) {
    VLCLayout lay;
    const ZelStatus s = ComputeLayout(table, n, subTableBits, numSubTables, shape, &lay);
    if (s == StatusOk) *pSize = lay.sizeBytes;
    return s;
}

ZelStatus VLCDecodeSpecBuild(const VLCCodeEntry* table, int32_t n, const int32_t* subTableBits,
                             int32_t numSubTables, const VLCTupleShape* shape, void* mem,
                             int32_t allocated) {
    VLCLayout lay;
    const ZelStatus s = ComputeLayout(table, n, subTableBits, numSubTables, shape, &lay);
    if (s != StatusOk) return s;
    return BuildInto(lay, shape, table, n, mem, allocated);
}

ZelStatus VLCDecodeSpecBuildAlloc(const VLCCodeEntry* table, int32_t n, const int32_t* subTableBits,
                                  int32_t numSubTables, const VLCTupleShape* shape, void** ppMem) {
    VLCLayout lay;
    const ZelStatus s = ComputeLayout(table, n, subTableBits, numSubTables, shape, &lay);
    if (s != StatusOk) return s;
    void* block = AllocBytes(lay.sizeBytes);
    if (!block) return StatusNoMemory;
    *ppMem = block;
    return BuildInto(lay, shape, table, n, block, 1);
}

void VLCDecodeSpecFree(void* spec) {
    if (!spec) return;
    VLCDecodeRecord* r = VLCRecordAt(spec);
    SetTagAt(r, 0);
    if (r->allocated == 1) FreeBlock(spec);
}

}  // namespace zel
