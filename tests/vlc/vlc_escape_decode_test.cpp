// Escape-form decoding: random blocks written by reference encoders that follow the AAC and
// Layer III spectral syntax (test-made codes over the codebooks' alphabets), decoded through
// signed and unsigned pair tables of every entry width; escape errors, check order, padding.
#include <gtest/gtest.h>

#include <algorithm>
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

// Round-trips spectral values through the escape decoders: a test builds codes over value pairs,
// writes a stream with its own encoder, builds decode specifications from the matching tables, and
// compares decoded values and final bit position. PairCode holds one code per magnitude pair;
// UnsignedTable and SignedTable turn it into the two table forms. EscStream collects the bits, the
// expected values and the places where a decoder looks ahead; ExpectDecodes then runs one decoder
// over the stream at several placements. Four adapters give the library calls one signature, so
// signed and unsigned forms can share a stream. Hand-written streams cover escape errors, sign
// placement and the order of argument checks.
struct EscVariant : ::testing::TestWithParam<uint32_t> {
    // Constructed with the fixture and destroyed with it, so it is in place while the test body
    // builds its specifications as well as while it decodes.
    zeltest::VariantScope scope{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(
    Variants, EscVariant,
    ZELTEST_VARIANTS_OF("zelsVLCDecodeGetSize_32s", "zelsVLCDecodeInit_32s",
                        "zelsVLCDecodeInitAlloc_32s", "zelsVLCDecodeFree_32s",
                        "zelsVLCDecodeBlock_1u16s", "zelsVLCDecodeEscBlock_AAC_1u16s",
                        "zelsVLCDecodeEscBlock_MP3_1u16s", "zelsVLCDecodeUTupleInitAlloc_32s",
                        "zelsVLCDecodeUTupleFree_32s", "zelsVLCDecodeUTupleBlock_1u16s",
                        "zelsVLCDecodeUTupleEscBlock_AAC_1u16s",
                        "zelsVLCDecodeUTupleEscBlock_MP3_1u16s"));

// A code over the unsigned pairs (x, y), 0 <= x, y <= maxMag: code k is pair (k / (maxMag+1), k %
// ...).
struct PairCode {
    // Largest magnitude of either element; a row of codes holds maxMag + 1 entries because 0
    // counts too.
    int maxMag;
    std::vector<Code> codes;
    // Row-major with x as the row and no range check, so callers clip magnitudes first. With
    // maxMag 16, (16, 0) is code 272 and (0, 16) is code 16.
    const Code& Of(int x, int y) const { return codes[x * (maxMag + 1) + y]; }
};

PairCode RandomPairCode(std::mt19937& rng, int maxMag, int maxDepth) {
    // Zero is a magnitude as well: maxMag 16 gives 17 * 17 = 289 codes.
    const int n = (maxMag + 1) * (maxMag + 1);
    return {maxMag, vlctest::CanonicalCodes(vlctest::RandomLengths(rng, n, maxDepth, false))};
}

// Returns 0 for an empty table. On a signed table the result includes the sign bits, so it can be
// up to two more than on the unsigned table of the same codes, and the stream padding grows with
// it.
int MaxLen(const std::vector<VLCCodeEntry>& t) {
    int m = 0;
    for (const auto& e : t) m = std::max(m, e.length);
    return m;
}

// Unsigned pair table: the fields x (upper) and y of elementBits bits.
std::vector<VLCCodeEntry> UnsignedTable(const PairCode& pc, int elementBits) {
    std::vector<VLCCodeEntry> t;
    for (int x = 0; x <= pc.maxMag; ++x) {
        for (int y = 0; y <= pc.maxMag; ++y) {
            const Code& c = pc.Of(x, y);
            // The fields must not overlap, so maxMag has to fit in elementBits: magnitude 16 needs
            // 5 bits, and (16, 3) packs to 16 * 32 + 3 = 515. Signs are not part of the entry; the
            // decoder takes them from the stream.
            t.push_back({(x << elementBits) | y, static_cast<int32_t>(c.bits), c.length});
        }
    }
    return t;
}

// Signed pair table: each pair's code followed by the sign bits of its nonzero elements.
std::vector<VLCCodeEntry> SignedTable(const PairCode& pc) {
    std::vector<VLCCodeEntry> t;
    for (int x = 0; x <= pc.maxMag; ++x) {
        for (int y = 0; y <= pc.maxMag; ++y) {
            const Code& c = pc.Of(x, y);
            // A zero element runs its sign loop once, so there is no negative zero: (0, 0) yields
            // one entry, a pair with one zero yields two, other pairs four.
            for (int sx = 0; sx <= (x != 0); ++sx) {
                for (int sy = 0; sy <= (y != 0); ++sy) {
                    const int signs = (x != 0) + (y != 0);
                    uint32_t bits = c.bits << signs;
                    // x's sign comes first in the stream, so it sits above y's sign when y has one
                    // and in the lowest bit otherwise. For (3, -2) the two appended bits are 01.
                    if (x != 0) bits |= static_cast<uint32_t>(sx) << (y != 0);
                    if (y != 0) bits |= static_cast<uint32_t>(sy);
                    const int vx = sx ? -x : x, vy = sy ? -y : y;
                    // The bias of 128 keeps a negative y from borrowing out of x's part. (-1, -2)
                    // packs to -256 - 2 + 128 = -130, which is -1 * 256 + 126, and 126 - 128 gives
                    // back -2.
                    t.push_back(
                        {vx * 256 + vy + 128, static_cast<int32_t>(bits), c.length + signs});
                }
            }
        }
    }
    return t;
}

// A stream with the start of every code and of every AAC escape, for the padding rule.
struct EscStream {
    // The stream starts `lead` bits into its first byte. Decoding has to start at the same bit
    // offset, and positions taken from the writer count these bits too.
    explicit EscStream(int lead) : w(lead) {}
    zeltest::TestBitWriter w;
    // Bit positions noted before the item is written. Bytes turns them into the furthest bit a
    // decoder may look at.
    std::vector<int64_t> codeStarts, escapeStarts;
    // Expected output in decode order, two elements per pair.
    std::vector<int16_t> values;

    // The parameter type needs its namespace, since inside this struct the plain name means the
    // method.
    void Code(const vlctest::Code& c) {
        codeStarts.push_back(w.BitCount());
        w.Put(c.bits, c.length);
    }
    void Sign(int v) {
        // One for negative, zero for positive, and no bit at all for a zero value.
        if (v != 0) w.PutBit(v < 0);
    }
    // ISO/IEC 13818-7 escape: N-4 ones, a zero, then the magnitude's low N bits, N = its bit
    // length.
    void AacEscape(int magnitude) {
        escapeStarts.push_back(w.BitCount());
        // n ends as the position of the top set bit, so the magnitude must be at least 16. For 21,
        // n stays 4; for 8191 it rises to 12.
        int n = 4;
        while ((magnitude >> (n + 1)) != 0) ++n;
        for (int i = 4; i < n; ++i) w.PutBit(1);
        w.PutBit(0);
        // The top bit is implied by the prefix and masked off. 21 is written as 0 0101, five bits;
        // 8191 as eight ones, a zero and twelve ones, 21 bits.
        w.Put(static_cast<uint32_t>(magnitude) & ((1u << n) - 1), n);
    }
    // The bytes a decoder whose code window is maxLen bits may read.
    std::vector<uint8_t> Bytes(int maxLen) const {
        // Starts from the written length, so the later resize never drops stream bits. A code
        // starting at bit 100 with maxLen 18 gives a reach of 118 bits, or 15 bytes.
        int64_t reach = w.BitCount();
        for (int64_t s : codeStarts) reach = std::max(reach, s + maxLen);
        // Nine bits is the longest valid escape prefix, eight ones and a zero, so a decoder may
        // fetch that many at once even where the escape is shorter.
        for (int64_t s : escapeStarts) reach = std::max(reach, s + 9);
        std::vector<uint8_t> b = w.Bytes();
        // No slack is added beyond the reach, so the placement that ends at the guard allows a
        // decoder just this much lookahead. The filler is nonzero, so bits past the stream are not
        // simply zeros.
        b.resize(static_cast<size_t>((reach + 7) / 8), 0x5A);
        return b;
    }
};

// AAC pair (codebooks 7 to 11): code of the clipped magnitudes, signs, then x's and y's escapes.
void PutAacPair(EscStream& s, const PairCode& pc, int x, int y) {
    // 16 doubles as the escape mark. -21 is coded as magnitude 16, then its sign, then the escape
    // that carries 21.
    const int mx = std::min(std::abs(x), 16), my = std::min(std::abs(y), 16);
    s.Code(pc.Of(mx, my));
    s.Sign(x);
    s.Sign(y);
    // Tests the clipped magnitude, so a value of exactly 16 gets an escape too: 0 0000. Both signs
    // are already written by now, unlike in PutMp3Pair.
    if (mx == 16) s.AacEscape(std::abs(x));
    if (my == 16) s.AacEscape(std::abs(y));
    s.values.push_back(static_cast<int16_t>(x));
    s.values.push_back(static_cast<int16_t>(y));
}

// Layer III pair: code of the clipped magnitudes; for x then y: linbits when 15, sign when nonzero.
void PutMp3Pair(EscStream& s, const PairCode& pc, int linbits, int x, int y) {
    const int mx = std::min(std::abs(x), 15), my = std::min(std::abs(y), 15);
    s.Code(pc.Of(mx, my));
    // Each element is finished before the next begins, so y's linbits come after x's sign.
    for (int v : {x, y}) {
        // With linbits 0 the magnitude 15 is an ordinary value and nothing is added. With linbits
        // 2, -17 is coded as 15, then 10 for the remaining 2, then a sign bit of 1.
        if (std::abs(v) >= 15 && linbits > 0)
            s.w.Put(static_cast<uint32_t>(std::abs(v) - 15), linbits);
        s.Sign(v);
    }
    s.values.push_back(static_cast<int16_t>(x));
    s.values.push_back(static_cast<int16_t>(y));
}

// Draws a plain magnitude first and redraws it from escapeAt..maxEscaped once it reaches escapeAt,
// so escapes turn up about as often as any one plain magnitude. An escapeAt of 0 turns this off.
// When it is on, maxEscaped must not be below escapeAt, or the distribution has no valid range.
int RandomValue(std::mt19937& rng, int maxPlain, int maxEscaped, int escapeAt) {
    int m = std::uniform_int_distribution<int>(0, maxPlain)(rng);
    if (m >= escapeAt && escapeAt > 0)
        m = std::uniform_int_distribution<int>(escapeAt, maxEscaped)(rng);
    return (rng() & 1) ? -m : m;
}

using EscCall = ZelStatus (*)(uint8_t**, int32_t*, int16_t*, int32_t, const void*, int32_t);
// The last argument is ignored, as AAC escapes carry their own length. In these adapters the void
// pointer is cast without a check, so the caller has to pair each adapter with the right kind of
// specification.
ZelStatus AacSigned(uint8_t** pp, int32_t* o, int16_t* d, int32_t n, const void* s, int32_t) {
    return zelsVLCDecodeEscBlock_AAC_1u16s(pp, o, d, n, static_cast<const VLCDecodeSpec*>(s));
}
ZelStatus AacUnsigned(uint8_t** pp, int32_t* o, int16_t* d, int32_t n, const void* s, int32_t) {
    return zelsVLCDecodeUTupleEscBlock_AAC_1u16s(pp, o, d, n,
                                                 static_cast<const VLCDecodeUTupleSpec*>(s));
}
// The library takes linbits ahead of the destination; the shared signature puts it last.
ZelStatus Mp3Signed(uint8_t** pp, int32_t* o, int16_t* d, int32_t n, const void* s, int32_t lb) {
    return zelsVLCDecodeEscBlock_MP3_1u16s(pp, o, lb, d, n, static_cast<const VLCDecodeSpec*>(s));
}
ZelStatus Mp3Unsigned(uint8_t** pp, int32_t* o, int16_t* d, int32_t n, const void* s, int32_t lb) {
    return zelsVLCDecodeUTupleEscBlock_MP3_1u16s(pp, o, lb, d, n,
                                                 static_cast<const VLCDecodeUTupleSpec*>(s));
}

// Decodes the whole stream from both guarded placements and from every start alignment.
void ExpectDecodes(const EscStream& s, int lead, int maxLen, EscCall call, const void* spec,
                   int32_t linbits) {
    const std::vector<uint8_t> bytes = s.Bytes(maxLen);
    // The values come in pairs, so adding one makes the length odd and leaves one element that a
    // decoder must not write.
    const int32_t n = static_cast<int32_t>(s.values.size()) + 1;  // odd: the last one is left
    auto check = [&](uint8_t* p0, const char* where) {
        uint8_t* p = p0;
        int32_t off = lead;
        // The fill value lies outside what the streams here can hold (at most 15 + 2^13 - 1 =
        // 8206), so an element that was not written shows up.
        std::vector<int16_t> got(n, 12345);
        // A failure here leaves only the lambda, so the remaining placements still run.
        ASSERT_EQ(call(&p, &off, got.data(), n, spec, linbits), StatusOk) << where;
        EXPECT_EQ(got.back(), 12345) << where;
        got.pop_back();
        EXPECT_EQ(got, s.values) << where;
        // Both sides count from the start of the buffer and include the lead bits. This catches a
        // decoder that gets the values right but consumes too few or too many bits.
        EXPECT_EQ(BitPos(p0, p, off), s.w.BitCount()) << where;
    };
    for (auto edge : {GuardedBuffer::kStartAtGuard, GuardedBuffer::kEndAtGuard}) {
        GuardedBuffer g(bytes, edge);
        check(g.data(), edge == GuardedBuffer::kEndAtGuard ? "end at guard" : "start at guard");
    }
    // Shifts the same bytes by 1 to 3, so that word-wise reads begin at different places within a
    // 4-byte word. The 8 extra bytes leave room for the shift.
    for (int misalign = 1; misalign < 4; ++misalign) {
        std::vector<uint8_t> buf(bytes.size() + 8);
        std::copy(bytes.begin(), bytes.end(), buf.begin() + misalign);
        check(buf.data() + misalign, "misaligned");
    }
}

TEST_P(EscVariant, AacPairCodebooksRoundTrip) {
    // The variant is part of the seed, so a run can be repeated, while each variant gets its own
    // codes and streams.
    std::mt19937 rng(5 + GetParam());
    const struct {
        int codebook, lav, elementBits;
    } books[] = {{7, 7, 4}, {8, 7, 4}, {9, 12, 4}, {10, 12, 4}, {11, 16, 5}};
    std::set<int> widths;  // entry widths met
    for (const auto& b : books) {
        for (int trial = 0; trial < 3; ++trial) {
            SCOPED_TRACE(::testing::Message() << "codebook " << b.codebook << ", trial " << trial);
            const PairCode pc = RandomPairCode(rng, b.lav, 16);
            const auto uTable = UnsignedTable(pc, b.elementBits);
            const auto sTable = SignedTable(pc);
            // Gives limits of 1, 4 and 7 for the random levels, so the same kind of codebook is
            // tried with differently shaped decode tables.
            const int maxLevel = 1 + trial * 3;
            auto uSpec = vlctest::BuildTuple(
                uTable, vlctest::RandomLevels(rng, MaxLen(uTable), maxLevel), 2, b.elementBits);
            auto sSpec =
                vlctest::BuildPlain(sTable, vlctest::RandomLevels(rng, MaxLen(sTable), maxLevel));
            widths.insert(zel::VLCRecordAt(uSpec.get())->entryBits);
            widths.insert(zel::VLCRecordAt(sSpec.get())->entryBits);
            // Varies the start offset with codebook and trial; codebook 7 starts at bits 7, 4 and
            // 1.
            const int lead = (trial * 5 + b.codebook) % 8;
            EscStream s(lead);
            for (int i = 0; i < 150; ++i) {
                // 8191 is the largest magnitude whose escape has 12 low bits. The other books have
                // no escapes, so their limit is just lav.
                const int maxEscaped = b.lav == 16 ? 8191 : b.lav;
                PutAacPair(s, pc, RandomValue(rng, b.lav, maxEscaped, b.lav == 16 ? 16 : 0),
                           RandomValue(rng, b.lav, maxEscaped, b.lav == 16 ? 16 : 0));
            }
            // The random draws may miss the extremes, so the longest escape is added for both
            // elements and both signs.
            if (b.lav == 16) PutAacPair(s, pc, 8191, -8191);
            // One stream serves both forms: AAC signs directly follow the code, so a signed entry
            // covers the very bits that the unsigned form reads as code plus signs. Only the
            // padding differs, as each call passes its own table's longest code.
            ExpectDecodes(s, lead, MaxLen(uTable), AacUnsigned, uSpec.get(), 0);
            ExpectDecodes(s, lead, MaxLen(sTable), AacSigned, sSpec.get(), 0);
        }
    }
    // Compared exactly over all books and trials, so a change to the books, seeds or levels that
    // loses or adds an entry width fails here.
    EXPECT_EQ(widths, (std::set<int>{16, 32}));
}

TEST_P(EscVariant, AacSignedPairAndQuadCodebooks) {
    std::mt19937 rng(17 + GetParam());
    // codebooks 5 and 6: signed pairs -4..4 coded whole (no sign bits, no escapes)
    std::vector<std::pair<int, int>> pairs;
    for (int x = -4; x <= 4; ++x)
        for (int y = -4; y <= 4; ++y) pairs.push_back({x, y});
    const auto codes = vlctest::CanonicalCodes(vlctest::RandomLengths(rng, 81, 13, false));
    std::vector<VLCCodeEntry> t;
    for (size_t k = 0; k < pairs.size(); ++k) {
        // Same value layout as in SignedTable, but each signed pair has a code of its own, so no
        // sign bits are appended.
        t.push_back({pairs[k].first * 256 + pairs[k].second + 128,
                     static_cast<int32_t>(codes[k].bits), codes[k].length});
    }
    // The levels add up to 13, the depth limit given for these codes.
    auto spec = vlctest::BuildPlain(t, {5, 4, 4});
    EscStream s(3);
    for (int i = 0; i < 200; ++i) {
        const size_t k = std::uniform_int_distribution<size_t>(0, 80)(rng);
        s.Code(codes[k]);
        s.values.push_back(static_cast<int16_t>(pairs[k].first));
        s.values.push_back(static_cast<int16_t>(pairs[k].second));
    }
    // The escape decoder is used although no magnitude reaches 16, so it must behave as a plain
    // pair decoder here.
    ExpectDecodes(s, 3, MaxLen(t), AacSigned, spec.get(), 0);

    // codebooks 1 to 4: quads; 1 and 2 signed (the index as the value), 3 and 4 unsigned tuples
    const auto qcodes = vlctest::CanonicalCodes(vlctest::RandomLengths(rng, 81, 12, false));
    std::vector<VLCCodeEntry> signedQuads, unsignedQuads;
    for (int k = 0; k < 81; ++k) {
        const int32_t c = static_cast<int32_t>(qcodes[k].bits);
        signedQuads.push_back({k, c, qcodes[k].length});
        // k is read as four base-3 digits, the first one in the top 2-bit field. k = 50 has digits
        // 1, 2, 1, 2 and packs to 64 + 32 + 4 + 2 = 102.
        unsignedQuads.push_back(
            {(k / 27) << 6 | (k / 9 % 3) << 4 | (k / 3 % 3) << 2 | k % 3, c, qcodes[k].length});
    }
    auto quadIndex = vlctest::BuildPlain(signedQuads, {6, 6});
    auto quadTuple = vlctest::BuildTuple(unsignedQuads, {6, 6}, 4, 2);
    // Both quad forms share one stream: first 100 codes without signs, then 100 codes with signs.
    // The second decode therefore starts wherever the first one stopped.
    zeltest::TestBitWriter w(6);
    std::vector<int16_t> wantIndex, wantQuads;
    for (int i = 0; i < 100; ++i) {
        const int k = std::uniform_int_distribution<int>(0, 80)(rng);
        w.Put(qcodes[k].bits, qcodes[k].length);
        wantIndex.push_back(static_cast<int16_t>(k));
    }
    const int64_t indexEnd = w.BitCount();
    for (int i = 0; i < 100; ++i) {
        const int k = std::uniform_int_distribution<int>(0, 80)(rng);
        w.Put(qcodes[k].bits, qcodes[k].length);
        // Signs follow the whole code in element order, one for each nonzero element, which is why
        // the expected values are built in the same loop.
        for (int e : {k / 27, k / 9 % 3, k / 3 % 3, k % 3}) {
            const bool negative = e != 0 && (rng() & 1);
            if (e != 0) w.PutBit(negative);
            wantQuads.push_back(static_cast<int16_t>(negative ? -e : e));
        }
    }
    std::vector<uint8_t> bytes = w.Bytes();
    // Room for a full code lookup that begins near the end of the stream.
    bytes.resize(bytes.size() + 4);
    uint8_t* p = bytes.data();
    int32_t off = 6;
    std::vector<int16_t> got(100), gotQuads(400);
    ASSERT_EQ(zelsVLCDecodeBlock_1u16s(&p, &off, got.data(), 100, quadIndex.get()), StatusOk);
    EXPECT_EQ(got, wantIndex);
    EXPECT_EQ(BitPos(bytes.data(), p, off), indexEnd);
    // p and off carry over from the previous call, so this also shows that the returned cursor is
    // good for continuing. The length counts elements, 100 quads of four.
    ASSERT_EQ(zelsVLCDecodeUTupleBlock_1u16s(&p, &off, gotQuads.data(), 400, quadTuple.get()),
              StatusOk);
    EXPECT_EQ(gotQuads, wantQuads);
    EXPECT_EQ(BitPos(bytes.data(), p, off), w.BitCount());
}

TEST_P(EscVariant, Mp3TablesWithLinbitsRoundTrip) {
    std::mt19937 rng(29 + GetParam());
    const struct {
        const char* what;
        int maxMag, elementBits, linbits;
    } tables[] = {
        {"2x2, 1-bit fields", 1, 1, 0},
        {"4x4", 3, 2, 0},
        {"16x16, no linbits", 15, 4, 0},
        {"16x16, linbits 1", 15, 4, 1},
        {"16x16, linbits 2", 15, 4, 2},
        {"16x16, linbits 3", 15, 4, 3},
        {"16x16, linbits 4", 15, 4, 4},
        {"16x16, linbits 6", 15, 4, 6},
        {"16x16, linbits 8", 15, 4, 8},
        {"16x16, linbits 10", 15, 4, 10},
        {"16x16, linbits 11", 15, 4, 11},
        {"16x16, linbits 13", 15, 4, 13},
        {"16x16, 8-bit fields, linbits 13", 15, 8, 13},
    };
    std::set<int> widths;  // entry widths met
    for (const auto& tb : tables) {
        for (int trial = 0; trial < 2; ++trial) {
            SCOPED_TRACE(::testing::Message() << tb.what << ", trial " << trial);
            const PairCode pc = RandomPairCode(rng, tb.maxMag, tb.maxMag == 15 ? 19 : 6);
            const auto uTable = UnsignedTable(pc, tb.elementBits);
            const auto sTable = SignedTable(pc);
            const int maxLevel = trial == 0 ? 3 : 8;
            // The 2x2 table has just four codes and gets a single level spanning its longest code
            // instead of random levels.
            const auto uLevels = tb.maxMag == 1
                                     ? std::vector<int32_t>{MaxLen(uTable)}
                                     : vlctest::RandomLevels(rng, MaxLen(uTable), maxLevel);
            auto uSpec = vlctest::BuildTuple(uTable, uLevels, 2, tb.elementBits);
            auto sSpec =
                vlctest::BuildPlain(sTable, vlctest::RandomLevels(rng, MaxLen(sTable), maxLevel));
            widths.insert(zel::VLCRecordAt(uSpec.get())->entryBits);
            widths.insert(zel::VLCRecordAt(sSpec.get())->entryBits);
            const int lead = (trial * 3 + tb.linbits) % 8;
            // Linbits add at most 2^linbits - 1 to 15: 13 bits reach 8206, and 0 bits leave 15, so
            // the redraw in RandomValue can then only give 15.
            const int maxEscaped = tb.maxMag == 15 ? 15 + (1 << tb.linbits) - 1 : tb.maxMag;
            const int escapeAt = tb.maxMag == 15 ? 15 : 0;
            EscStream s(lead);
            for (int i = 0; i < 150; ++i) {
                PutMp3Pair(s, pc, tb.linbits, RandomValue(rng, tb.maxMag, maxEscaped, escapeAt),
                           RandomValue(rng, tb.maxMag, maxEscaped, escapeAt));
            }
            if (tb.maxMag == 15) PutMp3Pair(s, pc, tb.linbits, -maxEscaped, maxEscaped);
            ExpectDecodes(s, lead, MaxLen(uTable), Mp3Unsigned, uSpec.get(), tb.linbits);
            // For an escaped element the linbits stand where a signed entry has its sign bits, so
            // the signs matched by the lookup cannot be taken as they are. The round trip checks
            // that the decoder sorts this out.
            ExpectDecodes(s, lead, MaxLen(sTable), Mp3Signed, sSpec.get(), tb.linbits);
        }
    }
    // The tables together must produce all three entry widths, so that the decoders are exercised
    // on each of them.
    EXPECT_EQ(widths, (std::set<int>{8, 16, 32}));
}

// A small AAC table: (0,0) 0, (16,0) 10, (0,16) 110, (16,16) 111.
const PairCode kSmallAac = [] {
    PairCode pc{16, std::vector<Code>(17 * 17, Code{0x3FFFF, 18})};  // unused pairs: long codes
    int k = 0;
    // Counts down over 289 pairs, from 0x3FFFF to 0x3FEDF, so the top four bits stay 1111 and none
    // of these can begin with one of the short codes set below.
    for (auto& c : pc.codes) c.bits = 0x3FFFF - k++;  // distinct, all starting with 1111
    pc.codes[0] = {0b0, 1};
    pc.codes[16 * 17] = {0b10, 2};
    pc.codes[16] = {0b110, 3};
    // Four bits, 1110, which stays apart from the long codes that start with 1111.
    pc.codes[16 * 17 + 16] = {0b1110, 4};
    return pc;
}();

TEST_P(EscVariant, AacEscapeValuesAndErrors) {
    const auto uTable = UnsignedTable(kSmallAac, 5);
    auto uSpec = vlctest::BuildTuple(uTable, {9, 9}, 2, 5);
    // The levels add up to 20 bits: the 18-bit codes plus two signs. The unsigned table has no
    // sign bits and needs 18.
    auto sSpec = vlctest::BuildPlain(SignedTable(kSmallAac), {10, 10});
    for (auto [call, spec] : {std::pair<EscCall, const void*>{AacUnsigned, uSpec.get()},
                              std::pair<EscCall, const void*>{AacSigned, sSpec.get()}}) {
        // x = -21 (escape 0 0101), then x = 2^12 + 0xABC (eight ones, a zero, 12 bits)
        zeltest::TestBitWriter w(2);
        // (16, 0), a minus sign, then the escape: 16 + 5 = 21. y is zero and has no sign bit.
        w.Put(0b10, 2), w.PutBit(1), w.Put(0b00101, 5);
        // Eight ones select 12 low bits, the longest valid form: 4096 + 2748 = 6844.
        w.Put(0b10, 2), w.PutBit(0), w.Put(0b111111110, 9), w.Put(0xABC, 12);
        // Marks the end of the two valid pairs; the pair with the bad escape follows in the same
        // stream.
        const int64_t goodEnd = w.BitCount();
        // (16, 16): x's escape fine (+16 + 3 = 19), y's escape nine ones
        w.Put(0b1110, 4), w.PutBit(0), w.PutBit(0), w.Put(0b00011, 5), w.Put(0x1FF, 9);
        std::vector<uint8_t> bytes = w.Bytes();
        bytes.resize(bytes.size() + 8);
        uint8_t* p = bytes.data();
        int32_t off = 2;
        int16_t dst[6] = {7, 7, 7, 7, 7, 7};
        // Four elements end just before the bad escape, so its presence further on must not
        // matter.
        ASSERT_EQ(call(&p, &off, dst, 4, spec, 0), StatusOk);
        EXPECT_EQ(std::vector<int16_t>(dst, dst + 4),
                  (std::vector<int16_t>{-21, 0, 4096 + 0xABC, 0}));
        EXPECT_EQ(BitPos(bytes.data(), p, off), goodEnd);
        p = bytes.data();
        off = 2;
        // The same stream again with room for the third pair, whose y escape has nine ones where
        // eight is the limit.
        EXPECT_EQ(call(&p, &off, dst, 6, spec, 0), StatusVLCError);
        // An error puts the cursor back to the start of the call, even though two good pairs came
        // before it.
        EXPECT_EQ(p, bytes.data());
        EXPECT_EQ(off, 2);
        // The output is not rolled back: x of the failing pair has been written as 19, while y's
        // place keeps its old 7.
        EXPECT_EQ(std::vector<int16_t>(dst, dst + 6),
                  (std::vector<int16_t>{-21, 0, 4096 + 0xABC, 0, 19, 7}));
    }
}

TEST_P(EscVariant, Mp3EscapedSignsComeAfterLinbits) {
    // the pair (15, 3) under code 01, (0, 0) under 1, (15, 0) under 001, (0, 15) under 000
    PairCode pc{15, std::vector<Code>(256, Code{0, 30})};
    for (int k = 0; k < 256; ++k) pc.codes[k] = {static_cast<uint32_t>(k), 30};  // 000... long
    pc.codes[15 * 16 + 3] = {0b01, 2};
    pc.codes[0] = {0b1, 1};
    pc.codes[15 * 16] = {0b0011, 4};
    pc.codes[15] = {0b0010, 4};
    for (int k = 1; k < 256; ++k) {
        // These values are below 256 in 29 bits, so they begin with at least 21 zeros and cannot
        // clash with 1, 01, 0011 or 0010.
        if (k != 15 * 16 + 3 && k != 15 * 16 && k != 15)
            pc.codes[k] = {static_cast<uint32_t>(k), 29};
    }
    const auto sTable = SignedTable(pc);
    auto sSpec = vlctest::BuildPlain(sTable, {8, 8, 8, 8});
    // Each set of levels covers its longest code: 31 bits here for codes of 29, and 32 above for
    // codes of 29 plus two signs.
    auto uSpec = vlctest::BuildTuple(UnsignedTable(pc, 4), {8, 8, 8, 7}, 2, 4);
    for (auto [call, spec] : {std::pair<EscCall, const void*>{Mp3Signed, sSpec.get()},
                              std::pair<EscCall, const void*>{Mp3Unsigned, uSpec.get()}}) {
        zeltest::TestBitWriter w;
        w.Put(0b01, 2), w.Put(0b10, 2), w.PutBit(1), w.PutBit(0);  // linbits 2: x = -17, y = +3
        std::vector<uint8_t> bytes = w.Bytes();
        // Pads with zeros so that a lookup across the full code length stays inside the buffer.
        bytes.resize(8);
        uint8_t* p = bytes.data();
        int32_t off = 0;
        int16_t dst[2];
        ASSERT_EQ(call(&p, &off, dst, 2, spec, 2), StatusOk);
        EXPECT_EQ(dst[0], -17);
        EXPECT_EQ(dst[1], 3);
        // Two code bits, two linbits and two signs; y is 3, so it takes no linbits.
        EXPECT_EQ(off, 6);
        // linbits 0: (15, 0) and (0, 15) read only their signs
        zeltest::TestBitWriter z;
        // Here 15 is a plain magnitude, so each pair takes four code bits and one sign, ten bits
        // in total.
        z.Put(0b0011, 4), z.PutBit(1), z.Put(0b0010, 4), z.PutBit(0);
        bytes = z.Bytes();
        bytes.resize(8);
        p = bytes.data();
        off = 0;
        int16_t four[4];
        ASSERT_EQ(call(&p, &off, four, 4, spec, 0), StatusOk);
        EXPECT_EQ(std::vector<int16_t>(four, four + 4), (std::vector<int16_t>{-15, 0, 0, 15}));
        EXPECT_EQ(BitPos(bytes.data(), p, off), 10);
    }
}

// The unsigned forms take x and y as the two leading fields of the record's tuple width
// (tupleSize x elementBits), so a wider tuple gives its elements 0 and 1.
TEST_P(EscVariant, UnsignedFormsTakeTheLeadingTwoFields) {
    // tuples of three 4-bit elements: code 0 = (1, 2, 3), code 1 = (2, 0, 0)
    const std::vector<VLCCodeEntry> t = {{0x123, 0, 1}, {0x200, 1, 1}};
    auto spec = vlctest::BuildTuple(t, {1}, 3, 4);
    // The linbits argument of 1 has no effect, since no element reaches 15.
    for (EscCall call : {AacUnsigned, Mp3Unsigned}) {
        zeltest::TestBitWriter w;
        // The third element is 3 but gets no sign bit: only the two elements that are returned
        // have signs in the stream.
        w.PutBit(0), w.PutBit(1), w.PutBit(0);  // (1, 2): signs - and +
        w.PutBit(1), w.PutBit(0);               // (2, 0): sign +
        std::vector<uint8_t> bytes = w.Bytes();
        bytes.resize(8);
        uint8_t* p = bytes.data();
        int32_t off = 0;
        int16_t dst[4];
        ASSERT_EQ(call(&p, &off, dst, 4, spec.get(), 1), StatusOk);
        EXPECT_EQ(std::vector<int16_t>(dst, dst + 4), (std::vector<int16_t>{-1, 2, 2, 0}));
        EXPECT_EQ(BitPos(bytes.data(), p, off), 5);
    }
}

TEST_P(EscVariant, BlockLengthsAndCheckOrder) {
    auto sSpec = vlctest::BuildPlain(SignedTable(kSmallAac), {10, 10});
    auto uSpec = vlctest::BuildTuple(UnsignedTable(kSmallAac, 5), {9, 9}, 2, 5);
    const auto t = SignedTable(kSmallAac);
    const int32_t levels[] = {10, 10};
    int32_t size = 0;
    ASSERT_EQ(zelsVLCDecodeGetSize_32s(t.data(), static_cast<int32_t>(t.size()), levels, 2, &size),
              StatusOk);
    // The memory belongs to the vector, so the specification can still be passed to the decoders
    // after Free, which is what the tag checks need.
    std::vector<uint8_t> freedMem(size);
    auto* freed = reinterpret_cast<VLCDecodeSpec*>(freedMem.data());
    ASSERT_EQ(zelsVLCDecodeInit_32s(t.data(), static_cast<int32_t>(t.size()), levels, 2, freed),
              StatusOk);
    zelsVLCDecodeFree_32s(freed);
    const struct {
        EscCall call;
        const void* spec;
    } calls[] = {{AacSigned, sSpec.get()},
                 {AacUnsigned, uSpec.get()},
                 {Mp3Signed, sSpec.get()},
                 {Mp3Unsigned, uSpec.get()}};
    for (const auto& c : calls) {
        uint8_t stream[16] = {};  // all zeros: (0, 0) pairs
        uint8_t* p = stream + 3;
        uint8_t* nullStream = nullptr;
        int32_t off = 5;
        int16_t dst[5] = {9, 9, 9, 9, 9};
        // No whole pair fits in these lengths, so the calls succeed without touching output or
        // cursor. A negative length is not an error.
        for (int32_t len : {0, 1, -3}) {
            EXPECT_EQ(c.call(&p, &off, dst, len, c.spec, 1), StatusOk);
            EXPECT_EQ(p, stream + 3);
            EXPECT_EQ(off, 5);
        }
        EXPECT_EQ(dst[0], 9);
        // An odd length is rounded down to two pairs, leaving the fifth element alone.
        ASSERT_EQ(c.call(&p, &off, dst, 5, c.spec, 1), StatusOk);
        EXPECT_EQ(dst[3], 0);
        EXPECT_EQ(dst[4], 9);
        EXPECT_EQ(BitPos(stream, p, off), 8 * 3 + 5 + 2);  // two pairs of code 0
        EXPECT_EQ(c.call(nullptr, &off, dst, 2, c.spec, 1), StatusNullPointer);
        EXPECT_EQ(c.call(&p, nullptr, dst, 2, c.spec, 1), StatusNullPointer);
        EXPECT_EQ(c.call(&p, &off, nullptr, 2, c.spec, 1), StatusNullPointer);
        EXPECT_EQ(c.call(&p, &off, dst, 2, nullptr, 1), StatusNullPointer);
        // The pointer to the stream pointer is valid here, but the stream pointer it leads to is
        // null; that is refused as well.
        EXPECT_EQ(c.call(&nullStream, &off, dst, 2, c.spec, 1), StatusNullPointer);
        for (int32_t bad : {8, -1}) {
            int32_t badOff = bad;
            // Two things are wrong at once, the offset and the freed specification. The offset is
            // reported, so it is checked before the tag.
            EXPECT_EQ(c.call(&p, &badOff, dst, 2, freed, 1), StatusBadBitOffset);
            EXPECT_EQ(badOff, bad);
        }
        // With a valid offset the same specification now fails on its tag.
        EXPECT_EQ(c.call(&p, &off, dst, 2, freed, 1), StatusTagMismatch);
    }
    // linbits outside 0..31 is refused after the tag
    uint8_t stream[8] = {};
    uint8_t* p = stream;
    int32_t off = 0;
    int16_t dst[2];
    for (int32_t lb : {-1, 32}) {
        EXPECT_EQ(Mp3Signed(&p, &off, dst, 2, sSpec.get(), lb), StatusBadArgument);
        EXPECT_EQ(Mp3Unsigned(&p, &off, dst, 2, uSpec.get(), lb), StatusBadArgument);
        // Bad linbits together with a freed specification give the tag error, which fixes the
        // order of these two checks.
        EXPECT_EQ(Mp3Signed(&p, &off, dst, 2, freed, lb), StatusTagMismatch);
    }
    // The unsigned forms refuse a plain specification, whatever the length: nothing written,
    // the cursor unmoved.
    for (EscCall call : {AacUnsigned, Mp3Unsigned}) {
        // Length 0 would otherwise succeed, so the refusal shows that the kind of specification is
        // checked before the length is considered.
        for (int32_t len : {4, 0}) {
            uint8_t zeros[8] = {};
            uint8_t* q = zeros + 1;
            int32_t qOff = 3;
            int16_t out[4] = {7, 7, 7, 7};
            EXPECT_EQ(call(&q, &qOff, out, len, sSpec.get(), 1), StatusVLCError);
            EXPECT_EQ(q, zeros + 1);
            EXPECT_EQ(qOff, 3);
            EXPECT_EQ(std::vector<int16_t>(out, out + 4), std::vector<int16_t>(4, 7));
        }
    }
}

}  // namespace
