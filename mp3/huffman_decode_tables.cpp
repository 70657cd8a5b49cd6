// Builds the decoder's tables from the typed codes once, at load time: for every first-level
// index, the code that its bits start with and, where they are there, its sign bits.
#include "mp3/huffman_decode_tables.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "mp3/huffman_tables.h"

namespace zel {
namespace {

// The distinct code tables: 1..13, 15, 16 and 24 (16..23 and 24..31 share codes).
constexpr int32_t kDistinct = 15;
constexpr int32_t kDistinctTable[kDistinct] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24};

// The widest first level: 2^10 four-byte entries, so that the tables of a granule's regions stay
// in the first-level cache together.
constexpr int32_t kWidestFirstBits = 10;

struct Trie {
    struct Node {
        int32_t child[2] = {-1, -1};
        int32_t leaf = -1;  // the value: x * 16 + y for pairs, 8v + 4w + 2x + y for quadruples
    };
    std::vector<Node> nodes{1};
    int32_t maxLength = 0;

    // A big-value table's xlen^2 pairs, or a count1 table's 16 quadruples.
    Trie(const HuffmanTableEntry_MP3& t, bool quads) {
        const uint32_t count = quads ? 16 : t.xlen * t.xlen;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t value = quads ? i : i / t.xlen * 16 + i % t.xlen;
            Insert(t.codes[2 * i], static_cast<int32_t>(t.codes[2 * i + 1]), static_cast<int32_t>(value));
        }
    }

    void Insert(uint32_t code, int32_t len, int32_t value) {
        maxLength = std::max(maxLength, len);
        int32_t n = 0;
        for (int32_t i = len - 1; i >= 0; --i) {
            const uint32_t b = (code >> i) & 1u;
            if (nodes[n].child[b] < 0) {
                nodes[n].child[b] = static_cast<int32_t>(nodes.size());
                nodes.emplace_back();
            }
            n = nodes[n].child[b];
        }
        nodes[n].leaf = value;
    }

    // The node that the first k bits of v (k bits wide) lead to, stopping at a leaf; *used is
    // the bits taken.
    int32_t Walk(uint32_t v, int32_t k, int32_t* used) const {
        int32_t n = 0, u = 0;
        while (u < k && nodes[n].leaf < 0) {
            n = nodes[n].child[(v >> (k - 1 - u++)) & 1];
            if (n < 0) std::abort();  // the codes are complete: every path ends in a leaf
        }
        *used = u;
        return n;
    }
};

// Appends the two children of trie node n and returns their index.
uint16_t Flatten(const Trie& trie, int32_t n, std::vector<uint16_t>& out) {
    const size_t at = out.size();
    out.resize(at + 2);
    for (int32_t b = 0; b < 2; ++b) {
        const int32_t c = trie.nodes[n].child[b];
        if (c < 0) std::abort();
        const int32_t leaf = trie.nodes[c].leaf;
        out[at + b] = leaf >= 0 ? static_cast<uint16_t>(kHuffLeaf_MP3 | leaf) : Flatten(trie, c, out);
    }
    return static_cast<uint16_t>(at);
}

struct Built {
    std::vector<uint32_t> first;
    std::vector<uint16_t> nodes;
    HuffmanDecodeTable_MP3 view{};

    void Publish(int32_t firstBits, int32_t maxCodeBits, int32_t zeroQuadOnes = 0) {
        view = {first.data(), nodes.empty() ? nullptr : nodes.data(), firstBits, maxCodeBits,
                zeroQuadOnes};
    }
};

// Bit i (from 0, most significant first) of the k-bit index v.
uint32_t BitOf(uint32_t v, int32_t k, int32_t i) { return (v >> (k - 1 - i)) & 1u; }

// Big-value pairs; escapes: the codes of tables 16..31, whose magnitude 15 takes escape bits.
void BuildPairs(const HuffmanTableEntry_MP3& t, bool escapes, Built& b) {
    const Trie trie(t, false);
    const int32_t k = std::min(trie.maxLength + 2, kWidestFirstBits);
    b.first.resize(size_t{1} << k);
    for (uint32_t v = 0; v < (1u << k); ++v) {
        int32_t used;
        const int32_t n = trie.Walk(v, k, &used);
        const int32_t leaf = trie.nodes[n].leaf;
        if (leaf < 0) {
            b.first[v] = kHuffSubtree_MP3 | Flatten(trie, n, b.nodes);
            continue;
        }
        const int32_t x = leaf >> 4, y = leaf & 15;
        if ((escapes && (x == 15 || y == 15)) || used + (x != 0) + (y != 0) > k) {
            b.first[v] = kHuffPartial_MP3 | static_cast<uint32_t>(x | y << 8 | used << 16);
            continue;
        }
        const int32_t sx = x != 0 && BitOf(v, k, used++) ? -x : x;
        const int32_t sy = y != 0 && BitOf(v, k, used++) ? -y : y;
        b.first[v] = static_cast<uint8_t>(sx) | static_cast<uint32_t>(static_cast<uint8_t>(sy)) << 8 |
                     static_cast<uint32_t>(used) << 16;
    }
    b.Publish(k, trie.maxLength);
}

// Count1 quadruples: every code with its (up to four) signs fits the first level.
void BuildQuads(const HuffmanTableEntry_MP3& t, Built& b) {
    const Trie trie(t, true);
    const int32_t k = trie.maxLength + 4;
    b.first.resize(size_t{1} << k);
    for (uint32_t v = 0; v < (1u << k); ++v) {
        int32_t used;
        const int32_t q = trie.nodes[trie.Walk(v, k, &used)].leaf;
        uint32_t e = 0;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t m = (q >> (3 - i)) & 1;
            const int32_t s = m != 0 && BitOf(v, k, used++) ? -m : m;
            e |= static_cast<uint32_t>(s & 3) << (2 * i);
        }
        b.first[v] = e | static_cast<uint32_t>(used) << 8;
    }
    const uint32_t zeroLength = t.codes[1];
    if (t.codes[0] != (1u << zeroLength) - 1) std::abort();  // runs of zeros are runs of ones
    b.Publish(k, trie.maxLength, static_cast<int32_t>(zeroLength));
}

struct DecodeTables {
    Built pairs[kDistinct];
    Built quads[2];
    const HuffmanDecodeTable_MP3* byTable[32] = {};

    DecodeTables() {
        for (int32_t i = 0; i < kDistinct; ++i) {
            const int32_t t = kDistinctTable[i];
            BuildPairs(HuffmanDirectory_MP3[t], t >= 16, pairs[i]);
        }
        for (int32_t t = 0; t < 32; ++t) {
            const int32_t shared = t >= 24 ? 24 : t >= 16 ? 16 : t;
            for (int32_t i = 0; i < kDistinct; ++i)
                if (kDistinctTable[i] == shared) byTable[t] = &pairs[i].view;
        }
        BuildQuads(HuffmanDirectory_MP3[kCount1TableA_MP3], quads[0]);
        BuildQuads(HuffmanDirectory_MP3[kCount1TableB_MP3], quads[1]);
    }
};

const DecodeTables kTables;

}  // namespace

const HuffmanDecodeTable_MP3* HuffmanDecodeTableOf_MP3(int32_t table) {
    return table >= 0 && table < 32 ? kTables.byTable[table] : nullptr;
}

const HuffmanDecodeTable_MP3& Count1DecodeTableOf_MP3(int32_t select) {
    return kTables.quads[select == 1].view;
}

}  // namespace zel
