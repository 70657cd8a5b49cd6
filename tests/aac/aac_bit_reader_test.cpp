// The AAC bit reader against the four-byte big-endian load it stands for.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "aac/aac_bit_reader.h"

namespace {

// The next n bits as a load of four bytes at the byte pointer, cleared of the used bits.
uint32_t FourByteLoad(const uint8_t* p, int off, int n) {
    const uint32_t w = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    // The left shift drops the off bits already used and the shift back restores the place value,
    // so the last shift leaves n bits. This needs off + n <= 32; at offset 7 with 25 bits the last
    // shift is 0.
    return ((w << off) >> off) >> (32 - off - n);
}

TEST(AacBitReader, EveryWidthAtEveryOffsetEqualsTheFourByteLoad) {
    std::mt19937 rng(21);
    std::vector<uint8_t> data(64);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    for (int off = 0; off < 8; ++off) {
        for (int n = 1; n <= 25; ++n) {
            uint8_t* p = data.data() + 3;
            int32_t o = off;
            const uint32_t expect = FourByteLoad(p, off, n);
            EXPECT_EQ(zel::AacGetBits(&p, &o, n), expect) << off << " " << n;
            // Offset 5 and 12 bits end at bit 17, so the pointer moves two bytes and the offset
            // becomes 1.
            EXPECT_EQ(p, data.data() + 3 + (off + n) / 8);
            EXPECT_EQ(o, (off + n) % 8);
        }
    }
}

TEST(AacBitReader, TwentyFiveBitsAtOffsetSevenTakeTheLastBitAndThreeBytes) {
    // The low bit of 0x01 leads and three whole bytes follow; 7 + 25 = 32 leaves the cursor on the
    // fifth byte.
    uint8_t data[5] = {0x01, 0xAB, 0xCD, 0xEF, 0x00};
    uint8_t* p = data;
    int32_t off = 7;
    EXPECT_EQ(zel::AacGetBits(&p, &off, 25), 0x1ABCDEFu);
    EXPECT_EQ(p, data + 4);
    EXPECT_EQ(off, 0);
}

TEST(AacBitReader, ByteAlignMovesOnlyOffAByteBoundary) {
    uint8_t data[4] = {};
    for (int off = 0; off < 8; ++off) {
        uint8_t* p = data;
        int32_t o = off;
        zel::AacByteAlign(&p, &o);
        // The comparison adds 0 or 1, so offset 0 stays put.
        EXPECT_EQ(p, data + (off != 0));
        EXPECT_EQ(o, 0);
        zel::BitReader br(data, off);
        zel::AacByteAlign(br);
        EXPECT_EQ(br.BytePointer(), data + (off != 0));
        EXPECT_EQ(br.BitOffset(), 0);
    }
}

}  // namespace
