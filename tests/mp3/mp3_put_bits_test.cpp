// PutBitsMP3: the writer's clear-later-bits rule.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mp3/put_bits_mp3.h"

namespace {

TEST(Mp3PutBits, WholeByteLeavesTheNextByteAlone) {
    uint8_t buf[2] = {0x00, 0x5A};
    uint8_t* p = buf;
    int32_t off = 0;
    zel::PutBitsMP3(&p, &off, 0xC3, 8);
    EXPECT_EQ(buf[0], 0xC3);
    EXPECT_EQ(buf[1], 0x5A);
    EXPECT_EQ(p, buf + 1);
    EXPECT_EQ(off, 0);
}

TEST(Mp3PutBits, ByteBegunAtOffsetZeroIsOverwrittenWhole) {
    uint8_t buf[2] = {0xFF, 0xFF};
    uint8_t* p = buf;
    int32_t off = 0;
    zel::PutBitsMP3(&p, &off, 0x5, 3);  // 101
    EXPECT_EQ(buf[0], 0xA0);
    EXPECT_EQ(buf[1], 0xFF);
    EXPECT_EQ(p, buf);
    EXPECT_EQ(off, 3);
    // Zero bits change nothing, at any offset.
    zel::PutBitsMP3(&p, &off, 0x7, 0);
    EXPECT_EQ(buf[0], 0xA0);
    EXPECT_EQ(off, 3);
}

// Random runs of writes against a bit-by-bit model: a byte entered at its first bit is cleared
// first; the bits of the byte where the run starts at an offset are ORed in.
TEST(Mp3PutBits, RunsOfWritesMatchTheByteRule) {
    std::mt19937 rng(28);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> buf(64), model;
        for (uint8_t& b : buf) b = static_cast<uint8_t>(rng());
        model = buf;
        const int32_t start = static_cast<int32_t>(rng() % 8);
        uint8_t* p = buf.data() + 1;
        int32_t off = start;
        int64_t bit = 8 + start;
        const int writes = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < writes; ++i) {
            const int32_t n = static_cast<int32_t>(rng() % 32);
            const uint32_t v = static_cast<uint32_t>(rng());
            zel::PutBitsMP3(&p, &off, v, n);
            for (int32_t k = n - 1; k >= 0; --k, ++bit) {
                if (bit % 8 == 0) model[bit / 8] = 0;
                if ((v >> k) & 1u) model[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
            }
        }
        ASSERT_EQ(buf, model) << trial;
        ASSERT_EQ(p, buf.data() + bit / 8);
        ASSERT_EQ(off, bit % 8);
    }
}

}  // namespace
