// Entry count of a lookup table: one sub-table per distinct prefix at each level boundary.
#include <algorithm>

#include "vlc/vlc_decode_spec.h"
#include "vlc/vlc_table_walk.h"

namespace zel {
namespace {

constexpr int32_t kSortedCountLimit = 1024;

// The first s bits of a record's code (s below its length).
uint32_t CodePrefix(const VLCCodeEntry& rec, int32_t s) {
    return (static_cast<uint32_t>(rec.code) & LowMask(rec.length)) >> (rec.length - s);
}

// Distinct s-bit prefixes among the records longer than s: sorted in a fixed buffer.
int64_t DistinctPrefixesSorted(const VLCCodeEntry* table, int32_t n, int32_t s) {
    int32_t prefixes[kSortedCountLimit];
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (table[i].length > s) prefixes[m++] = static_cast<int32_t>(CodePrefix(table[i], s));
    }
    if (m == 0) return 0;
    SortInt32Ascending(prefixes, m);
    int64_t distinct = 1;
    for (int32_t i = 1; i < m; ++i) distinct += prefixes[i] != prefixes[i - 1];
    return distinct;
}

// The same count without storage: a record counts unless an earlier longer record shares it.
int64_t DistinctPrefixesQuadratic(const VLCCodeEntry* table, int32_t n, int32_t s) {
    int64_t distinct = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (table[i].length <= s) continue;
        const uint32_t p = CodePrefix(table[i], s);
        bool seen = false;
        for (int32_t j = 0; j < i && !seen; ++j) {
            seen = table[j].length > s && CodePrefix(table[j], s) == p;
        }
        distinct += !seen;
    }
    return distinct;
}

}  // namespace

// Record lengths must lie in 1..32 (the builders check them first); a level boundary s stays
// below the longest length, so every prefix fits 31 bits.
void CountVLCTableEntries(const VLCCodeEntry* table, int32_t n, const int32_t* usedBits,
                          int32_t nLevels, int64_t* pEntries) {
    int64_t entries = (int64_t{1} << usedBits[0]) + 1;
    int32_t s = 0;
    for (int32_t l = 0; l + 1 < nLevels; ++l) {
        s += usedBits[l];
        const int64_t distinct = n < kSortedCountLimit ? DistinctPrefixesSorted(table, n, s)
                                                       : DistinctPrefixesQuadratic(table, n, s);
        entries += ((int64_t{1} << usedBits[l + 1]) + 1) * distinct;
    }
    *pEntries = entries;
}

ZelStatus SortInt32Ascending(int32_t* data, int32_t n) {
    if (!data) return StatusNullPointer;
    if (n < 1) return StatusBadSize;
    std::sort(data, data + n);
    return StatusOk;
}

}  // namespace zel
