// The spreading function against its closed formula, its edge values and its tables.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vector/export_variants.h"
#include "tests/vector/mpfr_reference.h"
#include "vector/spread.h"
#include "zelac.h"

namespace {

// The three tables split a power of ten by step size. A coarse entry moves the exponent by 2/10, a
// mid entry by 1/1280 and a fine entry by 1/327680, so 256 mid entries span one coarse step and
// 256 fine entries span one mid step.
TEST(SpreadTables, EveryEntryFollowsItsRule) {
    for (int k = 0; k < 64; ++k) {
        ASSERT_EQ(zel::SpreadPow10CoarseTable()[k], zeltest::RoundPower(10, 2 * k - 128, 10, 31)) << k;
    }
    for (int j = 0; j < 256; ++j) {
        ASSERT_EQ(zel::SpreadPow10MidTable()[j], zeltest::RoundPower(10, j, 1280, 30)) << j;
        ASSERT_EQ(zel::SpreadPow10FineTable()[j], zeltest::RoundPower(10, j, 327680, 30)) << j;
    }
    // Literal anchors, independent of the reference helper. Entry 59 has exponent (118 - 128) / 10
    // = -1, and 2^31 / 10 rounds to 214748365; entry 15 is about 0.34 and rounds to 0.
    EXPECT_EQ(zel::SpreadPow10CoarseTable()[15], 0);
    EXPECT_EQ(zel::SpreadPow10CoarseTable()[59], 214748365);
    EXPECT_EQ(zel::SpreadPow10CoarseTable()[63], 1354970580);
    EXPECT_EQ(zel::SpreadPow10MidTable()[255], 1698707561);
    EXPECT_EQ(zel::SpreadPow10FineTable()[1], 1073749369);
    EXPECT_EQ(zel::SpreadPow10FineTable()[255], 1075667552);
}

class Spread : public zeltest::UnderVariant {};

int16_t SpreadOf(int src1, int src2, int32_t inScaleFactor) {
    // No expected result is negative, so -1 shows up if the call leaves the output unwritten.
    int16_t out = -1;
    EXPECT_EQ(zelsSpread_16s_Sfs(int16_t(src1), int16_t(src2), inScaleFactor, &out), StatusOk);
    return out;
}

TEST_P(Spread, EdgeValues) {
    // The distance is src2 - src1 and its sign matters: (0, 1) gives t = 3 and 237, (1, 0) gives t
    // = -1.5 and 661.
    const struct {
        int src1, src2;
        int32_t inScaleFactor;
        int16_t expected;
    } cases[] = {
        {0, 0, 0, 32767},      {7, 7, 0, 32767},      {0, 1, 0, 237},       {1, 0, 0, 661},
        {0, 1, -1, 802},       {0, 1, -2, 7914},      {0, 2, -3, 7914},     {0, 4, 0, 0},
        {4, 0, 0, 0},          {0, 5, 0, 0},          {5, 0, 0, 0},         {0, 1, 20, 0},
        {3, 3, 20, 32767},     {-32768, 32767, INT32_MAX, 0}, {32767, -32768, INT32_MAX, 0},
        {-32768, 32767, -54, 32767}, {-32768, 32767, INT32_MIN, 32767},  // shifts past 31: distance 0
        {32767, -32768, -60, 32767},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpreadOf(c.src1, c.src2, c.inScaleFactor), c.expected)
            << c.src1 << " " << c.src2 << " sf " << c.inScaleFactor;
    }
    EXPECT_EQ(zelsSpread_16s_Sfs(0, 1, 0, nullptr), StatusNullPointer);
}

// Every distance of several fixed-point formats against the double formula: within one unit of
// floor(32768 * 10^(y/10)), 32767 from 0 dB up, 0 outside -6..12 bark after stretching.
TEST_P(Spread, AgainstClosedFormula) {
    const double c = 3979066.0 / 8388608.0;
    for (int32_t inScaleFactor : {0, -1, -3, -8, -12, -15, -22}) {
        for (int d = -32768; d <= 32767; ++d) {
            const double t = (d >= 0 ? 3.0 : 1.5) * d * std::ldexp(1.0, inScaleFactor);
            // At factor 0 only d from -4 to 4 gets past this; at -22 every d does.
            if (t > 13 || t < -7) continue;
            double expected = 0;
            if (t <= 12 && t >= -6) {
                // z is nonzero only for t between 0.5 and 2.5, with its lowest value, -8, at t =
                // 1.5.
                const double z = 8 * std::min((t - 0.5) * (t - 0.5) - 2 * (t - 0.5), 0.0);
                const double y = 15.8113885 + 7.5 * (t + c) - 17.5 * std::sqrt(1 + (t + c) * (t + c)) + z;
                // 0 dB would scale to 32768, which int16_t cannot hold, hence the cap.
                expected = y >= 0 ? 32767 : std::min(std::floor(32768 * std::pow(10.0, y / 10)), 32767.0);
            }
            const int16_t out = SpreadOf(0, d, inScaleFactor);
            ASSERT_LE(std::fabs(out - expected), 1.0) << "d " << d << " sf " << inScaleFactor << " t " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, Spread, ZELTEST_VARIANTS_OF("zelsSpread_16s_Sfs"));

}  // namespace
