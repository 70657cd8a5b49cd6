// The requantiser's tables against their rules: MPFR for the 4/3 powers, long double for the
// mantissas and intensity factors.
#include <gtest/gtest.h>

#include <cmath>

#include "mp3/requant_tables.h"
#include "vector/power_tables.h"
#include "tests/vector/mpfr_reference.h"

namespace {

// Table entries are recomputed from their formulas in higher precision and must match exactly,
// without tolerance, while the pretab row is compared with a literal list. The two tests share no
// state.
TEST(Mp3RequantTables, Pow43IsCorrectlyRounded) {
    const uint32_t* t = zel::Pow43TableQ14();
    for (int n = 0; n <= zel::kPow43Last_MP3; ++n) {
        zeltest::Big v;
        zeltest::Big::Power(v, n, 4, 3, 14);
        ASSERT_EQ(t[n], static_cast<uint64_t>(n == 0 ? 0 : v.Round())) << n;
    }
    // The largest entry exceeds INT32_MAX, so the table has to be read as unsigned.
    EXPECT_EQ(t[8206], 2711826848u);
    EXPECT_EQ(t[1], 16384u);
    EXPECT_EQ(t[8], 16u * 16384u);
}

TEST(Mp3RequantTables, FactorsFollowTheirFormulas) {
    const long double two31 = 2147483648.0L, pi = 3.14159265358979323846264338327950288L;
    // A factor of exactly 1 scales to 2^31, which does not fit in int32, so it becomes 2147483647.
    const auto saturate = [](long double v) -> int64_t { return v >= 2147483647.0L ? 2147483647 : std::llround(v); };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(static_cast<uint32_t>(zel::Pow43ScaleQ30()[k]), static_cast<uint32_t>(std::floor(std::exp2(k / 4.0L) * 1073741824.0L)));
    for (int p = 0; p < 8; ++p) {
        const long double t = std::tan(p * pi / 12);
        // At p = 6 the tangent has a pole, so the ratio's limit of 1 is used. At p = 3 the tangent
        // is 1 and the entry is 2^30.
        const long double v = p >= 6 ? two31 : two31 * t / (1 + t);
        EXPECT_EQ(zel::kIntensityMpeg1_MP3[p], saturate(v)) << p;
    }
    for (int j = 0; j < 4; ++j) EXPECT_EQ(zel::kQuarterStepDownQ31_MP3[j], saturate(two31 * std::exp2(-j / 4.0L))) << j;
    const uint8_t pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
    for (int b = 0; b < 22; ++b) EXPECT_EQ(zel::kPretab_MP3[b], pretab[b]);
}

}  // namespace
