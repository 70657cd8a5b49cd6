// The inverse hybrid filterbank against a direct long-double model of the standard's synthesis
// (alias reduction, 36-point and 3 x 12-point IMDCTs with the standard's windows, x 0.25,
// overlap-add, frequency inversion), over runs of granules of every block type; overloaded
// spectra, whose values pass the int32 range, against the same model saturated at each stage.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "vector/rounding_control.h"
#include "zelac.h"

namespace {

// Random, extreme and invalid inputs drive a whole-granule transform and a single-subband one, and
// the valid results are compared with a slow model that evaluates the cosine sums directly. The
// model runs butterflies across subband borders, sends each subband through RefSubband, then adds
// the first 18 outputs to the stored overlap and keeps the last 18 for the next granule. Because
// of that state, the model and the tested call must see the granules of a run in the same order,
// each with its own overlap buffer.
const long double kPi = 3.14159265358979323846264338327950288L;

// A stage result beyond int32 on the rail it points to (no change within the range).
long double Rail(long double v) { return std::min<long double>(std::max<long double>(v, INT32_MIN), INT32_MAX); }

// Types 1 and 3 are mirror images: one long sine half, six ones, a six-sample short sine slope and
// six zeros. For type 1, j = 24 gives sin(6.5 pi / 12), about 0.99, and j = 29 about 0.13. Type 2
// never comes here, since RefSubband applies its short window itself.
long double Window(int type, int j) {
    const long double normal = std::sin(kPi / 36 * (j + 0.5L));
    if (type == 1) return j < 18 ? normal : j < 24 ? 1 : j < 30 ? std::sin(kPi / 12 * (j - 18 + 0.5L)) : 0;
    if (type == 3) return j < 6 ? 0 : j < 12 ? std::sin(kPi / 12 * (j - 6 + 0.5L)) : j < 18 ? 1 : normal;
    return normal;
}

// 36 windowed samples of one subband.
void RefSubband(const long double* x, int type, long double* y) {
    if (type == 2) {
        // The three short windows overlap and are summed with +=, so the output must start at
        // zero. Window v covers samples 6 + 6v to 17 + 6v: 6..17, 12..23 and 18..29. Samples 0..5
        // and 30..35 therefore stay zero.
        for (int j = 0; j < 36; ++j) y[j] = 0;
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 12; ++i) {
                long double s = 0;
                for (int k = 0; k < 6; ++k) s += x[6 * v + k] * std::cos(kPi / 24 * (2 * i + 1 + 6) * (2 * k + 1));
                y[6 + 6 * v + i] += 0.25L * std::sin(kPi / 12 * (i + 0.5L)) * s;
            }
        return;
    }
    for (int j = 0; j < 36; ++j) {
        long double s = 0;
        for (int k = 0; k < 18; ++k) s += x[k] * std::cos(kPi / 72 * (2 * j + 1 + 18) * (2 * k + 1));
        y[j] = 0.25L * Window(type, j) * s;
    }
}

// One channel's synthesis state in long double.
struct RefFilterbank {
    long double overlap[32][18] = {};

    // Output [18][32] of one granule whose values lie below `bound`.
    std::vector<long double> Granule(const std::vector<int32_t>& in, int blockType, int mixed) {
        std::vector<long double> x(in.begin(), in.end());
        if (blockType != 2 || mixed) {
            static const long double c[8] = {-0.6L, -0.535L, -0.33L, -0.185L, -0.095L, -0.041L, -0.0142L, -0.0037L};
            // A mixed block has long transforms only in subbands 0 and 1, so only the border
            // between them gets butterflies; a pure short block skips this step.
            const int last = blockType == 2 ? 2 : 32;
            for (int s = 1; s < last; ++s)
                for (int i = 0; i < 8; ++i) {
                    const long double cs = 1 / std::sqrt(1 + c[i] * c[i]), ca = c[i] * cs;
                    const long double u = x[18 * s - 1 - i], d = x[18 * s + i];
                    x[18 * s - 1 - i] = Rail(u * cs - d * ca);
                    x[18 * s + i] = Rail(d * cs + u * ca);
                }
        }
        std::vector<long double> out(576);
        for (int sb = 0; sb < 32; ++sb) {
            // The two lowest subbands of a mixed block use the normal window.
            const int type = blockType == 2 && mixed && sb < 2 ? 0 : blockType;
            long double y[36];
            RefSubband(&x[18 * sb], type, y);
            for (int t = 0; t < 18; ++t) {
                // The old overlap has to be used before the next line replaces it. Saturating the
                // transform output before the sum matters: 3e9 plus an overlap of -1e9 gives
                // 1147483647, not 2e9.
                long double v = Rail(Rail(y[t]) + overlap[sb][t]);
                overlap[sb][t] = Rail(y[18 + t]);
                // Negating INT32_MIN gives 2147483648, one past the range, so the result is
                // saturated again.
                if ((sb & 1) && (t & 1)) v = Rail(-v);
                out[32 * t + sb] = v;
            }
        }
        return out;
    }
};

std::vector<int32_t> RandomSpectrum(std::mt19937& rng, int bound, int32_t range) {
    std::vector<int32_t> x(576, 0);
    // Values are spread over -range..range, and lines from bound upward stay zero. The int
    // expression 2 * range + 1 needs range below 2^30.
    for (int i = 0; i < bound; ++i) x[i] = static_cast<int32_t>(rng() % (2 * range + 1)) - range;
    return x;
}

TEST(Mp3Imdct, RunsOfGranulesFollowTheStandardSynthesis) {
    std::mt19937 rng(36);
    double worst = 0;
    for (int run = 0; run < 30; ++run) {
        RefFilterbank ref;
        // The overlap and the previous count start empty for each run and then carry over its
        // eight granules, so changes between block types are exercised too.
        std::vector<int32_t> overlap(576, 0);
        int32_t prev = 0;
        for (int gr = 0; gr < 8; ++gr) {
            const int blockType = static_cast<int>(rng() % 4);
            const int mixed = blockType == 2 ? static_cast<int>(rng() % 2) : 0;
            // About a quarter of the granules get a bound below 40, which makes small subband
            // counts, and so flushes after a larger granule, frequent.
            const int bound = rng() % 4 == 0 ? static_cast<int>(rng() % 40) : static_cast<int>(rng() % 577);
            std::vector<int32_t> xr = RandomSpectrum(rng, bound, 1 << 22);
            const std::vector<long double> expect = ref.Granule(xr, blockType, mixed);
            // The fill is far above any expected sample here, so an output left unwritten fails
            // the comparison.
            std::vector<int32_t> y(576, 0x7E7E7E7E);
            ASSERT_EQ(zelsMDCTInv_MP3_32s(xr.data(), y.data(), overlap.data(), bound, &prev, blockType, mixed), StatusOk);
            // Short blocks round bound up to whole subbands, with at least two when mixed. The
            // other types allow for alias reduction spilling into the next subband: bound 9 gives
            // 1, 10 gives 2, and 576 gives 33, cut to 32.
            const int n = blockType == 2 ? std::max((bound + 17) / 18, mixed ? 2 : 0) : std::min((bound + 8) / 18 + 1, 32);
            EXPECT_EQ(prev, n);
            for (int i = 0; i < 576; ++i) {
                const double err = std::fabs(static_cast<double>(y[i] - expect[i]));
                worst = std::max(worst, err);
                // Each output adds two windowed halves, and the single-subband test allows one
                // unit for each half.
                ASSERT_LE(err, 2.0) << "run " << run << " granule " << gr << " slot " << i / 32 << " subband "
                                    << i % 32 << " block " << blockType << " mixed " << mixed << " bound " << bound;
            }
        }
    }
    RecordProperty("worstError", std::to_string(worst));
}

// Subband counts and the flush of subbands between this granule's count and the previous one.
TEST(Mp3Imdct, SubbandCountsAndFlush) {
    struct Case {
        int bound, blockType, mixed, prev, n;
    };
    const Case cases[] = {{0, 0, 0, 0, 1}, {0, 2, 0, 5, 0}, {10, 0, 0, 0, 2}, {9, 0, 0, 0, 1},
                          {3, 2, 1, 0, 2}, {576, 1, 0, 32, 32}, {19, 2, 0, 0, 2}, {18, 2, 0, 0, 1}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bound " << c.bound << " block " << c.blockType << " mixed " << c.mixed);
        std::vector<int32_t> xr = RandomSpectrum(rng, c.bound, 1000);
        std::vector<int32_t> overlap(576, 0), y(576, 0x7E7E7E7E);
        // Each stored value is nonzero and differs by subband and slot, so a misplaced or
        // unflushed value shows up.
        for (int sb = 0; sb < c.prev; ++sb)
            for (int t = 0; t < 18; ++t) overlap[18 * sb + t] = 100 * sb + t + 1;
        int32_t prev = c.prev;
        ASSERT_EQ(zelsMDCTInv_MP3_32s(xr.data(), y.data(), overlap.data(), c.bound, &prev, c.blockType, c.mixed), StatusOk);
        EXPECT_EQ(prev, c.n);
        for (int sb = std::max(c.n, c.prev); sb < 32; ++sb)
            for (int t = 0; t < 18; ++t) EXPECT_EQ(y[32 * t + sb], 0) << sb;
        // Only the case with prev 5 and n 0 enters this loop. With no new spectrum there, the
        // output is just the old overlap and can be compared exactly: subband 1, slot 1 holds 102
        // and comes out as -102. The overlap must then be zero, or it would sound again in the
        // next granule.
        for (int sb = c.n; sb < c.prev; ++sb)
            for (int t = 0; t < 18; ++t) {
                const int32_t v = 100 * sb + t + 1;
                EXPECT_EQ(y[32 * t + sb], (sb & 1) && (t & 1) ? -v : v);  // frequency inversion
                EXPECT_EQ(overlap[18 * sb + t], 0);
            }
    }
}

// One subband through the window export; toward-zero rounding moves each result by at most one.
TEST(Mp3Imdct, SingleSubbandAndRoundingMode) {
    std::mt19937 rng(7);
    for (int type = 0; type < 4; ++type)
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<int32_t> x(18);
            for (int32_t& v : x) v = static_cast<int32_t>(rng() % (1 << 25)) - (1 << 24);
            // The first trial is a single spectral line, so the output is one windowed cosine.
            if (trial == 0) {
                std::fill(x.begin(), x.end(), 0);
                x[0] = 1 << 26;
            }
            long double xd[18], yd[36];
            for (int k = 0; k < 18; ++k) xd[k] = x[k];
            RefSubband(xd, type, yd);
            int32_t y[36], yz[36];
            ASSERT_EQ(zelsMDCTInvWindow_MP3_32s(x.data(), y, type), StatusOk);
            const unsigned saved = _mm_getcsr();
            _mm_setcsr((saved & ~_MM_ROUND_MASK) | _MM_ROUND_TOWARD_ZERO);
            const ZelStatus s = zelsMDCTInvWindow_MP3_32s(x.data(), yz, type);
            // The rounding mode is restored before the status check, because a failing ASSERT
            // returns from the test and would leave the changed mode active.
            _mm_setcsr(saved);
            ASSERT_EQ(s, StatusOk);
            for (int j = 0; j < 36; ++j) {
                EXPECT_LE(std::fabs(static_cast<double>(y[j] - yd[j])), 1.0) << type << " " << j;
                EXPECT_LE(std::abs(y[j] - yz[j]), 1) << type << " " << j;
                // Rounding toward zero must not increase the magnitude; 1e-3 is slack for the
                // arithmetic before the conversion.
                EXPECT_LE(std::fabs(static_cast<double>(yz[j])), std::fabs(static_cast<double>(yd[j])) + 1e-3);
            }
        }
}

// Overloaded spectra (requantised values saturate at +-0x7FFFFFFF) drive the windowed outputs
// past int32: alternating signs in a normal block reach +4.16e9 and -4.54e9. Such outputs take
// the rail they point to under every rounding mode; the others stay within a unit (plus the
// double arithmetic's error at this magnitude).
TEST(Mp3Imdct, OverloadedSubbandsSaturateToTheirRail) {
    const uint32_t modes[] = {zel::kMxcsrRoundNearest, zel::kMxcsrRoundDown, zel::kMxcsrRoundUp,
                              zel::kMxcsrRoundTowardZero};
    std::mt19937 rng(8);
    int upper = 0, lower = 0;
    for (int type = 0; type < 4; ++type)
        for (int pattern = 0; pattern < 4; ++pattern) {
            int32_t x[18];
            for (int k = 0; k < 18; ++k) {
                const bool negative = pattern == 0 ? k & 1 : pattern == 1 ? false : pattern == 2 ? true : rng() & 1;
                x[k] = negative ? -INT32_MAX : INT32_MAX;
            }
            long double xd[18], yd[36];
            for (int k = 0; k < 18; ++k) xd[k] = x[k];
            // RefSubband does not saturate, so yd shows how far past int32 each exact result lies
            // and selects the check below.
            RefSubband(xd, type, yd);
            for (uint32_t mode : modes) {
                SCOPED_TRACE(testing::Message() << "type " << type << " pattern " << pattern << " mode " << mode);
                int32_t y[36];
                const uint32_t saved = zel::ReadMxcsr();
                zel::WriteMxcsr((saved & ~zel::kMxcsrRoundMask) | mode);
                const ZelStatus s = zelsMDCTInvWindow_MP3_32s(x, y, type);
                zel::WriteMxcsr(saved);
                ASSERT_EQ(s, StatusOk);
                for (int j = 0; j < 36; ++j) {
                    // Values within one unit beyond a limit go to the last branch, where either
                    // rounding or saturation passes: 2147483647.6 stored as INT32_MAX is off by
                    // 0.6.
                    if (yd[j] >= 2147483648.0L) {
                        EXPECT_EQ(y[j], INT32_MAX) << j;
                        ++upper;
                    } else if (yd[j] <= -2147483649.0L) {
                        EXPECT_EQ(y[j], INT32_MIN) << j;
                        ++lower;
                    } else {
                        EXPECT_LE(std::fabs(static_cast<double>(y[j] - yd[j])), 1.001) << j;
                    }
                }
            }
        }
    // These counts prove that both saturation branches were really reached.
    EXPECT_GT(upper, 40);
    EXPECT_GT(lower, 40);
}

// Whole granules at full overload, each followed by another: the alias butterflies, the
// transforms, overlap-add and frequency inversion saturate, so every sample stays within two
// units of the saturated model and lands on the rail the model's does.
TEST(Mp3Imdct, OverloadedGranulesSaturateToTheirRail) {
    std::mt19937 rng(9);
    int rails = 0;
    for (int run = 0; run < 12; ++run) {
        RefFilterbank ref;
        std::vector<int32_t> overlap(576, 0);
        int32_t prev = 0;
        for (int gr = 0; gr < 4; ++gr) {
            // Every run keeps one block type; of the type 2 runs 2, 6 and 10, only run 6 is mixed.
            const int blockType = run % 4, mixed = blockType == 2 ? run / 4 % 2 : 0;
            std::vector<int32_t> xr(576);
            // About two thirds of the lines sit at plus or minus INT32_MAX, and the rest are
            // arbitrary 32-bit values.
            for (int32_t& v : xr) v = rng() % 3 ? (rng() & 1 ? INT32_MAX : -INT32_MAX) : static_cast<int32_t>(rng());
            const std::vector<long double> expect = ref.Granule(xr, blockType, mixed);
            std::vector<int32_t> y(576);
            ASSERT_EQ(zelsMDCTInv_MP3_32s(xr.data(), y.data(), overlap.data(), 576, &prev, blockType, mixed), StatusOk);
            for (int i = 0; i < 576; ++i) {
                // Landing on the opposite rail would be an error of nearly 2^32, so this tolerance
                // checks the direction of saturation as well.
                ASSERT_LE(std::fabs(static_cast<double>(y[i] - expect[i])), 2.0)
                    << "run " << run << " granule " << gr << " slot " << i / 32 << " subband " << i % 32;
                rails += expect[i] == INT32_MAX || expect[i] == INT32_MIN;
            }
        }
    }
    EXPECT_GT(rails, 1000);
}

TEST(Mp3Imdct, ArgumentChecksWriteNothing) {
    std::vector<int32_t> xr(576, 3), y(576, 9), overlap(576, 4);
    int32_t prev = 2;
    struct Case {
        int bound, blockType, mixed, prev;
    };
    // Each row breaks one argument and keeps the others valid, so no other check can account for
    // the error.
    const Case bad[] = {{577, 0, 0, 0}, {-1, 0, 0, 0}, {0, 4, 0, 0}, {0, -1, 0, 0},
                        {0, 0, 2, 0}, {0, 2, -1, 0}, {0, 0, 0, 33}, {0, 0, 0, -1}};
    for (const Case& c : bad) {
        prev = c.prev;
        EXPECT_EQ(zelsMDCTInv_MP3_32s(xr.data(), y.data(), overlap.data(), c.bound, &prev, c.blockType, c.mixed),
                  StatusBadArgument);
        EXPECT_EQ(prev, c.prev);
    }
    EXPECT_EQ(xr, std::vector<int32_t>(576, 3));
    EXPECT_EQ(y, std::vector<int32_t>(576, 9));
    EXPECT_EQ(overlap, std::vector<int32_t>(576, 4));
    // prev still holds -1 from the last bad case, so these calls also require a null pointer to be
    // reported ahead of an out-of-range count.
    EXPECT_EQ(zelsMDCTInv_MP3_32s(nullptr, y.data(), overlap.data(), 0, &prev, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsMDCTInv_MP3_32s(xr.data(), nullptr, overlap.data(), 0, &prev, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsMDCTInv_MP3_32s(xr.data(), y.data(), nullptr, 0, &prev, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsMDCTInv_MP3_32s(xr.data(), y.data(), overlap.data(), 0, nullptr, 0, 0), StatusNullPointer);
    for (int type : {4, -1, 100}) {
        EXPECT_EQ(zelsMDCTInvWindow_MP3_32s(xr.data(), y.data(), type), StatusBadArgument);
    }
    EXPECT_EQ(y, std::vector<int32_t>(576, 9));
}

}  // namespace
