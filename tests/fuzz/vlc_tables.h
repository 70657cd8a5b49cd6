// Code tables for the VLC targets, and the independent answers about them: the layout and size
// a decode specification must have, and a linear-match decoder for prefix-free tables.
#ifndef ZELAC_TESTS_FUZZ_VLC_TABLES_H
#define ZELAC_TESTS_FUZZ_VLC_TABLES_H

#include <map>
#include <set>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "zelac.h"

namespace zelfuzz {

inline uint32_t Mask(int n) {
    return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
}
inline uint32_t CodeBits(const VLCCodeEntry& e) {
    return static_cast<uint32_t>(e.code) & Mask(e.length);
}

// True when a is a prefix of b or b of a (equal codes included); lengths 1..32.
inline bool PrefixRelated(const VLCCodeEntry& a, const VLCCodeEntry& b) {
    const int n = a.length < b.length ? a.length : b.length;
    return (CodeBits(a) >> (a.length - n)) == (CodeBits(b) >> (b.length - n));
}

// Up to `count` codes of lengths 1..maxLen with fuzzed bits, each kept only when it is prefix-free
// with those kept before; value(i) gives the value of the i-th kept code.
template <typename ValueFn>
std::vector<VLCCodeEntry> PrefixFreeTable(FuzzedDataProvider& in, int count, int maxLen,
                                          ValueFn value) {
    std::vector<VLCCodeEntry> t;
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        VLCCodeEntry e;
        e.length = in.ConsumeIntegralInRange<int32_t>(1, maxLen);
        e.code = in.ConsumeIntegral<int32_t>();
        bool ok = true;
        for (const auto& k : t) ok = ok && !PrefixRelated(k, e);
        if (!ok) continue;
        e.value = value(static_cast<int32_t>(t.size()));
        t.push_back(e);
    }
    return t;
}

// n distinct codes of one length L (so prefix-free), spread over the 2^L patterns: large tables.
template <typename ValueFn>
std::vector<VLCCodeEntry> FlatTable(int n, int L, uint32_t mult, uint32_t offset, ValueFn value) {
    std::vector<VLCCodeEntry> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        t[i].length = L;
        t[i].code = static_cast<int32_t>((uint32_t(i) * (mult | 1u) + offset) & Mask(L));
        t[i].value = value(i);
    }
    return t;
}

// The layout a decode specification must get, computed from the size rules.
struct RefLayout {
    ZelStatus status = StatusOk;
    int32_t size = 0;
    int maxLen = 0;
    int lenBits = 0;
    int entryBits = 0;
    int64_t entries = 0;
    bool exactValues = true;  // leaves hold the whole value (plain tables of need <= 32)
};

inline int LeastBitsAbove(uint64_t v) {  // least n >= 0 with v < 2^n
    int n = 0;
    while (n < 64 && (v >> n) != 0) ++n;
    return n;
}

inline RefLayout RefDecodeLayout(const std::vector<VLCCodeEntry>& t,
                                 const std::vector<int32_t>& counts, bool tuple, int32_t tupleSize,
                                 int32_t elementBits) {
    RefLayout r;
    if (tuple && (tupleSize < 1 || elementBits < 1)) return r.status = StatusBadArgument, r;
    uint64_t maxAbs = 0;
    for (const auto& e : t) {
        if (e.length < 1 || e.length > 32) return r.status = StatusBadCodeTable, r;
        if (e.length > r.maxLen) r.maxLen = e.length;
        const int64_t v = e.value;
        if (static_cast<uint64_t>(v < 0 ? -v : v) > maxAbs)
            maxAbs = static_cast<uint64_t>(v < 0 ? -v : v);
    }
    if (r.maxLen < 1) return r.status = StatusBadCodeTable, r;
    std::vector<int> levels;
    int64_t sum = 0;
    for (int32_t c : counts) {
        if (c < 1) return r.status = StatusBadCodeTable, r;
        sum += c;
        if (sum >= r.maxLen) {
            levels.push_back(static_cast<int>(c - (sum - r.maxLen)));
            break;
        }
        levels.push_back(c);
    }
    if (sum < r.maxLen) return r.status = StatusBadCodeTable, r;
    int largest = 0;
    for (int b : levels) largest = b > largest ? b : largest;
    r.lenBits = LeastBitsAbove(static_cast<uint64_t>(largest));
    // One sub-table per distinct prefix of the longer codes at each level boundary.
    r.entries = (int64_t{1} << levels[0]) + 1;
    int s = 0;
    for (size_t l = 0; l + 1 < levels.size(); ++l) {
        s += levels[l];
        std::set<uint32_t> prefixes;
        for (const auto& e : t)
            if (e.length > s) prefixes.insert(CodeBits(e) >> (e.length - s));
        r.entries += ((int64_t{1} << levels[l + 1]) + 1) * static_cast<int64_t>(prefixes.size());
    }
    const int64_t idxBits = LeastBitsAbove(static_cast<uint64_t>(r.entries + 1));
    const int64_t payload = tuple ? int64_t{tupleSize} * elementBits + r.lenBits + 1
                                  : LeastBitsAbove(maxAbs) + r.lenBits + 2;
    const int64_t need = payload > idxBits + 1 ? payload : idxBits + 1;
    if (need > 32) {
        if (tuple) return r.status = StatusBadArgument, r;
        if (idxBits + 1 > 32) return r.status = StatusBadCodeTable, r;
        r.exactValues = false;
    }
    r.entryBits = need <= 8 ? 8 : need <= 16 ? 16 : 32;
    const int64_t size = r.entries * (r.entryBits / 8) + (tuple ? 164 : 152);
    if (size > INT32_MAX) return r.status = StatusBadCodeTable, r;
    if (tuple && r.maxLen + int64_t{tupleSize} > 32) return r.status = StatusBadCodeTable, r;
    r.size = static_cast<int32_t>(size);
    return r;
}

// Finds the code at a stream position by matching every code of a prefix-free table.
class LinearMatch {
public:
    explicit LinearMatch(const std::vector<VLCCodeEntry>& t) {
        for (const auto& e : t) {
            byCode_[Key(e.length, CodeBits(e))] = &e;
            lengths_.insert(e.length);
        }
    }
    const VLCCodeEntry* At(const RefBits& bits, int64_t pos) const {
        const uint32_t window = bits.Get(pos, 32);
        for (int len : lengths_) {
            auto it = byCode_.find(Key(len, window >> (32 - len)));
            if (it != byCode_.end()) return it->second;
        }
        return nullptr;
    }

private:
    static uint64_t Key(int len, uint32_t code) { return (uint64_t(len) << 32) | code; }
    std::map<uint64_t, const VLCCodeEntry*> byCode_;
    std::set<int> lengths_;
};

}  // namespace zelfuzz

#endif  // ZELAC_TESTS_FUZZ_VLC_TABLES_H
