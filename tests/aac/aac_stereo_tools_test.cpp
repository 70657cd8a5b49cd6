// M/S and intensity stereo, deinterleaving, and the argument checks shared by the spectral tools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "aac/aac_band_tables.h"
#include "aac/aac_inv_quant.h"
#include "zelac.h"

namespace {

// Spectra of 1024 lines and band arrays for one call, with random contents.
struct Pair {
    // L and R hold one channel's spectrum each. The codebooks and scale factors are packed with
    // maxSfb entries per group, whereas the M/S flags have a fixed stride of 60 per group, hence
    // 480 for 8 groups.
    std::vector<int32_t> L, R;
    std::vector<uint8_t> cb, ms;
    std::vector<int16_t> sf;
    // The same seed gives the same contents. The lines use the full 32-bit range, so sums and
    // differences in the M/S tests also wrap. Codebooks and scale factors stay 0 until a test sets
    // them.
    explicit Pair(uint32_t seed) : L(1024), R(1024), cb(120), ms(480), sf(120) {
        std::mt19937 rng(seed);
        for (int i = 0; i < 1024; ++i) {
            L[i] = static_cast<int32_t>(rng());
            R[i] = static_cast<int32_t>(rng());
        }
        for (auto& m : ms) m = rng() & 1;
    }
};

// The lines of group g, band sfb: grouped, interleaved order.
std::vector<int> BandLines(int sfi, int winLen, const std::vector<int32_t>& groups, int g, int sfb) {
    const int16_t* swb = winLen == 128 ? zel::AacSwbOffsetShort[sfi] : zel::AacSwbOffsetLong[sfi];
    // A group starts after all windows of the groups before it, whatever number of bands is in
    // use.
    int start = 0;
    for (int i = 0; i < g; ++i) start += winLen * groups[i];
    std::vector<int> lines;
    for (int k = swb[sfb] * groups[g]; k < swb[sfb + 1] * groups[g]; ++k) lines.push_back(start + k);
    return lines;
}

TEST(MsStereo, MaskOneTransformsFlaggedBandsAndFlipsIntensity) {
    const std::vector<int32_t> groups = {3, 1, 4};
    const int maxSfb = 12, sfi = 4;
    Pair p(1);
    // 36 bands cycle through the values 0 to 15, so each codebook occurs at least twice.
    for (int i = 0; i < 3 * maxSfb; ++i) p.cb[i] = uint8_t(i % 16);
    // The call works in place, so expectations are computed from this copy.
    Pair before = p;
    ASSERT_EQ(zelsDecodeMsStereo_AAC_32s_I(p.L.data(), p.R.data(), 1, p.ms.data(), p.cb.data(), 3,
                                           groups.data(), maxSfb, sfi, 128),
              StatusOk);
    // Marks the lines that belong to a band below maxSfb; the rest must come back unchanged.
    std::vector<bool> touched(1024, false);
    for (int g = 0; g < 3; ++g) {
        for (int sfb = 0; sfb < maxSfb; ++sfb) {
            const int cb = before.cb[g * maxSfb + sfb];
            // The two arrays use different strides: band 5 of group 2 has its codebook at 29 but
            // its flag at 125.
            const bool flag = before.ms[60 * g + sfb] != 0;
            // 29 - cb exchanges 14 and 15. In an intensity band the flag reverses the sign of the
            // right channel instead of requesting a sum and difference.
            const int expectCb = (cb == 14 || cb == 15) && flag ? 29 - cb : cb;
            EXPECT_EQ(p.cb[g * maxSfb + sfb], expectCb);
            // Noise (13) and intensity (14, 15) bands carry no right spectrum to combine, so their
            // lines stay as they are even when flagged.
            const bool transform = flag && cb != 13 && cb != 14 && cb != 15;
            for (int k : BandLines(sfi, 128, groups, g, sfb)) {
                touched[k] = true;
                const int32_t l = before.L[k], r = before.R[k];
                // The sum is formed unsigned because signed overflow is undefined in C++. The
                // library is expected to wrap as well: 2147483647 + 1 gives -2147483648.
                EXPECT_EQ(p.L[k], transform ? int32_t(uint32_t(l) + uint32_t(r)) : l);
                EXPECT_EQ(p.R[k], transform ? int32_t(uint32_t(l) - uint32_t(r)) : r);
            }
        }
    }
    for (int k = 0; k < 1024; ++k) {
        if (!touched[k]) {
            EXPECT_TRUE(p.L[k] == before.L[k] && p.R[k] == before.R[k]) << k;
        }
    }
}

TEST(MsStereo, MaskTwoTransformsEveryBandButNoiseAndIntensity) {
    const std::vector<int32_t> groups = {1};
    const int maxSfb = 49, sfi = 3;
    Pair p(2);
    for (int i = 0; i < maxSfb; ++i) p.cb[i] = uint8_t(i % 16);
    // With all flags 0, a decoder that did look at them would transform nothing and fail below.
    std::fill(p.ms.begin(), p.ms.end(), 0);  // not read with mask 2
    Pair before = p;
    ASSERT_EQ(zelsDecodeMsStereo_AAC_32s_I(p.L.data(), p.R.data(), 2, p.ms.data(), p.cb.data(), 1,
                                           groups.data(), maxSfb, sfi, 1024),
              StatusOk);
    // Unlike mask 1, mask 2 must not exchange codebooks 14 and 15.
    EXPECT_EQ(p.cb, before.cb);
    for (int sfb = 0; sfb < maxSfb; ++sfb) {
        const int cb = before.cb[sfb];
        const bool transform = cb != 13 && cb != 14 && cb != 15;
        for (int k : BandLines(sfi, 1024, groups, 0, sfb)) {
            EXPECT_EQ(p.L[k], transform ? int32_t(uint32_t(before.L[k]) + uint32_t(before.R[k])) : before.L[k]);
        }
    }
}

TEST(IntensityStereo, AgainstTheScaleInDouble) {
    const std::vector<int32_t> groups = {1};
    std::mt19937 rng(3);
    // The range ends just before the positions whose shift count reaches 32 in either direction;
    // those are in the next test.
    for (int p = -119; p <= 135; ++p) {
        for (int sign : {1, -1}) {
            // Left values small enough that the p <= -4 form's left shift does not wrap.
            const int k = p <= -4 ? ((-p) >> 2) + 2 : 2;
            // R starts at 77, so a line that is not written shows up as a wrong result.
            std::vector<int32_t> L(8), R(8, 77);
            // The span shrinks as the gain grows. At p = -8 the gain is 4 and k is 4, so left
            // values stay within 2^26 and results within 2^28. At p = -119 the span is 1 and the
            // left values are 0.
            const uint32_t span = 1u << (31 - k);
            for (int32_t& l : L) l = static_cast<int32_t>(rng() % span) - static_cast<int32_t>(span / 2);
            zel::AacIntensityScale(L.data(), R.data(), 8, sign, p);
            for (int i = 0; i < 8; ++i) {
                // Each step of 4 in p halves the result, and negative p amplifies.
                const double exact = sign * L[i] * std::pow(0.5, p / 4.0);
                // One unit of the truncating product and shift, and the Q30 gain's rounding.
                EXPECT_LE(std::fabs(R[i] - exact), 1.0 + std::fabs(L[i]) * 8 * std::pow(2.0, -30) *
                                                             std::pow(0.5, p / 4.0) + 1e-9)
                    << p << " " << L[i];
            }
        }
    }
}

TEST(IntensityStereo, WorkedCasesAndPositionsBeyondTheRange) {
    const int32_t L[4] = {1000, -1000, 7, -7};
    int32_t R[4];
    // Position 0 has gain 1 and must reproduce the left channel exactly, without a rounding loss
    // in the fixed-point product.
    zel::AacIntensityScale(L, R, 4, 1, 0);
    EXPECT_EQ(std::vector<int32_t>(R, R + 4), (std::vector<int32_t>{1000, -1000, 7, -7}));
    zel::AacIntensityScale(L, R, 4, -1, 0);
    EXPECT_EQ(std::vector<int32_t>(R, R + 4), (std::vector<int32_t>{-1000, 1000, -7, 7}));
    // Halving rounds towards minus infinity, not towards zero: 7 gives 3, but -7 gives -4.
    zel::AacIntensityScale(L, R, 4, 1, 4);
    EXPECT_EQ(std::vector<int32_t>(R, R + 4), (std::vector<int32_t>{500, -500, 3, -4}));
    zel::AacIntensityScale(L, R, 4, 1, -4);
    EXPECT_EQ(std::vector<int32_t>(R, R + 4), (std::vector<int32_t>{2000, -2000, 14, -14}));
    // Shift counts of 32 or more: the sign alone to the right, 0 to the left.
    for (int p : {136, 140, 200, 32767}) {
        // 136 is the first position past the range of the test above. Rounding down turns negative
        // values into -1, however small the gain.
        zel::AacIntensityScale(L, R, 4, 1, p);
        EXPECT_EQ(std::vector<int32_t>(R, R + 4), (std::vector<int32_t>{0, -1, 0, -1})) << p;
    }
    for (int p : {-120, -124, -200, -32768}) {
        // -120 is the first position below that range. Here negative left values also end at 0.
        zel::AacIntensityScale(L, R, 4, 1, p);
        EXPECT_EQ(std::vector<int32_t>(R, R + 4), (std::vector<int32_t>{0, 0, 0, 0})) << p;
    }
}

TEST(IntensityStereo, ExportWritesOnlyIntensityBandsAfterMsFlips) {
    // Two groups, so that the flag stride of 60 and the codebook stride of maxSfb lead to
    // different places.
    const std::vector<int32_t> groups = {2, 6};
    const int maxSfb = 5, sfi = 8;
    Pair p(4);
    for (int i = 0; i < 2 * maxSfb; ++i) {
        p.cb[i] = uint8_t(i % 3 == 0 ? 15 : i % 3 == 1 ? 14 : 1);
        // Positions from -3 to 6 cover amplification, unit gain and attenuation.
        p.sf[i] = int16_t(i - 3);
        // Flags bands 0 to 3 of the first group and none of the second.
        p.ms[60 * (i / maxSfb) + i % maxSfb] = i < 4;
    }
    // M/S first: flagged intensity bands swap 14 and 15.
    ASSERT_EQ(zelsDecodeMsStereo_AAC_32s_I(p.L.data(), p.R.data(), 1, p.ms.data(), p.cb.data(), 2,
                                           groups.data(), maxSfb, sfi, 128),
              StatusOk);
    // Taken after the M/S call, which has already changed lines and codebooks, so the differences
    // below come from the intensity call alone.
    Pair before = p;
    ASSERT_EQ(zelsDecodeIsStereo_AAC_32s(p.L.data(), p.R.data(), p.sf.data(), p.cb.data(), 2,
                                         groups.data(), maxSfb, sfi, 128),
              StatusOk);
    for (int i = 0; i < 2 * maxSfb; ++i) {
        const int g = i / maxSfb, sfb = i % maxSfb;
        const int cb = p.cb[i];
        for (int k : BandLines(sfi, 128, groups, g, sfb)) {
            if (cb == 14 || cb == 15) {
                std::vector<int32_t> expect(1);
                // Codebook 15 copies the left channel in phase, 14 with reversed sign, and the
                // band's scale factor serves as the position. The codebook is the one left by the
                // M/S call, which is why the order of the two calls matters.
                zel::AacIntensityScale(&before.L[k], expect.data(), 1, cb == 15 ? 1 : -1, p.sf[i]);
                EXPECT_EQ(p.R[k], expect[0]);
            } else {
                // Bands with ordinary codebooks keep the right channel they had after M/S.
                EXPECT_EQ(p.R[k], before.R[k]);
            }
        }
    }
    EXPECT_EQ(p.cb[0], 14);  // 15 with its flag set
    EXPECT_EQ(p.cb[1], 15);  // 14 with its flag set
    EXPECT_EQ(p.cb[6], 15);  // no flag
}

TEST(Deinterleave, AgainstAnIndexMapForRandomGroupings) {
    std::mt19937 rng(5);
    for (int sfi = 0; sfi < 12; ++sfi) {
        const int16_t* swb = zel::AacSwbOffsetShort[sfi];
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<int32_t> groups;
            // Splits the 8 windows at random. n lies between 1 and what is left, so the lengths
            // always sum to exactly 8.
            for (int left = 8; left > 0;) {
                const int n = 1 + int(rng() % left);
                groups.push_back(n);
                left -= n;
            }
            // Both ends are included: with 0 bands the whole output has to be zero.
            const int maxSfb = int(rng() % (zel::AacNumSwbShort[sfi] + 1));
            // The fill of -7 exposes lines the call leaves unwritten.
            std::vector<int32_t> src(1024), dst(1024, -7);
            // Source values are distinct and nonzero, so each output line tells where it came
            // from, and 0 can only mean a cleared line.
            for (int i = 0; i < 1024; ++i) src[i] = i + 1;
            ASSERT_EQ(zelsDeinterleaveSpectrum_AAC_32s(src.data(), dst.data(), int(groups.size()),
                                                       groups.data(), maxSfb, sfi, 128),
                      StatusOk);
            // Lines at or above the last band in use must be written as 0, not skipped.
            std::vector<int32_t> expect(1024, 0);
            int window = 0, at = 0;
            for (int n : groups) {
                for (int sfb = 0; sfb < maxSfb; ++sfb) {
                    for (int w = 0; w < n; ++w) {
                        for (int k = swb[sfb]; k < swb[sfb + 1]; ++k) expect[128 * (window + w) + k] = src[at++];
                    }
                }
                // The next group starts on a window boundary in the source, past the lines that
                // maxSfb leaves unused in this one.
                at = 128 * (window + n);
                window += n;
            }
            ASSERT_EQ(dst, expect) << sfi << " " << maxSfb;
        }
    }
}

// ---- argument checks ----

struct CheckCase {
    // Printed with a failure to tell which row was running.
    const char* name;
    int32_t numGroups;
    std::vector<int32_t> groups;
    // Many rows put 99 here on purpose. Since these values are invalid too, the expected status
    // also proves which check runs first.
    int32_t maxSfb, sfi, winLen;
    ZelStatus status;
};

class SpectralToolChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SpectralToolChecks, EveryToolRefusesBeforeChangingAnything) {
    const CheckCase c = GetParam();
    Pair p(6);
    // With codebook 15 everywhere, a tool that started work before refusing would be seen:
    // intensity would rewrite R and flagged M/S bands would change their codebook.
    for (auto& cb : p.cb) cb = 15;
    const Pair before = p;
    std::vector<int32_t> dst(1024, 3);
    const int32_t* g = c.groups.data();
    EXPECT_EQ(zelsQuantInv_AAC_32s_I(p.L.data(), p.sf.data(), c.numGroups, g, c.maxSfb, p.cb.data(),
                                     c.sfi, c.winLen),
              c.status) << c.name;
    EXPECT_EQ(zelsDecodeMsStereo_AAC_32s_I(p.L.data(), p.R.data(), 1, p.ms.data(), p.cb.data(),
                                           c.numGroups, g, c.maxSfb, c.sfi, c.winLen),
              c.status) << c.name;
    EXPECT_EQ(zelsDecodeIsStereo_AAC_32s(p.L.data(), p.R.data(), p.sf.data(), p.cb.data(),
                                         c.numGroups, g, c.maxSfb, c.sfi, c.winLen),
              c.status) << c.name;
    // Deinterleaving accepts short windows only and reports the window length before anything
    // else, so the long rows do not apply to it.
    if (c.winLen == 128) {
        EXPECT_EQ(zelsDeinterleaveSpectrum_AAC_32s(p.L.data(), dst.data(), c.numGroups, g, c.maxSfb,
                                                   c.sfi, c.winLen),
                  c.status) << c.name;
    }
    EXPECT_EQ(p.L, before.L);
    EXPECT_EQ(p.R, before.R);
    EXPECT_EQ(p.cb, before.cb);
    EXPECT_EQ(dst, std::vector<int32_t>(1024, 3));
}

// The rows follow the order of the checks: group layout, range of max_sfb, sampling index, then
// the band count of that index. Groups 8, 0 and 9, -1 both sum to 8 and are still refused, so each
// length must be positive by itself. 52 is one above the largest long band count; 15 is one above
// the short count at index 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpectralToolChecks,
    ::testing::Values(
        CheckCase{"nine groups", 9, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 99, 99, 128, StatusAacBadWindowGroups},
        CheckCase{"no group", 0, {1}, 99, 99, 128, StatusAacBadWindowGroups},
        CheckCase{"group of 0", 2, {8, 0}, 99, 99, 128, StatusAacBadWindowGroups},
        CheckCase{"negative group", 2, {9, -1}, 99, 99, 128, StatusAacBadWindowGroups},
        CheckCase{"groups sum to 9", 2, {4, 5}, 99, 99, 128, StatusAacBadWindowGroups},
        CheckCase{"group of 9", 1, {9}, 99, 99, 128, StatusAacBadWindowGroups},
        CheckCase{"max_sfb 52", 1, {8}, 52, 99, 128, StatusAacBadMaxSfb},
        CheckCase{"max_sfb -1", 1, {8}, -1, 99, 128, StatusAacBadMaxSfb},
        CheckCase{"sampling index 12", 1, {8}, 14, 12, 128, StatusAacBadSamplingIndex},
        CheckCase{"short band count", 1, {8}, 15, 3, 128, StatusAacBadMaxSfb}));

// A long window must have exactly one group. Its row with 50 bands passes the general range but
// exceeds the 49 bands of sampling index 3.
INSTANTIATE_TEST_SUITE_P(
    Long, SpectralToolChecks,
    ::testing::Values(
        CheckCase{"long with two groups", 2, {1, 1}, 99, 99, 1024, StatusAacBadWindowGroups},
        CheckCase{"window length 256", 1, {1}, 99, 99, 256, StatusAacBadWindowLength},
        CheckCase{"long band count", 1, {1}, 50, 3, 1024, StatusAacBadMaxSfb}));

TEST(SpectralToolChecks, OwnChecksAndNullPointers) {
    Pair p(7);
    const int32_t g[1] = {1};
    // Both the mask 3 and the band count 60 are invalid, and the band count is the one reported.
    EXPECT_EQ(zelsDecodeMsStereo_AAC_32s_I(p.L.data(), p.R.data(), 3, p.ms.data(), p.cb.data(), 1, g,
                                           60, 3, 1024),
              StatusAacBadMaxSfb);  // the layout comes first
    // Mask 0 is an error and not a request to do nothing, so a caller must skip the call when no
    // M/S is in use. 50 is within the general range but above the 49 bands of index 3.
    EXPECT_EQ(zelsDecodeMsStereo_AAC_32s_I(p.L.data(), p.R.data(), 0, p.ms.data(), p.cb.data(), 1, g,
                                           50, 3, 1024),
              StatusAacBadMsMask);  // then the mask, before the band count
    // The pointers are checked one by one in the calls that follow, with the other arguments
    // valid.
    EXPECT_EQ(zelsQuantInv_AAC_32s_I(nullptr, p.sf.data(), 1, g, 1, p.cb.data(), 3, 1024),
              StatusNullPointer);
    EXPECT_EQ(zelsQuantInv_AAC_32s_I(p.L.data(), p.sf.data(), 1, nullptr, 1, p.cb.data(), 3, 1024),
              StatusNullPointer);  // also for a long window, whose lengths are not read
    EXPECT_EQ(zelsDecodeMsStereo_AAC_32s_I(p.L.data(), p.R.data(), 1, nullptr, p.cb.data(), 1, g, 1,
                                           3, 1024),
              StatusNullPointer);
    EXPECT_EQ(zelsDecodeIsStereo_AAC_32s(p.L.data(), p.R.data(), nullptr, p.cb.data(), 1, g, 1, 3, 1024),
              StatusNullPointer);
    // Nine groups are invalid too, but the status names the window length.
    EXPECT_EQ(zelsDeinterleaveSpectrum_AAC_32s(p.L.data(), p.R.data(), 9, g, 1, 3, 1024),
              StatusAacBadWindowLength);  // its own order: the window length first
    // A long window does not read its group length.
    const int32_t odd[1] = {-5};
    // max_sfb 0 is valid and means that no band is processed.
    EXPECT_EQ(zelsQuantInv_AAC_32s_I(p.L.data(), p.sf.data(), 1, odd, 0, p.cb.data(), 3, 1024),
              StatusOk);
}

}  // namespace
