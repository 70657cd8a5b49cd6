// Forward hybrid MDCT: every window, short and mixed blocks in the band order of each of the six
// rows, frequency inversion and the alias butterflies against the direct formulas in long
// double; argument checks; the overlap update; rounding modes; overloaded input, whose
// coefficients pass the int32 range, against the same formulas saturated at each stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "mp3/sfb_tables.h"
#include "vector/rounding_control.h"
#include "zelac.h"

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// A rounded stage result beyond int32 on the rail it points to (no change within the range).
long double RoundToRail(long double v) {
    return std::min<long double>(std::max<long double>(std::nearbyint(v), INT32_MIN), INT32_MAX);
}

long double ShortWin(int n) {
    return std::sin(kPi / 12 * (n + 0.5L));
}
long double LongWin(int type, int n) {
    const long double normal = std::sin(kPi / 36 * (n + 0.5L));
    if (type == 1) return n < 18 ? normal : n < 24 ? 1.0L : n < 30 ? ShortWin(n - 18) : 0.0L;
    if (type == 3) return n < 6 ? 0.0L : n < 12 ? ShortWin(n - 6) : n < 18 ? 1.0L : normal;
    return normal;
}

FrameHeader_MP3 HeaderOfRow(int row) {
    FrameHeader_MP3 h{};
    h.ID = row / 3;
    h.sampling_frequency = row % 3;
    h.layer = 1;
    return h;
}

// The granule by the formulas: per subband the scaled MDCTs, rounded; short windows to their
// band positions; then the butterflies, each rounded.
std::vector<long double> Reference(const std::vector<int32_t>& prev,
                                   const std::vector<int32_t>& cur, int blockType, int mixed,
                                   int row) {
    std::vector<long double> x(576, 0.0L);
    const int16_t* s = zel::SfbTableShort_MP3[row];
    for (int sb = 0; sb < 32; ++sb) {
        long double z[36];
        for (int t = 0; t < 18; ++t) {
            z[t] = prev[32 * t + sb];
            z[18 + t] = cur[32 * t + sb];
        }
        if (sb % 2)
            for (int n = 1; n < 36; n += 2) z[n] = std::min<long double>(-z[n], INT32_MAX);
        const bool longSb = mixed && sb < 2;
        if (blockType == 2 && !longSb) {
            for (int v = 0; v < 3; ++v)
                for (int k = 0; k < 6; ++k) {
                    long double acc = 0;
                    for (int n = 0; n < 12; ++n)
                        acc += ShortWin(n) * z[6 + 6 * v + n] *
                               std::cos(kPi / 24 * (2 * n + 7) * (2 * k + 1));
                    const int j = 6 * sb + k;  // line within the window
                    int b = 0;
                    while (s[b + 1] <= j) ++b;
                    x[3 * s[b] + v * (s[b + 1] - s[b]) + j - s[b]] = RoundToRail(4.0L / 3 * acc);
                }
        } else {
            const int win = longSb ? 0 : blockType;
            for (int k = 0; k < 18; ++k) {
                long double acc = 0;
                for (int n = 0; n < 36; ++n)
                    acc += LongWin(win, n) * z[n] * std::cos(kPi / 72 * (2 * n + 19) * (2 * k + 1));
                x[18 * sb + k] = RoundToRail(4.0L / 9 * acc);
            }
        }
    }
    const long double c[8] = {-0.6L,   -0.535L, -0.33L,   -0.185L,
                              -0.095L, -0.041L, -0.0142L, -0.0037L};
    const int boundaries = blockType != 2 ? 31 : (mixed ? 1 : 0);
    for (int sb = 1; sb <= boundaries; ++sb)
        for (int i = 0; i < 8; ++i) {
            const long double cs = 1 / std::sqrt(1 + c[i] * c[i]), ca = c[i] * cs;
            const long double u = x[18 * sb - 1 - i], d = x[18 * sb + i];
            x[18 * sb - 1 - i] = RoundToRail(u * cs + d * ca);
            x[18 * sb + i] = RoundToRail(d * cs - u * ca);
        }
    return x;
}

std::vector<int32_t> Random576(std::mt19937& rng, int32_t amplitude) {
    std::uniform_int_distribution<int32_t> d(-amplitude, amplitude);
    std::vector<int32_t> v(576);
    for (int32_t& e : v) e = d(rng);
    return v;
}

struct Shape {
    int blockType, mixed;
};

TEST(MdctFwdMP3, MatchesTheDirectFormulasForEveryBlockAndRow) {
    std::mt19937 rng(51);
    const Shape shapes[] = {{0, 0}, {1, 0}, {3, 0}, {2, 0}, {2, 1}, {0, 1}, {3, 1}};
    for (int row = 0; row < 6; ++row)
        for (const Shape& sh : shapes) {
            SCOPED_TRACE(testing::Message()
                         << "row " << row << " type " << sh.blockType << " mixed " << sh.mixed);
            const std::vector<int32_t> prev = Random576(rng, 1 << 24),
                                       cur = Random576(rng, 1 << 24);
            std::vector<int32_t> overlap = prev, out(576, 0x5A5A5A5A);
            const FrameHeader_MP3 h = HeaderOfRow(row);
            ASSERT_EQ(zelsMDCTFwd_MP3_32s(cur.data(), out.data(), sh.blockType, sh.mixed, &h,
                                          overlap.data()),
                      StatusOk);
            EXPECT_EQ(overlap, cur);
            const std::vector<long double> ref = Reference(prev, cur, sh.blockType, sh.mixed, row);
            long double worst = 0;
            for (int i = 0; i < 576; ++i) worst = std::max(worst, std::fabs(out[i] - ref[i]));
            EXPECT_LE(worst, 2.0L);
        }
}

// Full-scale input (+-INT32_MAX, INT32_MIN among it) drives coefficients and butterflies past
// int32; they saturate to the rail they point to, within two units of the saturated formulas.
TEST(MdctFwdMP3, OverloadedInputSaturatesToTheRail) {
    std::mt19937 rng(55);
    const Shape shapes[] = {{0, 0}, {1, 0}, {3, 0}, {2, 0}, {2, 1}};
    int upper = 0, lower = 0;
    for (const Shape& sh : shapes)
        for (int pattern = 0; pattern < 3; ++pattern) {
            SCOPED_TRACE(testing::Message() << "type " << sh.blockType << " mixed " << sh.mixed << " pattern " << pattern);
            std::vector<int32_t> prev(576), cur(576);
            for (int i = 0; i < 576; ++i) {
                const int t = i / 32 % 18, sb = i % 32;
                // Pattern 0 flips with the frequency inversion so every odd subband adds up too.
                const bool negative = pattern == 0 ? (sb & t & 1) != 0 : pattern == 1 ? (t & 1) != 0 : (rng() & 1) != 0;
                prev[i] = negative ? INT32_MIN : INT32_MAX;
                cur[i] = negative ? -INT32_MAX : INT32_MAX;
            }
            std::vector<int32_t> overlap = prev, out(576);
            const FrameHeader_MP3 h = HeaderOfRow(3);
            ASSERT_EQ(zelsMDCTFwd_MP3_32s(cur.data(), out.data(), sh.blockType, sh.mixed, &h, overlap.data()),
                      StatusOk);
            const std::vector<long double> ref = Reference(prev, cur, sh.blockType, sh.mixed, 3);
            for (int i = 0; i < 576; ++i) {
                ASSERT_LE(std::fabs(out[i] - ref[i]), 2.0L) << i;
                upper += ref[i] == INT32_MAX;
                lower += ref[i] == INT32_MIN;
            }
        }
    EXPECT_GT(upper, 20);
    EXPECT_GT(lower, 20);
}

// Short blocks, 44.1 kHz: band 0 holds 4 lines per window, so a coefficient of window 1, line 0
// lands at 4; the mixed block keeps 0..35 as the two long subbands' spectra.
TEST(MdctFwdMP3, ShortLinesLandInBandOrder) {
    std::vector<int32_t> prev(576, 0), cur(576, 0), out(576);
    // Window 1 of subband 0 reads z[12..23]: time slot 0 of this granule lies inside it.
    cur[0] = 1 << 20;
    const FrameHeader_MP3 h = HeaderOfRow(3);
    std::vector<int32_t> overlap = prev;
    ASSERT_EQ(zelsMDCTFwd_MP3_32s(cur.data(), out.data(), 2, 0, &h, overlap.data()), StatusOk);
    const std::vector<long double> ref = Reference(prev, cur, 2, 0, 3);
    for (int i = 0; i < 576; ++i) EXPECT_LE(std::fabs(out[i] - ref[i]), 1.0L) << i;
    // Window 1 in band 0 at 4..7; window 0 (z[6..17], only the previous granule) is silent.
    for (int i = 4; i < 8; ++i) EXPECT_NE(out[i], 0) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST(MdctFwdMP3, SilenceAndTheOverlap) {
    std::vector<int32_t> zero(576, 0), overlap(576, 0), out(576, 9);
    const FrameHeader_MP3 h = HeaderOfRow(4);
    for (int type = 0; type < 4; ++type) {
        ASSERT_EQ(zelsMDCTFwd_MP3_32s(zero.data(), out.data(), type, 0, &h, overlap.data()),
                  StatusOk);
        EXPECT_EQ(out, zero);
        EXPECT_EQ(overlap, zero);
    }
}

// Checks: nulls, then block type and mixed flag, then (short blocks only) the header's row;
// nothing is written on failure.
TEST(MdctFwdMP3, ChecksWriteNothing) {
    std::mt19937 rng(52);
    const std::vector<int32_t> src = Random576(rng, 1000);
    std::vector<int32_t> out(576, 3), overlap(576, 4);
    FrameHeader_MP3 good = HeaderOfRow(3), badId = good, badSf = good, negSf = good;
    badId.ID = 2;
    badSf.sampling_frequency = 3;
    negSf.sampling_frequency = -1;
    struct Case {
        const int32_t* src;
        int32_t* dst;
        int type, mixed;
        const FrameHeader_MP3* h;
        int32_t* overlap;
        ZelStatus expected;
    } cases[] = {
        {nullptr, out.data(), 0, 0, &good, overlap.data(), StatusNullPointer},
        {src.data(), nullptr, 0, 0, &good, overlap.data(), StatusNullPointer},
        {src.data(), out.data(), 0, 0, nullptr, overlap.data(), StatusNullPointer},
        {src.data(), out.data(), 0, 0, &good, nullptr, StatusNullPointer},
        {nullptr, out.data(), 7, 0, &good, overlap.data(), StatusNullPointer},
        {src.data(), out.data(), 4, 0, &good, overlap.data(), StatusBadArgument},
        {src.data(), out.data(), -1, 0, &good, overlap.data(), StatusBadArgument},
        {src.data(), out.data(), 0, 2, &good, overlap.data(), StatusBadArgument},
        {src.data(), out.data(), 2, -1, &badId, overlap.data(), StatusBadArgument},
        {src.data(), out.data(), 2, 0, &badId, overlap.data(), StatusBadFrameHeader},
        {src.data(), out.data(), 2, 1, &badSf, overlap.data(), StatusBadFrameHeader},
        {src.data(), out.data(), 2, 0, &negSf, overlap.data(), StatusBadFrameHeader},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zelsMDCTFwd_MP3_32s(c.src, c.dst, c.type, c.mixed, c.h, c.overlap), c.expected);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int32_t v) { return v == 3; }));
        EXPECT_TRUE(std::all_of(overlap.begin(), overlap.end(), [](int32_t v) { return v == 4; }));
    }
    // Long blocks do not read the header.
    EXPECT_EQ(zelsMDCTFwd_MP3_32s(src.data(), out.data(), 1, 0, &badId, overlap.data()), StatusOk);
}

// Conversions follow the caller's rounding mode: each mode lands within a few units of the
// nearest-mode result, and the mode is left as it was.
TEST(MdctFwdMP3, RoundsUnderTheCallersMode) {
    std::mt19937 rng(53);
    const std::vector<int32_t> prev = Random576(rng, 1 << 22), cur = Random576(rng, 1 << 22);
    const FrameHeader_MP3 h = HeaderOfRow(5);
    auto run = [&](uint32_t mode) {
        std::vector<int32_t> overlap = prev, out(576);
        const uint32_t saved = zel::ReadMxcsr();
        zel::WriteMxcsr((saved & ~zel::kMxcsrRoundMask) | mode);
        zelsMDCTFwd_MP3_32s(cur.data(), out.data(), 0, 0, &h, overlap.data());
        EXPECT_EQ(zel::ReadMxcsr(), (saved & ~zel::kMxcsrRoundMask) | mode);
        zel::WriteMxcsr(saved);
        return out;
    };
    const std::vector<int32_t> nearest = run(zel::kMxcsrRoundNearest);
    const std::vector<int32_t> down = run(zel::kMxcsrRoundDown), up = run(zel::kMxcsrRoundUp);
    int below = 0, above = 0;
    for (int i = 0; i < 576; ++i) {
        EXPECT_LE(std::abs(down[i] - nearest[i]), 2) << i;
        EXPECT_LE(std::abs(up[i] - nearest[i]), 2) << i;
        below += down[i] < nearest[i];
        above += up[i] > nearest[i];
    }
    EXPECT_GT(below, 100);
    EXPECT_GT(above, 100);
}

// Forward through this filterbank, back through the inverse hybrid filterbank: the subband
// samples come back one granule late, within a few units, for long blocks, short blocks (put
// back from band order into the subband order the inverse takes), the sequence 0, 1, 2, 3, and
// runs of mixed blocks (whose two long subbands keep the normal window throughout).
TEST(MdctFwdMP3, ForwardThenInverseReconstructs) {
    struct Run {
        const char* name;
        std::vector<int> types;
        int mixed;
    } runs[] = {
        {"long", {0, 0, 0, 0, 0, 0}, 0},
        {"short", {2, 2, 2, 2, 2, 2}, 0},
        {"switching", {0, 1, 2, 3, 0, 1, 2, 2, 3, 0}, 0},
        {"mixed", {2, 2, 2, 2, 2}, 1},
    };
    std::mt19937 rng(54);
    for (int row : {3, 0}) {
        const FrameHeader_MP3 h = HeaderOfRow(row);
        const int16_t* s = zel::SfbTableShort_MP3[row];
        for (const Run& run : runs) {
            SCOPED_TRACE(testing::Message() << run.name << " row " << row);
            std::vector<int32_t> fwdOverlap(576, 0), invOverlap(576, 0), previous(576, 0);
            int32_t prevSubbands = 0, worst = 0;
            for (size_t g = 0; g < run.types.size(); ++g) {
                const int type = run.types[g], mixed = type == 2 ? run.mixed : 0;
                const std::vector<int32_t> cur = Random576(rng, 1 << 20);
                std::vector<int32_t> coef(576);
                ASSERT_EQ(zelsMDCTFwd_MP3_32s(cur.data(), coef.data(), type, mixed, &h,
                                              fwdOverlap.data()),
                          StatusOk);
                std::vector<int32_t> xr = coef;
                if (type == 2) {
                    // Band b, window w, line j at 3 S[b] + w width + j back to 18 (k/6) + 6w + k%6.
                    for (int b = mixed ? 3 : 0; b < 13; ++b)
                        for (int w = 0; w < 3; ++w)
                            for (int k = s[b]; k < s[b + 1]; ++k)
                                xr[18 * (k / 6) + 6 * w + k % 6] =
                                    coef[3 * s[b] + w * (s[b + 1] - s[b]) + k - s[b]];
                }
                std::vector<int32_t> y(576);
                ASSERT_EQ(zelsMDCTInv_MP3_32s(xr.data(), y.data(), invOverlap.data(), 576,
                                              &prevSubbands, type, mixed),
                          StatusOk);
                if (g > 0)
                    for (int i = 0; i < 576; ++i)
                        worst = std::max(worst, std::abs(y[i] - previous[i]));
                previous = cur;
            }
            EXPECT_LE(worst, 2);  // measured 1
        }
    }
}

}  // namespace
