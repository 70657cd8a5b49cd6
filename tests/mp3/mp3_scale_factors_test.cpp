// Scale factors of one granule and channel: layouts, zero fills, scfsi reuse, the LSF cases with
// intensity positions, argument checks and the read bound.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/common/guarded_buffer.h"
#include "tests/common/test_bit_writer.h"
#include "zelac.h"

namespace {

// No coded value can equal this marker: the longest field in these tests has 5 bits and so ends at
// 31. A position still holding 99 was not written.
constexpr int8_t kUntouched = 99;

// One coded scale factor: its index in the 40-entry array and its length in bits. The order of a
// list of these is the order in the stream.
struct Coded {
    int pos, slen;
};

FrameHeader_MP3 Header(int id, int mode, int modeExt) {
    FrameHeader_MP3 h{};
    h.ID = id;
    h.layer = 1;
    h.mode = mode;
    h.mode_extension = modeExt;
    return h;
}

// The preflag of 7 is a marker too. The LSF tests expect 0 or 1 in its place, while the MPEG-1
// test expects it to survive.
GranuleSideInfo_MP3 Record(int sfc, int blockType, int mixed) {
    GranuleSideInfo_MP3 g{};
    g.scalefac_compress = sfc;
    g.window_switching_flag = blockType != 0;
    g.block_type = blockType;
    g.mixed_block_flag = mixed;
    g.preflag = 7;  // LSF readers and writers set it
    return g;
}

// The MPEG-1 positions in stream order, band by band as the standard codes them.
std::vector<Coded> Mpeg1Order(int s1, int s2, int blockType, int mixed, const int* scfsi, int gr) {
    std::vector<Coded> order;
    if (blockType == 2 && mixed) {
        // A mixed block has 8 long bands at positions 0 to 7, then short bands 3 to 11 with their
        // three windows side by side. The last index is 8 + 3 * 8 + 2 = 34, so 35 values are
        // coded.
        for (int sfb = 0; sfb < 8; ++sfb) order.push_back({sfb, s1});
        for (int sfb = 3; sfb < 12; ++sfb)
            for (int w = 0; w < 3; ++w) order.push_back({8 + 3 * (sfb - 3) + w, sfb < 6 ? s1 : s2});
    } else if (blockType == 2) {
        for (int sfb = 0; sfb < 12; ++sfb)
            for (int w = 0; w < 3; ++w) order.push_back({3 * sfb + w, sfb < 6 ? s1 : s2});
    } else {
        // The scfsi group of each of the 21 long bands, in runs of 6, 5, 5 and 5. In granule 1 a
        // group whose scfsi is set is reused: its bands take no bits, and their positions keep the
        // marker.
        const int group[22] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3};
        for (int sfb = 0; sfb < 21; ++sfb)
            if (gr == 0 || scfsi[group[sfb]] == 0) order.push_back({sfb, sfb < 11 ? s1 : s2});
    }
    return order;
}

// Random values for the coded positions (the largest value of each length among them), the bit
// stream holding them from bit offset `lead`, and the run's bit count.
struct Fixture {
    int8_t values[40];
    std::vector<uint8_t> bytes;
    // Counts the coded bits only, without the lead before them or the padding after them.
    int64_t bits;
};

Fixture Build(const std::vector<Coded>& order, int lead, std::mt19937& rng) {
    Fixture f;
    std::memset(f.values, kUntouched, sizeof f.values);
    zeltest::TestBitWriter w(lead);
    for (size_t i = 0; i < order.size(); ++i) {
        const Coded& c = order[i];
        // The largest value of a length is all ones, such as 7 for 3 bits. In LSF intensity coding
        // that is the illegal position, so every fifth value makes sure it occurs. Length 0 gives
        // top = 0, and the value can then only be 0.
        const int top = (1 << c.slen) - 1;
        const int v = i % 5 == 0 ? top : static_cast<int>(rng() % (top + 1));
        f.values[c.pos] = static_cast<int8_t>(v);
        w.Put(static_cast<uint32_t>(v), c.slen);
    }
    f.bits = w.BitCount() - lead;
    // Goes in after the count is taken, so it is not part of the run. It puts further set bits
    // behind the last field and keeps the byte vector from being empty when nothing is coded.
    w.Put(0xDEADBEEF, 32);
    f.bytes = w.Bytes();
    return f;
}

struct Read {
    ZelStatus status;
    int8_t sf[40];
    int64_t bits;
    GranuleSideInfo_MP3 g;
};

// The side info comes in by value because the reader may change it; the changed copy goes back in
// the result for the caller to compare.
Read Unpack(const Fixture& f, int lead, const FrameHeader_MP3& h, GranuleSideInfo_MP3 g,
            const int* scfsi, int gr, int ch) {
    Read r;
    std::memset(r.sf, kUntouched, sizeof r.sf);
    std::vector<uint8_t> bytes = f.bytes;
    uint8_t* p = bytes.data();
    int32_t off = lead;
    r.status = zelsUnpackScaleFactors_MP3_1u8s(&p, &off, r.sf, &g, scfsi, &h, gr, ch);
    // Bits consumed are whole bytes advanced plus the change in bit offset. Starting at offset 5
    // and ending two bytes on at offset 1 gives 16 + 1 - 5 = 12.
    r.bits = (p - bytes.data()) * 8 + off - lead;
    r.g = g;
    return r;
}

// Packs `values` at bit offset `lead` and compares the written bits with the fixture's.
void ExpectPackedLike(const Fixture& f, const int8_t* values, int lead, const FrameHeader_MP3& h,
                      GranuleSideInfo_MP3 g, const int* scfsi, int gr, int ch) {
    std::vector<uint8_t> out(f.bytes.size(), 0);
    // The comparison below starts at bit 0, so the bits ahead of the cursor are filled in first
    // and the writer has to keep them. For lead 5 the mask's low byte is 0xF8, the top five bits;
    // for lead 0 it is 0.
    out[0] = f.bytes[0] & static_cast<uint8_t>(0xFF00u >> lead);
    uint8_t* p = out.data();
    int32_t off = lead;
    ASSERT_EQ(zelsPackScaleFactors_MP3_8s1u(values, &p, &off, &h, &g, scfsi, gr, ch), StatusOk);
    ASSERT_EQ((p - out.data()) * 8 + off - lead, f.bits);
    const int64_t end = lead + f.bits;
    // Bits are numbered from the top of each byte. What the writer leaves after the end of the run
    // is not compared.
    for (int64_t i = 0; i < end; ++i)
        ASSERT_EQ((out[i / 8] >> (7 - i % 8)) & 1, (f.bytes[i / 8] >> (7 - i % 8)) & 1) << "bit " << i;
}

TEST(Mp3ScaleFactors, Mpeg1LayoutsAndScfsi) {
    struct Case {
        int sfc, blockType, mixed, gr;
        int scfsi[4];
        int zeroFrom;  // first of the three zero-filled positions, or 21 alone for long blocks
    };
    const Case cases[] = {
        {15, 0, 0, 0, {1, 1, 1, 1}, 21},  // granule 0 ignores scfsi
        {11, 1, 0, 1, {0, 1, 0, 1}, 21},  // start block: long layout, two groups reused
        {7, 3, 0, 1, {1, 1, 1, 1}, 21},   // everything reused: nothing read
        {14, 2, 0, 1, {1, 1, 1, 1}, 36},  // short blocks ignore scfsi
        {13, 2, 1, 0, {0, 0, 0, 0}, 35},  // mixed
        {0, 0, 0, 0, {0, 0, 0, 0}, 21},   // all lengths 0
        {4, 2, 3, 0, {0, 0, 0, 0}, 35},   // mixed_block_flag counts when nonzero
    };
    // Bit lengths of the lower and the upper bands, indexed by scalefac_compress. The start block
    // case uses 11, giving 3 and 1 bits. With groups 1 and 3 reused, it codes six bands of 3 bits
    // and five of 1 bit, 23 bits in all.
    const int kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
    const int kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        for (int lead : {0, 5}) {
            SCOPED_TRACE(testing::Message() << "sfc " << c.sfc << " block " << c.blockType << " mixed "
                                            << c.mixed << " gr " << c.gr << " lead " << lead);
            const auto order = Mpeg1Order(kSlen1[c.sfc], kSlen2[c.sfc], c.blockType, c.mixed, c.scfsi, c.gr);
            const Fixture f = Build(order, lead, rng);
            // Joint stereo with both extension bits, read as channel 1, is a combination that
            // changes the coding for LSF. Under MPEG-1 it must make no difference.
            const FrameHeader_MP3 h = Header(1, 1, 3);
            const GranuleSideInfo_MP3 g = Record(c.sfc, c.blockType, c.mixed);
            const Read r = Unpack(f, lead, h, g, c.scfsi, c.gr, 1);
            ASSERT_EQ(r.status, StatusOk);
            EXPECT_EQ(r.bits, f.bits);
            for (int i = 0; i < 40; ++i) {
                // Positions neither coded nor zero-filled must still hold the marker, which is
                // what the fixture has there. After a pure short block, for example, 36 to 38 are
                // zero and 39 is untouched.
                const bool zero = c.zeroFrom == 21 ? i == 21 : i >= c.zeroFrom && i < c.zeroFrom + 3;
                EXPECT_EQ(r.sf[i], zero ? 0 : f.values[i]) << "position " << i;
            }
            EXPECT_EQ(std::memcmp(&r.g, &g, sizeof g), 0);  // MPEG-1 leaves the record alone
            ExpectPackedLike(f, f.values, lead, h, g, c.scfsi, c.gr, 1);
        }
    }
}

TEST(Mp3ScaleFactors, LsfCases) {
    struct Case {
        int sfc, mode, modeExt, ch;
        // The row selects a set of group sizes in kParts. For 283 the lengths are 17 / 5 = 3, 17 %
        // 5 = 2, 11 >> 2 = 2 and 11 & 3 = 3, where 17 is 283 >> 4 and 11 its low four bits. An
        // intensity right channel first halves the value: 191 becomes 95, which splits in base 6
        // into 2, 3 and 5.
        int slen[4], row, preflag;
    };
    // slen worked out by hand from each scalefac_compress value.
    const Case cases[] = {
        {283, 1, 2, 1, {3, 2, 2, 3}, 0, 0},
        {459, 0, 0, 0, {2, 4, 3, 0}, 1, 0},
        {511, 2, 0, 1, {3, 2, 0, 0}, 2, 1},
        {500, 3, 0, 0, {0, 0, 0, 0}, 2, 1},
        {191, 1, 1, 1, {2, 3, 5, 0}, 3, 0},  // intensity right channel
        {474, 1, 3, 1, {3, 2, 1, 0}, 4, 0},
        {508, 1, 1, 1, {3, 1, 0, 0}, 5, 0},
        {191, 1, 1, 0, {2, 1, 3, 3}, 0, 0},  // left channel: plain lengths
        {191, 0, 1, 1, {2, 1, 3, 3}, 0, 0},  // intensity bit outside joint stereo: plain
        {191, 2, 3, 1, {2, 1, 3, 3}, 0, 0},
    };
    // How many values each of the four lengths covers, by row and then by long, short or mixed
    // layout. Every row adds up to 21, 36 and 33 values for the three layouts.
    static const int kParts[6][3][4] = {
        {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
        {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
        {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},  {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}}};
    struct Block {
        int type, mixed, column, mixedAfter;
    };
    // For LSF only the lowest bit of the mixed flag counts: 3 selects the mixed layout and 2 the
    // pure short one. MPEG-1 takes any nonzero flag as mixed.
    const Block blocks[] = {{0, 0, 0, 0}, {3, 1, 0, 1}, {2, 0, 1, 0}, {2, 1, 2, 1}, {2, 3, 2, 1}, {2, 2, 1, 0}};
    std::mt19937 rng(9);
    for (const Case& c : cases) {
        for (const Block& b : blocks) {
            SCOPED_TRACE(testing::Message() << "sfc " << c.sfc << " mode " << c.mode << " ext "
                                            << c.modeExt << " ch " << c.ch << " block " << b.type
                                            << " mixed " << b.mixed);
            const int* slen = c.slen;
            std::vector<Coded> order;
            int pos = 0;
            for (int k = 0; k < 4; ++k)
                for (int n = 0; n < kParts[c.row][b.column][k]; ++n) order.push_back({pos++, slen[k]});
            const int lead = static_cast<int>(rng() % 8);
            const Fixture f = Build(order, lead, rng);
            const FrameHeader_MP3 h = Header(0, c.mode, c.modeExt);
            const GranuleSideInfo_MP3 g = Record(c.sfc, b.type, b.mixed);
            // Together with granule 1 this would mark every group as reused under MPEG-1. LSF has
            // no such reuse, so all values must still be read and written.
            const int none[4] = {1, 1, 1, 1};
            const Read r = Unpack(f, lead, h, g, none, 1, c.ch);
            ASSERT_EQ(r.status, StatusOk);
            EXPECT_EQ(r.bits, f.bits);
            EXPECT_EQ(r.g.preflag, c.preflag);
            // In a short block the reader reduces the flag to its lowest bit, so 3 comes back as 1
            // and 2 as 0. In other blocks it stays as given.
            EXPECT_EQ(r.g.mixed_block_flag, b.type == 2 ? b.mixed & 1 : b.mixed);
            const bool intensity = c.row >= 3;
            for (const Coded& k : order) {
                const int v = f.values[k.pos];
                // An all-ones intensity position is illegal, and the reader reports it by negating
                // it: 7 in a 3-bit field comes back as -7. A field without bits carries no such
                // mark.
                const bool illegal = intensity && k.slen > 0 && v == (1 << k.slen) - 1;
                EXPECT_EQ(r.sf[k.pos], illegal ? -v : v) << "position " << k.pos;
            }
            // Three zeros follow the last coded position, 33 to 35 for a mixed block, and nothing
            // beyond them may be written.
            for (int i = pos; i < pos + 3; ++i) EXPECT_EQ(r.sf[i], 0) << i;
            for (int i = pos + 3; i < 40; ++i) EXPECT_EQ(r.sf[i], kUntouched) << i;

            GranuleSideInfo_MP3 gw = g;
            ExpectPackedLike(f, f.values, lead, h, gw, none, 1, c.ch);
            // ExpectPackedLike works on its own copy of the record, so a second pack is needed to
            // see what the writer stores in it.
            GranuleSideInfo_MP3 after = g;
            std::vector<uint8_t> scratch(f.bytes.size());
            uint8_t* p = scratch.data();
            int32_t off = 0;
            ASSERT_EQ(zelsPackScaleFactors_MP3_8s1u(f.values, &p, &off, &h, &after, none, 1, c.ch), StatusOk);
            EXPECT_EQ(after.preflag, c.preflag);
            EXPECT_EQ(after.mixed_block_flag, b.mixed);  // the writer leaves the flag
        }
    }
}

TEST(Mp3ScaleFactors, ArgumentChecksInOrderChangeNothing) {
    uint8_t buf[16] = {0x12, 0x34};
    int8_t sf[40];
    std::memset(sf, kUntouched, sizeof sf);
    const int32_t scfsi[4] = {};
    struct Case {
        FrameHeader_MP3 h;
        GranuleSideInfo_MP3 g;
        int32_t offset, gr, ch;
        // The two statuses differ where a row has two faults. With scalefac_compress 16 and a bad
        // granule or channel, the reader reports the argument and the writer the side info.
        ZelStatus unpack, pack;
    };
    const FrameHeader_MP3 m1 = Header(1, 1, 0), lsf = Header(0, 1, 0);
    // LSF accepts extensions up to 3, so 4 is a header fault. The row pairing it with
    // scalefac_compress 512 shows that the side info is checked first.
    const FrameHeader_MP3 badExt = Header(0, 1, 4), m1BadExt = Header(1, 1, -1), odd = Header(5, 1, 0);
    const Case cases[] = {
        {m1, Record(15, 0, 0), 8, 0, 0, StatusBadArgument, StatusBadArgument},
        {m1, Record(15, 0, 0), -1, 0, 0, StatusBadArgument, StatusBadArgument},
        {m1, Record(16, 0, 0), 0, 2, 0, StatusBadArgument, StatusBadSideInfo},
        {m1, Record(16, 0, 0), 0, -1, 0, StatusBadArgument, StatusBadSideInfo},
        {m1, Record(16, 0, 0), 0, 0, 2, StatusBadArgument, StatusBadSideInfo},
        {m1, Record(16, 0, 0), 0, 0, -1, StatusBadArgument, StatusBadSideInfo},
        {m1, Record(16, 0, 0), 0, 0, 0, StatusBadSideInfo, StatusBadSideInfo},
        {m1, Record(-1, 0, 0), 0, 0, 0, StatusBadSideInfo, StatusBadSideInfo},
        {lsf, Record(512, 0, 0), 0, 0, 0, StatusBadSideInfo, StatusBadSideInfo},
        {lsf, Record(-1, 2, 1), 0, 0, 0, StatusBadSideInfo, StatusBadSideInfo},
        {odd, Record(512, 0, 0), 0, 0, 0, StatusBadSideInfo, StatusBadSideInfo},  // any ID but 1 is LSF
        {badExt, Record(512, 0, 0), 0, 0, 0, StatusBadSideInfo, StatusBadSideInfo},
        {badExt, Record(0, 2, 1), 0, 0, 0, StatusBadFrameHeader, StatusBadFrameHeader},
        {m1BadExt, Record(0, 0, 0), 7, 1, 1, StatusOk, StatusOk},  // MPEG-1 ignores mode_extension
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ID " << c.h.ID << " sfc " << c.g.scalefac_compress
                                        << " offset " << c.offset << " gr " << c.gr << " ch " << c.ch);
        GranuleSideInfo_MP3 g = c.g;
        uint8_t* p = buf;
        int32_t off = c.offset;
        EXPECT_EQ(zelsUnpackScaleFactors_MP3_1u8s(&p, &off, sf, &g, scfsi, &c.h, c.gr, c.ch), c.unpack);
        if (c.unpack != StatusOk) {
            EXPECT_EQ(p, buf);
            EXPECT_EQ(off, c.offset);
            // This relies on the only successful row standing last in the table: a successful read
            // overwrites the shared array, and later rows would no longer find the marker.
            EXPECT_EQ(sf[0], kUntouched);
            EXPECT_EQ(std::memcmp(&g, &c.g, sizeof g), 0);
        }
        // The writer gets a fresh cursor, since the successful read may have moved it.
        p = buf;
        off = c.offset;
        EXPECT_EQ(zelsPackScaleFactors_MP3_8s1u(sf, &p, &off, &c.h, &g, scfsi, c.gr, c.ch), c.pack);
        if (c.pack != StatusOk) {
            EXPECT_EQ(p, buf);
            EXPECT_EQ(off, c.offset);
            EXPECT_EQ(buf[0], 0x12);
        }
    }
    // Null pointers, in argument order, before the cursor is looked at.
    GranuleSideInfo_MP3 g = Record(0, 0, 0);
    uint8_t* p = buf;
    // The cursor can be missing at two levels: a null argument, or a valid argument pointing to a
    // null pointer. Both must give the same status.
    uint8_t* null = nullptr;
    // An offset of 9 is outside 0 to 7 and would give StatusBadArgument by itself, so the status
    // expected below proves that the null checks come first.
    int32_t off = 9;
    EXPECT_EQ(zelsUnpackScaleFactors_MP3_1u8s(nullptr, &off, sf, &g, scfsi, &m1, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsUnpackScaleFactors_MP3_1u8s(&p, nullptr, sf, &g, scfsi, &m1, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsUnpackScaleFactors_MP3_1u8s(&p, &off, nullptr, &g, scfsi, &m1, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsUnpackScaleFactors_MP3_1u8s(&p, &off, sf, nullptr, scfsi, &m1, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsUnpackScaleFactors_MP3_1u8s(&p, &off, sf, &g, nullptr, &m1, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsUnpackScaleFactors_MP3_1u8s(&p, &off, sf, &g, scfsi, nullptr, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsUnpackScaleFactors_MP3_1u8s(&null, &off, sf, &g, scfsi, &m1, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsPackScaleFactors_MP3_8s1u(nullptr, &p, &off, &m1, &g, scfsi, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsPackScaleFactors_MP3_8s1u(sf, nullptr, &off, &m1, &g, scfsi, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsPackScaleFactors_MP3_8s1u(sf, &null, &off, &m1, &g, scfsi, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsPackScaleFactors_MP3_8s1u(sf, &p, nullptr, &m1, &g, scfsi, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsPackScaleFactors_MP3_8s1u(sf, &p, &off, nullptr, &g, scfsi, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsPackScaleFactors_MP3_8s1u(sf, &p, &off, &m1, nullptr, scfsi, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsPackScaleFactors_MP3_8s1u(sf, &p, &off, &m1, &g, nullptr, 0, 0), StatusNullPointer);
}

// The reader loads only the bytes that hold scale-factor bits: a run ending at a byte's end may
// sit right before an unreadable page.
TEST(Mp3ScaleFactors, ReadsEndAtTheLastByteOfTheirBits) {
    struct Case {
        FrameHeader_MP3 h;
        GranuleSideInfo_MP3 g;
        int lead;
        int bits;
    };
    const Case cases[] = {
        {Header(1, 0, 0), Record(15, 0, 0), 6, 11 * 4 + 10 * 3},   // ends at bit 80
        {Header(1, 0, 0), Record(12, 2, 0), 4, 18 * 3 + 18 * 2},   // ends at bit 94
        {Header(0, 1, 1), Record(191, 2, 1), 1, 6 * 2 + 15 * 3 + 12 * 5},  // intensity, mixed
        {Header(1, 0, 0), Record(0, 0, 0), 3, 0},                  // nothing to read
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const int64_t end = c.lead + c.bits;
        // The run is rounded up to whole bytes: one ending at bit 94 gets 12 bytes and leaves two
        // bits spare. A run without bits gets one byte more, two in total for lead 3.
        std::vector<uint8_t> bytes(static_cast<size_t>((end + 7) / 8 + (end == c.lead ? 1 : 0)));
        // The contents do not matter, because only the status and the final cursor are checked.
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        zeltest::GuardedBuffer buf(bytes, zeltest::GuardedBuffer::kEndAtGuard);
        int8_t sf[40];
        GranuleSideInfo_MP3 g = c.g;
        const int32_t scfsi[4] = {};
        uint8_t* p = buf.data();
        int32_t off = c.lead;
        // Channel 1 is needed for the intensity row to use its own lengths, and granule 0 keeps
        // scfsi out of the count.
        ASSERT_EQ(zelsUnpackScaleFactors_MP3_1u8s(&p, &off, sf, &g, scfsi, &c.h, 0, 1), StatusOk);
        EXPECT_EQ((p - buf.data()) * 8 + off, end);
    }
}

// Nothing to code (every length 0, or every group reused in granule 1): no byte is stored, so
// the cursor may stand at bit 0 right past the caller's buffer.
TEST(Mp3ScaleFactors, PackingNothingTouchesNoByte) {
    struct Case {
        const char* what;
        FrameHeader_MP3 h;
        GranuleSideInfo_MP3 g;
        // One value stands for all four scfsi groups.
        int32_t scfsi, gr;
    };
    const Case cases[] = {
        {"MPEG-1 long, scalefac_compress 0", Header(1, 0, 0), Record(0, 0, 0), 0, 0},
        {"MPEG-1 short, scalefac_compress 0", Header(1, 0, 0), Record(0, 2, 0), 0, 1},
        {"MPEG-1 granule 1, every group reused", Header(1, 0, 0), Record(15, 0, 0), 1, 1},
        {"LSF, scalefac_compress 0", Header(0, 1, 0), Record(0, 0, 0), 0, 0},
    };
    int8_t sf[40];
    // The values are nonzero on purpose: with length 0 they must still leave no trace in the
    // stream.
    std::memset(sf, 5, sizeof sf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t scfsi[4] = {c.scfsi, c.scfsi, c.scfsi, c.scfsi};
        GranuleSideInfo_MP3 g = c.g;
        // With an empty buffer the cursor starts right at the guard, so even loading a byte to
        // store it back unchanged would fault.
        zeltest::GuardedBuffer buf({}, zeltest::GuardedBuffer::kEndAtGuard);
        uint8_t* p = buf.data();
        int32_t off = 0;
        ASSERT_EQ(zelsPackScaleFactors_MP3_8s1u(sf, &p, &off, &c.h, &g, scfsi, c.gr, 0), StatusOk);
        EXPECT_EQ(p, buf.data());
        EXPECT_EQ(off, 0);
        // Within a byte: the byte keeps all its bits.
        zeltest::GuardedBuffer one({0x9D}, zeltest::GuardedBuffer::kEndAtGuard);
        p = one.data();
        off = 3;
        ASSERT_EQ(zelsPackScaleFactors_MP3_8s1u(sf, &p, &off, &c.h, &g, scfsi, c.gr, 0), StatusOk);
        EXPECT_EQ(p, one.data());
        EXPECT_EQ(off, 3);
        // 0x9D has set bits both before and after offset 3, so clearing either side of the cursor
        // would show.
        EXPECT_EQ(one.data()[0], 0x9D);
    }
}

}  // namespace
