// Layer III Huffman writers and bit counters over HuffmanDirectory_MP3.
#ifndef ZELAC_MP3_HUFFMAN_ENCODE_H
#define ZELAC_MP3_HUFFMAN_ENCODE_H

#include <cstdint>

#include "vlc/bit_writer.h"

namespace zel {

// Bits of (count + 1) / 2 pairs with big-value table `table` (0..31), or -1 when a magnitude is
// beyond the table's range; tables 0, 4 and 14 cost nothing whatever the values.
int64_t CountBigValuesMP3(const int32_t* values, int32_t count, int32_t table);

// Bits of count / 4 quadruples with count1 table A (0) or B (1), or -1 for a magnitude above 1.
int64_t CountCount1MP3(const int32_t* values, int32_t count, int32_t tableB);

// Writers: each returns the bits it wrote. The values must be within the table's range (as the
// counters above check).
int64_t EncodeBigValuesMP3(const int32_t* values, int32_t count, BitWriterMP3& w, int32_t table);
int64_t EncodeCount1MP3(const int32_t* values, int32_t count, BitWriterMP3& w, int32_t tableB);
int64_t StuffOnesMP3(BitWriterMP3& w, int64_t n);

}  // namespace zel

#endif  // ZELAC_MP3_HUFFMAN_ENCODE_H
