// Integrity of the Huffman code directory and the decoder tables built from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp3/huffman_tables.h"
#include "tests/common/test_bit_writer.h"
#include "zelac.h"

namespace {

using zel::HuffmanDirectory_MP3;

// Writes the code most significant bit first, keeping leading zeros: code 1 of length 3 becomes
// "001".
std::string Bits(uint32_t code, uint32_t len) {
    std::string s;
    for (int i = static_cast<int>(len) - 1; i >= 0; --i) s += ((code >> i) & 1u) ? '1' : '0';
    return s;
}

TEST(Mp3HuffmanTables, DirectoryFields) {
    const uint32_t xlen[34] = {0, 2, 3, 3, 0, 4, 4, 6, 6, 6, 8, 8, 8, 16, 0, 16, 16, 16, 16, 16,
                               16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 4, 4};
    const uint32_t linbits[34] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,  2, 3, 4, 6, 8,
                                  10, 13, 4, 5, 6, 7, 8, 9, 11, 13, 0, 0};
    for (int t = 0; t < 34; ++t) {
        SCOPED_TRACE(t);
        const auto& e = HuffmanDirectory_MP3[t];
        EXPECT_EQ(e.xlen, xlen[t]);
        EXPECT_EQ(e.linbits, linbits[t]);
        // linmax is a power of two, not the largest escape value: 4 linbits give 16, and tables
        // without linbits hold 0.
        EXPECT_EQ(e.linmax, linbits[t] ? 1u << linbits[t] : 0u);
        EXPECT_EQ(e.codes == nullptr, xlen[t] == 0);
    }
    // Tables 16 to 23 share one code array and 24 to 31 another; within each group only the
    // linbits differ.
    for (int t = 17; t < 24; ++t) EXPECT_EQ(HuffmanDirectory_MP3[t].codes, HuffmanDirectory_MP3[16].codes);
    for (int t = 25; t < 32; ++t) EXPECT_EQ(HuffmanDirectory_MP3[t].codes, HuffmanDirectory_MP3[24].codes);
}

// Each code table is prefix-free and complete (Kraft sum exactly 1), every code fits its length,
// and the longest codes are the standard's.
TEST(Mp3HuffmanTables, CodesArePrefixFreeAndComplete) {
    // Leaves out 0, 4 and 14, which have no codes, and the tables that share the arrays of 16 and
    // 24.
    const int distinct[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24, 32, 33};
    for (int t : distinct) {
        SCOPED_TRACE(t);
        const auto& e = HuffmanDirectory_MP3[t];
        // Tables 32 and 33 have xlen 4, so their 16 entries are the quadruples rather than pairs.
        const int n = static_cast<int>(e.xlen * e.xlen);
        uint64_t kraft = 0;  // in units of 2^-32
        uint32_t longest = 0;
        std::vector<std::string> codes;
        for (int i = 0; i < n; ++i) {
            const uint32_t code = e.codes[2 * i], len = e.codes[2 * i + 1];
            ASSERT_GE(len, 1u);
            ASSERT_LE(len, 19u);
            // A bit above the length would be dropped by Bits and escape the prefix check.
            EXPECT_LT(code, 1u << len);
            // A code of length 1 adds 2^31 and one of length 19 adds 2^13. A complete code reaches
            // 2^32, which needs the 64-bit sum. The length checks above keep the shift in range.
            kraft += uint64_t{1} << (32 - len);
            longest = std::max(longest, len);
            codes.push_back(Bits(code, len));
        }
        EXPECT_EQ(kraft, uint64_t{1} << 32);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j) {
                    // rfind with position 0 returns 0 exactly when codes[j] begins with codes[i],
                    // so two equal codes fail as well.
                    EXPECT_NE(codes[j].rfind(codes[i], 0), 0u) << codes[i] << " prefixes " << codes[j];
                }
        // Zero means that no longest length is checked for this table.
        const uint32_t expectLongest = t == 13 ? 19 : t == 15 ? 13 : t == 16 ? 17 : t == 24 ? 12 : 0;
        if (expectLongest) {
            EXPECT_EQ(longest, expectLongest);
        }
    }
}

TEST(Mp3HuffmanTables, SpotCodes) {
    const uint16_t* t1 = HuffmanDirectory_MP3[1].codes;
    EXPECT_EQ(t1[0], 1);
    EXPECT_EQ(t1[1], 1);  // (0, 0): 1
    EXPECT_EQ(t1[2], 1);
    EXPECT_EQ(t1[3], 3);  // (0, 1): 001
    const uint16_t* b = HuffmanDirectory_MP3[33].codes;
    for (int q = 0; q < 16; ++q) {
        // The fixed-length table: each code is the 4-bit complement of its index, so q = 5 has
        // code 10 (1010).
        EXPECT_EQ(b[2 * q], 15 - q);
        EXPECT_EQ(b[2 * q + 1], 4);
    }
    const uint16_t* a = HuffmanDirectory_MP3[32].codes;
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 1);  // quadruple 0000: 1
}

// Table 24: x = 15 with the escape bits 1111 decodes to 30.
TEST(Mp3HuffmanTables, EscapeMagnitude) {
    // Entries are code and length pairs in rows of 16 by x, so (15, 0) is entry 240 and starts at
    // element 480.
    const uint16_t* c = HuffmanDirectory_MP3[24].codes + 2 * (15 * 16 + 0);
    zeltest::TestBitWriter w;
    w.Put(c[0], c[1]);
    w.Put(0xF, 4);  // linbits of table 24
    // Only x gets a sign bit, as y is zero and has neither sign nor escape bits.
    w.Put(0, 1);    // sign: positive
    // Counted before the padding is added, so the budget ends right after the sign bit.
    const int bits = static_cast<int>(w.BitCount());
    w.Put(0, 32);  // the 6 bytes past the budget's last byte that a decoder may read
    w.Put(0, 24);
    std::vector<uint8_t> s = w.Bytes();
    GranuleSideInfo_MP3 g{};
    g.part2_3_length = bits;
    g.big_values = 1;
    // The same table in all three regions, so the region limits cannot affect which one decodes
    // the single pair.
    g.table_select[0] = g.table_select[1] = g.table_select[2] = 24;
    g.region0_count = 7, g.region1_count = 7;
    FrameHeader_MP3 h{};
    h.ID = 1, h.layer = 1;
    int32_t is[576], bound = -1, off = 0;
    uint8_t* p = s.data();
    ASSERT_EQ(zelsHuffmanDecode_MP3_1u32s(&p, &off, is, &bound, &g, &h, bits), StatusOk);
    EXPECT_EQ(is[0], 30);
    EXPECT_EQ(is[1], 0);
    // The zero y after x is not counted, though the pair covers two values.
    EXPECT_EQ(bound, 1);
}

}  // namespace
