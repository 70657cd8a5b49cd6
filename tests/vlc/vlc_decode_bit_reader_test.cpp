// The shared MSB-first bit reader: random peek/skip/read sequences against the bits as written,
// with the buffer's last byte against an unreadable page so that any read past a window faults;
// the bulk mode with its end at that page.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/common/guarded_buffer.h"
#include "vlc/bit_reader.h"

namespace {

using zeltest::GuardedBuffer;

uint32_t BitsAt(const std::vector<uint8_t>& b, int64_t pos, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos) v = (v << 1) | ((b[pos >> 3] >> (7 - (pos & 7))) & 1u);
    return v;
}

TEST(BitReader, RandomOperationsMatchTheBits) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> bytes(std::uniform_int_distribution<int>(1, 64)(rng));
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        const int64_t total = 8 * static_cast<int64_t>(bytes.size());
        const int32_t start = std::uniform_int_distribution<int32_t>(0, 7)(rng);
        for (auto edge : {GuardedBuffer::kStartAtGuard, GuardedBuffer::kEndAtGuard}) {
            GuardedBuffer g(bytes, edge);
            zel::BitReader br(g.data(), start);
            int64_t pos = start;
            while (pos < total) {
                const int64_t left = total - pos;
                const int n = std::uniform_int_distribution<int>(
                    0, static_cast<int>(std::min<int64_t>(left, 32)))(rng);
                switch (rng() % 4) {
                    case 0:
                        ASSERT_EQ(br.Peek(n), BitsAt(bytes, pos, n)) << "peek at " << pos;
                        break;
                    case 1:
                        ASSERT_EQ(br.Read(n), BitsAt(bytes, pos, n)) << "read at " << pos;
                        pos += n;
                        break;
                    case 2: {  // a skip that may pass bits never loaded
                        const int64_t k = std::uniform_int_distribution<int64_t>(0, left)(rng);
                        br.Skip(static_cast<uint32_t>(k));
                        pos += k;
                        break;
                    }
                    default:
                        br.Skip(static_cast<uint32_t>(n));
                        pos += n;
                }
                ASSERT_EQ(br.BytePointer(), g.data() + pos / 8);
                ASSERT_EQ(br.BitOffset(), pos % 8);
            }
            uint8_t* p = nullptr;
            int32_t off = -1;
            br.Store(&p, &off);
            EXPECT_EQ(p, g.data() + pos / 8);
            EXPECT_EQ(off, pos % 8);
        }
    }
}

TEST(BitReader, ThirtyTwoBitWindowsAtEveryOffsetReadOnlyTheirBytes) {
    const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56, 0x78, 0x9A};
    for (int32_t off = 0; off < 8; ++off) {
        // the window ends in byte (off + 31) / 8: the buffer ends right there
        const std::vector<uint8_t> exact(bytes.begin(), bytes.begin() + (off + 31) / 8 + 1);
        GuardedBuffer g(exact, GuardedBuffer::kEndAtGuard);
        zel::BitReader br(g.data(), off);
        EXPECT_EQ(br.Peek(32), BitsAt(bytes, off, 32)) << off;
        EXPECT_EQ(br.Read(32), BitsAt(bytes, off, 32)) << off;
        EXPECT_EQ(br.BytePointer(), g.data() + (off + 32) / 8);
    }
}

// Bulk fills with the fill end at the unreadable page, mixed with the byte-wise calls: the loaded
// bits are the stream's, bits past the end read as 0, and the cursor stays exact.
TEST(BitReader, BulkFillsStopAtTheirEnd) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> bytes(std::uniform_int_distribution<int>(1, 40)(rng));
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        const int64_t total = 8 * static_cast<int64_t>(bytes.size());
        const int32_t start = std::uniform_int_distribution<int32_t>(0, 7)(rng);
        GuardedBuffer g(bytes, GuardedBuffer::kEndAtGuard);
        const uint8_t* end = g.data() + bytes.size();
        zel::BitReader br(g.data(), start);
        int64_t pos = start;
        while (pos < total) {
            br.FillBefore(end);
            const int64_t loaded = std::min<int64_t>(total - pos, 56);  // at least this many
            const int n = std::uniform_int_distribution<int>(1, 32)(rng);
            uint32_t want = 0;  // n bits at pos, zeros past the data
            for (int i = 0; i < n; ++i)
                want = want << 1 | (pos + i < total ? BitsAt(bytes, pos + i, 1) : 0u);
            ASSERT_EQ(br.PeekFilled(n), want) << "at " << pos;  // n <= 32: loaded or past the end
            const int64_t k = std::uniform_int_distribution<int64_t>(0, std::min<int64_t>(loaded, 40))(rng);
            if (rng() % 4 == 0 && k <= 32) {
                ASSERT_EQ(br.Read(static_cast<int32_t>(k)), BitsAt(bytes, pos, static_cast<int>(k)));
            } else {
                br.SkipFilled(static_cast<uint32_t>(k));
            }
            pos += k;
            ASSERT_EQ(br.BitsFrom(g.data()), pos);
            ASSERT_EQ(br.BytePointer(), g.data() + pos / 8);
            ASSERT_EQ(br.BitOffset(), pos % 8);
        }
    }
}

}  // namespace
