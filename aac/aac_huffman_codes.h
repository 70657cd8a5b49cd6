// The Huffman codebooks of AAC as the standard prints them: codeword and length per index.
#ifndef ZELAC_AAC_AAC_HUFFMAN_CODES_H
#define ZELAC_AAC_AAC_HUFFMAN_CODES_H

#include <cstdint>

namespace zel {

struct AacHuffmanCode {
    uint32_t code;   // right-aligned
    uint8_t length;  // bits
};

// Scale-factor codebook: index 0..120, a difference of index - 60.
extern const AacHuffmanCode AacScaleFactorCodes[121];

// A spectral codebook. Index of a quadruple (a, b, c, d): 27 a' + 9 b' + 3 c' + d', of a pair
// (y, z): m y' + z', with v' = v + lav for signed books and v' = v for unsigned ones, m = 2 lav + 1
// or lav + 1. Unsigned books code magnitudes, their signs follow the codeword.
struct AacCodebook {
    bool isUnsigned;
    int32_t dimension;  // 4 or 2
    int32_t lav;        // largest absolute value (16 in book 11: escape follows)
    int32_t count;      // codewords
    const AacHuffmanCode* codes;
};

// Books 0..12; books 0 and 12 have no codewords (count 0, codes null).
extern const AacCodebook AacCodebookTable[13];

}  // namespace zel

#endif  // ZELAC_AAC_AAC_HUFFMAN_CODES_H
