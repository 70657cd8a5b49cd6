// Hand-made individual channel streams: fields, sections, scale factors and spectral codewords
// written with the typed codebooks.
#ifndef ZELAC_TESTS_AAC_AAC_CHANNEL_BITS_H
#define ZELAC_TESTS_AAC_AAC_CHANNEL_BITS_H

#include <cstdlib>
#include <vector>

#include "aac/aac_huffman_codes.h"
#include "tests/aac/aac_bits.h"

namespace zeltest {

struct ChannelBits {
    AacFields f;

    void Put(uint32_t v, int n) { f.push_back({v, n}); }
    // ics_info of one long window, or of eight short ones with their grouping bits.
    void IcsLong(int maxSfb) { Append(f, {{0, 1}, {0, 2}, {0, 1}, {uint32_t(maxSfb), 6}, {0, 1}}); }
    void IcsShort(int maxSfb, uint32_t grouping) {
        Append(f, {{0, 1}, {2, 2}, {0, 1}, {uint32_t(maxSfb), 4}, {grouping, 7}});
    }
    // A section of len bands: the codebook and the length increments with escapes.
    void Section(int cb, int len, bool isShort = false) {
        const int bits = isShort ? 3 : 5, esc = isShort ? 7 : 31;
        Put(uint32_t(cb), 4);
        while (len >= esc) {
            Put(uint32_t(esc), bits);
            len -= esc;
        }
        Put(uint32_t(len), bits);
    }
    // A scale-factor difference d (-60..60).
    void ScaleFactor(int d) {
        const zel::AacHuffmanCode& c = zel::AacScaleFactorCodes[d + 60];
        Put(c.code, c.length);
    }
    // One codeword of book cb for the values v (its dimension), with signs and escapes.
    void Codeword(int cb, const std::vector<int>& v) {
        const zel::AacCodebook& b = zel::AacCodebookTable[cb];
        int idx = 0;
        for (int x : v) {
            int m = b.isUnsigned ? std::abs(x) : x + b.lav;
            if (cb == 11 && m > 16) m = 16;
            idx = idx * (b.isUnsigned ? b.lav + 1 : 2 * b.lav + 1) + m;
        }
        Put(b.codes[idx].code, b.codes[idx].length);
        if (!b.isUnsigned) return;
        for (int x : v) {
            if (x != 0) Put(x < 0, 1);
        }
        for (int x : v) {
            if (cb == 11 && std::abs(x) >= 16) Escape(std::abs(x));
        }
    }
    // The escape sequence of a magnitude m (16..8191): N ones, a zero, N + 4 bits.
    void Escape(int m) {
        int n = 0;
        while ((m >> (n + 5)) != 0) ++n;
        for (int i = 0; i < n; ++i) Put(1, 1);
        Put(0, 1);
        Put(uint32_t(m - (1 << (n + 4))), n + 4);
    }
};

}  // namespace zeltest

#endif  // ZELAC_TESTS_AAC_AAC_CHANNEL_BITS_H
