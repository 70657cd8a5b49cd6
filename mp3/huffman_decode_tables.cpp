// Builds the decoder's node arrays from the typed codes once, at load time.
#include "mp3/huffman_decode_tables.h"

#include <cstdlib>
#include <vector>

#include "mp3/huffman_tables.h"

namespace zel {
namespace {

// The distinct code tables: 1..13, 15, 16 and 24 (16..23 and 24..31 share codes).
constexpr int32_t kDistinct = 15;
constexpr int32_t kDistinctTable[kDistinct] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24};

struct Trie {
    struct Node {
        int32_t child[2] = {-1, -1};
        int32_t leaf = -1;  // x * 16 + y
    };
    std::vector<Node> nodes{1};

    void Insert(uint32_t code, int32_t len, int32_t value) {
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
};

uint16_t Leaf(int32_t value, int32_t used) {
    return static_cast<uint16_t>(kHuffLeaf_MP3 | (used << 8) | value);
}

// Appends the two children of trie node n and returns their index.
uint16_t Flatten(const Trie& trie, int32_t n, std::vector<uint16_t>& out) {
    const size_t at = out.size();
    out.resize(at + 2);
    for (int32_t b = 0; b < 2; ++b) {
        const int32_t c = trie.nodes[n].child[b];
        if (c < 0) std::abort();  // the codes are complete: every path ends in a leaf
        out[at + b] = trie.nodes[c].leaf >= 0 ? Leaf(trie.nodes[c].leaf, 1) : Flatten(trie, c, out);
    }
    return static_cast<uint16_t>(at);
}

std::vector<uint16_t> BuildNodes(const HuffmanTableEntry_MP3& t) {
    Trie trie;
    for (uint32_t x = 0; x < t.xlen; ++x)
        for (uint32_t y = 0; y < t.xlen; ++y) {
            const uint16_t* c = t.codes + 2 * (x * t.xlen + y);
            trie.Insert(c[0], c[1], static_cast<int32_t>(x * 16 + y));
        }
    constexpr int32_t k = kHuffFirstBits_MP3;
    std::vector<uint16_t> out(size_t{1} << k);
    for (uint32_t v = 0; v < (1u << k); ++v) {
        int32_t n = 0, used = 0;
        while (used < k && trie.nodes[n].leaf < 0)
            n = trie.nodes[n].child[(v >> (k - 1 - used++)) & 1];
        out[v] = trie.nodes[n].leaf >= 0 ? Leaf(trie.nodes[n].leaf, used) : Flatten(trie, n, out);
    }
    return out;
}

struct DecodeTables {
    std::vector<uint16_t> nodes[kDistinct];
    uint8_t count1A[32];

    DecodeTables() {
        for (int32_t i = 0; i < kDistinct; ++i)
            nodes[i] = BuildNodes(HuffmanDirectory_MP3[kDistinctTable[i]]);
        const uint16_t* a = HuffmanDirectory_MP3[kCount1TableA_MP3].codes;
        for (uint32_t u = 0; u < 32; ++u) {
            for (uint32_t q = 1; q < 16; ++q) {  // the codes that start with 0
                const uint32_t len = a[2 * q + 1];
                if ((u >> (6 - len)) == a[2 * q]) count1A[u] = static_cast<uint8_t>(len << 4 | q);
            }
        }
    }
};

const DecodeTables kTables;

}  // namespace

const uint16_t* HuffmanDecodeNodes_MP3(int32_t table) {
    const int32_t shared = table >= 24 ? 24 : table >= 16 ? 16 : table;
    for (int32_t i = 0; i < kDistinct; ++i)
        if (kDistinctTable[i] == shared) return kTables.nodes[i].data();
    return nullptr;
}

const uint8_t* Count1DecodeTableA_MP3() { return kTables.count1A; }

}  // namespace zel
