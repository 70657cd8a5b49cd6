// Scalable main-layer and extension-layer headers from hand-made bits at every offset.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/aac/aac_bits.h"
#include "zelac.h"

namespace {

using zeltest::AacBits;
using zeltest::AacFields;
using zeltest::Append;

// A header whose every byte is preset to 0x33, so an int field the parser did not write still
// reads 0x33333333. The mask has eight rows of 60 bands. The header points into its own record, so
// a plain copy of a record would still refer to the original's mask.
struct MainRecord {
    MainHeader h;
    uint8_t mask[8 * 60];
    MainRecord() {
        std::memset(&h, 0x33, sizeof h);
        std::memset(mask, 0x33, sizeof mask);
        // Comes after the fill, which would otherwise overwrite the pointer.
        h.ms_used = mask;
    }
};

// One long-window TNS filter of order 1 and long LTP data with no band flags used.
void AppendChannelTools(AacFields& f, int maxSfb, bool shortWindows) {
    if (shortWindows) {
        f.push_back({1, 1});  // tns_data_present
        for (int w = 0; w < 8; ++w) f.push_back({0, 1});
        // The set flag of window 1 is followed by no lag bits of its own, so that window takes the
        // common lag 321. Together with the TNS part, the short form is 9 + 23 = 32 bits per
        // channel.
        Append(f, {{1, 1}, {321, 11}, {2, 3}, {0, 1}, {1, 1}});  // LTP, window 1 used
        for (int w = 2; w < 8; ++w) f.push_back({0, 1});
        return;
    }
    // The resolution bit 0 gives three-bit coefficients, and 5 is binary 101, which reads as -3 in
    // three-bit two's complement.
    Append(f, {{1, 1}, {1, 2}, {0, 1}, {12, 6}, {1, 5}, {1, 1}, {0, 1}, {5, 3}});
    Append(f, {{1, 1}, {321, 11}, {2, 3}});
    // At most 40 band flags are sent: with 45 bands the last five have none. Odd bands are on.
    for (int b = 0; b < (maxSfb < 40 ? maxSfb : 40); ++b) f.push_back({uint32_t(b & 1), 1});
}

// One window layout and mask mode, with the group lengths that the grouping bits must produce.
struct MainCase {
    int windowSequence;
    // Seven bits for windows 1 to 7, highest first; a 1 joins the window to the group before it.
    // For example, 0110111 starts a group at window 1, joins 2 and 3, starts another at 4 and
    // joins 5 to 7, giving lengths 1, 3 and 4.
    uint32_t grouping;
    std::vector<int> groups;
    int msMaskPresent;
};

class MainHeaderParse : public ::testing::TestWithParam<MainCase> {};

TEST_P(MainHeaderParse, WindowsMaskAndToolsOfTwoChannels) {
    const MainCase c = GetParam();
    const bool isShort = c.windowSequence == 2;
    const int maxSfb = isShort ? 13 : 45;
    // Repeats the parse from each of the eight bit positions, since header elements need not begin
    // on a byte.
    for (int lead = 0; lead < 8; ++lead) {
        AacFields f = {{uint32_t(c.windowSequence), 2}, {1, 1}};
        if (isShort) {
            Append(f, {{uint32_t(maxSfb), 4}, {c.grouping, 7}});
        } else {
            f.push_back({uint32_t(maxSfb), 6});
        }
        f.push_back({uint32_t(c.msMaskPresent), 2});
        // Flags are in the stream only in mode 1; in the other modes the channel tools follow
        // directly.
        if (c.msMaskPresent == 1) {
            for (size_t i = 0; i < c.groups.size() * maxSfb; ++i) f.push_back({uint32_t(i % 5 == 0), 1});
        }
        AppendChannelTools(f, maxSfb, isShort);
        AppendChannelTools(f, maxSfb, isShort);
        AacBits bits(f, lead);
        MainRecord r;
        ASSERT_EQ(zelsDecodeMainHeader_AAC(bits.pp(), bits.off(), &r.h, 2, 0), StatusOk);
        // Equal counts show that every field was read at its right width; a field misread earlier
        // could still leave plausible values behind.
        EXPECT_EQ(bits.Consumed(), bits.Written());
        EXPECT_EQ(r.h.window_sequence, c.windowSequence);
        EXPECT_EQ(r.h.window_shape, 1);
        EXPECT_EQ(r.h.max_sfb, maxSfb);
        // Long windows carry no grouping bits, so the field keeps its preset.
        EXPECT_EQ(r.h.scale_factor_grouping, isShort ? int(c.grouping) : 0x33333333);
        ASSERT_EQ(r.h.num_window_groups, int(c.groups.size()));
        for (size_t g = 0; g < 8; ++g) {
            // Unused group entries differ by window type: short windows leave them untouched,
            // while long windows write length 1 for the first group and 0 for the rest.
            const int expect = g < c.groups.size() ? c.groups[g] : isShort ? 0x33333333 : 0;
            EXPECT_EQ(r.h.window_group_length[g], expect) << g;
        }
        EXPECT_EQ(r.h.ms_mask_present, c.msMaskPresent);
        for (size_t g = 0; g < c.groups.size(); ++g) {
            for (int b = 0; b < maxSfb; ++b) {
                const size_t i = g * maxSfb + b;
                // The parser fills the mask in all modes: sent flags in mode 1, ones in mode 2,
                // zeros in modes 0 and 3. Callers can thus read it without looking at the mode.
                const int expect = c.msMaskPresent == 1 ? i % 5 == 0 : c.msMaskPresent == 2;
                EXPECT_EQ(r.mask[60 * g + b], expect);
            }
            // Rows are 60 entries apart whatever the band count, and the entry right after the
            // last band must not be touched.
            EXPECT_EQ(r.mask[60 * g + maxSfb], 0x33);
        }
        for (int ch = 0; ch < 2; ++ch) {
            const TnsBlock& t = r.h.tns[ch];
            EXPECT_EQ(t.tns_data_present, 1);
            EXPECT_EQ(t.reserved[0], 0);  // the block is cleared first
            const LtpBlock& l = r.h.ltp[ch];
            EXPECT_EQ(l.ltp_data_present, 1);
            EXPECT_EQ(l.ltp_lag, 321);
            // The field holds the coefficient itself, looked up from the transmitted index 2.
            EXPECT_EQ(l.ltp_coef, 13320);
            if (isShort) {
                EXPECT_EQ(t.n_filt[7], 0);
                EXPECT_EQ(l.short_used[1], 1);
                EXPECT_EQ(l.short_lag[1], 321);
                EXPECT_EQ(l.long_used[0], 0);
            } else {
                EXPECT_EQ(t.n_filt[0], 1);
                EXPECT_EQ(t.coef[0], -3);
                EXPECT_EQ(l.long_used[0], 1);
                EXPECT_EQ(l.long_used[2], 1);
                // Entry 0 holds the general flag and band b is stored at b + 1, so band 39, the
                // last one sent and an odd one, lands at 40.
                EXPECT_EQ(l.long_used[40], 1);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainHeaderParse,
    ::testing::Values(MainCase{2, 0x00, {1, 1, 1, 1, 1, 1, 1, 1}, 1}, MainCase{2, 0x7F, {8}, 1},
                      MainCase{2, 0b0110111, {1, 3, 4}, 2}, MainCase{0, 0, {1}, 1},
                      MainCase{3, 0, {1}, 2}, MainCase{1, 0, {1}, 3}, MainCase{2, 0x55, {2, 2, 2, 2}, 0}));

TEST(MainHeader, OneChannelReadsNoMaskAndOneSetOfTools) {
    // Sixteen trailing ones follow the 2 + 1 + 6 + 1 + 1 = 11 bits that belong to the header. A
    // parser that went on to read a mask mode or a second channel would pick them up and show it.
    AacFields f = {{0, 2}, {0, 1}, {9, 6}, {0, 1}, {0, 1}, {0xFFFF, 16}};
    for (int lead = 0; lead < 8; ++lead) {
        AacBits bits(f, lead);
        MainRecord r;
        r.h.ms_used = nullptr;  // not needed for one channel
        ASSERT_EQ(zelsDecodeMainHeader_AAC(bits.pp(), bits.off(), &r.h, 1, 0), StatusOk);
        EXPECT_EQ(bits.Consumed(), 11);
        EXPECT_EQ(r.h.ms_mask_present, 0x33333333);
        EXPECT_EQ(r.h.tns[0].tns_data_present, 0);
        EXPECT_EQ(r.h.ltp[0].ltp_data_present, 0);
        EXPECT_EQ(r.h.tns[1].tns_data_present, 0x33333333);
    }
}

TEST(MainHeader, MonoStereoFlagGivesTheSameParseThenUnsupported) {
    AacFields f = {{2, 2}, {0, 1}, {4, 4}, {0x33, 7}, {1, 2}};
    for (int i = 0; i < 4 * 4; ++i)  // groups 1, 3, 1, 3 f.push_back({uint32_t(i & 1), 1});
    AppendChannelTools(f, 4, true);
    AppendChannelTools(f, 4, true);
    for (int lead = 0; lead < 8; ++lead) {
        AacBits a(f, lead), b(f, lead);
        MainRecord ra, rb;
        ASSERT_EQ(zelsDecodeMainHeader_AAC(a.pp(), a.off(), &ra.h, 2, 0), StatusOk);
        ASSERT_EQ(zelsDecodeMainHeader_AAC(b.pp(), b.off(), &rb.h, 2, 1), StatusAacUnsupportedMode);
        EXPECT_EQ(a.Consumed(), b.Consumed());
        // Each record points to its own mask, so the pointers must be made equal before the
        // headers can be compared byte by byte. The masks themselves are compared separately.
        rb.h.ms_used = ra.h.ms_used;
        EXPECT_EQ(std::memcmp(&ra.h, &rb.h, sizeof ra.h), 0);
        EXPECT_EQ(std::memcmp(ra.mask, rb.mask, sizeof ra.mask), 0);
    }
}

TEST(MainHeader, TnsOrderAboveTheLimitEndsTheParse) {
    AacBits bits({{0, 2}, {0, 1}, {3, 6}, {1, 1}, {1, 2}, {0, 1}, {7, 6}, {13, 5}, {0xFFF, 12}}, 2);
    MainRecord r;
    EXPECT_EQ(zelsDecodeMainHeader_AAC(bits.pp(), bits.off(), &r.h, 1, 0), StatusAacBadTnsOrder);
    // The order is stored before it is checked, so a failed parse leaves the refused value
    // visible. Everything after it, such as the LTP data, keeps its preset.
    EXPECT_EQ(r.h.tns[0].order[0], 13);
    EXPECT_EQ(r.h.ltp[0].ltp_data_present, 0x33333333);
    // 2 + 1 + 6 + 1 + 2 + 1 + 6 + 5 = 24: reading stops right behind the order, before the
    // coefficient bits.
    EXPECT_EQ(bits.Consumed(), 24);
}

// Calls with several faults show the order of the checks: pointers, bit offset, channel number,
// layer flag and finally the mask pointer, which is required only for two channels. No failure may
// move the position or write to the header.
TEST(MainHeader, ArgumentChecksInOrder) {
    uint8_t data[8] = {};
    uint8_t* p = data;
    uint8_t* none = nullptr;
    int32_t off = 0, bad = 8;
    MainRecord r, before;
    EXPECT_EQ(zelsDecodeMainHeader_AAC(nullptr, &off, &r.h, 1, 0), StatusNullPointer);
    EXPECT_EQ(zelsDecodeMainHeader_AAC(&p, nullptr, &r.h, 1, 0), StatusNullPointer);
    EXPECT_EQ(zelsDecodeMainHeader_AAC(&p, &off, nullptr, 1, 0), StatusNullPointer);
    EXPECT_EQ(zelsDecodeMainHeader_AAC(&none, &off, &r.h, 1, 0), StatusNullPointer);
    EXPECT_EQ(zelsDecodeMainHeader_AAC(&p, &bad, &r.h, 0, 5), StatusAacBadBitOffset);
    EXPECT_EQ(zelsDecodeMainHeader_AAC(&p, &off, &r.h, 3, 5), StatusAacBadChannelNumber);
    EXPECT_EQ(zelsDecodeMainHeader_AAC(&p, &off, &r.h, 0, 0), StatusAacBadChannelNumber);
    EXPECT_EQ(zelsDecodeMainHeader_AAC(&p, &off, &r.h, 2, 2), StatusAacBadLayerFlag);
    EXPECT_EQ(zelsDecodeMainHeader_AAC(&p, &off, &r.h, 2, -1), StatusAacBadLayerFlag);
    r.h.ms_used = nullptr;
    EXPECT_EQ(zelsDecodeMainHeader_AAC(&p, &off, &r.h, 2, 0), StatusNullPointer);
    r.h.ms_used = r.mask;
    EXPECT_EQ(p, data);
    EXPECT_EQ(off, 0);
    // Both records have the same preset bytes, so their own mask pointers are the only difference
    // to remove before the comparison.
    before.h.ms_used = r.h.ms_used;
    EXPECT_EQ(std::memcmp(&r.h, &before.h, sizeof r.h), 0);
}

// ---- extension header ----

struct ExtRecord {
    // Like the main record, but the mask starts at 0, so a 1 found in it can only have come from
    // the parsed header.
    ExtensionHeader h;
    uint8_t mask[8 * 60];
    ExtRecord() {
        std::memset(&h, 0x33, sizeof h);
        std::memset(mask, 0, sizeof mask);
        h.ms_used = mask;
    }
};

TEST(ExtensionHeader, ShortWindowsReadFourMaskRows) {
    for (int lead = 0; lead < 8; ++lead) {
        AacFields f = {{10, 4}, {1, 2}};
        // Bands 3 to 9 are sent, 7 per row, because the call says that the layers below already
        // covered bands 0 to 2. Four rows make 28 flags.
        for (int i = 0; i < 4 * 7; ++i) f.push_back({uint32_t(i % 2 == 0), 1});
        f.push_back({0, 1});  // tns_data_present, channel 0
        Append(f, {{1, 1}, {1, 1}, {0, 1}, {5, 4}, {1, 3}, {1, 1}, {1, 1}, {1, 2}});  // channel 1, window 0
        for (int w = 1; w < 8; ++w) f.push_back({0, 1});
        AacBits bits(f, lead);
        ExtRecord r;
        ASSERT_EQ(zelsDecodeExtensionHeader_AAC(bits.pp(), bits.off(), &r.h, 1, 1, 0, 3, 20, 2),
                  StatusOk);
        EXPECT_EQ(bits.Consumed(), bits.Written());
        EXPECT_EQ(r.h.max_sfb, 10);
        EXPECT_EQ(r.h.ms_mask_present, 1);
        for (int g = 0; g < 8; ++g) {
            for (int b = 0; b < 60; ++b) {
                // The sent flags are numbered through all rows: row 1, band 3 is flag 1 x 7 + 0 =
                // 7, which is odd and therefore 0.
                const bool read = g < 4 && b >= 3 && b < 10;
                EXPECT_EQ(r.mask[60 * g + b], read ? (g * 7 + b - 3) % 2 == 0 : 0) << g << " " << b;
            }
        }
        EXPECT_EQ(r.h.tns[0].tns_data_present, 0);
        EXPECT_EQ(r.h.tns[0].n_filt[0], 0x33333333);  // the block is not cleared
        EXPECT_EQ(r.h.tns[1].tns_data_present, 1);
        EXPECT_EQ(r.h.tns[1].order[0], 1);
        EXPECT_EQ(r.h.tns[1].coef[0], 1);  // compressed to 2 bits
        EXPECT_EQ(r.h.diff_control_lr[0][0], 0x33333333);
    }
}

// The band count is stored first and checked next. A count of 61 is thus visible in the header
// although the parse ended after its 6 bits, without reading the two-bit mask mode.
TEST(ExtensionHeader, LongWindowBandLimitSixty) {
    for (int maxSfb : {60, 61, 63}) {
        AacBits bits({{uint32_t(maxSfb), 6}, {0, 2}}, 1);
        ExtRecord r;
        const ZelStatus s =
            zelsDecodeExtensionHeader_AAC(bits.pp(), bits.off(), &r.h, 0, 1, 0, 0, 0, 0);
        EXPECT_EQ(s, maxSfb <= 60 ? StatusOk : StatusAacBadMaxSfb);
        EXPECT_EQ(r.h.max_sfb, maxSfb);
        EXPECT_EQ(bits.Consumed(), maxSfb <= 60 ? 8 : 6);
    }
}

TEST(ExtensionHeader, DiffControlLongWindowSkipsMsBands) {
    for (int lead = 0; lead < 8; ++lead) {
        // Mask of bands 4..9 (max_sfb 10 from 4): 5 and 6 on. Flags: bands 4 and 7 per channel.
        AacFields f = {{10, 6}, {1, 2}, {0, 1}, {1, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}};
        Append(f, {{1, 1}, {0, 1}, {0, 1}, {1, 1}});
        AacBits bits(f, lead);
        ExtRecord r;
        ASSERT_EQ(zelsDecodeExtensionHeader_AAC(bits.pp(), bits.off(), &r.h, 0, 1, 1, 4, 8, 1),
                  StatusOk);
        EXPECT_EQ(bits.Consumed(), bits.Written());
        // Flags are packed by the order in which they are read, not by band number: slot 0 is band
        // 4 and slot 1 is band 7. Bands 5 and 6 are skipped for being M/S coded, and bands 8 and 9
        // lie beyond the limit of 8 passed in. Slot 2 therefore stays untouched.
        EXPECT_EQ(r.h.diff_control_lr[0][0], 1);
        EXPECT_EQ(r.h.diff_control_lr[0][1], 0);
        EXPECT_EQ(r.h.diff_control_lr[1][0], 0);
        EXPECT_EQ(r.h.diff_control_lr[1][1], 1);
        EXPECT_EQ(r.h.diff_control_lr[0][2], 0x33333333);
    }
}

// Short windows send one flag per window, eight for channel 0 and then eight for channel 1, and
// only if the extension starts at band 0. With a start band of 1 the header ends after its first 6
// bits and the fields keep their preset.
TEST(ExtensionHeader, DiffControlShortWindows) {
    for (int last : {0, 1}) {
        AacFields f = {{2, 4}, {0, 2}};
        if (last == 0) {
            for (int i = 0; i < 16; ++i) f.push_back({uint32_t(i % 3 == 0), 1});
        }
        AacBits bits(f, 6);
        ExtRecord r;
        ASSERT_EQ(zelsDecodeExtensionHeader_AAC(bits.pp(), bits.off(), &r.h, 0, 1, 1, last, 9, 2),
                  StatusOk);
        EXPECT_EQ(bits.Consumed(), bits.Written());
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(r.h.diff_control_lr[i / 8][i % 8], last == 0 ? i % 3 == 0 : 0x33333333);
        }
    }
}

// The checks run in the order pointers, bit offset, the three flags, the two band arguments,
// window sequence, mask pointer. Each call repairs the argument refused before it and leaves the
// later ones bad.
TEST(ExtensionHeader, ArgumentChecksInOrder) {
    uint8_t data[8] = {};
    uint8_t* p = data;
    uint8_t* none = nullptr;
    int32_t off = 0, bad = 8;
    ExtRecord r;
    ExtensionHeader* h = &r.h;
    EXPECT_EQ(zelsDecodeExtensionHeader_AAC(nullptr, &off, h, 0, 0, 0, 0, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsDecodeExtensionHeader_AAC(&p, nullptr, h, 0, 0, 0, 0, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsDecodeExtensionHeader_AAC(&p, &off, nullptr, 0, 0, 0, 0, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsDecodeExtensionHeader_AAC(&none, &off, h, 0, 0, 0, 0, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsDecodeExtensionHeader_AAC(&p, &bad, h, 2, 2, 2, 99, 99, 9), StatusAacBadBitOffset);
    EXPECT_EQ(zelsDecodeExtensionHeader_AAC(&p, &off, h, 2, 2, 2, 99, 99, 9), StatusAacBadLayerFlag);
    EXPECT_EQ(zelsDecodeExtensionHeader_AAC(&p, &off, h, 1, 2, 2, 99, 99, 9), StatusAacBadMsFlag);
    EXPECT_EQ(zelsDecodeExtensionHeader_AAC(&p, &off, h, 1, 1, 2, 99, 99, 9),
              StatusAacBadDiffControlFlag);
    // The band arguments may range from 0 to 51, tighter than the 60 allowed for the count read
    // from the stream; 51 passes in the call that fails on window sequence 4.
    EXPECT_EQ(zelsDecodeExtensionHeader_AAC(&p, &off, h, 1, 1, 1, 52, 0, 9), StatusAacBadMaxSfb);
    EXPECT_EQ(zelsDecodeExtensionHeader_AAC(&p, &off, h, 1, 1, 1, 0, -1, 9), StatusAacBadMaxSfb);
    EXPECT_EQ(zelsDecodeExtensionHeader_AAC(&p, &off, h, 1, 1, 1, 51, 51, 4),
              StatusAacBadWindowSequence);
    r.h.ms_used = nullptr;
    EXPECT_EQ(zelsDecodeExtensionHeader_AAC(&p, &off, h, 1, 1, 1, 51, 51, 3), StatusNullPointer);
    EXPECT_EQ(p, data);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(r.h.max_sfb, 0x33333333);
}

}  // namespace
