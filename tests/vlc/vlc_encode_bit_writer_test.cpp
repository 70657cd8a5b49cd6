// The byte-exact bit writer shared by the escape encoders and the Layer III packers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/common/guarded_buffer.h"
#include "tests/vlc/vlc_encode_test_bits.h"
#include "vlc/bit_writer.h"

namespace {

// Runs of puts of 0..32 bits from every start offset and byte of a word: the buffer equals the
// pattern with exactly the put bits replaced, also when the run is written as single puts.
TEST(BitWriter, ChangesExactlyThePutBits) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 64; ++trial) {
        const int32_t startByte = 1 + trial % 8, startOffset = trial / 8;
        const auto pattern = zeltest::PatternBytes(96, static_cast<uint32_t>(trial));
        alignas(16) uint8_t run[96], single[96];
        std::memcpy(run, pattern.data(), 96);
        std::memcpy(single, pattern.data(), 96);
        std::vector<uint8_t> want = pattern;
        std::string bits;
        zel::BitWriter w(run + startByte, startOffset);
        uint8_t* p = single + startByte;
        int32_t offset = startOffset;
        for (int i = 0; i < 1 + trial % 20; ++i) {
            const int32_t n = static_cast<int32_t>(rng() % 33);
            const uint32_t v = static_cast<uint32_t>(rng());  // bits above n must be ignored
            bits += zeltest::BitString(v, n);
            w.Put(v, n);
            zel::PutBitsExact(&p, &offset, v, n);
        }
        zeltest::WriteBits(want.data(), 8 * startByte + startOffset, bits);
        uint8_t* end;
        int32_t endOffset;
        w.Finish(&end, &endOffset);
        EXPECT_EQ(0, std::memcmp(run, want.data(), 96)) << "trial " << trial;
        EXPECT_EQ(0, std::memcmp(single, want.data(), 96)) << "trial " << trial;
        const int64_t endBit = 8 * startByte + startOffset + static_cast<int64_t>(bits.size());
        EXPECT_EQ(zeltest::BitPos(run, end, endOffset), endBit);
        EXPECT_EQ(zeltest::BitPos(single, p, offset), endBit);
    }
}

// A write ending on a byte boundary leaves the cursor on the next byte, which it does not
// store: a byte-sized buffer is enough for 8 bits (the sanitizer build checks the bounds).
TEST(BitWriter, StoresNoByteAfterTheLastBit) {
    for (int32_t offset = 0; offset < 8; ++offset) {
        auto* one = new uint8_t[1]{0x5A};
        uint8_t* p = one;
        int32_t o = offset;
        zel::PutBitsExact(&p, &o, 0xFFu, 8 - offset);
        EXPECT_EQ(p, one + 1);
        EXPECT_EQ(o, 0);
        EXPECT_EQ(*one, static_cast<uint8_t>((0x5A & ~(0xFFu >> offset)) | (0xFFu >> offset)));
        delete[] one;
    }
}

// A writer given no bits (puts of 0 bits included) stores no byte under either byte rule, so at
// offset 0 its cursor may stand right past the caller's buffer. (The offset comes from a
// volatile so that the compiler cannot drop a store of an unchanged byte.)
volatile int32_t zeroOffset = 0;

template <class Writer>
void ExpectNoBitsNoByte() {
    zeltest::GuardedBuffer buf({}, zeltest::GuardedBuffer::kEndAtGuard);
    Writer w(buf.data(), zeroOffset);
    w.Put(0xFFFFFFFFu, 0);
    uint8_t* end = nullptr;
    int32_t offset = -1;
    w.Finish(&end, &offset);
    EXPECT_EQ(end, buf.data());
    EXPECT_EQ(offset, 0);
}

TEST(BitWriter, NoBitsStoreNoByte) {
    ExpectNoBitsNoByte<zel::BitWriter>();
    ExpectNoBitsNoByte<zel::BitWriterMP3>();
    zeltest::GuardedBuffer buf({}, zeltest::GuardedBuffer::kEndAtGuard);
    uint8_t* p = buf.data();
    int32_t offset = zeroOffset;
    zel::PutBitsExact(&p, &offset, 0x7, 0);
    EXPECT_EQ(p, buf.data());
    EXPECT_EQ(offset, 0);
}

}  // namespace
