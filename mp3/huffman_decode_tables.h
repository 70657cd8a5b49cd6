// Decoder tables of the Layer III Huffman codes, built from HuffmanDirectory_MP3 when the
// library loads.
//
// A big-value table is a first level of 2^kHuffFirstBits_MP3 entries indexed by the next
// kHuffFirstBits_MP3 bits, followed by binary subtrees. An entry with bit 15 set is a leaf: bits
// 11..8 the bits it uses (of those at the first level, 1 in a subtree), bits 7..4 x, bits 3..0 y. Any other entry is the index of a node's
// two children (the child for bit b at index + b). Count1 table A is a 32-entry table indexed by
// the five bits after a leading 0 (a leading 1 is the quadruple 0): bits 6..4 the code length,
// bits 3..0 the quadruple 8v + 4w + 2x + y.
#ifndef ZELAC_MP3_HUFFMAN_DECODE_TABLES_H
#define ZELAC_MP3_HUFFMAN_DECODE_TABLES_H

#include <cstdint>

namespace zel {

constexpr uint16_t kHuffLeaf_MP3 = 0x8000;
constexpr int32_t kHuffFirstBits_MP3 = 8;

// The node array of big-value table t (1..31 except 4 and 14), else null.
const uint16_t* HuffmanDecodeNodes_MP3(int32_t table);

// Count1 table A's look-up table (32 entries).
const uint8_t* Count1DecodeTableA_MP3();

}  // namespace zel

#endif  // ZELAC_MP3_HUFFMAN_DECODE_TABLES_H
