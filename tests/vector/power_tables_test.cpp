// The power-law tables against their rules, evaluated by MPFR.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vector/mpfr_reference.h"
#include "vector/power_tables.h"

namespace {

using zeltest::Big;

// Recomputes the stored power-law tables from their closed rules and compares them entry by entry.
// MPFR decides the rounding of most references, while double arithmetic serves where it is exact
// or where a small slack is allowed. The 3/4 tables use nearest or upward rounding; the 4/3 tables
// use nearest for floats and floor for fixed point, so the direction is part of each rule.
TEST(Pow34Tables, EveryEntryFollowsItsRule) {
    const zel::Pow34Mantissa* pq = zel::Pow34MantissaTable();
    for (int m = 128; m < 256; ++m) {
        EXPECT_EQ(pq[m - 128].p, zeltest::RoundPower(m, 3, 4, 10)) << m;   // 1024 * m^(3/4)
        EXPECT_EQ(pq[m - 128].q, std::lround(4194304.0 / m)) << m;       // 2^22 / m, exact in double
    }
    const int16_t* r = zel::Pow34FractionTable();
    for (int i = 0; i < 256; ++i) {
        Big v;
        Big::Power(v, (32768.0 + i) / 32768.0, 3, 4, 14);
        mpfr_add_d(v.get(), v.get(), 0.25, MPFR_RNDN);
        EXPECT_EQ(r[i], v.Ceil()) << i;
    }
    const uint16_t* e = zel::Pow34ExponentTable();
    // The rule gives 2^16 for j = 0, which does not fit 16 bits, so the entry is the largest value
    // that does.
    EXPECT_EQ(e[0], 65535);
    for (int j = 1; j < 4; ++j) EXPECT_EQ(e[j], zeltest::RoundPower(2, -j, 4, 16)) << j;
}

TEST(Pow43Tables, FloatTableIsCorrectlyRounded) {
    const float* f = zel::Pow43TableFloat();
    EXPECT_EQ(f[0], 0.0f);
    for (int k = 1; k <= zel::kPow43FloatLast; ++k) {
        Big v;
        Big::Power(v, k, 4, 3);
        ASSERT_EQ(f[k], v.ToFloatGrid()) << k;
    }
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[8], 16.0f);
    EXPECT_EQ(f[27], 81.0f);
    EXPECT_EQ(f[8000], 160000.0f);
}

// Exact floors below 128, the polynomial above, within the stated distance of 4096 * k^(4/3);
// the polynomial keeps a wider bound over the exports' upper range 8192..16383.
TEST(Pow43Tables, Q12TableAndPolynomial) {
    const int32_t* g = zel::Pow43TableQ12();
    EXPECT_EQ(g[0], 0);
    for (int k = 1; k < 128; ++k) ASSERT_EQ(g[k], zeltest::FloorPower(k, 4, 3, 12)) << k;
    for (int cube : {2, 3, 4, 5}) {  // 8, 27, 64, 125: exact multiples of 4096
        const int k = cube * cube * cube;
        EXPECT_EQ(g[k], 4096 * k * cube) << k;
    }
    EXPECT_EQ(g[1], 4096);
    EXPECT_EQ(g[2], 10321);
    EXPECT_EQ(g[8], 65536);
    for (int k = 128; k <= zel::kPow43PolyLast; ++k) {
        // k^(4/3) is taken as the cube root of k^4. The 0.01 slack below covers the rounding of
        // this double reference.
        const double exact = 4096.0 * std::cbrt(double(k) * k * k * k);
        const int32_t value = zel::Pow43Poly(k);
        if (k < zel::kPow43Q12Size) {
            ASSERT_EQ(g[k], value) << k;
        }
        const double low = k < zel::kPow43Q12Size ? -13 : -33;
        const double high = k < zel::kPow43Q12Size ? 4 : 8;
        ASSERT_GE(value - exact, low - 0.01) << k;
        ASSERT_LE(value - exact, high + 0.01) << k;
    }
}

TEST(Pow43Tables, ScaleConstants) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(zel::Pow43ScaleQ30()[j], zeltest::FloorPower(2, j, 4, 30)) << j;
    EXPECT_EQ(zel::Pow43PolyScaleQ31()[0], zeltest::FloorPower(2, -1, 3, 31));
    EXPECT_EQ(zel::Pow43PolyScaleQ31()[1], zeltest::FloorPower(2, -2, 3, 31));
    // Scale 1.0 in Q31 would be 2^31, one past the int32 range.
    EXPECT_EQ(zel::Pow43PolyScaleQ31()[2], 0x7FFFFFFF);
}

}  // namespace
