// Escape-form encoding and bit counting of AAC and Layer III value pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/vlc/vlc_encode_test_bits.h"
#include "zelac.h"

namespace {

using zeltest::BitString;

// A pair code of the test's own: the magnitudes (a, b), 0..limit each, get the Elias gamma
// code of their index a * (limit + 1) + b + 1 (prefix-free, 1 to 19 bits).
struct MagnitudeCode {
    // The code is right-aligned: length counts leading zeros that the number itself cannot show,
    // so the two fields are only meaningful together.
    uint32_t code;
    int32_t length;
};
MagnitudeCode GammaCode(int32_t a, int32_t b, int32_t limit) {
    // The + 1 keeps n at 1 or more, because a gamma code has no form for 0. For limit 16 the pair
    // (1, 1) gives 17 + 1 + 1 = 19.
    const uint32_t n = static_cast<uint32_t>(a * (limit + 1) + b + 1);
    int32_t log = 0;
    while ((n >> (log + 1)) != 0) ++log;
    // A gamma code is log zeros followed by the log + 1 bits of n. The number n itself already is
    // that code once it is read with 2 * log + 1 bits: 19 has log 4 and becomes the 9 bits
    // 000010011.
    return {n, 2 * log + 1};
}

// The codec's pair tables: limit 16 and packing x * 64 + y + 16 for AAC, limit 15 and
// x * 32 + y + 15 for Layer III. The signed codes end with the sign bits of x and y (when
// nonzero, 1 = negative).
struct PairCodec {
    // Largest magnitude the table names. It also serves as the offset that keeps y + limit from
    // going negative in the packing.
    int32_t limit;
    // It must exceed 2 * limit, or two pairs would share a packed value: y + limit spans 0..32
    // below 64 for AAC and 0..30 below 32 for Layer III.
    int32_t scale;  // x multiplier of the encode packing
    int32_t Pack(int32_t x, int32_t y) const { return x * scale + y + limit; }

    // Appends the signs to the magnitude code, x first. The code stays prefix-free because the
    // magnitudes alone decide how many sign bits follow. With limit 16 the pair (1, -2) has index
    // 20 in 9 bits; sign 0 makes it 40 and sign 1 makes it 81, in 11 bits.
    VLCCodeEntry SignedEntry(int32_t x, int32_t y, int32_t value) const {
        const MagnitudeCode m = GammaCode(std::abs(x), std::abs(y), limit);
        uint32_t code = m.code;
        int32_t length = m.length;
        for (int32_t v : {x, y}) {
            // A zero gets no sign bit, so (0, 0) keeps the one-bit code 1 and the decoder has
            // nothing further to read for it.
            if (v == 0) continue;
            code = code << 1 | (v < 0);
            ++length;
        }
        return {value, static_cast<int32_t>(code), length};
    }
    // One entry for each signed pair, (2 * limit + 1) squared in total: 1089 for limit 16 and 961
    // for limit 15.
    std::vector<VLCCodeEntry> EncodeTable() const {
        std::vector<VLCCodeEntry> t;
        for (int32_t x = -limit; x <= limit; ++x)
            for (int32_t y = -limit; y <= limit; ++y) t.push_back(SignedEntry(x, y, Pack(x, y)));
        return t;
    }
    // The escape decoders' signed packing x * 256 + y + 128.
    std::vector<VLCCodeEntry> SignedDecodeTable() const {
        std::vector<VLCCodeEntry> t;
        for (int32_t x = -limit; x <= limit; ++x)
            for (int32_t y = -limit; y <= limit; ++y) t.push_back(SignedEntry(x, y, x * 256 + y + 128));
        return t;
    }
    // Unsigned pairs of 5-bit elements, no sign bits in the codes.
    std::vector<VLCCodeEntry> UnsignedDecodeTable() const {
        std::vector<VLCCodeEntry> t;
        for (int32_t a = 0; a <= limit; ++a)
            for (int32_t b = 0; b <= limit; ++b) {
                const MagnitudeCode m = GammaCode(a, b, limit);
                t.push_back({a << 5 | b, static_cast<int32_t>(m.code), m.length});
            }
        return t;
    }
    // The pair's code with its signs, as a bit string. Values beyond the limit are clamped and
    // keep their sign, so (20, -3) with limit 16 uses the entry of (16, -3): index 276 in 17 bits,
    // then the sign bits 0 and 1. The escape bits are left to the caller.
    std::string CodeBits(int32_t x, int32_t y) const {
        const int32_t cx = std::max(-limit, std::min(limit, x));
        const int32_t cy = std::max(-limit, std::min(limit, y));
        // The value is passed as 0 because only the code and its length are read here.
        const VLCCodeEntry e = SignedEntry(cx, cy, 0);
        return BitString(static_cast<uint32_t>(e.code), e.length);
    }
};
const PairCodec kAac{16, 64};
const PairCodec kMp3{15, 32};

// AAC escape of m >= 16 from its definition: L = floor(log2 m), L - 4 ones, a zero, the L low
// bits of m.
std::string AacEscape(int32_t m) {
    // Becomes floor(log2 m). The precondition m >= 16 makes it at least 4, which the count of ones
    // below relies on, since a negative l - 4 would turn into a huge size_t.
    int32_t l = 0;
    while ((m >> (l + 1)) != 0) ++l;
    // The leading one of m is not sent, as L already implies it. The escape therefore takes 2 * L
    // - 3 bits: 5 for m = 20, where L is 4, and 21 for m = 8191, where L is 12.
    return std::string(static_cast<size_t>(l - 4), '1') + "0" + BitString(static_cast<uint32_t>(m), l);
}

// Both sign bits belong to the pair's code, so they precede the escapes, and x's escape comes
// before y's. A magnitude of exactly 16 is escaped too, because the table entry for 16 stands for
// 16 and everything above it.
std::string AacPairBits(int32_t x, int32_t y) {
    std::string s = kAac.CodeBits(x, y);
    if (std::abs(x) >= 16) s += AacEscape(std::abs(x));
    if (std::abs(y) >= 16) s += AacEscape(std::abs(y));
    return s;
}

// Layer III stream order: Huffman part, x's linbits, x's sign, y's linbits, y's sign.
std::string Mp3PairBits(int32_t x, int32_t y, int32_t linbits) {
    // Magnitudes above 15 share the entry of 15. CodeBits is no help here, since it joins the
    // signs to the code, while in this order the linbits come in between.
    const int32_t cx = std::max(-15, std::min(15, x)), cy = std::max(-15, std::min(15, y));
    const MagnitudeCode m = GammaCode(std::abs(cx), std::abs(cy), 15);
    std::string s = BitString(m.code, m.length);
    for (int32_t v : {x, y}) {
        // A magnitude of exactly 15 still sends its linbits, as zeros, because the decoder cannot
        // tell it from a larger one by the code. With 3 linbits -15 gives 000 and then the sign 1;
        // with 0 linbits only the sign remains.
        if (std::abs(v) >= 15) s += BitString(static_cast<uint32_t>(std::abs(v) - 15), linbits);
        if (v != 0) s += v < 0 ? "1" : "0";
    }
    return s;
}

// Owns one encoder specification for its scope. Copying is deleted because two owners would free
// the same pointer.
class Spec {
public:
    explicit Spec(const std::vector<VLCCodeEntry>& table) {
        // EXPECT rather than ASSERT, because the fatal macros contain a return statement that a
        // constructor cannot hold.
        EXPECT_EQ(zelsVLCEncodeInitAlloc_32s(table.data(), static_cast<int32_t>(table.size()), &spec_),
                  StatusOk);
    }
    ~Spec() { zelsVLCEncodeFree_32s(spec_); }
    Spec(const Spec&) = delete;
    Spec& operator=(const Spec&) = delete;
    const VLCEncodeSpec* get() const { return spec_; }

private:
    VLCEncodeSpec* spec_ = nullptr;
};

// Googletest makes a new fixture object for each test, so both specifications are rebuilt and no
// test sees state left by another.
class VlcEncodeEscape : public ::testing::Test {
protected:
    Spec aac_{kAac.EncodeTable()};
    Spec mp3_{kMp3.EncodeTable()};
};

// Encodes pairs at (startByte, startOffset) of a patterned buffer and checks the whole buffer
// against the pattern with exactly the expected bits replaced, the cursor, and the count.
template <typename Encode>
void ExpectStream(const std::vector<int16_t>& src, const std::string& expected, int32_t startByte,
                  int32_t startOffset, Encode encode, int32_t count) {
    // The seed depends on the block size and start byte, so the background differs between calls.
    const auto pattern = zeltest::PatternBytes(1024, static_cast<uint32_t>(src.size() * 31 + startByte));
    std::vector<uint8_t> want = pattern;
    zeltest::WriteBits(want.data(), 8 * startByte + startOffset, expected);
    // The longest random block is 60 AAC pairs of at most 19 + 2 * 21 = 61 bits, 3660 bits in all.
    // That leaves patterned bytes on both sides of the stream, which show a stray write in the
    // comparison below.
    alignas(16) uint8_t buf[1024];
    std::memcpy(buf, pattern.data(), sizeof buf);
    uint8_t* p = buf + startByte;
    int32_t offset = startOffset;
    // A failure here returns from this helper only; the calling test goes on with its next case.
    ASSERT_EQ(encode(src.data(), static_cast<int32_t>(src.size()), &p, &offset), StatusOk);
    EXPECT_EQ(0, std::memcmp(buf, want.data(), sizeof buf));
    EXPECT_EQ(zeltest::BitPos(buf, p, offset), 8 * startByte + startOffset + static_cast<int64_t>(expected.size()));
    // The count comes from the counting export, which the caller ran beforehand. Comparing it with
    // the expected string ties counter and encoder to the same length.
    EXPECT_EQ(count, static_cast<int32_t>(expected.size()));
}

// The escapes are spelled out by hand instead of coming from AacEscape, so a mistake in that
// helper cannot hide one in the encoder.
TEST_F(VlcEncodeEscape, AacEscapeSequences) {
    struct Case {
        int16_t x, y;
        std::string escapes;  // the bits after the pair's code
    };
    const Case cases[] = {
        {20, -3, "0" "0100"},                                     // L = 4: no ones, a zero, 0100
        {-16, 1, "0" "0000"},                                     // -16 takes the escape of 16
        {8191, 0, "11111111" "0" "111111111111"},                 // 21 bits
        {0, -31, "0" "1111"},
        {32, 4096, "10" "00000" "11111111" "0" "000000000000"},   // x's escape, then y's
        {15, -15, ""},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> src = {c.x, c.y};
        // Starts at an impossible count, so a counter that reports success without storing a
        // result is noticed.
        int32_t count = -1;
        ASSERT_EQ(zelsVLCCountEscBits_AAC_16s32s(src.data(), 2, &count, aac_.get()), StatusOk);
        // Byte 2, bit 5 puts the first code in the middle of a byte, where the bits before it have
        // to survive.
        ExpectStream(src, kAac.CodeBits(c.x, c.y) + c.escapes, 2, 5,
                     [&](const int16_t* s, int32_t n, uint8_t** pp, int32_t* po) {
                         return zelsVLCEncodeEscBlock_AAC_16s1u(s, n, pp, po, aac_.get());
                     },
                     count);
    }
}

TEST_F(VlcEncodeEscape, Mp3LinbitsBetweenCodeAndSign) {
    struct Case {
        int16_t x, y;
        int32_t linbits;
        std::string after;  // the bits after the Huffman part
    };
    // Worked case: -40 has excess 40 - 15 = 25, which is 11001 in 5 linbits, followed by sign 1.
    // The 2 before it is below 15 and sends its sign 0 alone.
    const Case cases[] = {
        {17, 0, 4, "0010" "0"},
        {-17, 3, 2, "10" "1" "0"},
        {2, -40, 5, "0" "11001" "1"},
        {15, 15, 0, "0" "0"},
        {-15, -2, 3, "000" "1" "1"},
        {5, -6, 13, "0" "1"},  // nothing escaped: the code as stored
    };
    for (const Case& c : cases) {
        const MagnitudeCode m = GammaCode(std::min(15, std::abs(int32_t{c.x})), std::min(15, std::abs(int32_t{c.y})), 15);
        const std::string expected = BitString(m.code, m.length) + c.after;
        // Checks the Mp3PairBits helper against the hand-written bits, since the random test below
        // relies on it for its expected streams.
        ASSERT_EQ(expected, Mp3PairBits(c.x, c.y, c.linbits));
        const std::vector<int16_t> src = {c.x, c.y};
        int32_t count = -1;
        ASSERT_EQ(zelsVLCCountEscBits_MP3_16s32s(src.data(), 2, c.linbits, &count, mp3_.get()), StatusOk);
        ExpectStream(src, expected, 6, 1,
                     [&](const int16_t* s, int32_t n, uint8_t** pp, int32_t* po) {
                         return zelsVLCEncodeEscBlock_MP3_16s1u(s, n, c.linbits, pp, po, mp3_.get());
                     },
                     count);
    }
}

// Long random blocks from every start byte of a word and every offset: the stream changes in
// exactly the expected bits, and the counters give their number.
TEST_F(VlcEncodeEscape, RandomBlocksChangeExactlyTheirBits) {
    std::mt19937 rng(11);
    // Half of the draws are 0..3, three in eight are 0..19 around the escape thresholds, and one
    // in eight spans 0..escapeMax. Only that last range depends on the argument. The sign is drawn
    // separately.
    auto value = [&](int32_t escapeMax) {
        const uint32_t r = rng() % 8;
        int32_t v = r < 4 ? static_cast<int32_t>(rng() % 4) : r < 7 ? static_cast<int32_t>(rng() % 20)
                                                                    : static_cast<int32_t>(rng() % (escapeMax + 1));
        return static_cast<int16_t>(rng() % 2 ? -v : v);
    };
    for (int trial = 0; trial < 32; ++trial) {
        // As 3 is odd, the offset runs through 0..7 while the start byte does. The eight pairings
        // come back every 8 trials, each time with other linbits; linbits covers 0..13.
        const int32_t startByte = trial % 8, startOffset = (trial * 3) % 8, linbits = trial % 14;
        // Always an even number of values, 2 to 120, so no value is left without a partner.
        std::vector<int16_t> aac(2 * (1 + rng() % 60)), mp3(aac.size());
        std::string aacBits, mp3Bits;
        for (size_t i = 0; i < aac.size(); i += 2) {
            aac[i] = value(8191);
            aac[i + 1] = value(8191);
            aacBits += AacPairBits(aac[i], aac[i + 1]);
            // The largest magnitude that linbits can carry: with 4 linbits it is 15 + 15 = 30, and
            // with 13 it is 8206, which still fits an int16_t.
            mp3[i] = value(15 + (1 << linbits) - 1);
            mp3[i + 1] = value(15 + (1 << linbits) - 1);
            mp3Bits += Mp3PairBits(mp3[i], mp3[i + 1], linbits);
        }
        const int32_t n = static_cast<int32_t>(aac.size());
        int32_t aacCount = -1, mp3Count = -1;
        ASSERT_EQ(zelsVLCCountEscBits_AAC_16s32s(aac.data(), n, &aacCount, aac_.get()), StatusOk);
        ASSERT_EQ(zelsVLCCountEscBits_MP3_16s32s(mp3.data(), n, linbits, &mp3Count, mp3_.get()), StatusOk);
        ExpectStream(aac, aacBits, startByte, startOffset,
                     [&](const int16_t* s, int32_t len, uint8_t** pp, int32_t* po) {
                         return zelsVLCEncodeEscBlock_AAC_16s1u(s, len, pp, po, aac_.get());
                     },
                     aacCount);
        ExpectStream(mp3, mp3Bits, startByte, startOffset,
                     [&](const int16_t* s, int32_t len, uint8_t** pp, int32_t* po) {
                         return zelsVLCEncodeEscBlock_MP3_16s1u(s, len, linbits, pp, po, mp3_.get());
                     },
                     mp3Count);
    }
}

// An odd value count leaves out the last value; fewer than two values write nothing.
TEST_F(VlcEncodeEscape, OnlyWholePairsAreCoded) {
    const std::vector<int16_t> three = {1, -2, 7};
    // Length 3 codes one pair and drops the 7. Lengths 1, 0 and -1 must succeed with a count of 0
    // and an unmoved cursor.
    for (int32_t len : {3, 1, 0, -1}) {
        const std::vector<int16_t> src(three.begin(), three.begin() + std::max(0, len));
        const std::string expected = len >= 2 ? AacPairBits(1, -2) : "";
        int32_t count = -1;
        ASSERT_EQ(zelsVLCCountEscBits_AAC_16s32s(three.data(), len, &count, aac_.get()), StatusOk);
        // ExpectStream derives the length from the vector, which always holds three values here.
        // The lambda ignores that argument and passes the captured len instead.
        ExpectStream(three, expected, 3, 6,
                     [&](const int16_t* s, int32_t, uint8_t** pp, int32_t* po) {
                         return zelsVLCEncodeEscBlock_AAC_16s1u(s, len, pp, po, aac_.get());
                     },
                     count);
        const std::string mp3Expected = len >= 2 ? Mp3PairBits(1, -2, 3) : "";
        ASSERT_EQ(zelsVLCCountEscBits_MP3_16s32s(three.data(), len, 3, &count, mp3_.get()), StatusOk);
        ExpectStream(three, mp3Expected, 3, 6,
                     [&](const int16_t* s, int32_t, uint8_t** pp, int32_t* po) {
                         return zelsVLCEncodeEscBlock_MP3_16s1u(s, len, 3, pp, po, mp3_.get());
                     },
                     count);
    }
}

// Argument checks in their order, and pairs the table does not name; no failure writes.
// Totals past INT32_MAX are refused with the count untouched; INT32_MAX itself is counted.
TEST(VlcCountEscapeBits, CountsThatDoNotFitAnInt32AreRefused) {
    // 2^26 pairs (0, 0) of 32 bits each: 2^31; a last pair (0, 1) of 31 bits: INT32_MAX.
    const int32_t n = 1 << 27;
    zeltest::MappedZeros zeros(n);
    ASSERT_NE(zeros.data(), nullptr);
    // Two entries are enough, as the input holds no other pairs. The long codes bring the total to
    // the int32 limit with far fewer pairs than short ones would need.
    const Spec aac({{kAac.Pack(0, 0), 0, 32}, {kAac.Pack(0, 1), 1, 31}});
    const Spec mp3({{kMp3.Pack(0, 0), 0, 32}, {kMp3.Pack(0, 1), 1, 31}});
    const auto countAac = [&](int32_t* pCount) {
        return zelsVLCCountEscBits_AAC_16s32s(zeros.data(), n, pCount, aac.get());
    };
    const auto countMp3 = [&](int32_t* pCount) {
        // No magnitude reaches 15, so the 31 linbits add nothing to the total.
        return zelsVLCCountEscBits_MP3_16s32s(zeros.data(), n, 31, pCount, mp3.get());
    };
    int32_t count = 77;
    EXPECT_EQ(countAac(&count), StatusVLCError);
    EXPECT_EQ(countMp3(&count), StatusVLCError);
    // Checked after both refusals, so neither counter may have stored a partial or wrapped total.
    EXPECT_EQ(count, 77);
    // The last index is odd, so this sets the y of the final pair. The sum becomes (2^26 - 1) * 32
    // + 31 = 2^31 - 1.
    zeros.data()[n - 1] = 1;
    EXPECT_EQ(countAac(&count), StatusOk);
    EXPECT_EQ(count, INT32_MAX);
    // Reset so that the Layer III counter has to store the result itself and cannot pass on the
    // AAC one.
    count = 0;
    EXPECT_EQ(countMp3(&count), StatusOk);
    EXPECT_EQ(count, INT32_MAX);
}

TEST_F(VlcEncodeEscape, ChecksAndRefusals) {
    // Names only (0, 0) as 0 and (1, 1) as 10; any other pair is unknown to this specification.
    const std::vector<VLCCodeEntry> partial = {{kAac.Pack(0, 0), 0b0, 1}, {kAac.Pack(1, 1), 0b10, 2}};
    Spec small(partial);
    VLCEncodeSpec* freed = nullptr;
    ASSERT_EQ(zelsVLCEncodeInitAlloc_32s(partial.data(), 2, &freed), StatusOk);
    int32_t size = 0;
    ASSERT_EQ(zelsVLCEncodeGetSize_32s(partial.data(), 2, &size), StatusOk);
    std::vector<uint8_t> block(static_cast<size_t>(size));
    auto* inBuffer = reinterpret_cast<VLCEncodeSpec*>(block.data());
    ASSERT_EQ(zelsVLCEncodeInit_32s(partial.data(), 2, inBuffer), StatusOk);
    zelsVLCEncodeFree_32s(inBuffer);
    // This specification was built inside block, so its bytes can still be read after the free
    // call. The cases below expect it to be refused with StatusTagMismatch.
    const VLCEncodeSpec* dead = inBuffer;
    zelsVLCEncodeFree_32s(freed);

    const int16_t src[4] = {1, 1, 0, 0};
    // The first pair has a code and the second, (1, 0), does not, so the error turns up only after
    // one pair has been looked up.
    const int16_t unnamed[4] = {0, 0, 1, 0};
    alignas(16) uint8_t buf[8] = {};
    uint8_t* p = buf;
    uint8_t* nullStream = nullptr;
    int32_t off = 0, off8 = 8, offNeg = -1, count = -7;
    const VLCEncodeSpec* ok = small.get();
    struct Case {
        ZelStatus got, want;
    };
    // Several rows break two rules at once to pin down which check wins: null arguments, then the
    // bit offset, then the tag, then a null stream or the linbits range. The calls run while the
    // array is initialized, so the loop below only compares stored results.
    const Case cases[] = {
        {zelsVLCEncodeEscBlock_AAC_16s1u(nullptr, 4, &p, &off8, dead), StatusNullPointer},
        {zelsVLCEncodeEscBlock_AAC_16s1u(src, 4, nullptr, &off, ok), StatusNullPointer},
        {zelsVLCEncodeEscBlock_AAC_16s1u(src, 4, &p, nullptr, ok), StatusNullPointer},
        {zelsVLCEncodeEscBlock_AAC_16s1u(src, 4, &p, &off, nullptr), StatusNullPointer},
        {zelsVLCEncodeEscBlock_AAC_16s1u(src, 4, &p, &off8, dead), StatusBadBitOffset},
        {zelsVLCEncodeEscBlock_AAC_16s1u(src, 4, &p, &offNeg, ok), StatusBadBitOffset},
        {zelsVLCEncodeEscBlock_AAC_16s1u(src, 4, &nullStream, &off, dead), StatusTagMismatch},
        {zelsVLCEncodeEscBlock_AAC_16s1u(src, 4, &nullStream, &off, ok), StatusNullPointer},
        {zelsVLCEncodeEscBlock_AAC_16s1u(unnamed, 4, &p, &off, ok), StatusVLCError},
        {zelsVLCEncodeEscBlock_MP3_16s1u(nullptr, 4, 2, &p, &off8, dead), StatusNullPointer},
        {zelsVLCEncodeEscBlock_MP3_16s1u(src, 4, 2, &p, &off8, dead), StatusBadBitOffset},
        {zelsVLCEncodeEscBlock_MP3_16s1u(src, 4, 40, &p, &off, dead), StatusTagMismatch},
        {zelsVLCEncodeEscBlock_MP3_16s1u(src, 4, 32, &p, &off, mp3_.get()), StatusBadArgument},
        {zelsVLCEncodeEscBlock_MP3_16s1u(src, 4, -1, &p, &off, mp3_.get()), StatusBadArgument},
        {zelsVLCCountEscBits_AAC_16s32s(nullptr, 4, &count, ok), StatusNullPointer},
        {zelsVLCCountEscBits_AAC_16s32s(src, 4, nullptr, dead), StatusNullPointer},
        {zelsVLCCountEscBits_AAC_16s32s(src, 4, &count, nullptr), StatusNullPointer},
        {zelsVLCCountEscBits_AAC_16s32s(src, 4, &count, dead), StatusTagMismatch},
        {zelsVLCCountEscBits_AAC_16s32s(unnamed, 4, &count, ok), StatusVLCError},
        {zelsVLCCountEscBits_MP3_16s32s(src, 4, 2, nullptr, ok), StatusNullPointer},
        {zelsVLCCountEscBits_MP3_16s32s(src, 4, 99, &count, dead), StatusTagMismatch},
        {zelsVLCCountEscBits_MP3_16s32s(src, 4, 32, &count, mp3_.get()), StatusBadArgument},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    // The cursor, count and buffer are shared by the calls above, so one look at the end covers
    // them together.
    EXPECT_EQ(p, buf);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(count, -7);
    for (uint8_t b : buf) EXPECT_EQ(b, 0);

    // Valid arguments now succeed from the same cursor: (1, 1) writes 10 and (0, 0) writes 0.
    ASSERT_EQ(zelsVLCEncodeEscBlock_AAC_16s1u(src, 4, &p, &off, ok), StatusOk);
    EXPECT_EQ(zeltest::ReadBits(buf, 0, 3), "100");
}

}  // namespace
