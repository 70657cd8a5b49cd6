// spectral_data: the Huffman-coded quantised values of every section.
#include <cstring>

#include "aac/aac_band_tables.h"
#include "aac/aac_bit_reader.h"
#include "aac/aac_huffman_books.h"
#include "aac/aac_huffman_codes.h"
#include "aac/aac_noiseless.h"

namespace zel {
namespace {

constexpr int32_t kEscapeFlag = 16;
constexpr int32_t kMaxEscapePrefix = 8;

// An escape sequence: N ones, a zero, N + 4 bits w; the magnitude 2^(N+4) + w.
bool ReadEscape(BitReader& br, int32_t* pMagnitude) {
    int32_t n = 0;
    while (AacGetBits(br, 1) != 0) {
        if (++n > kMaxEscapePrefix) return false;
    }
    *pMagnitude = (1 << (n + 4)) + AacGetField(br, n + 4);
    return true;
}

// The values of codeword index idx (stream order), magnitudes for unsigned books.
void IndexValues(const AacCodebook& book, int32_t idx, int32_t* v) {
    const int32_t base = book.isUnsigned ? book.lav + 1 : 2 * book.lav + 1;
    const int32_t shift = book.isUnsigned ? 0 : book.lav;
    for (int32_t j = book.dimension - 1; j >= 0; --j) {
        v[j] = idx % base - shift;
        idx /= base;
    }
}

template <typename Table>
ZelStatus DecodeWords(const Table& table, int32_t maxLen, const AacCodebook& book, bool escapes,
                      BitReader& br, int32_t* pDst, int32_t count) {
    for (int32_t at = 0; at < count; at += book.dimension) {
        int32_t idx;
        if (!AacDecodeIndex(table, maxLen, br, &idx)) return StatusAacBadQuantValue;
        int32_t* v = pDst + at;
        IndexValues(book, idx, v);
        if (!book.isUnsigned) continue;
        for (int32_t j = 0; j < book.dimension; ++j) {
            if (v[j] != 0 && AacGetBits(br, 1) != 0) v[j] = -v[j];
        }
        if (!escapes) continue;
        for (int32_t j = 0; j < book.dimension; ++j) {
            if (v[j] != kEscapeFlag && v[j] != -kEscapeFlag) continue;
            int32_t m;
            if (!ReadEscape(br, &m)) return StatusAacBadQuantValue;
            v[j] = v[j] < 0 ? -m : m;
        }
    }
    return StatusOk;
}

void Zero(int32_t* p, int32_t n) {
    if (n > 0) std::memset(p, 0, sizeof(int32_t) * static_cast<size_t>(n));
}

}  // namespace

ZelStatus AacDecodeSpectralCodewords(BitReader& br, int32_t* pDst, int32_t count,
                                     int32_t codebook) {
    const AacCodebook& book = AacCodebookTable[codebook];
    const AacHuffmanBook& huff = AacSpectralBook(codebook);
    const bool escapes = codebook == 11;
    return WithVLCTable(huff.record, [&](auto table) {
        return DecodeWords(table, huff.maxLen, book, escapes, br, pDst, count);
    });
}

ZelStatus AacParseSpectralData(BitReader& br, int32_t* pQuantSpec, int32_t numWindowGroups,
                               const int32_t* windowGroupLength, const int32_t* numSec,
                               const uint8_t* sectCb, const uint8_t* sectEnd,
                               int32_t samplingIndex, int32_t windowLength) {
    const bool isShort = windowLength == 128;
    const int16_t* swb = AacSwbOffsets(isShort, samplingIndex);
    const int32_t numSwb = AacNumSwb(isShort, samplingIndex);
    int32_t* block = pQuantSpec;
    int32_t s = 0;
    for (int32_t g = 0; g < numWindowGroups; ++g) {
        const int32_t wins = windowGroupLength[g];
        int32_t q = 0;
        for (int32_t i = 0; i < numSec[g]; ++i, ++s) {
            if (sectEnd[s] > numSwb) return StatusBadData;
            const int32_t end = swb[sectEnd[s]] * wins;
            const int32_t cb = sectCb[s];
            if (cb == kAacReservedCodebook) return StatusAacBadCodebook;
            if (cb == 0 || cb > 11) {
                Zero(block + q, end - q);
            } else {
                BitReader section = br;
                const ZelStatus st = AacDecodeSpectralCodewords(section, block + q, end - q, cb);
                if (st != StatusOk) return st;
                br = section;
            }
            if (end > q) q = end;
        }
        Zero(block + q, windowLength * wins - q);
        block += windowLength * wins;
    }
    return StatusOk;
}

}  // namespace zel
