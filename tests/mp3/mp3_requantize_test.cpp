// Requantisation of single channels against the standard's formula over a table of gains, scale
// factors and block layouts; golden values, saturation, argument checks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/mp3/mp3_requant_reference.h"
#include "zelac.h"

namespace {

using zeltest::RefLayout;

// Mode 3, the default, is mono, so callers that leave it out exercise channel 0 alone. The
// argument checks pass mode 0 or 1 where the second channel has to take part.
FrameHeader_MP3 Header(int id, int sf, int mode = 3, int ext = 0) {
    FrameHeader_MP3 h{};
    h.ID = id, h.layer = 1, h.sampling_frequency = sf, h.mode = mode, h.mode_extension = ext;
    return h;
}

// One channel's input. The 40 scale factors are half of the 80-entry array the requantiser takes,
// and the values from `bound` up to 576 stay zero.
struct Channel {
    GranuleSideInfo_MP3 g{};
    int8_t sf[40] = {};
    std::vector<int32_t> is = std::vector<int32_t>(576, 0);
    int32_t bound = 0;
};

// Random quantised values below `bound` in bitstream order (short blocks: in the layout's input
// positions), large ones now and then.
Channel RandomChannel(std::mt19937& rng, const FrameHeader_MP3& h, int blockType, int mixed, int bound) {
    Channel c;
    // Gains run from 140 to 219, on both sides of 210, the gain at which a quantised 1 becomes
    // 2^26. All draws come from one seeded generator, so adding or reordering a draw changes every
    // case after it.
    c.g.global_gain = 140 + static_cast<int32_t>(rng() % 80);
    c.g.block_type = blockType;
    c.g.window_switching_flag = blockType != 0;
    c.g.mixed_block_flag = mixed;
    c.g.scalefac_scale = static_cast<int32_t>(rng() & 1);
    c.g.preflag = static_cast<int32_t>(rng() & 1);
    // The range 0 to 7 is what a short block accepts; ChecksInOrder expects an error for 8 and for
    // -1.
    for (int32_t& s : c.g.subblock_gain) s = static_cast<int32_t>(rng() % 8);
    for (int8_t& s : c.sf) s = static_cast<int8_t>(rng() % (h.ID ? 16 : 32));
    for (int i = 0; i < bound; ++i) {
        const uint32_t r = rng() % 16;
        // One value in sixteen may reach 8206, the largest magnitude accepted, since 8207 is
        // rejected as bad data. Five in sixteen are forced to zero, and the rest lie between 0 and
        // 15.
        const int32_t m = r == 0 ? static_cast<int32_t>(rng() % 8207) : r < 6 ? 0 : static_cast<int32_t>(rng() % 16);
        c.is[i] = rng() & 1 ? -m : m;
    }
    c.bound = bound;
    return c;
}

// Runs the export on one channel (mono) and compares every defined output with the formula.
void CheckMono(const FrameHeader_MP3& h, Channel c) {
    // The call works in place, so the input is kept aside: the layout names, for each output line,
    // the input position it came from.
    const std::vector<int32_t> in = c.is;
    const auto layout = RefLayout(h, c.g, c.sf);
    // Only the first 576 entries are overwritten with input. The pattern left in the second half
    // must survive, which the last loop verifies.
    std::vector<int32_t> xr(1152, 0x5A5A5A5A);
    std::copy(in.begin(), in.end(), xr.begin());
    int32_t bounds[2] = {c.bound, 77};
    // The work buffer starts with nonzero contents, so a result that relied on it being cleared
    // would differ from the formula.
    std::vector<int32_t> buffer(576, 0x1234);
    int8_t sf[80];
    std::memcpy(sf, c.sf, 40);
    // Channel 1's 40 entries hold 3 rather than 0; in mono they must have no influence on channel
    // 0.
    std::memset(sf + 40, 3, 40);
    GranuleSideInfo_MP3 si[2] = {c.g, c.g};
    ASSERT_EQ(zelsReQuantize_MP3_32s_I(xr.data(), bounds, sf, si, &h, buffer.data()), StatusOk);
    // The bound handed back is one past the last output line that is not zero. It is derived from
    // the formula over all 576 lines, because reordering a short block moves values away from
    // their input positions. A negative source marks a line that must be zero.
    int last = 0;
    for (int p = 0; p < 576; ++p) {
        const zeltest::RefSource src = layout[p];
        const int64_t expect = src.in < 0 ? 0 : zeltest::RefRequantInt(in[src.in], src.A);
        if (expect != 0) last = p + 1;
    }
    EXPECT_EQ(bounds[0], last);
    EXPECT_EQ(bounds[1], 77);  // mono: channel 1 untouched
    // Short blocks are defined only up to the end of the 18-line subband holding the last value.
    // With last = 37 this gives (37 + 17) / 18 * 18 = 54, and with last = 36 it stays at 36.
    const int defined = c.g.block_type == 2 ? (last + 17) / 18 * 18 : 576;
    for (int p = 0; p < defined; ++p) {
        const zeltest::RefSource src = layout[p];
        const int64_t expect = src.in < 0 ? 0 : zeltest::RefRequantInt(in[src.in], src.A);
        // A zero input allows no tolerance: its output must be exactly zero, or the returned bound
        // would be wrong as well.
        const double tol = src.in < 0 || in[src.in] == 0 ? 0.0 : zeltest::RefTolerance(src.A);
        ASSERT_LE(std::abs(static_cast<double>(xr[p] - expect)), tol) << "line " << p << " from " << src.in;
    }
    for (int p = 576; p < 1152; ++p) ASSERT_EQ(xr[p], 0x5A5A5A5A);
}

TEST(Mp3Requantize, LayoutsGainsAndScaleFactorsFollowTheFormula) {
    std::mt19937 rng(30);
    struct Block {
        int type, mixed;
    };
    // Type 2 is the short block, and the only one tried with the mixed flag. The bounds below
    // include both extremes, 0 and 576, and the pair 35 and 36 around the end of a mixed block's
    // long part.
    const Block blocks[] = {{0, 0}, {1, 0}, {3, 0}, {2, 0}, {2, 1}};
    for (int id = 0; id <= 1; ++id)
        for (int sf = 0; sf < 3; ++sf)
            for (const Block& b : blocks)
                for (int bound : {0, 1, 35, 36, 200, 418, 576}) {
                    SCOPED_TRACE(testing::Message() << "ID " << id << " sf " << sf << " block " << b.type
                                                    << " mixed " << b.mixed << " bound " << bound);
                    const FrameHeader_MP3 h = Header(id, sf);
                    CheckMono(h, RandomChannel(rng, h, b.type, b.mixed, bound));
                    // An ASSERT inside CheckMono returns from that helper only, so the loops have
                    // to be left here to avoid repeating the failure for the remaining
                    // combinations.
                    if (HasFatalFailure()) return;
                }
}

TEST(Mp3Requantize, GoldenValuesAndSaturation) {
    const FrameHeader_MP3 h = Header(1, 0);
    GranuleSideInfo_MP3 si[2] = {};
    // Gain 210 makes the gain factor 1, so each result is the value to the power 4/3, scaled by
    // 2^26. For -8 that is -16 * 2^26 = -1073741824. For 8206 the power is above 165000, far
    // outside 32 bits, so it saturates.
    si[0].global_gain = 210;
    int8_t sf[80] = {};
    std::vector<int32_t> xr(1152, 0), buffer(576);
    xr[0] = 1, xr[1] = -8, xr[2] = 8206, xr[3] = -8206;
    int32_t bounds[2] = {4, 0};
    ASSERT_EQ(zelsReQuantize_MP3_32s_I(xr.data(), bounds, sf, si, &h, buffer.data()), StatusOk);
    EXPECT_EQ(xr[0], 67108864);
    EXPECT_EQ(xr[1], -1073741824);
    EXPECT_EQ(xr[2], 0x7FFFFFFF);
    // Saturation is symmetric: the negative limit is -0x7FFFFFFF, not INT32_MIN.
    EXPECT_EQ(xr[3], -0x7FFFFFFF);
    // Raising the gain by 45 multiplies by 2^(45/4), about 2435, so much smaller inputs saturate
    // too.
    si[0].global_gain = 255;
    std::fill(xr.begin(), xr.end(), 0);
    xr[0] = 2000, xr[1] = -3000;
    // The previous call both read and rewrote the bounds, so they are set again for the two new
    // values.
    bounds[0] = 2;
    ASSERT_EQ(zelsReQuantize_MP3_32s_I(xr.data(), bounds, sf, si, &h, buffer.data()), StatusOk);
    EXPECT_EQ(xr[0], 0x7FFFFFFF);
    EXPECT_EQ(xr[1], -0x7FFFFFFF);
}

// A mixed block's long part is requantised to line 36 whatever the bound; a pure short block
// with bound 0 stays empty.
TEST(Mp3Requantize, MixedLongPartAndEmptyShortBlock) {
    const FrameHeader_MP3 h = Header(1, 1);
    GranuleSideInfo_MP3 si[2] = {};
    si[0].global_gain = 210, si[0].block_type = 2, si[0].window_switching_flag = 1, si[0].mixed_block_flag = 1;
    int8_t sf[80] = {};
    std::vector<int32_t> xr(1152, 0), buffer(576);
    xr[30] = 1;  // beyond the bound given
    int32_t bounds[2] = {3, 0};
    ASSERT_EQ(zelsReQuantize_MP3_32s_I(xr.data(), bounds, sf, si, &h, buffer.data()), StatusOk);
    EXPECT_EQ(xr[30], 67108864);
    EXPECT_EQ(bounds[0], 31);
    si[0].mixed_block_flag = 0;
    std::fill(xr.begin(), xr.end(), 0);
    // The first call left 31 here; without this reset the pure short block would not be empty.
    bounds[0] = 0;
    ASSERT_EQ(zelsReQuantize_MP3_32s_I(xr.data(), bounds, sf, si, &h, buffer.data()), StatusOk);
    EXPECT_EQ(bounds[0], 0);
}

TEST(Mp3Requantize, ChecksInOrder) {
    struct Case {
        const char* what;
        FrameHeader_MP3 h;
        // Puts the row's fault into otherwise valid input. The arguments are side info, bounds,
        // values and scale factors, each covering both channels, so index 40 of the factors and
        // index 576 of the values begin channel 1.
        void (*edit)(GranuleSideInfo_MP3*, int32_t*, int32_t*, int8_t*);
        ZelStatus status;
        bool unchanged;  // checks 1 to 4 change nothing
    };
    const auto none = [](GranuleSideInfo_MP3*, int32_t*, int32_t*, int8_t*) {};
    // False in the last column means only that the buffers are not compared, as in the rows ending
    // in StatusOk. The two intensity position rows also clear channel 1's bound: intensity then
    // starts at the first band, so the positions stored for bands 10 and 12 come into use.
    const Case cases[] = {
        {"ID 2", Header(2, 0, 0), none, StatusBadFrameHeader, true},
        {"ID -1", Header(-1, 0, 0), none, StatusBadFrameHeader, true},
        {"sampling_frequency 3", Header(1, 3, 0), none, StatusBadFrameHeader, true},
        {"mode 4", Header(1, 0, 4), none, StatusBadFrameHeader, true},
        {"mode_extension -1", Header(1, 0, 0, -1), none, StatusBadFrameHeader, true},
        {"block types differ under M/S", Header(1, 0, 1, 2),
         [](GranuleSideInfo_MP3* g, int32_t*, int32_t*, int8_t*) { g[1].block_type = 2; }, StatusBadSideInfo, true},
        {"mixed flags differ under intensity", Header(1, 0, 1, 1),
         [](GranuleSideInfo_MP3* g, int32_t*, int32_t*, int8_t*) { g[0].block_type = g[1].block_type = 2, g[1].mixed_block_flag = 1; },
         StatusBadSideInfo, true},
        {"block types may differ in plain stereo", Header(1, 0, 1, 0),
         [](GranuleSideInfo_MP3* g, int32_t*, int32_t*, int8_t*) { g[1].block_type = 2; }, StatusOk, false},
        {"block_type 4", Header(1, 0, 0),
         [](GranuleSideInfo_MP3* g, int32_t*, int32_t*, int8_t*) { g[1].block_type = 4; }, StatusBadSideInfo, true},
        {"mixed_block_flag -1", Header(1, 0, 0),
         [](GranuleSideInfo_MP3* g, int32_t*, int32_t*, int8_t*) { g[0].mixed_block_flag = -1; }, StatusBadSideInfo, true},
        {"bound 577", Header(1, 0, 0), [](GranuleSideInfo_MP3*, int32_t* b, int32_t*, int8_t*) { b[1] = 577; },
         StatusBadArgument, true},
        {"bound -1", Header(1, 0, 3), [](GranuleSideInfo_MP3*, int32_t* b, int32_t*, int8_t*) { b[0] = -1; },
         StatusBadArgument, true},
        {"mono ignores channel 1", Header(1, 0, 3),
         [](GranuleSideInfo_MP3* g, int32_t* b, int32_t*, int8_t*) { g[1].block_type = 9, b[1] = -5; }, StatusOk, false},
        {"global_gain 256", Header(1, 0, 0),
         [](GranuleSideInfo_MP3* g, int32_t*, int32_t*, int8_t*) { g[1].global_gain = 256; }, StatusBadSideInfo, false},
        {"scalefac_scale 2", Header(1, 0, 0),
         [](GranuleSideInfo_MP3* g, int32_t*, int32_t*, int8_t*) { g[0].scalefac_scale = 2; }, StatusBadSideInfo, false},
        {"preflag -1", Header(0, 0, 0),
         [](GranuleSideInfo_MP3* g, int32_t*, int32_t*, int8_t*) { g[0].preflag = -1; }, StatusBadSideInfo, false},
        {"magnitude 8207", Header(1, 0, 0),
         [](GranuleSideInfo_MP3*, int32_t*, int32_t* x, int8_t*) { x[5] = -8207; }, StatusBadData, false},
        {"INT32_MIN", Header(1, 0, 0),
         [](GranuleSideInfo_MP3*, int32_t*, int32_t* x, int8_t*) { x[576 + 3] = INT32_MIN; }, StatusBadData, false},
        {"subblock_gain 8 in a short block", Header(1, 0, 0),
         [](GranuleSideInfo_MP3* g, int32_t*, int32_t*, int8_t*) { g[0].block_type = 2, g[0].subblock_gain[2] = 8; },
         StatusBadData, false},
        {"subblock_gain -1 in a short block", Header(1, 0, 0),
         [](GranuleSideInfo_MP3* g, int32_t*, int32_t*, int8_t*) { g[1].block_type = 2, g[1].subblock_gain[0] = -1; },
         StatusBadData, false},
        {"subblock_gain unused in a long block", Header(1, 0, 0),
         [](GranuleSideInfo_MP3* g, int32_t*, int32_t*, int8_t*) { g[0].subblock_gain[1] = 99; }, StatusOk, false},
        {"MPEG-1 intensity position 8", Header(1, 0, 1, 1),
         [](GranuleSideInfo_MP3*, int32_t* b, int32_t*, int8_t* s) { b[1] = 0, s[40 + 10] = 8; }, StatusBadData, false},
        {"MPEG-1 intensity position -1", Header(1, 0, 1, 1),
         [](GranuleSideInfo_MP3*, int32_t* b, int32_t*, int8_t* s) { b[1] = 0, s[40 + 12] = -1; }, StatusBadData, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GranuleSideInfo_MP3 si[2] = {};
        si[0].global_gain = si[1].global_gain = 200;
        int32_t bounds[2] = {300, 300};
        std::vector<int32_t> xr(1152, 0);
        // Both channels get the small values -3 to 3 up to their bound of 300, well inside the
        // accepted magnitude.
        for (int i = 0; i < 300; ++i) xr[i] = xr[576 + i] = (i % 7) - 3;
        int8_t sf[80] = {};
        c.edit(si, bounds, xr.data(), sf);
        // The copies are taken after the edit, so the fault itself does not count as a change made
        // by the call.
        const std::vector<int32_t> before = xr;
        const int32_t b0 = bounds[0], b1 = bounds[1];
        std::vector<int32_t> buffer(576);
        EXPECT_EQ(zelsReQuantize_MP3_32s_I(xr.data(), bounds, sf, si, &c.h, buffer.data()), c.status);
        if (c.unchanged) {
            EXPECT_EQ(xr, before);
            EXPECT_EQ(bounds[0], b0);
            EXPECT_EQ(bounds[1], b1);
        }
    }
    // Null pointers, and caller band rows that leave their granule.
    const FrameHeader_MP3 h = Header(1, 0, 0);
    GranuleSideInfo_MP3 si[2] = {};
    int32_t bounds[2] = {0, 0};
    std::vector<int32_t> xr(1152, 0), buffer(576);
    int8_t sf[80] = {};
    // The band tables are passed as flat pointers to their first element. Row 3 * ID +
    // sampling_frequency is the one used, which is row 3 for this header.
    const int16_t* L = &zel::SfbTableLong_MP3[0][0];
    const int16_t* S = &zel::SfbTableShort_MP3[0][0];
    EXPECT_EQ(zelsReQuantize_MP3_32s_I(nullptr, bounds, sf, si, &h, buffer.data()), StatusNullPointer);
    EXPECT_EQ(zelsReQuantize_MP3_32s_I(xr.data(), nullptr, sf, si, &h, buffer.data()), StatusNullPointer);
    EXPECT_EQ(zelsReQuantize_MP3_32s_I(xr.data(), bounds, nullptr, si, &h, buffer.data()), StatusNullPointer);
    EXPECT_EQ(zelsReQuantize_MP3_32s_I(xr.data(), bounds, sf, nullptr, &h, buffer.data()), StatusNullPointer);
    EXPECT_EQ(zelsReQuantize_MP3_32s_I(xr.data(), bounds, sf, si, nullptr, buffer.data()), StatusNullPointer);
    EXPECT_EQ(zelsReQuantize_MP3_32s_I(xr.data(), bounds, sf, si, &h, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsReQuantizeSfb_MP3_32s_I(xr.data(), bounds, sf, si, &h, buffer.data(), nullptr, S), StatusNullPointer);
    EXPECT_EQ(zelsReQuantizeSfb_MP3_32s_I(xr.data(), bounds, sf, si, &h, buffer.data(), L, nullptr), StatusNullPointer);
    // The tables are copied so that the library's own stay intact for other tests.
    int16_t badLong[6][23], badShort[6][14];
    std::memcpy(badLong, zel::SfbTableLong_MP3, sizeof badLong);
    std::memcpy(badShort, zel::SfbTableShort_MP3, sizeof badShort);
    // The last edge of the row in use goes past the 576 lines of a granule.
    badLong[3][22] = 600;
    EXPECT_EQ(zelsReQuantizeSfb_MP3_32s_I(xr.data(), bounds, sf, si, &h, buffer.data(), &badLong[0][0], S),
              StatusBadArgument);
    // Both channels hold long blocks here, yet the short row must be rejected as well: the tables
    // are checked whatever the block type.
    badShort[3][5] = 2;  // falls below the band before
    EXPECT_EQ(zelsReQuantizeSfb_MP3_32s_I(xr.data(), bounds, sf, si, &h, buffer.data(), L, &badShort[0][0]),
              StatusBadArgument);
}

}  // namespace
