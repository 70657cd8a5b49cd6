// Inverse quantisation: the rule-built tables against MPFR, worked rows, and every magnitude
// at every scale factor against |x|^(4/3) 2^((sf - 100)/4) 8 in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "aac/aac_inv_quant.h"
#include "aac/aac_inv_quant_tables.h"
#include "tests/vector/mpfr_reference.h"
#include "zelac.h"

namespace {

// round(a^(4/3) 2^(-r/4) 2^q), correctly rounded.
int64_t RoundedPower(int a, int r, int q) {
    zeltest::Big x, g;
    zeltest::Big::Power(x, a, 4, 3, q);
    zeltest::Big::Power(g, 2.0, -r, 4);
    mpfr_mul(x.get(), x.get(), g.get(), MPFR_RNDN);
    return x.Round();
}

TEST(AacInvQuantTables, RuleBuiltAgainstMpfr) {
    for (int r = 0; r < 4; ++r) {
        for (int a = 1; a < 16; ++a) {
            EXPECT_EQ(zel::kAacInvQuant.small[r][a], RoundedPower(a, r, a < 4 ? 28 : 25)) << r << " " << a;
        }
    }
    for (int a = 16; a <= 128; ++a) {
        EXPECT_EQ(zel::kAacInvQuant.mid[a], RoundedPower(a, 0, a < 64 ? 23 : 21)) << a;
    }
}

TEST(AacInvQuantTables, GainsFollowTheirRules) {
    for (int r = 1; r < 4; ++r) EXPECT_EQ(zel::InvQuantFracGain[r], RoundedPower(1, r, 31) ) << r;
    EXPECT_EQ(zel::InvQuantFracGain[0], 2147483647);  // 2^31 saturated
    for (int i = -3; i <= 7; ++i) {
        zeltest::Big x;
        zeltest::Big::Power(x, 2.0, -i, 4, 30);
        EXPECT_EQ(zel::IntensityScaleQ30[i + 3], x.Round()) << i;
    }
    // 2^(-2/3), 1 (saturated) and 2^(-1/3) in Q31, repeating; truncated toward zero.
    for (int s = 1; s <= 6; ++s) {
        const int k = (s + 1) % 3;  // 2^(-k/3)
        zeltest::Big x;
        zeltest::Big::Power(x, 2.0, -k, 3, 31);
        EXPECT_EQ(zel::InvQuantOctaveGain[s], k == 0 ? 2147483647 : x.Floor()) << s;
    }
}

std::vector<int32_t> Dequantise(std::vector<int32_t> v, int sf) {
    EXPECT_EQ(zel::AacInvQuantBand(v.data(), int32_t(v.size()), sf - 100), StatusOk);
    return v;
}

TEST(AacInvQuant, WorkedRows) {
    const std::vector<int32_t> in = {1, -2, 3, 4, 15, 16, 64, 128, 129, 1000, 8191};
    EXPECT_EQ(Dequantise(in, 100),
              (std::vector<int32_t>{8, -20, 34, 50, 295, 322, 2047, 5160, 5214, 79999, 1320907}));
    EXPECT_EQ(Dequantise(in, 104), (std::vector<int32_t>{16, -40, 69, 101, 591, 645, 4095, 10321,
                                                         10428, 159999, 2641815}));
    EXPECT_EQ(Dequantise(in, 96),
              (std::vector<int32_t>{4, -10, 17, 25, 147, 161, 1023, 2580, 2607, 39999, 660453}));
}

TEST(AacInvQuant, MagnitudeAbove8191StopsWithEarlierValuesConverted) {
    std::vector<int32_t> v = {1, -8191, 8192, 2, -8192};
    EXPECT_EQ(zel::AacInvQuantBand(v.data(), 5, 0), StatusAacBadQuantValue);
    EXPECT_EQ(v, (std::vector<int32_t>{8, -1320907, 8192, 2, -8192}));
    std::vector<int32_t> w = {INT32_MIN};
    EXPECT_EQ(zel::AacInvQuantBand(w.data(), 1, 0), StatusAacBadQuantValue);
}

// Every magnitude at every scale factor. Where the exact value fits 31 bits the result is
// within the arithmetic's error: the polynomial (1.5e-8) and the rounded tables and gains
// (below 1e-8 together) relative, one unit of each truncating product and the final shift,
// and a left shift of n multiplying the product's unit by 2^n. Beyond, a left shift wraps in
// 32 bits (its low n bits zero), and shifts of 32 or more saturate to 0x7FFFFFFF. Small
// magnitudes (below 16) stop growing once their table shift reaches 0.
TEST(AacInvQuant, EveryMagnitudeAtEveryScaleFactor) {
    std::vector<int32_t> v(8192);
    int64_t checked = 0, wrapped = 0, saturated = 0;
    for (int sf = 0; sf < 256; ++sf) {
        for (int a = 0; a < 8192; ++a) v[a] = (a & 1) ? -a : a;
        ASSERT_EQ(zel::AacInvQuantBand(v.data(), 8192, sf - 100), StatusOk);
        const int e = sf - 100;
        const int q = (e + 3) >> 2;
        for (int a = 1; a < 8192; ++a) {
            // Negated in uint32: a saturated or wrapped result may be INT32_MIN.
            const int32_t got = (a & 1) ? static_cast<int32_t>(0u - static_cast<uint32_t>(v[a]))
                                        : v[a];
            const long double exact = std::pow((long double)a, 4.0L / 3.0L) * std::exp2(e / 4.0L) * 8;
            if (a < 16) {
                const int shift = (a < 4 ? 25 : 22) - q;
                if (shift <= 0) {
                    ASSERT_EQ(got, zel::kAacInvQuant.small[4 * q - e][a]) << sf << " " << a;
                    continue;
                }
            }
            // The left shift count of the final step, from the magnitude's octave.
            int k;
            if (a < 16) {
                k = 99;
            } else if (a < 64) {
                k = 19;
            } else if (a <= 128) {
                k = 17;
            } else {
                int m = a << 17, s = 0;
                if (m < (1 << 27)) m = a << 21, s = 4;
                if (m < (1 << 29)) m <<= 2, s += 2;
                if (m < (1 << 30)) s += 1;
                k = zel::InvQuantOctaveShift[s] - 4;
            }
            const int n = q - k > 0 ? q - k : 0;
            const long double tol = exact * 3e-8L + 2.0L * std::exp2((long double)n) + 1;
            if (n >= 32) {
                ASSERT_EQ(got, 0x7FFFFFFF) << sf << " " << a;
                ++saturated;
            } else if (exact < 2147483647.0L) {
                ASSERT_LE(std::fabs(got - exact), tol) << sf << " " << a;
                ++checked;
            } else {
                // Wrapped: y << n in 32 bits for a y within the tolerance of exact / 2^n.
                const uint32_t u = static_cast<uint32_t>(got);
                ASSERT_EQ(u & ((uint32_t{1} << n) - 1), 0u) << sf << " " << a;
                const long double y = exact / std::exp2((long double)n);
                const uint64_t period = uint64_t{1} << (32 - n);
                const long double spread = tol / std::exp2((long double)n) + 1;
                bool found = false;
                for (uint64_t c = static_cast<uint64_t>(y - spread); c <= static_cast<uint64_t>(y + spread) && !found;
                     ++c) {
                    found = (c % period) == (u >> n);
                }
                ASSERT_TRUE(found) << sf << " " << a << " got " << got << " exact " << (double)exact
                                   << " n " << n;
                ++wrapped;
            }
        }
    }
    EXPECT_GT(checked, 1000000);
    EXPECT_GT(wrapped, 0);
    EXPECT_EQ(saturated, 0);  // scale factors 0..255 shift left by at most 30
}

// Scale factors beyond 8 bits (the argument is int16): left shifts of 32 or more saturate a
// nonzero magnitude; right shifts of 32 or more give 0.
TEST(AacInvQuant, ShiftsOfThirtyTwoOrMore) {
    std::vector<int32_t> v = {200, -200, 3, 15, 1};
    ASSERT_EQ(zel::AacInvQuantBand(v.data(), 5, 200), StatusOk);  // q = 50
    EXPECT_EQ(v[0], 0x7FFFFFFF);
    EXPECT_EQ(v[1], -0x7FFFFFFF);
    EXPECT_EQ(v[2], zel::kAacInvQuant.small[0][3]);  // table shift clamped at 0
    EXPECT_EQ(v[3], zel::kAacInvQuant.small[0][15]);
    std::vector<int32_t> w = {8191, -3, 20};
    ASSERT_EQ(zel::AacInvQuantBand(w.data(), 3, -300), StatusOk);
    EXPECT_EQ(w, (std::vector<int32_t>{0, 0, 0}));
}

}  // namespace

namespace {

// The band form (four values at a time where all are below 16, from rows per scale) gives every
// value what the one-value computation gives it, with its sign, at scales far beyond 8 bits, for
// band lengths with tails and for chunks that mix small and large magnitudes.
TEST(AacInvQuant, BandFormEqualsTheOneValueComputation) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> small(-15, 15), any(-8191, 8191), pick(0, 9);
    for (int32_t e = -300; e <= 300; ++e) {
        for (int32_t n : {1, 3, 4, 7, 16, 61}) {
            std::vector<int32_t> v(static_cast<size_t>(n));
            for (auto& x : v) x = pick(rng) == 0 ? any(rng) : small(rng);
            std::vector<int32_t> got = v;
            ASSERT_EQ(zel::AacInvQuantBand(got.data(), n, e), StatusOk);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t a = v[i] < 0 ? -v[i] : v[i];
                const int32_t y = a == 0 ? 0 : zel::AacDequantiseMagnitude(a, e);
                const int32_t expect = v[i] < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(y)) : y;
                ASSERT_EQ(got[i], expect) << "e " << e << " value " << v[i];
            }
        }
    }
    // A magnitude above 8191 or INT32_MIN inside a chunk of small values: the values before it
    // are converted, it and the rest are left.
    for (int32_t bad : {8192, -8192, INT32_MIN}) {
        std::vector<int32_t> v = {1, -2, 3, 4, 5, bad, 6, 7};
        ASSERT_EQ(zel::AacInvQuantBand(v.data(), 8, 0), StatusAacBadQuantValue);
        for (int32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(v[i], (i == 1 ? -1 : 1) * zel::AacDequantiseMagnitude(i + 1, 0));
        }
        EXPECT_EQ(v[5], bad);
        EXPECT_EQ(v[6], 6);
    }
}

}  // namespace
