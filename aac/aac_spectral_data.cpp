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
// Eight ones allow a 12-bit w, so the largest magnitude is 4096 + 4095 = 8191.
constexpr int32_t kMaxEscapePrefix = 8;

// An escape sequence: N ones, a zero, N + 4 bits w; the magnitude 2^(N+4) + w.
bool ReadEscape(BitReader& br, int32_t* pMagnitude) {
    // The bits 1, 0, 00011 give n = 1 and w = 3, hence 32 + 3 = 35. With no leading one the range
    // is 16 to 31.
    int32_t n = 0;
    while (AacGetBits(br, 1) != 0) {
        if (++n > kMaxEscapePrefix) return false;
    }
    *pMagnitude = (1 << (n + 4)) + AacGetField(br, n + 4);
    return true;
}

// Codewords of a book with `dim` values, unsigned (signs after each codeword, escapes when
// `escapes`) or signed; the values come from the book's table of codeword indexes.
template <int32_t dim, bool isUnsigned, bool escapes, typename Table>
ZelStatus DecodeWords(const Table& table, const AacHuffmanBook& huff, BitReader& br,
                      int32_t* pDst, int32_t count) {
    // Each codeword writes dim values even at the end, so count must be a multiple of dim to stay
    // within the destination.
    for (int32_t at = 0; at < count; at += dim) {
        int32_t idx;
        if (!AacDecodeIndex(table, huff.maxLen, br, &idx)) return StatusAacBadQuantValue;
        const AacCodewordValues& cw = huff.values[idx];
        int32_t* v = pDst + at;
        for (int32_t j = 0; j < dim; ++j) v[j] = cw.v[j];
        if constexpr (isUnsigned) {
            // A codeword whose values are all zero has no sign bits, and nothing is read for it.
            if (cw.signBits > 0) {
                // One sign bit per nonzero value in value order: the last value's is the lowest.
                uint32_t signs = br.PeekWord(cw.signBits);
                br.Skip(static_cast<uint32_t>(cw.signBits));
                // Walking backwards pairs the lowest bit with the last nonzero value: 2, 0, 1, 1
                // with sign bits 101 becomes -2, 0, 1, -1.
                for (int32_t j = dim - 1; j >= 0; --j) {
                    if (v[j] == 0) continue;
                    if (signs & 1u) v[j] = -v[j];
                    signs >>= 1;
                }
            }
            if constexpr (escapes) {
                for (int32_t j = 0; j < dim; ++j) {
                    // All signs of a codeword precede its escapes, so the flag value may already
                    // be negated here; the escape supplies only the magnitude.
                    if (v[j] != kEscapeFlag && v[j] != -kEscapeFlag) continue;
                    int32_t m;
                    if (!ReadEscape(br, &m)) return StatusAacBadQuantValue;
                    v[j] = v[j] < 0 ? -m : m;
                }
            }
        }
    }
    return StatusOk;
}

template <int32_t dim, bool isUnsigned, bool escapes>
ZelStatus DecodeBook(const AacHuffmanBook& huff, BitReader& br, int32_t* pDst, int32_t count) {
    // The table type is settled once per call, outside the codeword loop.
    return WithVLCTable(huff.record, [&](auto table) {
        return DecodeWords<dim, isUnsigned, escapes>(table, huff, br, pDst, count);
    });
}

void Zero(int32_t* p, int32_t n) {
    // The test also keeps a negative length from turning into a huge size_t.
    if (n > 0) std::memset(p, 0, sizeof(int32_t) * static_cast<size_t>(n));
}

}  // namespace

// Expects a codebook from 1 to 11, since whatever the cases do not name falls to the default.
// AacParseSpectralData sorts out the others before it calls.
ZelStatus AacDecodeSpectralCodewords(BitReader& br, int32_t* pDst, int32_t count,
                                     int32_t codebook) {
    const AacHuffmanBook& huff = AacSpectralBook(codebook);
    switch (codebook) {
        case 1:
        case 2: return DecodeBook<4, false, false>(huff, br, pDst, count);
        case 3:
        case 4: return DecodeBook<4, true, false>(huff, br, pDst, count);
        case 5:
        case 6: return DecodeBook<2, false, false>(huff, br, pDst, count);
        case 11: return DecodeBook<2, true, true>(huff, br, pDst, count);
        default: return DecodeBook<2, true, false>(huff, br, pDst, count);  // 7 to 10
    }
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
            // A section end indexes the offset table, whose length depends on the sampling rate
            // and window type, so it is checked before the lookup.
            if (sectEnd[s] > numSwb) return StatusBadData;
            // A group stores the lines of its windows together band by band, so offsets scale with
            // the window count: offset 8 in a group of three windows ends at 24.
            const int32_t end = swb[sectEnd[s]] * wins;
            const int32_t cb = sectCb[s];
            if (cb == kAacReservedCodebook) return StatusAacBadCodebook;
            // Zero, noise and intensity bands have no codewords in the stream, so their lines are
            // just cleared.
            if (cb == 0 || cb > 11) {
                Zero(block + q, end - q);
            } else {
                // The copy is taken over only on success: after a failure br stands at the start
                // of the failing section, with earlier sections consumed.
                BitReader section = br;
                const ZelStatus st = AacDecodeSpectralCodewords(section, block + q, end - q, cb);
                if (st != StatusOk) return st;
                br = section;
            }
            if (end > q) q = end;
        }
        // Clears the lines above the last section, so the whole group is defined: three windows of
        // 128 lines make 384 values, less the q already written.
        Zero(block + q, windowLength * wins - q);
        block += windowLength * wins;
    }
    return StatusOk;
}

}  // namespace zel
