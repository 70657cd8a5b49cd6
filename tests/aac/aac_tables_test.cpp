// Integrity of the typed AAC tables: scale-factor bands and Huffman codebooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "aac/aac_band_tables.h"
#include "aac/aac_huffman_codes.h"

namespace {

TEST(AacBandTables, CountsRowsAndShape) {
    // Indexed by sampling frequency index, from 96 kHz down to 8 kHz.
    const int32_t longCounts[12] = {41, 41, 47, 49, 49, 51, 47, 47, 43, 43, 43, 40};
    const int32_t shortCounts[12] = {12, 12, 12, 14, 14, 14, 15, 15, 15, 15, 15, 15};
    // Collects row addresses, not contents, to count how many different rows the tables point to.
    std::vector<const int16_t*> longRows, shortRows;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(zel::AacNumSwbLong[i], longCounts[i]) << i;
        EXPECT_EQ(zel::AacNumSwbShort[i], shortCounts[i]) << i;
        // Long and short rows follow the same rules and differ only in where they end.
        for (auto [row, n, end] : {std::tuple{zel::AacSwbOffsetLong[i], zel::AacNumSwbLong[i], 1024},
                                   std::tuple{zel::AacSwbOffsetShort[i], zel::AacNumSwbShort[i], 128}}) {
            EXPECT_EQ(row[0], 0);
            EXPECT_EQ(row[n], end) << i;
            for (int b = 0; b < n; ++b) {
                // Strictly rising offsets mean that no band is empty.
                EXPECT_LT(row[b], row[b + 1]) << i << " " << b;
                // A width divisible by 4 lets a section end on any band without splitting a
                // quadruple codeword.
                EXPECT_EQ((row[b + 1] - row[b]) % 4, 0) << i << " " << b;
            }
        }
        longRows.push_back(zel::AacSwbOffsetLong[i]);
        shortRows.push_back(zel::AacSwbOffsetShort[i]);
    }
    // std::unique removes only adjacent duplicates, so equal addresses have to be brought together
    // first.
    std::sort(longRows.begin(), longRows.end());
    std::sort(shortRows.begin(), shortRows.end());
    EXPECT_EQ(std::unique(longRows.begin(), longRows.end()) - longRows.begin(), 7);
    EXPECT_EQ(std::unique(shortRows.begin(), shortRows.end()) - shortRows.begin(), 5);
    // Rows shared as the standard shares them.
    EXPECT_EQ(zel::AacSwbOffsetShort[2], zel::AacSwbOffsetShort[0]);
    // These compare addresses: the two indices must use the same row, not equal copies.
    EXPECT_EQ(zel::AacSwbOffsetLong[4], zel::AacSwbOffsetLong[3]);
    EXPECT_EQ(zel::AacSwbOffsetLong[10], zel::AacSwbOffsetLong[8]);
}

TEST(AacBandTables, FortyEightKilohertzRows) {
    // 49 bands need 50 offsets, the last being the end of the spectrum. The final band is 96 lines
    // wide, from 928 to 1024.
    const std::vector<int> longRow = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,
                                      64,  72,  80,  88,  96,  108, 120, 132, 144, 160, 176, 196, 216,
                                      240, 264, 292, 320, 352, 384, 416, 448, 480, 512, 544, 576, 608,
                                      640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 1024};
    const std::vector<int> shortRow = {0, 4, 8, 12, 16, 20, 28, 36, 44, 56, 68, 80, 96, 112, 128};
    EXPECT_EQ(std::vector<int>(zel::AacSwbOffsetLong[3], zel::AacSwbOffsetLong[3] + 50), longRow);
    EXPECT_EQ(std::vector<int>(zel::AacSwbOffsetShort[3], zel::AacSwbOffsetShort[3] + 15), shortRow);
}

// Every codeword fits its length, no codeword is a prefix of another, and the Kraft sum is
// exactly 1 (a complete code: every bit string begins a codeword).
void ExpectCompletePrefixCode(const zel::AacHuffmanCode* codes, int n, int maxLen) {
    // A code of length n adds 2^(32 - n), so even 19 bits count as a whole number, 8192. The
    // complete sum 2^32 does not fit 32 bits, hence the 64-bit type.
    uint64_t kraft = 0;  // in units of 2^-32
    int longest = 0;
    for (int i = 0; i < n; ++i) {
        // Fatal, because the shifts below depend on lengths in this range.
        ASSERT_GE(codes[i].length, 1);
        ASSERT_LE(codes[i].length, 19);
        EXPECT_LT(codes[i].code >> codes[i].length, 1u) << i;
        kraft += uint64_t{1} << (32 - codes[i].length);
        longest = std::max<int>(longest, codes[i].length);
        for (int j = 0; j < n; ++j) {
            // Only codes at least as long as code i can begin with it. Equal lengths are compared
            // too, which catches duplicates.
            if (j == i || codes[j].length < codes[i].length) continue;
            // Dropping the extra low bits leaves the first bits of code j. With code 0 of one bit,
            // the two-bit code 01 would shift down to 0 and be reported.
            EXPECT_NE(codes[j].code >> (codes[j].length - codes[i].length), codes[i].code)
                << i << " is a prefix of " << j;
        }
    }
    EXPECT_EQ(kraft, uint64_t{1} << 32);
    EXPECT_EQ(longest, maxLen);
}

TEST(AacHuffmanCodes, ScaleFactorBook) {
    // The 121 indices stand for scale factor differences from -60 to 60, offset by 60. Index 60 is
    // therefore "no change" and has the one-bit code 0.
    ExpectCompletePrefixCode(zel::AacScaleFactorCodes, 121, 19);
    EXPECT_EQ(zel::AacScaleFactorCodes[60].length, 1);
    EXPECT_EQ(zel::AacScaleFactorCodes[60].code, 0u);
}

TEST(AacHuffmanCodes, SpectralBooks) {
    struct Shape {
        bool isUnsigned;
        int dimension, lav, count, maxLen;
    };
    // The empty first entry lets the codebook number index the array.
    const Shape shapes[12] = {{},
                              {false, 4, 1, 81, 11},  {false, 4, 1, 81, 9},
                              {true, 4, 2, 81, 16},   {true, 4, 2, 81, 12},
                              {false, 2, 4, 81, 13},  {false, 2, 4, 81, 11},
                              {true, 2, 7, 64, 12},   {true, 2, 7, 64, 10},
                              {true, 2, 12, 169, 15}, {true, 2, 12, 169, 12},
                              {true, 2, 16, 289, 12}};
    for (int cb = 1; cb <= 11; ++cb) {
        // Adds the codebook number to failures raised inside the helper, which does not know it.
        SCOPED_TRACE(cb);
        const zel::AacCodebook& b = zel::AacCodebookTable[cb];
        EXPECT_EQ(b.isUnsigned, shapes[cb].isUnsigned);
        EXPECT_EQ(b.dimension, shapes[cb].dimension);
        EXPECT_EQ(b.lav, shapes[cb].lav);
        // Fatal, since the helper walks the codes up to this count.
        ASSERT_EQ(b.count, shapes[cb].count);
        int values = 1;
        // The count must equal all combinations of element values: 3^4 = 81 for book 1, 9^2 = 81
        // for book 5 and 17^2 = 289 for book 11.
        for (int d = 0; d < b.dimension; ++d) values *= b.isUnsigned ? b.lav + 1 : 2 * b.lav + 1;
        EXPECT_EQ(values, b.count);
        ExpectCompletePrefixCode(b.codes, b.count, shapes[cb].maxLen);
    }
    EXPECT_EQ(zel::AacCodebookTable[0].count, 0);
    EXPECT_EQ(zel::AacCodebookTable[12].count, 0);
    // The all-zero tuple of the books built for it has the shortest code.
    EXPECT_EQ(zel::AacCodebookTable[1].codes[40].length, 1);
    // Elements of unsigned books start at 0, so their zero tuple is index 0.
    EXPECT_EQ(zel::AacCodebookTable[3].codes[0].length, 1);
    // Elements of signed books start at -lav, which puts the zero tuple in the middle: 4 x 9 + 4 =
    // 40 here, and 27 + 9 + 3 + 1 = 40 in book 1.
    EXPECT_EQ(zel::AacCodebookTable[5].codes[40].length, 1);
    EXPECT_EQ(zel::AacCodebookTable[7].codes[0].length, 1);
}

}  // namespace
