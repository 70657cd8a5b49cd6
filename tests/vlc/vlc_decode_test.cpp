// Plain and tuple VLC decoding: random canonical code tables and symbol streams written by a plain
// bit writer, every bit offset and byte alignment, guard pages at both ends, check order, errors.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "tests/common/guarded_buffer.h"
#include "tests/common/variant.h"
#include "tests/vlc/vlc_decode_test_codes.h"
#include "vlc/vlc_decode_spec.h"
#include "zelac.h"

namespace {

using vlctest::BitPos;
using vlctest::Code;
using zeltest::GuardedBuffer;

// The scope member is a part of the fixture, so it outlives the specs that a test body builds and
// releases.
struct DecodeVariant : ::testing::TestWithParam<uint32_t> {
    zeltest::VariantScope scope{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, DecodeVariant,
                         ZELTEST_VARIANTS_OF("zelsVLCDecodeInit_32s", "zelsVLCDecodeInitAlloc_32s",
                                             "zelsVLCDecodeFree_32s", "zelsVLCDecodeOne_1u16s",
                                             "zelsVLCDecodeBlock_1u16s",
                                             "zelsVLCDecodeUTupleInitAlloc_32s",
                                             "zelsVLCDecodeUTupleFree_32s",
                                             "zelsVLCDecodeUTupleOne_1u16s",
                                             "zelsVLCDecodeUTupleBlock_1u16s"));

// The records are value, code, length. Value 0 has the one-bit code, so zero bits in a stream
// decode as zeros.
const std::vector<VLCCodeEntry> kExample = {{0, 0b0, 1}, {1, 0b10, 2}, {-1, 0b11, 2}};

// Decodes the same bits twice, with single calls and as a block, and expects the same values and
// the same end position from both.
TEST_P(DecodeVariant, ExampleStreamOneByOneAndAsBlock) {
    auto spec = vlctest::BuildPlain(kExample, {2});
    uint8_t stream[4] = {0xD0, 0, 0, 0};  // 11 0 10 000
    uint8_t* p = stream;
    int32_t off = 0;
    const int16_t want[3] = {-1, 0, 1};
    // The offsets are running sums of the code lengths 2, 1 and 2. They stay below 8, so the
    // stream pointer must not move.
    const int32_t offsets[3] = {2, 3, 5};
    for (int i = 0; i < 3; ++i) {
        int16_t v = 99;
        ASSERT_EQ(zelsVLCDecodeOne_1u16s(&p, &off, &v, spec.get()), StatusOk);
        EXPECT_EQ(v, want[i]);
        EXPECT_EQ(p, stream);
        EXPECT_EQ(off, offsets[i]);
    }
    p = stream;
    off = 0;
    int16_t block[3];
    ASSERT_EQ(zelsVLCDecodeBlock_1u16s(&p, &off, block, 3, spec.get()), StatusOk);
    EXPECT_EQ(std::vector<int16_t>(block, block + 3), std::vector<int16_t>(want, want + 3));
    EXPECT_EQ(p, stream);
    EXPECT_EQ(off, 5);
}

// With a 4-bit level the length field takes 3 bits and the flag 1, which would leave 4 bits for
// the value in an 8-bit entry. Signed, that covers -8 to 7, so +8 forces 16-bit entries.
TEST_P(DecodeVariant, MagnitudeEightWithSixteenBitEntries) {
    auto spec = vlctest::BuildPlain({{8, 0b0000, 4}, {-8, 0b0001, 4}, {1, 0b1, 1}}, {4});
    ASSERT_EQ(zel::VLCRecordAt(spec.get())->entryBits, 16);
    uint8_t stream[4] = {0x01, 0x80, 0, 0};  // 0000 0001 1
    uint8_t* p = stream;
    int32_t off = 0;
    int16_t v[3];
    ASSERT_EQ(zelsVLCDecodeBlock_1u16s(&p, &off, v, 3, spec.get()), StatusOk);
    EXPECT_EQ(v[0], 8);
    EXPECT_EQ(v[1], -8);
    EXPECT_EQ(v[2], 1);
}

// The four decoders behind one signature, for the check-order table.
using DecodeCall = ZelStatus (*)(uint8_t**, int32_t*, int16_t*, const void*);
ZelStatus CallOne(uint8_t** pp, int32_t* o, int16_t* d, const void* s) {
    return zelsVLCDecodeOne_1u16s(pp, o, d, static_cast<const VLCDecodeSpec*>(s));
}
// The block wrappers fix the length at 4, which matches the dst[4] of the caller.
ZelStatus CallBlock(uint8_t** pp, int32_t* o, int16_t* d, const void* s) {
    return zelsVLCDecodeBlock_1u16s(pp, o, d, 4, static_cast<const VLCDecodeSpec*>(s));
}
ZelStatus CallTupleOne(uint8_t** pp, int32_t* o, int16_t* d, const void* s) {
    return zelsVLCDecodeUTupleOne_1u16s(pp, o, d, static_cast<const VLCDecodeUTupleSpec*>(s));
}
// For the pairs used below, a length of 4 means two whole tuples.
ZelStatus CallTupleBlock(uint8_t** pp, int32_t* o, int16_t* d, const void* s) {
    return zelsVLCDecodeUTupleBlock_1u16s(pp, o, d, 4, static_cast<const VLCDecodeUTupleSpec*>(s));
}

TEST_P(DecodeVariant, CheckOrder) {
    const std::vector<VLCCodeEntry> pairs = {{0x00, 0b0, 1}, {0x11, 0b10, 2}, {0x10, 0b11, 2}};
    auto plain = vlctest::BuildPlain(kExample, {2});
    auto tuple = vlctest::BuildTuple(pairs, {2}, 2, 4);
    // The spec lives in caller memory, so its bytes remain readable after Free has cleared the
    // tag, and the decoders can be handed it as an invalid spec.
    std::vector<uint8_t> freedMem(512);
    auto* freed = reinterpret_cast<VLCDecodeSpec*>(freedMem.data());
    ASSERT_EQ(zelsVLCDecodeInit_32s(kExample.data(), 3, std::vector<int32_t>{2}.data(), 1, freed),
              StatusOk);
    zelsVLCDecodeFree_32s(freed);
    const struct {
        DecodeCall call;
        const void* spec;
    } decoders[] = {{CallOne, plain.get()},
                    {CallBlock, plain.get()},
                    {CallTupleOne, tuple.get()},
                    {CallTupleBlock, tuple.get()}};
    for (const auto& d : decoders) {
        // An all-zero stream starts with the one-bit code 0 in both tables, and the tuple (0, 0)
        // has no sign bits. The final call of each round can therefore succeed.
        uint8_t stream[8] = {};
        uint8_t* p = stream;
        uint8_t* nullStream = nullptr;
        int32_t off = 0;
        int16_t dst[4];
        EXPECT_EQ(d.call(nullptr, &off, dst, d.spec), StatusNullPointer);
        EXPECT_EQ(d.call(&p, nullptr, dst, d.spec), StatusNullPointer);
        EXPECT_EQ(d.call(&p, &off, nullptr, d.spec), StatusNullPointer);
        EXPECT_EQ(d.call(&p, &off, dst, nullptr), StatusNullPointer);
        // Here the pointer to the stream pointer is valid, but the stream pointer it refers to is
        // null.
        EXPECT_EQ(d.call(&nullStream, &off, dst, d.spec), StatusNullPointer);
        // A bit offset must lie in 0..7. The values 8 and -1 are the nearest ones outside, and a
        // refused call must leave both the pointer and the offset as they were.
        for (int32_t bad : {8, -1}) {
            off = bad;
            EXPECT_EQ(d.call(&p, &off, dst, freed), StatusVLCError);  // offset before tag
            EXPECT_EQ(d.call(&p, &off, dst, d.spec), StatusVLCError);
            EXPECT_EQ(p, stream);
            EXPECT_EQ(off, bad);
        }
        off = 0;
        // The offset is legal again, so only the freed spec is left to be refused. The tuple
        // decoders receive this plain spec too, through the untyped pointer.
        EXPECT_EQ(d.call(&p, &off, dst, freed), StatusVLCError);
        EXPECT_EQ(d.call(&p, &off, dst, d.spec), StatusOk);
    }
}

TEST_P(DecodeVariant, BlockLengthsWithNothingOrPartToDecode) {
    // Elements are packed in 2-bit fields with the first one highest: 0x11 is 00 01 00 01, the
    // quad (0, 1, 0, 1).
    const std::vector<VLCCodeEntry> quads = {{0x00, 0b0, 1},
                                             {0x11, 0b1, 1}};  // (0,0,0,0), (0,1,0,1)
    auto plain = vlctest::BuildPlain(kExample, {2});
    auto tuple = vlctest::BuildTuple(quads, {1}, 4, 2);
    uint8_t stream[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // A start at byte 1, bit 3 makes an accidental reset of the pointer or the offset visible.
    uint8_t* p = stream + 1;
    int32_t off = 3;
    int16_t dst[10];
    std::fill(dst, dst + 10, int16_t{77});
    EXPECT_EQ(zelsVLCDecodeBlock_1u16s(&p, &off, dst, 0, plain.get()), StatusOk);
    EXPECT_EQ(zelsVLCDecodeBlock_1u16s(&p, &off, dst, -5, plain.get()), StatusOk);
    // Three outputs are less than one quad, so the call succeeds without reading or writing
    // anything, like the lengths 0 and -5.
    EXPECT_EQ(zelsVLCDecodeUTupleBlock_1u16s(&p, &off, dst, 3, tuple.get()), StatusOk);
    EXPECT_EQ(p, stream + 1);
    EXPECT_EQ(off, 3);
    EXPECT_EQ(dst[0], 77);
    // two whole quads of 10 outputs: code 1 and its two sign bits 1, 1, each time
    ASSERT_EQ(zelsVLCDecodeUTupleBlock_1u16s(&p, &off, dst, 10, tuple.get()), StatusOk);
    EXPECT_EQ(std::vector<int16_t>(dst, dst + 10),
              (std::vector<int16_t>{0, -1, 0, -1, 0, -1, 0, -1, 77, 77}));
    // Each quad takes 3 bits, one for the code and two for the signs, so two quads move the
    // position by 6. The last two outputs keep 77 because no whole quad fits in them.
    EXPECT_EQ(BitPos(stream, p, off), 8 + 3 + 6);
}

TEST_P(DecodeVariant, TupleSignBitsFollowTheCode) {
    // (0, 3, 0, 1) packed in 4-bit fields under code 110
    const std::vector<VLCCodeEntry> quads = {
        {0x0301, 0b110, 3}, {0, 0b0, 1}, {0x1111, 0b10, 2}, {0x2222, 0b111, 3}};
    // With levels 2 and 1, code 110 goes through a link at prefix 11, so the sign bits are read
    // after a code that took two lookups.
    auto tuple = vlctest::BuildTuple(quads, {2, 1}, 4, 4);
    uint8_t stream[4] = {0xD0, 0, 0, 0};  // 110 1 0 000
    for (int one = 0; one < 2; ++one) {
        uint8_t* p = stream;
        int32_t off = 0;
        int16_t dst[4];
        ASSERT_EQ(one ? zelsVLCDecodeUTupleOne_1u16s(&p, &off, dst, tuple.get())
                      : zelsVLCDecodeUTupleBlock_1u16s(&p, &off, dst, 4, tuple.get()),
                  StatusOk);
        // Only non-zero elements have a sign bit, in element order. The bits after 110 are 1 for
        // the 3, giving -3, and 0 for the 1, giving +1; together with the code that is 5 bits.
        EXPECT_EQ(std::vector<int16_t>(dst, dst + 4), (std::vector<int16_t>{0, -3, 0, 1}));
        EXPECT_EQ(off, 5);
    }
}

// A bit pattern without a code must be reported, and the position must stay at the start of the
// call, even when values before it were decoded.
TEST_P(DecodeVariant, BitsThatBeginNoCode) {
    // level 0 (1 bit): 0 is a leaf, 1 links to a 2-bit sub-table that holds only 00
    auto spec = vlctest::BuildPlain({{5, 0b0, 1}, {6, 0b100, 3}}, {1, 2});
    // The first byte splits into 0, 100 and then 110, so 5 and 6 are decoded before the failure.
    // The second fails at once on 110, and the third decodes two codes 0 before 101.
    const struct {
        uint8_t byte;
        int decodedBefore;
    } cases[] = {{0b01001100, 2}, {0b11000000, 0}, {0b00101000, 2}};
    for (const auto& c : cases) {
        uint8_t stream[4] = {c.byte, 0, 0, 0};
        uint8_t* p = stream;
        int32_t off = 0;
        int16_t dst[4] = {0, 0, 0, 0};
        EXPECT_EQ(zelsVLCDecodeBlock_1u16s(&p, &off, dst, 4, spec.get()), StatusVLCError);
        EXPECT_EQ(p, stream);
        EXPECT_EQ(off, 0);
        // Both table values are non-zero and dst starts as zeros, so a non-zero element shows that
        // values decoded before the error were written.
        for (int i = 0; i < c.decodedBefore; ++i) EXPECT_NE(dst[i], 0) << int(c.byte);
    }
    // From bit 1 this byte reads 110, which has no code. The single decoder must leave the output
    // at 3 as well as keep the position.
    uint8_t bad[4] = {0xE0, 0, 0, 0};
    uint8_t* p = bad;
    int32_t off = 1;
    int16_t v = 3;
    EXPECT_EQ(zelsVLCDecodeOne_1u16s(&p, &off, &v, spec.get()), StatusVLCError);
    EXPECT_EQ(off, 1);
    EXPECT_EQ(v, 3);
}

TEST_P(DecodeVariant, ThirtyTwoBitCodeUsesTheWholeAlignedWord) {
    // 31 codes of 1..31 bits (unary) and two of 32 bits
    std::vector<VLCCodeEntry> t;
    // Code number len is len - 1 ones and a final zero: 0, 10, 110 and so on. The shift is done in
    // 64 bits because 1 << 31 does not fit a signed 32-bit int.
    for (int len = 1; len <= 31; ++len) {
        t.push_back({len, static_cast<int32_t>((uint64_t{1} << len) - 2), len});
    }
    t.push_back({-32, static_cast<int32_t>(0xFFFFFFFEu), 32});
    // The code field is signed, so -1 stands for 32 one bits. It differs from the record before it
    // only in the last bit.
    t.push_back({32, -1, 32});
    auto spec = vlctest::BuildPlain(t, {8, 8, 8, 8});
    // The word is stored with its highest byte first, because the first code bit is the top bit of
    // the first byte. The buffer has exactly 4 bytes and ends at the guard, so reading a fifth
    // would fault.
    for (uint32_t word : {0xFFFFFFFEu, 0xFFFFFFFFu}) {
        const std::vector<uint8_t> bytes = {uint8_t(word >> 24), uint8_t(word >> 16),
                                            uint8_t(word >> 8), uint8_t(word)};
        GuardedBuffer buf(bytes, GuardedBuffer::kEndAtGuard);
        uint8_t* p = buf.data();
        int32_t off = 0;
        int16_t v = 0;
        ASSERT_EQ(zelsVLCDecodeOne_1u16s(&p, &off, &v, spec.get()), StatusOk);
        EXPECT_EQ(v, word & 1 ? 32 : -32);
        // 32 bits consumed are 4 whole bytes, so the pointer moves by 4 and the offset returns to
        // 0.
        EXPECT_EQ(p, buf.data() + 4);
        EXPECT_EQ(off, 0);
    }
}

// ---- random tables and streams ----

struct TableShape {
    const char* what;
    int symbols;
    int maxDepth;
    bool reachMaxDepth;
    int maxLevelBits;  // 0: one level of maxLen bits
    int maxAbsValue;
    // The expected entry width. The test asserts it before decoding, so that a shape really covers
    // the width it is listed for.
    int entryBits;
};

// The shapes are chosen to cover 8, 16 and 32-bit entries. Values near 32000 need 15 magnitude
// bits; with a sign, a flag and the length field that exceeds 16.
const TableShape kPlainShapes[] = {
    {"few short codes, one level", 6, 4, false, 0, 3, 8},
    {"random splits", 300, 15, false, 6, 900, 16},
    {"codes reaching 32 bits", 70, 32, true, 9, 20, 16},
    {"one-bit levels", 40, 12, false, 1, 40, 16},
    {"large values", 120, 11, false, 5, 32000, 32},
};

struct Decoded {
    std::vector<int16_t> values;
    // Position after the last decoded value, counted in bits from the stream start, so it includes
    // the initial bit offset.
    int64_t endBit;
    ZelStatus status;
};

// Decodes `count` values with the block form or with one call per value.
Decoded DecodePlain(uint8_t* p, int32_t off, int count, bool oneByOne, const VLCDecodeSpec* spec) {
    // The decoders advance p, so the start is kept to measure the end position from.
    uint8_t* const base = p;
    Decoded d{std::vector<int16_t>(count, 0), 0, StatusOk};
    if (oneByOne) {
        // Stops at the first error, so `status` is that of the failing call and later values
        // remain 0.
        for (int i = 0; i < count && d.status == StatusOk; ++i) {
            d.status = zelsVLCDecodeOne_1u16s(&p, &off, &d.values[i], spec);
        }
    } else {
        d.status = zelsVLCDecodeBlock_1u16s(&p, &off, d.values.data(), count, spec);
    }
    d.endBit = BitPos(base, p, off);
    return d;
}

TEST_P(DecodeVariant, RandomPlainTablesAndStreams) {
    // Adding the parameter gives each variant its own tables and streams, while a repeated run
    // sees the same ones.
    std::mt19937 rng(1234 + GetParam());
    for (const TableShape& shape : kPlainShapes) {
        for (int trial = 0; trial < 8; ++trial) {  // trial % 8: every start bit offset
            SCOPED_TRACE(::testing::Message() << shape.what << ", trial " << trial);
            const auto codes = vlctest::CanonicalCodes(
                vlctest::RandomLengths(rng, shape.symbols, shape.maxDepth, shape.reachMaxDepth));
            std::vector<int32_t> values(codes.size());
            for (auto& v : values) {
                v = std::uniform_int_distribution<int>(-shape.maxAbsValue, shape.maxAbsValue)(rng);
            }
            int maxLen = 0;
            for (const Code& c : codes) maxLen = std::max(maxLen, c.length);
            const auto levels = shape.maxLevelBits
                                    ? vlctest::RandomLevels(rng, maxLen, shape.maxLevelBits)
                                    : std::vector<int32_t>{maxLen};
            auto spec = vlctest::BuildPlain(vlctest::Entries(codes, values), levels);
            // The width depends on the drawn values, lengths and levels, so it is checked for each
            // built table.
            ASSERT_EQ(zel::VLCRecordAt(spec.get())->entryBits, shape.entryBits);
            const int lead = trial % 8;
            vlctest::Stream s(lead);
            std::vector<int16_t> want;
            for (int i = 0; i < 400; ++i) {
                const size_t k = std::uniform_int_distribution<size_t>(0, codes.size() - 1)(rng);
                s.PutCode(codes[k], maxLen);
                want.push_back(static_cast<int16_t>(values[k]));
            }
            const std::vector<uint8_t> bytes = s.PaddedBytes();
            const int64_t endBit = s.w.BitCount();
            // every byte alignment of the start, then the two guarded placements
            for (int misalign = 0; misalign < 4; ++misalign) {
                std::vector<uint8_t> buf(misalign + bytes.size() + 64);
                std::copy(bytes.begin(), bytes.end(), buf.begin() + misalign);
                for (bool one : {false, true}) {
                    const Decoded d =
                        DecodePlain(buf.data() + misalign, lead, 400, one, spec.get());
                    ASSERT_EQ(d.status, StatusOk);
                    EXPECT_EQ(d.values, want);
                    EXPECT_EQ(d.endBit, endBit);
                }
            }
            for (auto edge : {GuardedBuffer::kStartAtGuard, GuardedBuffer::kEndAtGuard}) {
                GuardedBuffer g(bytes, edge);
                // The block form runs on the placement with the guard before the data, the single
                // form on the one with the guard behind it.
                const Decoded d = DecodePlain(g.data(), lead, 400,
                                              edge == GuardedBuffer::kEndAtGuard, spec.get());
                ASSERT_EQ(d.status, StatusOk);
                EXPECT_EQ(d.values, want);
                EXPECT_EQ(d.endBit, endBit);
            }
        }
    }
}

struct TupleShape {
    const char* what;
    // A tuple of this many elements is packed in tupleSize * elementBits bits, which also sets the
    // width of a leaf.
    int tupleSize;
    int elementBits;
    int maxElement;  // elements 0..maxElement
    int maxLevelBits;
    int entryBits;
};

// The packed widths are 8, 8, 2 and 20 bits. With the length field and the flag they lead to 16,
// 16, 8 and 32-bit entries.
const TupleShape kTupleShapes[] = {
    {"pairs 0..15", 2, 4, 15, 5, 16},
    {"quads 0..2", 4, 2, 2, 4, 16},
    {"pairs 0..1, one level", 2, 1, 1, 0, 8},
    {"pairs 0..1000", 2, 10, 1000, 7, 32},
};

TEST_P(DecodeVariant, RandomTupleTablesAndStreams) {
    std::mt19937 rng(99 + GetParam());
    for (const TupleShape& shape : kTupleShapes) {
        // the alphabet: up to 300 distinct tuples of elements 0..maxElement, (0, ..., 0) first
        int64_t all = 1;
        // Number of possible tuples: 256, 81, 4 and 1002001 for the four shapes. It caps the
        // alphabet, since the loop below would never end if it asked for more distinct tuples than
        // exist.
        for (int j = 0; j < shape.tupleSize; ++j) all *= shape.maxElement + 1;
        std::set<std::vector<int>> chosen{std::vector<int>(shape.tupleSize, 0)};
        while (static_cast<int64_t>(chosen.size()) < std::min<int64_t>(all, 300)) {
            std::vector<int> t(shape.tupleSize);
            for (int& e : t) e = std::uniform_int_distribution<int>(0, shape.maxElement)(rng);
            // The set drops repeated draws, so the loop goes on until enough different tuples are
            // present. Its lexicographic order puts the all-zero tuple first.
            chosen.insert(t);
        }
        const std::vector<std::vector<int>> tuples(chosen.begin(), chosen.end());
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE(::testing::Message() << shape.what << ", trial " << trial);
            const int n = static_cast<int>(tuples.size());
            int depth = 1;
            while ((1 << depth) < n) ++depth;
            // The cap of 32 - tupleSize keeps the longest code plus one sign bit per element
            // within 32 bits. The depth itself allows 6 bits more than the shortest that has room
            // for n codes.
            const auto codes = vlctest::CanonicalCodes(
                vlctest::RandomLengths(rng, n, std::min(depth + 6, 32 - shape.tupleSize), false));
            std::vector<int32_t> packed;
            for (const auto& tu : tuples) {
                int32_t v = 0;
                // The first element ends up in the highest field. For a pair of 4-bit elements,
                // (3, 5) becomes 0x35.
                for (int e : tu) v = (v << shape.elementBits) | e;
                // The extra bits lie above the packed elements. The decoded tuples must not change
                // because of them, so the builder may use only the low tupleSize * elementBits
                // bits.
                packed.push_back(v |
                                 (0x5A << (shape.tupleSize * shape.elementBits)));  // junk above
            }
            int maxLen = 0;
            for (const Code& c : codes) maxLen = std::max(maxLen, c.length);
            const auto levels = shape.maxLevelBits
                                    ? vlctest::RandomLevels(rng, maxLen, shape.maxLevelBits)
                                    : std::vector<int32_t>{maxLen};
            auto spec = vlctest::BuildTuple(vlctest::Entries(codes, packed), levels,
                                            shape.tupleSize, shape.elementBits);
            ASSERT_EQ(zel::VLCRecordAt(spec.get())->entryBits, shape.entryBits);
            const int lead = (trial * 3) % 8;
            vlctest::Stream s(lead);
            std::vector<int16_t> want;
            const int count = 150;
            for (int i = 0; i < count; ++i) {
                const size_t k = std::uniform_int_distribution<size_t>(0, codes.size() - 1)(rng);
                // The width given here is the longest code plus one possible sign bit for each
                // element.
                s.PutCode(codes[k], maxLen + shape.tupleSize);
                for (int e : tuples[k]) {
                    // A zero element gets no sign bit; for the others a 1 means negative. The
                    // signs directly follow their code, in element order.
                    const bool negative = e != 0 && (rng() & 1);
                    if (e != 0) s.Put(negative, 1);
                    want.push_back(static_cast<int16_t>(negative ? -e : e));
                }
            }
            const int64_t endBit = s.w.BitCount();
            for (auto edge : {GuardedBuffer::kStartAtGuard, GuardedBuffer::kEndAtGuard}) {
                GuardedBuffer g(s.PaddedBytes(), edge);
                uint8_t* p = g.data();
                int32_t off = lead;
                // One element more than expected, because the block call below is given a length
                // one too large. With tuples of at least two elements the surplus is never a whole
                // tuple, so it must not consume any bits.
                std::vector<int16_t> got(want.size() + 1, 0);
                ASSERT_EQ(
                    zelsVLCDecodeUTupleBlock_1u16s(
                        &p, &off, got.data(), static_cast<int32_t>(want.size()) + 1, spec.get()),
                    StatusOk);
                // Drops the surplus element so that the sizes match in the comparison.
                got.pop_back();
                EXPECT_EQ(got, want);
                EXPECT_EQ(BitPos(g.data(), p, off), endBit);
                // Rewinds to the same start so that the single-tuple form decodes the stream
                // again. Each call writes tupleSize outputs, hence the stride in the destination.
                p = g.data();
                off = lead;
                for (int i = 0; i < count; ++i) {
                    ASSERT_EQ(zelsVLCDecodeUTupleOne_1u16s(
                                  &p, &off, got.data() + i * shape.tupleSize, spec.get()),
                              StatusOk);
                }
                EXPECT_EQ(got, want);
                EXPECT_EQ(BitPos(g.data(), p, off), endBit);
            }
        }
    }
}

}  // namespace
