// Helpers of the VLC decoder tests: random canonical codes, specifications built through the
// exports (and freed on scope exit), and streams with a known bit position for every code.
#ifndef ZELAC_TESTS_VLC_VLC_DECODE_TEST_CODES_H
#define ZELAC_TESTS_VLC_VLC_DECODE_TEST_CODES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "tests/common/test_bit_writer.h"
#include "zelac.h"

namespace vlctest {

// Lengths of a complete prefix code for n >= 2 symbols, all at most maxDepth: random leaves are
// split in two. With reachMaxDepth (n > maxDepth needed) one chain goes down to maxDepth first.
inline std::vector<int> RandomLengths(std::mt19937& rng, int n, int maxDepth, bool reachMaxDepth) {
    std::vector<int> depth{1, 1};
    if (reachMaxDepth) {
        while (depth.back() < maxDepth) {
            const int d = depth.back() + 1;
            depth.back() = d;
            depth.push_back(d);
        }
    }
    while (static_cast<int>(depth.size()) < n) {
        const size_t i = std::uniform_int_distribution<size_t>(0, depth.size() - 1)(rng);
        if (depth[i] >= maxDepth) continue;
        depth[i] += 1;
        depth.push_back(depth[i]);
    }
    std::shuffle(depth.begin(), depth.end(), rng);
    return depth;
}

struct Code {
    uint32_t bits;
    int length;
};

// Canonical code words for the lengths, by (length, symbol).
inline std::vector<Code> CanonicalCodes(const std::vector<int>& lengths) {
    std::vector<int> order(lengths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return lengths[a] < lengths[b]; });
    std::vector<Code> codes(lengths.size());
    uint64_t next = 0;
    int prevLen = lengths[order[0]];
    for (int s : order) {
        next <<= lengths[s] - prevLen;
        prevLen = lengths[s];
        codes[s] = Code{static_cast<uint32_t>(next), lengths[s]};
        ++next;
    }
    return codes;
}

// Random sub-table bit counts (1..maxLevel each) whose sum reaches maxLen; the last one may pass
// it.
inline std::vector<int32_t> RandomLevels(std::mt19937& rng, int maxLen, int maxLevel) {
    std::vector<int32_t> levels;
    int sum = 0;
    while (sum < maxLen) {
        levels.push_back(std::uniform_int_distribution<int>(1, maxLevel)(rng));
        sum += levels.back();
    }
    return levels;
}

inline std::vector<VLCCodeEntry> Entries(const std::vector<Code>& codes,
                                         const std::vector<int32_t>& values) {
    std::vector<VLCCodeEntry> t;
    for (size_t i = 0; i < codes.size(); ++i) {
        t.push_back(VLCCodeEntry{values[i], static_cast<int32_t>(codes[i].bits), codes[i].length});
    }
    return t;
}

using PlainSpec = std::unique_ptr<VLCDecodeSpec, void (*)(VLCDecodeSpec*)>;
using TupleSpec = std::unique_ptr<VLCDecodeUTupleSpec, void (*)(VLCDecodeUTupleSpec*)>;

inline PlainSpec BuildPlain(const std::vector<VLCCodeEntry>& t,
                            const std::vector<int32_t>& levels) {
    VLCDecodeSpec* s = nullptr;
    EXPECT_EQ(zelsVLCDecodeInitAlloc_32s(t.data(), static_cast<int32_t>(t.size()), levels.data(),
                                         static_cast<int32_t>(levels.size()), &s),
              StatusOk);
    return PlainSpec(s, zelsVLCDecodeFree_32s);
}

inline TupleSpec BuildTuple(const std::vector<VLCCodeEntry>& t, const std::vector<int32_t>& levels,
                            int32_t tupleSize, int32_t elementBits) {
    VLCDecodeUTupleSpec* s = nullptr;
    EXPECT_EQ(zelsVLCDecodeUTupleInitAlloc_32s(t.data(), static_cast<int32_t>(t.size()),
                                               levels.data(), static_cast<int32_t>(levels.size()),
                                               tupleSize, elementBits, &s),
              StatusOk);
    return TupleSpec(s, zelsVLCDecodeUTupleFree_32s);
}

// A stream being written, with the furthest bit any decoder window reaches (the padding rule:
// a window of w bits at each code start, and so on).
struct Stream {
    explicit Stream(int lead) : w(lead) {}
    void Window(int bits) { reach = std::max(reach, w.BitCount() + bits); }
    void Put(uint32_t v, int n) { w.Put(v, n); }
    void PutCode(const Code& c, int window) {
        Window(window);
        w.Put(c.bits, c.length);
    }
    // The bytes a decoder may read: through the byte holding the furthest bit reached.
    std::vector<uint8_t> PaddedBytes() const {
        std::vector<uint8_t> b = w.Bytes();
        const int64_t reachBytes = (std::max(reach, w.BitCount()) + 7) / 8;
        b.resize(static_cast<size_t>(reachBytes), 0xA5);
        return b;
    }
    zeltest::TestBitWriter w;
    int64_t reach = 0;
};

// Bit position of a cursor from a base pointer.
inline int64_t BitPos(const uint8_t* base, const uint8_t* p, int32_t offset) {
    return 8 * (p - base) + offset;
}

}  // namespace vlctest

#endif  // ZELAC_TESTS_VLC_VLC_DECODE_TEST_CODES_H
