// The requantiser's vector runs against its plain pair-by-pair form: every length, alignment and
// exponent, small-magnitude runs (the table path) and large ones, magnitudes that saturate, that
// are out of range (8207, INT32_MIN) at every place, in place and out of place; values, untouched
// tail and status agree exactly. And short-block reordering under a caller's band row.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "mp3/requantize.h"
#include "mp3/sfb_tables.h"
#include "zelac.h"

namespace {

int32_t RandomValue(std::mt19937& rng) {
    const uint32_t r = rng() % 32;
    const int32_t m = r == 0 ? static_cast<int32_t>(rng() % 8207)
                      : r < 3 ? 8206
                      : r < 12 ? 0
                               : static_cast<int32_t>(rng() % 20);
    return rng() & 1 ? -m : m;
}

void ExpectSamePaths(const std::vector<int32_t>& src, int32_t first, int32_t len, int32_t A, bool inPlace) {
    std::vector<int32_t> a(src.size(), 0x5A5A5A5A), b(src.size(), 0x5A5A5A5A);
    if (inPlace) a = b = src;
    const int32_t* from = inPlace ? nullptr : src.data() + first;
    const ZelStatus sa = zel::RequantizeRunMP3(from ? from : a.data() + first, a.data() + first, len, A);
    const ZelStatus sb = zel::RequantizeRunPlainMP3(from ? from : b.data() + first, b.data() + first, len, A);
    ASSERT_EQ(sa, sb) << "len " << len << " A " << A;
    ASSERT_EQ(a, b) << "len " << len << " first " << first << " A " << A << (inPlace ? " in place" : "");
}

TEST(Mp3RequantPaths, VectorRunsMatchThePlainForm) {
    std::mt19937 rng(47);
    std::vector<int32_t> src(96);
    for (int32_t len = 0; len <= 80; ++len) {
        for (int32_t first = 0; first < 4; ++first) {
            for (int32_t A : {-60, -8, 0, 1, 2, 3, 37, 120, 210, 255, 400, 1000}) {
                for (auto& v : src) v = RandomValue(rng);
                ExpectSamePaths(src, first, len, A, false);
                ExpectSamePaths(src, first, len, A, true);
            }
        }
    }
}

TEST(Mp3RequantPaths, BadMagnitudesAnywhereMatchThePlainForm) {
    std::mt19937 rng(48);
    std::vector<int32_t> src(64);
    for (int32_t len : {1, 2, 3, 4, 5, 6, 8, 10, 18, 54}) {
        for (int32_t at = 0; at < len; ++at) {
            for (int32_t bad : {8207, -8207, INT_MIN, INT_MAX, 1 << 16, 40000}) {
                for (auto& v : src) v = RandomValue(rng);
                src[at] = bad;
                ExpectSamePaths(src, 1, len, 150, false);
                ExpectSamePaths(src, 1, len, 150, true);
            }
        }
    }
}

// Runs of magnitudes up to 3 take the table path: every largest magnitude 0..3, exponents that
// saturate them too.
TEST(Mp3RequantPaths, SmallMagnitudeRunsMatchThePlainForm) {
    std::mt19937 rng(50);
    std::vector<int32_t> src(64);
    for (int32_t largest = 0; largest <= 3; ++largest) {
        for (int32_t len = 0; len <= 40; ++len) {
            for (int32_t A : {-120, -60, -1, 0, 5, 210, 300, 1000}) {
                for (auto& v : src) {
                    const int32_t m = static_cast<int32_t>(rng() % (largest + 1));
                    v = rng() & 1 ? -m : m;
                }
                ExpectSamePaths(src, 3, len, A, false);
                ExpectSamePaths(src, 1, len, A, true);
            }
        }
    }
}

// Exponents around the saturation edge of the largest magnitude, where a run saturates only for
// some of its values.
TEST(Mp3RequantPaths, SaturationEdgeMatchesThePlainForm) {
    std::mt19937 rng(49);
    std::vector<int32_t> src(40);
    for (int32_t A = -80; A <= 40; ++A) {
        for (auto& v : src) v = static_cast<int32_t>(rng() % 8207) * (rng() & 1 ? -1 : 1);
        ExpectSamePaths(src, 2, 36, A, false);
    }
}

// Short and mixed mono blocks under a caller's short row whose bands start off the six-line
// groups of the subband order: window limits, reordering, zero fill and bound against the
// layout rules written out here, each value from the plain form.
struct ShortCase {
    std::vector<int32_t> in;
    GranuleSideInfo_MP3 g{};
    int8_t sf[40] = {};
    int32_t bound = 0;
};

int32_t PlainValue(int32_t x, int32_t A) {
    int32_t y = 0;
    EXPECT_EQ(zel::RequantizeRunPlainMP3(&x, &y, 1, A), StatusOk);
    return y;
}

// The defined outputs (below n) and the final bound of a mono short block.
std::vector<int32_t> ExpectedShort(const ShortCase& t, const int16_t* L, const int16_t* S, int32_t* n,
                                   int32_t* bound) {
    const bool mixed = t.g.mixed_block_flag == 1;
    const int32_t f = mixed ? 3 : 0, c = mixed ? 8 : 0, scale = 1 + t.g.scalefac_scale;
    int32_t lim[3], reach = 0;
    for (int32_t w = 0; w < 3; ++w) {
        lim[w] = f;
        int32_t last = -1;
        for (int32_t b = f; b < 13 && 3 * S[b] < t.bound; ++b)
            for (int32_t j = 0; j < S[b + 1] - S[b]; ++j)
                if (t.in[3 * S[b] + w * (S[b + 1] - S[b]) + j] != 0) lim[w] = b + 1, last = S[b] + j;
        reach = std::max(reach, last >= 0 ? last + 1 : S[f]);
    }
    *n = (3 * reach + 17) / 18 * 18;
    std::vector<int32_t> out = t.in;  // the lines of a window before its first band stay as they were
    if (mixed) {
        for (int32_t b = 0; L[b] < 36; ++b)
            for (int32_t k = L[b]; k < L[b + 1]; ++k)
                out[k] = PlainValue(t.in[k], 210 - t.g.global_gain + (t.sf[b] << scale));
    }
    for (int32_t w = 0; w < 3; ++w) {
        for (int32_t k = S[f]; k < 192; ++k) {
            const int32_t at = 18 * (k / 6) + 6 * w + k % 6;
            int32_t b = f;
            while (S[b + 1] <= k) ++b;
            if (b < lim[w]) {
                const int32_t A = 210 - t.g.global_gain + 8 * t.g.subblock_gain[w] +
                                  (t.sf[c + 3 * (b - f) + w] << scale);
                out[at] = PlainValue(t.in[3 * S[b] + w * (S[b + 1] - S[b]) + k - S[b]], A);
            } else if (at < *n) {
                out[at] = 0;
            }
        }
    }
    *bound = *n;
    while (*bound > 0 && out[*bound - 1] == 0) --*bound;
    return out;
}

TEST(Mp3RequantPaths, CallerShortRowsReorderLikeTheLayoutRules) {
    // Widths 4, 4, 4 (a mixed block's long part keeps its 36 lines), then 2, 8, 10, 14, 16, 20, 26,
    // 32, 40, 12: band starts off the six-line groups.
    int16_t shortRows[6][14];
    std::memcpy(shortRows, zel::SfbTableShort_MP3, sizeof shortRows);
    // The second row also starts its first band at line 2 (pure short blocks only).
    const int16_t odd[2][14] = {{0, 4, 8, 12, 14, 22, 32, 46, 62, 82, 108, 140, 180, 192},
                                {2, 4, 8, 12, 14, 22, 32, 46, 62, 82, 108, 140, 180, 192}};
    const int16_t* L = zel::SfbTableLong_MP3[3];
    FrameHeader_MP3 h{};
    h.ID = 1, h.layer = 1, h.sampling_frequency = 0, h.mode = 3;
    std::mt19937 rng(51);
    for (int trial = 0; trial < 90; ++trial) {
        ShortCase t;
        t.in.assign(576, 0);
        const int row = trial % 3 == 2 ? 1 : 0;
        std::memcpy(shortRows[3], odd[row], sizeof odd[row]);
        t.g.block_type = 2, t.g.window_switching_flag = 1, t.g.mixed_block_flag = row == 0 ? trial % 2 : 0;
        t.g.global_gain = 150 + static_cast<int32_t>(rng() % 60);
        t.g.scalefac_scale = static_cast<int32_t>(rng() & 1);
        for (int32_t& sbg : t.g.subblock_gain) sbg = static_cast<int32_t>(rng() % 8);
        for (int8_t& v : t.sf) v = static_cast<int8_t>(rng() % 16);
        t.bound = static_cast<int32_t>(rng() % 577);
        for (int32_t i = 0; i < t.bound; ++i)
            if (rng() % 3 == 0) t.in[i] = static_cast<int32_t>(rng() % 40) - 20;
        int32_t n = 0, expectBound = 0;
        const std::vector<int32_t> expect = ExpectedShort(t, L, odd[row], &n, &expectBound);
        std::vector<int32_t> xr(1152, 0x55555555);
        std::copy(t.in.begin(), t.in.end(), xr.begin());
        int32_t bounds[2] = {t.bound, 9};
        std::vector<int32_t> buffer(576, 0x1234);
        int8_t sf[80] = {};
        std::memcpy(sf, t.sf, 40);
        GranuleSideInfo_MP3 si[2] = {t.g, t.g};
        ASSERT_EQ(zelsReQuantizeSfb_MP3_32s_I(xr.data(), bounds, sf, si, &h, buffer.data(),
                                              &zel::SfbTableLong_MP3[0][0], &shortRows[0][0]),
                  StatusOk);
        EXPECT_EQ(bounds[0], expectBound) << "trial " << trial;
        for (int32_t p = 0; p < n; ++p) ASSERT_EQ(xr[p], expect[p]) << "trial " << trial << " line " << p;
    }
}

}  // namespace
