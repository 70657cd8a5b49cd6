// Program configuration, data stream and fill elements at every start offset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/aac/aac_bits.h"
#include "tests/aac/aac_pce_fields.h"
#include "zelac.h"

namespace {

using zeltest::AacBits;
using zeltest::AacFields;

// Besides the default and the mixdown variant, the list holds both extremes: every count and the
// comment length at the largest value its coded field can hold (15 in 4 bits, 3 in 2, 7 in 3, 255
// in 8), and every count zero with no comment.
std::vector<zeltest::PceSpec> PceSpecs() {
    zeltest::PceSpec plain, mixdowns, full, empty;
    mixdowns.mixdowns = true;
    full.front = full.side = full.back = full.cc = 15;
    full.lfe = 3;
    full.assoc = 7;
    full.mixdowns = true;
    full.comment = std::string(255, 'c');
    empty.front = empty.side = empty.back = empty.lfe = empty.assoc = empty.cc = 0;
    empty.comment.clear();
    return {plain, mixdowns, full, empty};
}

TEST(ProgramConfigElement, EveryFieldAtEveryOffset) {
    for (const zeltest::PceSpec& s : PceSpecs()) {
        for (int lead = 0; lead < 8; ++lead) {
            AacFields f;
            zeltest::AppendPce(f, s);
            AacBits bits(f, lead);
            PrgCfgElt e;
            // The fill makes an untouched 32-bit entry read 0x44444444, which the check past the
            // front count below relies on.
            std::memset(&e, 0x44, sizeof e);
            ASSERT_EQ(zelsDecodePrgCfgElt_AAC(bits.pp(), bits.off(), &e), StatusOk);
            EXPECT_EQ(bits.Consumed(), bits.Written()) << lead;
            // The element byte-aligns before its comment bytes, so it ends on a byte boundary
            // whatever the start offset was.
            EXPECT_EQ(*bits.off(), 0);
            zeltest::ExpectPce(e, s);
            // Entries past the counts stay as they were.
            if (s.front < 16) {
                EXPECT_EQ(e.front_element_tag_select[s.front], 0x44444444);
            }
        }
    }
}

TEST(AacElements, ArgumentChecksChangeNothing) {
    uint8_t data[8] = {};
    uint8_t* p = data;
    uint8_t* none = nullptr;
    // The outputs start at -1, a value that neither a tag nor a count can take, so a write by a
    // failing call would show at the end.
    int32_t off = 0, bad = 8, tag = -1, cnt = -1;
    uint8_t buf[512];
    PrgCfgElt e;
    EXPECT_EQ(zelsDecodePrgCfgElt_AAC(nullptr, &off, &e), StatusNullPointer);
    EXPECT_EQ(zelsDecodePrgCfgElt_AAC(&p, nullptr, &e), StatusNullPointer);
    EXPECT_EQ(zelsDecodePrgCfgElt_AAC(&p, &off, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsDecodePrgCfgElt_AAC(&none, &off, &e), StatusNullPointer);
    EXPECT_EQ(zelsDecodeDatStrElt_AAC(&p, &off, nullptr, &cnt, buf), StatusNullPointer);
    EXPECT_EQ(zelsDecodeDatStrElt_AAC(&p, &off, &tag, nullptr, buf), StatusNullPointer);
    EXPECT_EQ(zelsDecodeDatStrElt_AAC(&p, &off, &tag, &cnt, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsDecodeFillElt_AAC(&p, &off, nullptr, buf), StatusNullPointer);
    EXPECT_EQ(zelsDecodeFillElt_AAC(&p, &off, &cnt, nullptr), StatusNullPointer);
    // These are the nearest values on either side of the valid bit offsets 0 to 7.
    for (int32_t o : {8, -1}) {
        bad = o;
        EXPECT_EQ(zelsDecodePrgCfgElt_AAC(&p, &bad, &e), StatusAacBadBitOffset);
        EXPECT_EQ(zelsDecodeDatStrElt_AAC(&p, &bad, &tag, &cnt, buf), StatusAacBadBitOffset);
        EXPECT_EQ(zelsDecodeFillElt_AAC(&p, &bad, &cnt, buf), StatusAacBadBitOffset);
    }
    EXPECT_EQ(p, data);
    EXPECT_EQ(tag, -1);
    EXPECT_EQ(cnt, -1);
}

// One row describes a count as coded and the byte count it must yield. The two elements combine
// the escape differently, so each suite needs its own rows.
struct PayloadCase {
    int count;      // coded count
    int escape;     // escape count, -1 when none is coded
    bool align;     // data stream element: data_byte_align_flag
    int delivered;  // bytes delivered
};

// The payload byte i is (7 i + 3) mod 256.
void AppendPayload(AacFields& f, int n) {
    // Since 7 is odd, the pattern repeats only after 256 bytes, so a dropped, doubled or shifted
    // byte shows up. Byte 36 is 255 and byte 37 wraps to 6.
    for (int i = 0; i < n; ++i) f.push_back({uint32_t((7 * i + 3) & 255), 8});
}

void ExpectPayload(const uint8_t* got, int n) {
    // The assertion leaves only this helper at the first mismatch; the calling test goes on with
    // its remaining checks.
    for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], (7 * i + 3) & 255) << i;
}

class DataStreamElement : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(DataStreamElement, CountEscapeAndAlignmentAtEveryOffset) {
    const PayloadCase c = GetParam();
    for (int lead = 0; lead < 8; ++lead) {
        // Tag, flag and count take 13 bits, so the distance to the next byte boundary varies with
        // the lead: 3 bits at lead 0, none at lead 3.
        AacFields f = {{12, 4}, {uint32_t(c.align), 1}, {uint32_t(c.count), 8}};
        if (c.escape >= 0) f.push_back({uint32_t(c.escape), 8});
        if (c.align) f.push_back({0, zeltest::kAlign});
        AppendPayload(f, c.delivered);
        AacBits bits(f, lead);
        int32_t tag = -1, cnt = -1;
        // The largest case delivers 510 bytes, which leaves room for the 0xEE marker checked just
        // after the payload.
        std::vector<uint8_t> out(512, 0xEE);
        ASSERT_EQ(zelsDecodeDatStrElt_AAC(bits.pp(), bits.off(), &tag, &cnt, out.data()),
                  StatusOk);
        EXPECT_EQ(tag, 12);
        EXPECT_EQ(cnt, c.delivered);
        EXPECT_EQ(bits.Consumed(), bits.Written()) << lead;
        ExpectPayload(out.data(), c.delivered);
        EXPECT_EQ(out[c.delivered], 0xEE);
    }
}

// A count of 255 means an escape byte follows and is added: 255 + 0 gives 255, 255 + 255 gives
// 510. At 254 no escape is coded.
INSTANTIATE_TEST_SUITE_P(Cases, DataStreamElement,
                         ::testing::Values(PayloadCase{3, -1, false, 3},
                                           PayloadCase{0, -1, true, 0},
                                           PayloadCase{254, -1, true, 254},
                                           PayloadCase{255, 0, false, 255},
                                           PayloadCase{255, 255, true, 510}));

class FillElement : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(FillElement, CountAndEscapeAtEveryOffset) {
    const PayloadCase c = GetParam();
    for (int lead = 0; lead < 8; ++lead) {
        // Unlike the data stream element, a fill element has no tag or alignment flag, so its
        // payload follows the count bits directly.
        AacFields f = {{uint32_t(c.count), 4}};
        if (c.escape >= 0) f.push_back({uint32_t(c.escape), 8});
        AppendPayload(f, c.delivered);
        AacBits bits(f, lead);
        int32_t cnt = -1;
        std::vector<uint8_t> out(300, 0xEE);
        ASSERT_EQ(zelsDecodeFillElt_AAC(bits.pp(), bits.off(), &cnt, out.data()), StatusOk);
        EXPECT_EQ(cnt, c.delivered);
        EXPECT_EQ(bits.Consumed(), bits.Written()) << lead;
        ExpectPayload(out.data(), c.delivered);
        EXPECT_EQ(out[c.delivered], 0xEE);
    }
}

// Here the escape adds one less than its value: 15 + 0 - 1 = 14, 15 + 1 - 1 = 15 and 15 + 255 - 1
// = 269. Fourteen bytes can therefore be coded with or without an escape.
INSTANTIATE_TEST_SUITE_P(Cases, FillElement,
                         ::testing::Values(PayloadCase{0, -1, false, 0},
                                           PayloadCase{14, -1, false, 14},
                                           PayloadCase{15, 0, false, 14},
                                           PayloadCase{15, 1, false, 15},
                                           PayloadCase{15, 255, false, 269}));

}  // namespace
