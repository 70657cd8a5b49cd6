// The Layer III Huffman code directory: the big-value tables 0..31 and the count1 quadruple
// tables A (32) and B (33), one source for the decoder's tables and every encoder.
#ifndef ZELAC_MP3_HUFFMAN_TABLES_H
#define ZELAC_MP3_HUFFMAN_TABLES_H

#include <cstdint>

namespace zel {

struct HuffmanTableEntry_MP3 {
    uint32_t xlen;     // values per row of the code table; 0 for tables 0, 4 and 14
    uint32_t linbits;  // escape bits of tables 16..31, else 0
    uint32_t linmax;   // 1 << linbits for tables with escape bits, else 0
    const uint16_t* codes;  // (code, length) pairs right-aligned; null for tables 0, 4 and 14
};

constexpr int32_t kHuffmanTableCount_MP3 = 34;
constexpr int32_t kCount1TableA_MP3 = 32;
constexpr int32_t kCount1TableB_MP3 = 33;

// Big-value tables: xlen x xlen pairs indexed x * xlen + y (magnitudes, escaped ones as 15);
// tables 16..23 share table 16's codes and 24..31 table 24's. Count1 tables: 16 pairs indexed
// 8v + 4w + 2x + y.
extern const HuffmanTableEntry_MP3 HuffmanDirectory_MP3[kHuffmanTableCount_MP3];

// Largest magnitude a big-value table codes: xlen - 1, or 15 + 2^linbits - 1 with escapes.
inline uint32_t MaxMagnitude_MP3(const HuffmanTableEntry_MP3& t) {
    return t.linbits > 0 ? 15u + (1u << t.linbits) - 1u : t.xlen - 1u;
}

}  // namespace zel

#endif  // ZELAC_MP3_HUFFMAN_TABLES_H
