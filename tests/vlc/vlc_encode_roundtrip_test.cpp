// Encode, then decode with the library's decoders: the values and the final cursor come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tests/common/variant.h"
#include "tests/vlc/vlc_encode_test_bits.h"
#include "zelac.h"

namespace {

// Owned specifications from the InitAlloc exports.
struct EncodeSpec {
    VLCEncodeSpec* p = nullptr;
    explicit EncodeSpec(const std::vector<VLCCodeEntry>& t) {
        EXPECT_EQ(zelsVLCEncodeInitAlloc_32s(t.data(), static_cast<int32_t>(t.size()), &p), StatusOk);
    }
    // The destructor frees p, so each specification needs exactly one owner object; a copy would
    // free it a second time.
    ~EncodeSpec() { zelsVLCEncodeFree_32s(p); }
};
struct DecodeSpec {
    VLCDecodeSpec* p = nullptr;
    // The levels are the bit counts of the successive lookup tables. Their sum has to reach the
    // longest code length in t.
    DecodeSpec(const std::vector<VLCCodeEntry>& t, std::vector<int32_t> levels) {
        EXPECT_EQ(zelsVLCDecodeInitAlloc_32s(t.data(), static_cast<int32_t>(t.size()), levels.data(),
                                             static_cast<int32_t>(levels.size()), &p),
                  StatusOk);
    }
    ~DecodeSpec() { zelsVLCDecodeFree_32s(p); }
};
struct DecodeTupleSpec {
    VLCDecodeUTupleSpec* p = nullptr;
    DecodeTupleSpec(const std::vector<VLCCodeEntry>& t, std::vector<int32_t> levels, int32_t tupleSize,
                    int32_t elementBits) {
        EXPECT_EQ(zelsVLCDecodeUTupleInitAlloc_32s(t.data(), static_cast<int32_t>(t.size()), levels.data(),
                                                   static_cast<int32_t>(levels.size()), tupleSize,
                                                   elementBits, &p),
                  StatusOk);
    }
    ~DecodeTupleSpec() { zelsVLCDecodeUTupleFree_32s(p); }
};

// A stream buffer with room around the data for the decoders' whole-word reads.
struct Stream {
    // The largest blocks here are 80 AAC pairs of at most 61 bits, 610 bytes, so plenty of the
    // array remains after the data.
    alignas(16) uint8_t bytes[4096];
    uint8_t* start;
    int32_t offset;
    // Data begins 8 to 15 bytes into the array, which leaves room for reads before the start.
    // Since start points into the object's own bytes, a copied Stream would still point into the
    // source object.
    Stream(int32_t startByte, int32_t startOffset) : start(bytes + 8 + startByte), offset(startOffset) {
        const auto fill = zeltest::PatternBytes(sizeof bytes, static_cast<uint32_t>(startByte));
        std::memcpy(bytes, fill.data(), sizeof bytes);
    }
};

class VlcEncodeRoundTrip : public ::testing::TestWithParam<uint32_t> {
protected:
    // Constructed before the test body and destroyed after it, so building the specifications,
    // coding, decoding and freeing all happen within the variant's scope.
    zeltest::VariantScope variant_{GetParam()};
};

TEST_P(VlcEncodeRoundTrip, PlainBlocks) {
    const auto table = zeltest::UnaryTable(-9, 32);  // lengths 1..32, values -9..22
    EncodeSpec enc(table);
    // Four levels of 8 bits add up to 32, the longest code in the table.
    DecodeSpec dec(table, {8, 8, 8, 8});
    std::mt19937 rng(3);
    for (int trial = 0; trial < 32; ++trial) {
        std::vector<int16_t> src(1 + rng() % 100);
        // Draws from -9..22, exactly the values the table names, so the encoder has a code for
        // each.
        for (auto& v : src) v = static_cast<int16_t>(-9 + static_cast<int32_t>(rng() % 32));
        const int32_t n = static_cast<int32_t>(src.size());
        // The 32 trials give 32 different pairings of start byte and bit offset, and each of the
        // eight offsets occurs with four start bytes.
        Stream s(trial % 8, (trial / 4) % 8);
        uint8_t* p = s.start;
        int32_t offset = s.offset;
        ASSERT_EQ(zelsVLCEncodeBlock_16s1u(src.data(), n, &p, &offset, enc.p), StatusOk);

        std::vector<int16_t> block(src.size()), one(src.size());
        uint8_t* q = s.start;
        int32_t qo = s.offset;
        ASSERT_EQ(zelsVLCDecodeBlock_1u16s(&q, &qo, block.data(), n, dec.p), StatusOk);
        EXPECT_EQ(block, src);
        // Equal values alone would not show a decoder that stops early or late; its cursor must
        // also end where the encoder's did.
        EXPECT_EQ(q, p);
        EXPECT_EQ(qo, offset);
        q = s.start;
        qo = s.offset;
        // Decodes the same stream again one value at a time. The cursor is carried from call to
        // call, so an error in one advance spoils the values after it.
        for (auto& v : one) ASSERT_EQ(zelsVLCDecodeOne_1u16s(&q, &qo, &v, dec.p), StatusOk);
        EXPECT_EQ(one, src);
        EXPECT_EQ(q, p);
        EXPECT_EQ(qo, offset);
    }
}

// The test's pair code: magnitudes (a, b), 0..limit each, get the Elias gamma code of
// a * (limit + 1) + b + 1; signed tables append the sign bits of the nonzero elements.
struct PairTables {
    std::vector<VLCCodeEntry> encode, signedDecode, unsignedDecode;
    // Builds the three tables from one set of magnitude codes, so a stream written with the encode
    // table can be read with either decode table.
    PairTables(int32_t limit, int32_t scale) {
        for (int32_t x = -limit; x <= limit; ++x)
            for (int32_t y = -limit; y <= limit; ++y) {
                uint32_t code = static_cast<uint32_t>(std::abs(x) * (limit + 1) + std::abs(y) + 1);
                int32_t length = 1;
                while ((code >> length) != 0) ++length;
                // The loop finds the bit width of the index, and a gamma code puts width - 1 zeros
                // in front of it. With limit 16 the pair (1, 1) has index 19, which is 5 bits wide
                // and becomes 9 bits long.
                length = 2 * length - 1;
                // Has to come before the sign loop, which changes code and length. Taking only
                // nonnegative x and y adds each magnitude pair once. A shift of 5 leaves room for
                // magnitudes up to 31.
                if (x >= 0 && y >= 0) unsignedDecode.push_back({x << 5 | y, static_cast<int32_t>(code), length});
                for (int32_t v : {x, y}) {
                    if (v == 0) continue;
                    code = code << 1 | (v < 0);
                    ++length;
                }
                encode.push_back({x * scale + y + limit, static_cast<int32_t>(code), length});
                // Adding 128 keeps the y part within 112..144, inside the low 8 bits, so x * 256
                // is not disturbed.
                signedDecode.push_back({x * 256 + y + 128, static_cast<int32_t>(code), length});
            }
    }
};

std::vector<int16_t> RandomPairs(std::mt19937& rng, size_t count, int32_t maxMagnitude) {
    std::vector<int16_t> v(count);
    for (auto& x : v) {
        const uint32_t r = rng() % 4;
        // Half of the draws stay at 17 or below, close to the thresholds 15 and 16 where escapes
        // begin. The min matters for 0 linbits, where the maximum is only 15.
        const int32_t range = r < 2 ? std::min(maxMagnitude, 17) : maxMagnitude;  // mostly small
        const int32_t m = static_cast<int32_t>(rng() % static_cast<uint32_t>(range + 1));
        x = static_cast<int16_t>(rng() % 2 ? -m : m);
    }
    return v;
}

TEST_P(VlcEncodeRoundTrip, AacEscapeBlocks) {
    const PairTables t(16, 64);
    EncodeSpec enc(t.encode);
    // The longest signed code has 17 + 2 = 19 bits, hence 10 + 9. The unsigned codes carry no
    // signs and end at 17 bits, hence 9 + 8 below.
    DecodeSpec sdec(t.signedDecode, {10, 9});
    DecodeTupleSpec udec(t.unsignedDecode, {9, 8}, 2, 5);
    std::mt19937 rng(17);
    for (int trial = 0; trial < 32; ++trial) {
        const auto src = RandomPairs(rng, 2 * (1 + rng() % 80), 8191);
        const int32_t n = static_cast<int32_t>(src.size());
        Stream s(trial % 8, (trial * 5) % 8);
        uint8_t* p = s.start;
        int32_t offset = s.offset;
        ASSERT_EQ(zelsVLCEncodeEscBlock_AAC_16s1u(src.data(), n, &p, &offset, enc.p), StatusOk);
        // Form 0 finds the signs inside the table's codes, while form 1 matches the magnitudes and
        // has to take the signs from the bits that follow. Both read the same stream and must
        // agree on values and cursor.
        for (int form = 0; form < 2; ++form) {
            std::vector<int16_t> out(src.size());
            uint8_t* q = s.start;
            int32_t qo = s.offset;
            const ZelStatus st = form == 0
                                     ? zelsVLCDecodeEscBlock_AAC_1u16s(&q, &qo, out.data(), n, sdec.p)
                                     : zelsVLCDecodeUTupleEscBlock_AAC_1u16s(&q, &qo, out.data(), n, udec.p);
            ASSERT_EQ(st, StatusOk) << "form " << form;
            EXPECT_EQ(out, src) << "form " << form;
            EXPECT_EQ(q, p);
            EXPECT_EQ(qo, offset);
        }
    }
}

TEST_P(VlcEncodeRoundTrip, Mp3EscapeBlocks) {
    const PairTables t(15, 32);
    EncodeSpec enc(t.encode);
    DecodeSpec sdec(t.signedDecode, {10, 9});
    DecodeTupleSpec udec(t.unsignedDecode, {9, 8}, 2, 5);
    std::mt19937 rng(23);
    // 42 trials go three times through the 14 linbits values 0..13.
    for (int trial = 0; trial < 42; ++trial) {
        const int32_t linbits = trial % 14;
        // The bound is the largest magnitude the linbits can express, 15 for 0 linbits and 8206
        // for 13, so each value can come back unchanged.
        const auto src = RandomPairs(rng, 2 * (1 + rng() % 80), 15 + (1 << linbits) - 1);
        const int32_t n = static_cast<int32_t>(src.size());
        Stream s(trial % 8, (trial * 3) % 8);
        uint8_t* p = s.start;
        int32_t offset = s.offset;
        ASSERT_EQ(zelsVLCEncodeEscBlock_MP3_16s1u(src.data(), n, linbits, &p, &offset, enc.p), StatusOk);
        // In an escaped pair the linbits separate the signs from the magnitude code, so the stream
        // no longer holds the signed table's code in one piece. Form 0 has to cope with that as
        // well.
        for (int form = 0; form < 2; ++form) {
            std::vector<int16_t> out(src.size());
            uint8_t* q = s.start;
            int32_t qo = s.offset;
            const ZelStatus st =
                form == 0 ? zelsVLCDecodeEscBlock_MP3_1u16s(&q, &qo, linbits, out.data(), n, sdec.p)
                          : zelsVLCDecodeUTupleEscBlock_MP3_1u16s(&q, &qo, linbits, out.data(), n, udec.p);
            ASSERT_EQ(st, StatusOk) << "form " << form << " linbits " << linbits;
            EXPECT_EQ(out, src) << "form " << form << " linbits " << linbits;
            EXPECT_EQ(q, p);
            EXPECT_EQ(qo, offset);
        }
    }
}

// The list names the library exports that the tests above call, including those that build and
// free the specifications. A test that starts calling another export should add it here.
INSTANTIATE_TEST_SUITE_P(
    Variants, VlcEncodeRoundTrip,
    ZELTEST_VARIANTS_OF("zelsVLCEncodeInitAlloc_32s", "zelsVLCEncodeFree_32s",
                        "zelsVLCEncodeBlock_16s1u", "zelsVLCEncodeEscBlock_AAC_16s1u",
                        "zelsVLCEncodeEscBlock_MP3_16s1u", "zelsVLCDecodeInitAlloc_32s",
                        "zelsVLCDecodeFree_32s", "zelsVLCDecodeOne_1u16s",
                        "zelsVLCDecodeBlock_1u16s", "zelsVLCDecodeEscBlock_AAC_1u16s",
                        "zelsVLCDecodeEscBlock_MP3_1u16s", "zelsVLCDecodeUTupleInitAlloc_32s",
                        "zelsVLCDecodeUTupleFree_32s", "zelsVLCDecodeUTupleEscBlock_AAC_1u16s",
                        "zelsVLCDecodeUTupleEscBlock_MP3_1u16s"));

}  // namespace
