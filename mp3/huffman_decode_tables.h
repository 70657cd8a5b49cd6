// Decoder tables of the Layer III Huffman codes, built from HuffmanDirectory_MP3 when the
// library loads.
//
// A big-value table is a first level indexed by the next `firstBits` bits, with binary subtrees
// for the codes longer than that. A first-level entry is one of:
// - below kHuffPartial_MP3: a pair complete with its sign bits: bits 7..0 x and bits 15..8 y as
//   signed 8-bit values, bits 20..16 the bits it uses (code and signs);
// - kHuffPartial_MP3 set: a code within the first level whose escape or sign bits are not all
//   there: bits 7..0 and 15..8 the magnitudes x and y, bits 20..16 the code's length;
// - kHuffSubtree_MP3 set: a longer code: bits 15..0 index the two children (for bit b at index +
//   b) in `nodes` of the node that the first-level bits reach.
// A node entry with kHuffLeaf_MP3 set is a leaf, bits 7..4 x and bits 3..0 y; any other entry
// indexes that node's two children.
//
// A count1 table has only a first level, of complete quadruples with their signs: bits 1..0 v,
// 3..2 w, 5..4 x and 7..6 y as signed 2-bit values, bits 11..8 the bits it uses.
#ifndef ZELAC_MP3_HUFFMAN_DECODE_TABLES_H
#define ZELAC_MP3_HUFFMAN_DECODE_TABLES_H

#include <cstdint>

namespace zel {

constexpr uint32_t kHuffPartial_MP3 = 1u << 24;
constexpr uint32_t kHuffSubtree_MP3 = 1u << 25;
constexpr uint16_t kHuffLeaf_MP3 = 0x8000;

struct HuffmanDecodeTable_MP3 {
    const uint32_t* first;  // 2^firstBits entries
    const uint16_t* nodes;  // the subtrees; null for count1 tables
    int32_t firstBits;
    int32_t maxCodeBits;    // the longest code
    int32_t zeroQuadOnes;   // count1 tables: the quadruple 0 is this many 1 bits (A 1, B 4)
};

// The decoder table of big-value table t (1..31 except 4 and 14), else null.
const HuffmanDecodeTable_MP3* HuffmanDecodeTableOf_MP3(int32_t table);

// The decoder table of count1 table A (select 0) or B (select 1).
const HuffmanDecodeTable_MP3& Count1DecodeTableOf_MP3(int32_t select);

}  // namespace zel

#endif  // ZELAC_MP3_HUFFMAN_DECODE_TABLES_H
