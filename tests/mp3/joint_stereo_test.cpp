// Joint-stereo encoding against formulas in double: mid/side as floor((L +- R)/sqrt 2), intensity
// positions from the exact energy ratios, folding signs, start bands, checks and their order,
// saturated energies of loud bands, and both code variants.
#include "mp3/joint_stereo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "mp3/sfb_tables.h"
#include "tests/common/variant.h"
#include "tests/common/variant_agreement.h"
#include "zelac.h"

namespace {

using zel::SfbTableLong_MP3;
using zel::SfbTableShort_MP3;

struct Granule {
    std::vector<int32_t> l = std::vector<int32_t>(576, 0), r = std::vector<int32_t>(576, 0);
    std::vector<uint8_t> sf = std::vector<uint8_t>(40, 0xEE);
    FrameHeader_MP3 h{};
    GranuleSideInfo_MP3 si[2]{};
    int32_t bound[3] = {99, 99, 99};

    Granule(int row, int mode, int modeExtension, int blockType) {
        h.ID = row / 3;
        h.sampling_frequency = row % 3;
        h.layer = 1;
        h.mode = mode;
        h.mode_extension = modeExtension;
        si[0].block_type = si[1].block_type = blockType;
        si[0].window_switching_flag = si[1].window_switching_flag = blockType != 0;
    }
    ZelStatus Run() {
        return zelsJointStereoEncode_MP3_32s_I(l.data(), r.data(), sf.data(), &h, si, bound);
    }
    void Fill(std::mt19937& rng, int32_t amplitude) {
        std::uniform_int_distribution<int32_t> d(-amplitude, amplitude);
        for (int i = 0; i < 576; ++i) {
            l[i] = d(rng);
            r[i] = d(rng);
        }
    }
};

// floor(s / sqrt 2); false when s / sqrt 2 lies within the Q31 factor's error (it exceeds
// 1/sqrt 2 by 5.6e-12, under 0.006 for |s| < 2^30) of an integer.
bool FloorOverRoot2(int64_t s, int32_t* out) {
    const long double v = s / std::sqrt(2.0L);
    const long double f = std::floor(v);
    if (v - f > 1 - 1e-2L || v - f < 1e-2L) return false;
    *out = static_cast<int32_t>(f);
    return true;
}

class JointStereoMP3 : public testing::TestWithParam<uint32_t> {
protected:
    zeltest::VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, JointStereoMP3,
                         ZELTEST_VARIANTS_OF("zelsJointStereoEncode_MP3_32s_I"));

TEST_P(JointStereoMP3, MidSideIsFloorOfSumOverRoot2) {
    std::mt19937 rng(61);
    int checked = 0;
    for (int blockType : {0, 2}) {
        Granule g(3, 1, 2, blockType);
        g.Fill(rng, (1 << 29) - 1);
        const std::vector<int32_t> l = g.l, r = g.r;
        ASSERT_EQ(g.Run(), StatusOk);
        for (int i = 0; i < 576; ++i) {
            int32_t m = 0, s = 0;
            if (FloorOverRoot2(int64_t{l[i]} + r[i], &m)) {
                EXPECT_EQ(g.l[i], m) << i;
                ++checked;
            }
            if (FloorOverRoot2(int64_t{l[i]} - r[i], &s)) {
                EXPECT_EQ(g.r[i], s) << i;
                ++checked;
            }
        }
        if (blockType == 0) {
            EXPECT_EQ(g.bound[0], 22);
        } else {
            EXPECT_EQ(std::vector<int32_t>(g.bound, g.bound + 3), std::vector<int32_t>(3, 13));
        }
    }
    EXPECT_GT(checked, 2200);
    Granule g(4, 1, 2, 0);
    std::fill(g.l.begin(), g.l.end(), 1000);
    std::fill(g.r.begin(), g.r.end(), 1000);
    ASSERT_EQ(g.Run(), StatusOk);
    EXPECT_EQ(g.l[100], 1414);
    EXPECT_EQ(g.r[100], 0);
}

// Positions: the count of thresholds at or below the exact Q15 ratio 32768 eL / eR, except within
// the reciprocal's error (0.37 %) of a threshold.
TEST_P(JointStereoMP3, IntensityPositionsFollowTheExactRatio) {
    std::mt19937_64 rng(62);
    int checked = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        const uint64_t eL = rng() >> (rng() % 64), eR = (rng() >> (1 + rng() % 63)) | 1;
        const long double ratio = 32768.0L * eL / eR;
        bool near = false;
        int expected = 0;
        for (int32_t t : zel::IsRatioThresholds_MP3) {
            expected += t <= ratio;
            near |= std::fabs(ratio / t - 1) < 0.004L;
        }
        if (near) continue;
        ASSERT_EQ(zel::IntensityPositionMP3(eL, eR), expected) << eL << " " << eR;
        ++checked;
    }
    EXPECT_GT(checked, 150000);
    EXPECT_EQ(zel::IntensityPositionMP3(5, 0), 6);
    EXPECT_EQ(zel::IntensityPositionMP3(0, 0), 6);
    EXPECT_EQ(zel::IntensityPositionMP3(0, 5), 0);
    EXPECT_EQ(zel::IntensityPositionMP3(12345678, 12345678), 3);
    EXPECT_EQ(zel::IntensityPositionMP3(uint64_t{1} << 62, 1), 6);
}

TEST(JointStereoTables, RatioThresholdsFollowTheirRule) {
    for (int j = 0; j < 6; ++j) {
        const long double t =
            std::tan((2 * j + 1) * 7.5L * 3.141592653589793238462643383279502884L / 180);
        EXPECT_EQ(zel::IsRatioThresholds_MP3[j], std::llround(32768 * t * t)) << j;
    }
}

// Intensity from the start bands: a band with only left energy keeps L (position 6), only right
// energy moves R into L (position 0), equal energies give 3; lines below the start band take
// mid/side when it is on.
TEST_P(JointStereoMP3, IntensityBandsLong) {
    Granule g(3, 1, 3, 0);
    const int16_t* t = SfbTableLong_MP3[3];
    g.bound[0] = 19;
    for (int i = 0; i < 576; ++i) {
        const int band = static_cast<int>(std::upper_bound(t, t + 23, i) - t) - 1;
        const int32_t v = 500 + i;
        if (band < 19) {
            g.l[i] = v;
            g.r[i] = -v;
        } else if (band == 19) {
            g.l[i] = v;
        } else if (band == 20) {
            g.r[i] = -v;
        } else {
            g.l[i] = (i % 2) ? v : -v;
            g.r[i] = (i % 2) ? -v : v;
        }
    }
    ASSERT_EQ(g.Run(), StatusOk);
    EXPECT_EQ(g.bound[0], 19);
    EXPECT_EQ(g.sf[19], 6);
    EXPECT_EQ(g.sf[20], 0);
    EXPECT_EQ(g.sf[21], 3);
    EXPECT_EQ(g.sf[18], 0xEE);
    for (int i = 0; i < 576; ++i) {
        const int32_t v = 500 + i;
        if (i < t[19]) {
            EXPECT_EQ(g.l[i], 0) << i;  // floor(0 / sqrt 2)
            EXPECT_EQ(g.r[i], static_cast<int32_t>(std::floor(2 * v / std::sqrt(2.0L)))) << i;
        } else if (i < t[20]) {
            EXPECT_EQ(g.l[i], v);
        } else if (i < t[21]) {
            EXPECT_EQ(g.l[i], -v);
        } else {
            EXPECT_EQ(g.l[i], (i % 2) ? -2 * v : 2 * v) << i;  // tie: R's sign
        }
        if (i >= t[19]) {
            EXPECT_EQ(g.r[i], 0) << i;
        }
    }
}

// Short granule: per window its own start band; bands of window w at 3 start + w width.
TEST_P(JointStereoMP3, IntensityBandsShortPerWindow) {
    Granule g(0, 1, 1, 2);
    const int16_t* t = SfbTableShort_MP3[0];
    g.bound[0] = 13;
    g.bound[1] = 12;
    g.bound[2] = 0;
    std::fill(g.l.begin(), g.l.end(), 7);
    std::fill(g.r.begin(), g.r.end(), 3);
    const int32_t width12 = t[13] - t[12];
    for (int j = 0; j < width12; ++j) g.r[3 * t[12] + width12 + j] = 70;  // band 12 of window 1
    ASSERT_EQ(g.Run(), StatusOk);
    EXPECT_EQ(g.sf[3 * 12 + 1], 0);     // band 12, window 1: R dominates
    EXPECT_EQ(g.sf[3 * 12 + 0], 0xEE);  // window 0 codes no band
    for (int k = 0; k < 13; ++k) EXPECT_EQ(g.sf[3 * k + 2], 4) << k;  // 49/9 x 32768 = 178 k
    for (int i = 0; i < 576; ++i) {
        // Window 0 lines stay as they were (no mid/side: it is off).
        const bool window0 = [&] {
            for (int k = 0; k < 13; ++k)
                if (i >= 3 * t[k] && i < 3 * t[k] + (t[k + 1] - t[k])) return true;
            return false;
        }();
        if (window0) {
            EXPECT_EQ(g.l[i], 7);
            EXPECT_EQ(g.r[i], 3);
        }
    }
    EXPECT_EQ(g.l[3 * t[12] + width12], 77);
}

// Band energies beyond int64: saturated sums still give the ordering of the positions.
TEST_P(JointStereoMP3, LoudBandsSaturateTheirEnergies) {
    Granule g(3, 1, 1, 0);
    g.bound[0] = 21;  // band 21: 158 lines at 44.1 kHz
    for (int i = 418; i < 576; ++i) g.l[i] = g.r[i] = (1 << 29) - 1;
    ASSERT_EQ(g.Run(), StatusOk);
    EXPECT_EQ(g.sf[21], 3);
    Granule h(3, 1, 1, 0);
    h.bound[0] = 21;
    for (int i = 418; i < 576; ++i) {
        h.l[i] = (1 << 29) - 1;
        h.r[i] = 1;
    }
    ASSERT_EQ(h.Run(), StatusOk);
    EXPECT_EQ(h.sf[21], 6);
}

// Without joint stereo nothing changes but the start bands; the start band 22 (13) leaves every
// line to mid/side.
TEST_P(JointStereoMP3, StartBandsAndUntouchedModes) {
    std::mt19937 rng(63);
    for (int mode : {0, 2, 3})
        for (int blockType : {0, 2}) {
            Granule g(5, mode, 3, blockType);
            g.Fill(rng, 1 << 20);
            const std::vector<int32_t> l = g.l, r = g.r;
            ASSERT_EQ(g.Run(), StatusOk);
            EXPECT_EQ(g.l, l);
            EXPECT_EQ(g.r, r);
            EXPECT_EQ(g.bound[0], blockType == 2 ? 13 : 22);
            if (blockType == 2) {
                EXPECT_EQ(g.bound[1], 13);
                EXPECT_EQ(g.bound[2], 13);
            } else {
                EXPECT_EQ(g.bound[1], 99);
            }
            EXPECT_TRUE(std::all_of(g.sf.begin(), g.sf.end(), [](uint8_t v) { return v == 0xEE; }));
        }
    Granule a(3, 1, 3, 0), b(3, 1, 2, 0);
    a.Fill(rng, 1 << 20);
    b.l = a.l;
    b.r = a.r;
    a.bound[0] = 22;
    ASSERT_EQ(a.Run(), StatusOk);
    ASSERT_EQ(b.Run(), StatusOk);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
}

// Checks in order: the six pointers, differing block types under mid/side or intensity, the
// header's row, then (intensity on) the start bands; nothing written on failure.
TEST_P(JointStereoMP3, ChecksWriteNothing) {
    std::mt19937 rng(64);
    struct Case {
        int nullAt;  // -1: none
        int mode, ext, typeL, typeR, id, sf, bound0;
        ZelStatus expected;
    } cases[] = {
        {0, 1, 3, 0, 2, 1, 0, 5, StatusNullPointer},
        {1, 1, 3, 0, 0, 1, 0, 5, StatusNullPointer},
        {2, 1, 3, 0, 0, 1, 0, 5, StatusNullPointer},
        {3, 1, 3, 0, 0, 1, 0, 5, StatusNullPointer},
        {4, 1, 3, 0, 0, 1, 0, 5, StatusNullPointer},
        {5, 1, 3, 0, 0, 1, 0, 5, StatusNullPointer},
        {-1, 1, 2, 0, 2, 2, 0, 5, StatusBadSideInfo},
        {-1, 1, 1, 2, 0, 1, 0, 5, StatusBadSideInfo},
        {-1, 1, 3, 0, 0, 2, 0, 5, StatusBadFrameHeader},
        {-1, 0, 0, 0, 0, -1, 0, 5, StatusBadFrameHeader},
        {-1, 1, 2, 0, 0, 1, 3, 5, StatusBadFrameHeader},
        {-1, 1, 1, 0, 0, 1, 0, 23, StatusBadArgument},
        {-1, 1, 3, 0, 0, 1, 0, -1, StatusBadArgument},
        {-1, 1, 1, 2, 2, 1, 0, 14, StatusBadArgument},
    };
    for (const Case& c : cases) {
        Granule g(3, c.mode, c.ext, c.typeL);
        g.si[1].block_type = c.typeR;
        g.h.ID = c.id;
        g.h.sampling_frequency = c.sf;
        g.Fill(rng, 1000);
        g.bound[0] = c.bound0;
        g.bound[1] = g.bound[2] = 5;
        Granule before = g;
        int32_t* l = c.nullAt == 0 ? nullptr : g.l.data();
        int32_t* r = c.nullAt == 1 ? nullptr : g.r.data();
        uint8_t* sf = c.nullAt == 2 ? nullptr : g.sf.data();
        const FrameHeader_MP3* h = c.nullAt == 3 ? nullptr : &g.h;
        const GranuleSideInfo_MP3* si = c.nullAt == 4 ? nullptr : g.si;
        int32_t* bound = c.nullAt == 5 ? nullptr : g.bound;
        EXPECT_EQ(zelsJointStereoEncode_MP3_32s_I(l, r, sf, h, si, bound), c.expected);
        EXPECT_EQ(g.l, before.l);
        EXPECT_EQ(g.r, before.r);
        EXPECT_EQ(g.sf, before.sf);
        EXPECT_EQ(std::vector<int32_t>(g.bound, g.bound + 3),
                  std::vector<int32_t>(before.bound, before.bound + 3));
    }
    // Start bands are only read with intensity on: mid/side alone overwrites a bad one.
    Granule g(3, 1, 2, 0);
    g.bound[0] = 40;
    EXPECT_EQ(g.Run(), StatusOk);
    EXPECT_EQ(g.bound[0], 22);
}

// Where joint-stereo encoding has two implementations, both give the same bits on the same
// granule.
TEST(JointStereoVariants, VariantsAgreeWhereTheyDiffer) {
    if (!zeltest::VariantsCanDiffer({"zelsJointStereoEncode_MP3_32s_I"})) return;
    std::mt19937 rng(65);
    for (int blockType : {0, 2}) {
        std::vector<Granule> runs;
        for (uint32_t variant : {0u, 1u}) {
            zeltest::VariantScope scope(variant);
            std::mt19937 local = rng;
            Granule g(2, 1, 3, blockType);
            g.Fill(local, 1 << 24);
            g.bound[0] = blockType == 2 ? 4 : 9;
            g.bound[1] = 6;
            g.bound[2] = 10;
            EXPECT_EQ(g.Run(), StatusOk);
            runs.push_back(g);
        }
        EXPECT_EQ(runs[0].l, runs[1].l);
        EXPECT_EQ(runs[0].r, runs[1].r);
        EXPECT_EQ(runs[0].sf, runs[1].sf);
    }
}

}  // namespace
