// ics_info, channel pair elements, tns_data and ltp_data from hand-made bits at every offset.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "aac/aac_ics_info.h"
#include "aac/aac_tns_ltp.h"
#include "tests/aac/aac_bits.h"
#include "zelac.h"

namespace {

using zeltest::AacBits;
using zeltest::AacFields;
using zeltest::Append;

// Flags 1, 0, 0, 1, 0, 0, ... (band b set when b % 3 == 0).
void AppendFlags(AacFields& f, int n) {
    for (int b = 0; b < n; ++b) f.push_back({uint32_t(b % 3 == 0), 1});
}

// Each record starts filled with 0x33, so a field the parser left alone still reads 0x33333333, or
// 0x33 for a byte. The tests use this to check what was not written as well as what was.
struct Records {
    IcsInfo ics;
    ChanPairElt cpe;
    MainHeader holder;
    Records() {
        std::memset(&ics, 0x33, sizeof ics);
        std::memset(&cpe, 0x33, sizeof cpe);
        std::memset(&holder, 0x33, sizeof holder);
    }
};

// The seven grouping bits, first sent highest, and the group lengths they stand for. A 1 joins the
// next window to the current group and a 0 opens a new one: 1011011 joins window 1 to window 0,
// opens a group at window 2 that takes 3 and 4, and opens another at window 5 that takes 6 and 7,
// giving 2, 3, 3.
struct ShortGrouping {
    uint32_t bits;
    std::vector<int> groups;
};

class ChanPairShort : public ::testing::TestWithParam<ShortGrouping> {};

TEST_P(ChanPairShort, GroupingAndMaskAtEveryOffset) {
    const ShortGrouping c = GetParam();
    const int maxSfb = 11;
    for (int lead = 0; lead < 8; ++lead) {
        // In order: common_window, the reserved bit, window_sequence, window_shape, a four-bit
        // max_sfb, the grouping and ms_mask_present. Short windows carry no predictor bit between
        // the grouping and the mask.
        AacFields f = {{1, 1}, {1, 1}, {2, 2}, {1, 1}, {uint32_t(maxSfb), 4}, {c.bits, 7}, {1, 2}};
        // The mask has one flag per band of each group, and the pattern runs on across groups. As
        // 11 is no multiple of 3, group 1 starts at flag 11 and has its first set band at 1, so
        // rows mixed up between groups would show.
        AppendFlags(f, int(c.groups.size()) * maxSfb);
        AacBits bits(f, lead);
        Records r;
        ASSERT_EQ(zelsDecodeChanPairElt_AAC(bits.pp(), bits.off(), &r.ics, &r.cpe, 41), StatusOk);
        EXPECT_EQ(bits.Consumed(), bits.Written());
        EXPECT_EQ(r.cpe.common_window, 1);
        EXPECT_EQ(r.ics.ics_reserved_bit, 1);
        EXPECT_EQ(r.ics.window_sequence, 2);
        EXPECT_EQ(r.ics.window_shape, 1);
        EXPECT_EQ(r.ics.max_sfb, maxSfb);
        EXPECT_EQ(r.ics.scale_factor_grouping, int(c.bits));
        EXPECT_EQ(r.ics.predictor_data_present, 0);
        EXPECT_EQ(r.ics.predictor_reset, 0x33333333);  // not written for short windows
        ASSERT_EQ(r.ics.num_window_groups, int(c.groups.size()));
        for (size_t g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(r.ics.window_group_length[g], c.groups[g]);
        }
        // With eight groups there is no unwritten entry after the last one to look at.
        if (c.groups.size() < 8) {
            EXPECT_EQ(r.ics.window_group_length[c.groups.size()], 0x33333333);
        }
        EXPECT_EQ(r.cpe.ms_mask_present, 1);
        for (size_t g = 0; g < c.groups.size(); ++g) {
            for (int b = 0; b < maxSfb; ++b) {
                EXPECT_EQ(r.cpe.ms_used[g][b], (int(g) * maxSfb + b) % 3 == 0);
            }
            // Rows of ms_used have a fixed stride: group 1 starts in its own row and not right
            // after band 10 of group 0, so the entry at max_sfb keeps its fill.
            EXPECT_EQ(r.cpe.ms_used[g][maxSfb], 0x33);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Groupings, ChanPairShort,
                         ::testing::Values(ShortGrouping{0x7F, {8}},
                                           ShortGrouping{0x00, {1, 1, 1, 1, 1, 1, 1, 1}},
                                           ShortGrouping{0b1011011, {2, 3, 3}},
                                           ShortGrouping{0b0110111, {1, 3, 4}}));

// flagsRead is the smaller of maxSfb and predSfbMax, the number of prediction flags in the stream:
// 49 bands with a limit of 41 carry 41 flags, and 5 bands with a limit of 12 carry 5.
struct LongCase {
    int maxSfb;
    int predSfbMax;
    int msMaskPresent;
    int flagsRead;  // prediction flags
};

class ChanPairLong : public ::testing::TestWithParam<LongCase> {};

TEST_P(ChanPairLong, PredictionFlagsAndMask) {
    const LongCase c = GetParam();
    for (int lead = 0; lead < 8; ++lead) {
        // Window sequence 3 is parsed in the long form, with a six-bit max_sfb. The last three
        // fields are the predictor presence, the reset flag and the reset group number.
        AacFields f = {{1, 1}, {0, 1}, {3, 2}, {0, 1}, {uint32_t(c.maxSfb), 6}, {1, 1}, {1, 1},
                       {23, 5}};
        AppendFlags(f, c.flagsRead);
        f.push_back({uint32_t(c.msMaskPresent), 2});
        // Mask flags follow only when ms_mask_present is 1; for 0, 2 and 3 the element ends with
        // the two-bit field.
        if (c.msMaskPresent == 1) AppendFlags(f, c.maxSfb);
        AacBits bits(f, lead);
        Records r;
        ASSERT_EQ(zelsDecodeChanPairElt_AAC(bits.pp(), bits.off(), &r.ics, &r.cpe, c.predSfbMax),
                  StatusOk);
        EXPECT_EQ(bits.Consumed(), bits.Written());
        EXPECT_EQ(r.ics.window_sequence, 3);
        EXPECT_EQ(r.ics.max_sfb, c.maxSfb);
        EXPECT_EQ(r.ics.scale_factor_grouping, 0x33333333);
        EXPECT_EQ(r.ics.predictor_data_present, 1);
        EXPECT_EQ(r.ics.predictor_reset, 1);
        EXPECT_EQ(r.ics.predictor_reset_group_number, 23);
        for (int b = 0; b < c.flagsRead; ++b) EXPECT_EQ(r.ics.prediction_used[b], b % 3 == 0);
        // Bands past the flags read are cleared up to the limit, so with 20 bands and a limit of
        // 41, entries 20 to 40 become 0 and hold nothing from an earlier frame.
        for (int b = c.flagsRead; b < c.predSfbMax; ++b) EXPECT_EQ(r.ics.prediction_used[b], 0);
        // Clearing stops at the limit: with 12, entry 12 keeps its fill.
        if (c.predSfbMax < 41) {
            EXPECT_EQ(r.ics.prediction_used[c.predSfbMax], 0x33);
        }
        EXPECT_EQ(r.ics.num_window_groups, 1);
        EXPECT_EQ(r.ics.window_group_length[0], 1);
        EXPECT_EQ(r.ics.window_group_length[1], 0x33333333);
        EXPECT_EQ(r.cpe.ms_mask_present, c.msMaskPresent);
        for (int b = 0; b < c.maxSfb; ++b) {
            // A mask of 2 does not fill ms_used with ones. Code that reads the mask has to look at
            // ms_mask_present first, because the flags are stale for anything but 1.
            EXPECT_EQ(r.cpe.ms_used[0][b], c.msMaskPresent == 1 ? b % 3 == 0 : 0x33);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChanPairLong,
                         ::testing::Values(LongCase{49, 41, 1, 41}, LongCase{20, 41, 2, 20},
                                           LongCase{51, 0, 0, 0}, LongCase{5, 12, 3, 5}));

TEST(ChanPair, SeparateWindowsReadOneBit) {
    for (int lead = 0; lead < 8; ++lead) {
        // The sixteen ones after the zero common_window bit would show up in the records if the
        // parser read any further.
        AacBits bits({{0, 1}, {0xFFFF, 16}}, lead);
        Records r, before;
        ASSERT_EQ(zelsDecodeChanPairElt_AAC(bits.pp(), bits.off(), &r.ics, &r.cpe, 41), StatusOk);
        EXPECT_EQ(bits.Consumed(), 1);
        EXPECT_EQ(r.cpe.common_window, 0);
        EXPECT_EQ(std::memcmp(&r.ics, &before.ics, sizeof r.ics), 0);
        EXPECT_EQ(std::memcmp(r.cpe.ms_used, before.cpe.ms_used, sizeof r.cpe.ms_used), 0);
        EXPECT_EQ(r.cpe.ms_mask_present, 0x33333333);
    }
}

// The refused value is stored before the error returns, and the cursor stops right behind it: 1 +
// 1 + 2 + 1 + 6 = 11 bits.
TEST(ChanPair, LongMaxSfbAbove51IsStoredAndRefused) {
    for (int lead = 0; lead < 8; ++lead) {
        AacBits bits({{1, 1}, {0, 1}, {0, 2}, {0, 1}, {52, 6}, {0xFFFF, 16}}, lead);
        Records r;
        EXPECT_EQ(zelsDecodeChanPairElt_AAC(bits.pp(), bits.off(), &r.ics, &r.cpe, 41),
                  StatusAacBadMaxSfb);
        EXPECT_EQ(r.ics.max_sfb, 52);
        EXPECT_EQ(bits.Consumed(), 11);
        // The next stream bit is a 1, so this 0 was set without reading the predictor bit.
        EXPECT_EQ(r.ics.predictor_data_present, 0);
        EXPECT_EQ(r.ics.num_window_groups, 0x33333333);
        EXPECT_EQ(r.cpe.ms_mask_present, 0x33333333);
    }
}

TEST(ChanPair, ArgumentChecksInOrderBeforeReading) {
    uint8_t data[8] = {0xFF};
    uint8_t* p = data;
    uint8_t* none = nullptr;
    int32_t off = 0, bad = 8;
    Records r, before;
    EXPECT_EQ(zelsDecodeChanPairElt_AAC(nullptr, &off, &r.ics, &r.cpe, 0), StatusNullPointer);
    EXPECT_EQ(zelsDecodeChanPairElt_AAC(&p, nullptr, &r.ics, &r.cpe, 0), StatusNullPointer);
    EXPECT_EQ(zelsDecodeChanPairElt_AAC(&p, &off, nullptr, &r.cpe, 0), StatusNullPointer);
    EXPECT_EQ(zelsDecodeChanPairElt_AAC(&p, &off, &r.ics, nullptr, 0), StatusNullPointer);
    EXPECT_EQ(zelsDecodeChanPairElt_AAC(&none, &off, &r.ics, &r.cpe, 0), StatusNullPointer);
    // Both the offset and the limit are bad here, and the offset is reported, which fixes the
    // order of the two checks.
    EXPECT_EQ(zelsDecodeChanPairElt_AAC(&p, &bad, &r.ics, &r.cpe, 99), StatusAacBadBitOffset);
    EXPECT_EQ(zelsDecodeChanPairElt_AAC(&p, &off, &r.ics, &r.cpe, 42), StatusAacBadPredSfbMax);
    EXPECT_EQ(zelsDecodeChanPairElt_AAC(&p, &off, &r.ics, &r.cpe, -1), StatusAacBadPredSfbMax);
    EXPECT_EQ(zelsDecodeChanPairElt_MP4_AAC(&p, &off, &r.ics, &r.cpe, nullptr, 0, 2),
              StatusNullPointer);
    EXPECT_EQ(zelsDecodeChanPairElt_MP4_AAC(&p, &bad, &r.ics, &r.cpe, &r.holder, 99, 2),
              StatusAacBadBitOffset);
    // The MPEG-4 form accepts 0 to 51 for this argument, whatever the object type, and reports a
    // different status from the 0 to 41 check above.
    EXPECT_EQ(zelsDecodeChanPairElt_MP4_AAC(&p, &off, &r.ics, &r.cpe, &r.holder, 52, 1),
              StatusAacBadMaxSfb);
    EXPECT_EQ(zelsDecodeChanPairElt_MP4_AAC(&p, &off, &r.ics, &r.cpe, &r.holder, -1, 1),
              StatusAacBadMaxSfb);
    EXPECT_EQ(p, data);
    EXPECT_EQ(off, 0);
    // Comparing the whole struct shows that a rejected call leaves even common_window unwritten.
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

// MPEG-4 form, Main object type: prediction flags with a limit checked after the reset fields.
TEST(ChanPairMp4, MainPredictionLimitAfterTheResetFields) {
    for (int lead = 0; lead < 8; ++lead) {
        // The limit of 42 passes the argument check, as it is below 52, but is too large for
        // prediction flags. The refusal comes once all 18 bits are consumed, reset group number
        // included.
        AacFields f = {{1, 1}, {0, 1}, {0, 2}, {0, 1}, {30, 6}, {1, 1}, {1, 1}, {4, 5}};
        AacBits bits(f, lead);
        Records r;
        EXPECT_EQ(zelsDecodeChanPairElt_MP4_AAC(bits.pp(), bits.off(), &r.ics, &r.cpe, &r.holder,
                                                42, 1),
                  StatusAacBadPredSfbMax);
        EXPECT_EQ(bits.Consumed(), bits.Written());
        EXPECT_EQ(r.ics.predictor_reset_group_number, 4);
        EXPECT_EQ(r.holder.ltp[0].ltp_data_present, 0);
        EXPECT_EQ(r.holder.ltp[1].ltp_data_present, 0);
        EXPECT_EQ(r.holder.max_sfb, 0x33333333);  // Main streams carry no LTP
    }
}

// flags is the number of long-window LTP flags per channel: maxSfb, but at most 40, so 45 bands
// carry 40 flags.
struct LtpLongCase {
    int maxSfb;
    int flags;
};

class ChanPairMp4Ltp : public ::testing::TestWithParam<LtpLongCase> {};

// Any other object type with predictor data present reads LTP data of both channels.
TEST_P(ChanPairMp4Ltp, BothChannelsLongFlags) {
    const LtpLongCase c = GetParam();
    for (int lead = 0; lead < 8; ++lead) {
        AacFields f = {{1, 1}, {0, 1}, {1, 2}, {1, 1}, {uint32_t(c.maxSfb), 6}, {1, 1}};
        // The first channel's block: presence bit, 11-bit lag and 3-bit gain index, then its band
        // flags. The second channel's block follows directly, ahead of the mask, with 2047 as the
        // largest lag the field holds.
        Append(f, {{1, 1}, {1000, 11}, {5, 3}});
        AppendFlags(f, c.flags);
        Append(f, {{1, 1}, {2047, 11}, {7, 3}});
        AppendFlags(f, c.flags);
        f.push_back({0, 2});  // ms_mask_present
        AacBits bits(f, lead);
        Records r;
        ASSERT_EQ(zelsDecodeChanPairElt_MP4_AAC(bits.pp(), bits.off(), &r.ics, &r.cpe, &r.holder,
                                                0, 2),
                  StatusOk);
        EXPECT_EQ(bits.Consumed(), bits.Written());
        EXPECT_EQ(r.holder.window_sequence, 1);
        EXPECT_EQ(r.holder.max_sfb, c.maxSfb);
        // The gains are entries 5 and 7 of the Q14 table: 1.067894 * 16384 = 17496.4 and 1.369533
        // * 16384 = 22438.4, rounded to the nearest integer.
        const int lags[2] = {1000, 2047}, gains[2] = {17496, 22438};
        for (int ch = 0; ch < 2; ++ch) {
            const LtpBlock& l = r.holder.ltp[ch];
            EXPECT_EQ(l.ltp_data_present, 1);
            EXPECT_EQ(l.ltp_lag, lags[ch]);
            EXPECT_EQ(l.ltp_coef, gains[ch]);
            EXPECT_EQ(l.reserved, 0x3333);
            // Entry 0 is set to 1 and band b sits at entry 1 + b, so 40 bands fill entries 1 to 40
            // and entry 41 stays untouched.
            EXPECT_EQ(l.long_used[0], 1);
            for (int b = 0; b < c.flags; ++b) EXPECT_EQ(l.long_used[1 + b], b % 3 == 0);
            for (int b = c.flags; b < 40; ++b) EXPECT_EQ(l.long_used[1 + b], 0);
            EXPECT_EQ(l.long_used[41], 0x33333333);
            EXPECT_EQ(l.short_used[0], 0x33333333);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChanPairMp4Ltp,
                         ::testing::Values(LtpLongCase{45, 40}, LtpLongCase{10, 10},
                                           LtpLongCase{0, 0}));

TEST(ChanPairMp4, ShortWindowsClearTheLtpPresence) {
    AacBits bits({{1, 1}, {0, 1}, {2, 2}, {0, 1}, {3, 4}, {0x7F, 7}, {2, 2}}, 3);
    Records r;
    ASSERT_EQ(zelsDecodeChanPairElt_MP4_AAC(bits.pp(), bits.off(), &r.ics, &r.cpe, &r.holder, 51,
                                            4),
              StatusOk);
    EXPECT_EQ(bits.Consumed(), bits.Written());
    EXPECT_EQ(r.holder.ltp[0].ltp_data_present, 0);
    EXPECT_EQ(r.holder.ltp[1].ltp_data_present, 0);
    // The parser clears both presence flags but leaves the holder's window fields as they were, so
    // these fields mean nothing here until presence has been checked.
    EXPECT_EQ(r.holder.window_sequence, 0x33333333);
    EXPECT_EQ(r.ics.num_window_groups, 1);
    EXPECT_EQ(r.ics.window_group_length[0], 8);
}

// ---- tns_data ----

struct TnsArrays {
    // n_filt and coef_res are indexed by window, while length, order, direction and coef are
    // packed lists that run on across windows. The 0x22 fill marks entries the parser did not
    // write.
    int32_t n_filt[8], coef_res[8], length[8], order[8], direction[8];
    int8_t coef[60];
    TnsArrays() {
        std::memset(this, 0x22, sizeof *this);
    }
};

ZelStatus ParseTns(AacBits& bits, int32_t windowSequence, TnsArrays* t) {
    zel::BitReader br(*bits.pp(), *bits.off());
    const ZelStatus s = zel::AacParseTnsData(br, windowSequence, t->n_filt, t->coef_res,
                                             t->length, t->order, t->direction, t->coef);
    // The reader works on its own copy of the cursor, so the position is stored back before
    // returning, on errors too; otherwise Consumed would report 0.
    br.Store(bits.pp(), bits.off());
    return s;
}

TEST(TnsData, LongWindowFiltersWithAnOrderZeroBetween) {
    for (int lead = 0; lead < 8; ++lead) {
        // Three filters, resolution 4: order 3 uncompressed, order 0, order 2 compressed.
        AacFields f = {{3, 2}, {1, 1}};
        Append(f, {{40, 6}, {3, 5}, {1, 1}, {0, 1}, {0x7, 4}, {0x8, 4}, {0xF, 4}});
        // A filter of order 0 ends after its order field: no direction, compression flag or
        // coefficients follow.
        Append(f, {{20, 6}, {0, 5}});
        Append(f, {{9, 6}, {2, 5}, {0, 1}, {1, 1}, {0x3, 3}, {0x4, 3}});
        AacBits bits(f, lead);
        TnsArrays t;
        ASSERT_EQ(ParseTns(bits, 0, &t), StatusOk);
        EXPECT_EQ(bits.Consumed(), bits.Written());
        EXPECT_EQ(t.n_filt[0], 3);
        EXPECT_EQ(t.n_filt[1], 0x22222222);
        EXPECT_EQ(t.coef_res[0], 4);
        EXPECT_EQ(std::vector<int>(t.length, t.length + 3), (std::vector<int>{40, 20, 9}));
        // length and order have an entry for the order-0 filter, but direction does not: its entry
        // 1 belongs to the third filter and entry 2 stays unwritten. A consumer must step
        // direction separately, past filters of non-zero order.
        EXPECT_EQ(std::vector<int>(t.order, t.order + 3), (std::vector<int>{3, 0, 2}));
        EXPECT_EQ(std::vector<int>(t.direction, t.direction + 3),
                  (std::vector<int>{1, 0, 0x22222222}));
        // Coefficients are sign-extended from their coded width. Four-bit 0x8 and 0xF give -8 and
        // -1; compression drops one bit, so 0x4 in three bits gives -4.
        EXPECT_EQ(std::vector<int>(t.coef, t.coef + 6), (std::vector<int>{7, -8, -1, 3, -4, 0x22}));
    }
}

TEST(TnsData, LongWindowOrderThirteenIsStoredAndRefused) {
    AacBits bits({{2, 2}, {0, 1}, {33, 6}, {13, 5}, {0xFFFF, 16}}, 5);
    TnsArrays t;
    EXPECT_EQ(ParseTns(bits, 3, &t), StatusAacBadTnsOrder);
    // The 14 bits are 2 + 1 + 6 + 5, up to and including the order. The error comes before the
    // direction bit is read.
    EXPECT_EQ(bits.Consumed(), 14);
    EXPECT_EQ(t.order[0], 13);
    EXPECT_EQ(t.direction[0], 0x22222222);
}

TEST(TnsData, ShortWindowsOneFilterEach) {
    for (int lead = 0; lead < 8; ++lead) {
        AacFields f;
        std::vector<int> expectCoef;
        for (int w = 0; w < 8; ++w) {
            // Windows 1, 4 and 7 have no filter and spend a single bit; even the resolution bit is
            // absent.
            if (w % 3 == 1) {
                f.push_back({0, 1});
                continue;
            }
            // Resolution 3, order 7 on window 0 (the width's maximum), else w % 4 + 1.
            const int order = w == 0 ? 7 : w % 4 + 1;
            Append(f, {{1, 1}, {0, 1}, {uint32_t(w + 1), 4}, {uint32_t(order), 3}, {uint32_t(w & 1), 1},
                       {0, 1}});
            for (int k = 0; k < order; ++k) {
                // The values cycle through -4 to 3, the full range of three signed bits. Window 0
                // starts at -4, sent as 4, the low three bits of its two's complement.
                const int v = (k + w) % 8 - 4;
                f.push_back({uint32_t(v) & 7u, 3});
                expectCoef.push_back(v);
            }
        }
        AacBits bits(f, lead);
        TnsArrays t;
        ASSERT_EQ(ParseTns(bits, 2, &t), StatusOk);
        EXPECT_EQ(bits.Consumed(), bits.Written());
        // Counts the filters seen so far, as the packed lists skip windows without one: window 2's
        // filter is entry 1, with length 3.
        int filter = 0;
        for (int w = 0; w < 8; ++w) {
            EXPECT_EQ(t.n_filt[w], w % 3 == 1 ? 0 : 1);
            if (w % 3 == 1) continue;
            EXPECT_EQ(t.coef_res[w], 3);
            EXPECT_EQ(t.length[filter], w + 1);
            EXPECT_EQ(t.direction[filter], w & 1);
            ++filter;
        }
        EXPECT_EQ(std::vector<int>(t.coef, t.coef + expectCoef.size()), expectCoef);
    }
}

// ---- ltp_data, short windows ----

TEST(LtpData, ShortWindowLags) {
    for (int lead = 0; lead < 8; ++lead) {
        // Used windows 1, 3 and 4: 1 takes the lag, 3 moves it by 16 - 20, 4 keeps it.
        AacFields f = {{1000, 11}, {0, 3}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {1, 1}, {20, 5},
                       {1, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
        AacBits bits(f, lead);
        MainHeader holder;
        std::memset(&holder, 0, sizeof holder);
        // The parser picks the short or long layout from the holder, so the sequence must be set
        // before the call. The presence bit is not among the fields, so the caller sets that too.
        holder.window_sequence = 2;
        LtpBlock l;
        std::memset(&l, 0x11, sizeof l);
        l.ltp_data_present = 1;
        zel::BitReader br(*bits.pp(), *bits.off());
        zel::AacParseLtpData(br, &holder, &l);
        br.Store(bits.pp(), bits.off());
        EXPECT_EQ(bits.Consumed(), bits.Written());
        EXPECT_EQ(l.ltp_coef, 9352);
        EXPECT_EQ(std::vector<int>(l.short_used, l.short_used + 8),
                  (std::vector<int>{0, 1, 0, 1, 1, 0, 0, 0}));
        // The lag as read is kept in entry 0 even though window 0 is unused; its presence entry
        // stays unwritten.
        EXPECT_EQ(l.short_lag[0], 1000);
        EXPECT_EQ(l.short_lag[1], 1000);
        EXPECT_EQ(l.short_lag[3], 996);
        // A window without an offset repeats the lag of the used window before it, 996, and not
        // the transmitted 1000.
        EXPECT_EQ(l.short_lag[4], 996);
        EXPECT_EQ(l.short_lag[2], 0x11111111);
        EXPECT_EQ(l.short_lag_present[1], 0);
        EXPECT_EQ(l.short_lag_present[3], 1);
        EXPECT_EQ(l.short_lag_present[4], 0);
        EXPECT_EQ(l.short_lag_present[0], 0x11111111);
        EXPECT_EQ(l.long_used[0], 0x11111111);
    }
}

TEST(LtpData, CoefficientTableIsTheStandardsGainsInQ14) {
    const double gains[8] = {0.570829, 0.696616, 0.813004, 0.911304,
                             0.984900, 1.067894, 1.194601, 1.369533};
    for (int i = 0; i < 8; ++i) {
        // Adding 0.5 before the cast rounds these positive gains to nearest: 0.570829 * 16384 =
        // 9352.46 becomes 9352.
        EXPECT_EQ(zel::LtpCoefQ14[i], static_cast<int>(gains[i] * 16384 + 0.5)) << i;
    }
}

}  // namespace
