// Decoding structures of the AAC Huffman codebooks: VLC lookup tables built once at load time from
// the typed codes (vlc/vlc_table_walk.h walks them), yielding the codeword's index.
#ifndef ZELAC_AAC_AAC_HUFFMAN_BOOKS_H
#define ZELAC_AAC_AAC_HUFFMAN_BOOKS_H

#include <cstdint>

#include "vlc/bit_reader.h"
#include "vlc/vlc_decode_spec.h"
#include "vlc/vlc_table_walk.h"

namespace zel {

// The values of one spectral codeword index in stream order (magnitudes for unsigned books), and
// for unsigned books the number of sign bits that follow it (its nonzero values).
struct AacCodewordValues {
    int8_t v[4];
    int32_t signBits;
};

// One codebook's lookup table; spectral books also index their codeword values.
struct AacHuffmanBook {
    const VLCDecodeRecord* record;  // null for books without codewords
    int32_t maxLen;
    const AacCodewordValues* values;  // spectral books: per codeword index; else null
};

// The scale-factor book, and spectral books 1..11 (entries 0 and 12 have no record).
const AacHuffmanBook& AacScaleFactorBook();
const AacHuffmanBook& AacSpectralBook(int32_t codebook);

// Reads one codeword with table (a VLCTable of the book's record): its index, or false for bits
// that begin no codeword (the books are complete codes, so every bit string begins one). The
// reader refills word-wise (maxLen is at most 19).
template <typename Table>
inline bool AacDecodeIndex(const Table& table, int32_t maxLen, BitReader& br, int32_t* pIndex) {
    uint32_t leaf;
    int32_t used;
    if (!table.Lookup(br.PeekWord(maxLen), maxLen, &leaf, &used)) return false;
    br.Skip(static_cast<uint32_t>(used));
    *pIndex = table.Value(leaf);
    return true;
}

}  // namespace zel

#endif  // ZELAC_AAC_AAC_HUFFMAN_BOOKS_H
