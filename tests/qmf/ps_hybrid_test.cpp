// Parametric-stereo hybrid analysis: the typed prototypes, every configuration against direct
// convolution in double, the complementary sums, the impulse response, untouched entries and
// argument checks, under each distinct code variant.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "qmf/ps_hybrid_prototypes.h"
#include "tests/common/variant.h"
#include "tests/common/variant_agreement.h"
#include "zelac.h"

namespace {

using zel::kPsHybridBands;
using zel::PsHybridPrototypes;

// Checks the hybrid split of one QMF band against a direct 13-tap convolution in double. Tap and
// Filter rebuild each band's complex filter from the stored half prototype, RandomFrame supplies
// the input, and MarkedRows supplies output whose untouched entries can be recognised. Each call
// takes 44 input samples, 12 of history and 32 new, and fills 32 rows of 12 entries, of which a
// configuration uses only its first few. The filter call takes no state, so calls can come in any
// order.
constexpr double kPi = 3.14159265358979323846;

// Only taps 0 to 6 are stored and the rest mirror them, so m = 7 reads tap 5 and m = 12 reads tap
// 0. Valid m is 0 to 12.
double Tap(int config, int m) {
    return PsHybridPrototypes[config][m <= 6 ? m : 12 - m];
}

// g_q(m) of the filter formulas.
std::complex<double> Filter(int config, int q, int m) {
    // For integer q and m this cosine is 1 or -1: band 0 is the plain prototype, and band 1 flips
    // the sign of every odd tap.
    if (config == 0) return Tap(0, m) * std::cos(kPi * q * (m - 6));
    const int bands = kPsHybridBands[config];
    return Tap(config, m) * std::polar(1.0, 2 * kPi * (q + 0.5) * (m - 6) / bands);
}

std::vector<zelComplex32f> RandomFrame(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<zelComplex32f> x(44);
    for (auto& v : x) v = {u(rng), u(rng)};
    return x;
}

// Output rows prefilled with a marker so untouched entries show.
std::vector<zelComplex32f> MarkedRows() {
    // Both marker values are exact in binary floating point, so untouched entries can be compared
    // with ==.
    return std::vector<zelComplex32f>(32 * 12, zelComplex32f{-7.25f, 3.5f});
}

class PsHybrid : public testing::TestWithParam<uint32_t> {
protected:
    zeltest::VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, PsHybrid, ZELTEST_VARIANTS_OF("zelsAnalysisFilter_PS_32fc_D2"));

TEST(PsHybridPrototypes, SpotValuesZerosAndTapSum) {
    const float centre[5] = {0.5f, 0.25f, 0.125f, 0.125f, 0.08333334f};
    const float outer[5] = {0.0f, -0.05908211f, 0.00746083f, 0.01565676f, 0.04081180f};
    for (int c = 0; c < 5; ++c) {
        EXPECT_FLOAT_EQ(PsHybridPrototypes[c][6], centre[c]) << c;
        EXPECT_NEAR(PsHybridPrototypes[c][0], outer[c], 5e-9) << c;
        // Q g(6) = 1 makes the complex bands sum to x(n - 6).
        if (c > 0) {
            EXPECT_FLOAT_EQ(kPsHybridBands[c] * PsHybridPrototypes[c][6], 1.0f);
        }
    }
    // Adding the two bands of configuration 0 cancels the odd taps and doubles the even ones. With
    // these zeros only the centre is left, 2 x 0.5 = 1, a pure delay of 6.
    for (int m : {0, 2, 4}) EXPECT_EQ(PsHybridPrototypes[0][m], 0.0f) << m;
    // With 4 bands the phases summed over q cancel except at distances that are multiples of 4
    // from the centre. Taps 2 and 10 lie at that distance, so they must be zero for the bands to
    // sum to a delay.
    EXPECT_EQ(PsHybridPrototypes[1][2], 0.0f);
    double sum = 0;
    for (int m = 0; m <= 12; ++m) sum += Tap(0, m);
    // This sum is the gain of band 0 for constant input, which the two-band test below relies on.
    EXPECT_NEAR(sum, 1.0040596, 1e-7);
}

TEST_P(PsHybrid, EveryConfigurationMatchesDirectConvolution) {
    for (int config = 0; config < 5; ++config) {
        const int bands = kPsHybridBands[config];
        double gain = 0;  // sum of |g(m)|: bounds the output for inputs of magnitude 1
        for (int m = 0; m <= 12; ++m) gain += std::fabs(Tap(config, m));
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            const auto x = RandomFrame(seed * 10 + config);
            auto y = MarkedRows();
            ASSERT_EQ(zelsAnalysisFilter_PS_32fc_D2(x.data(), y.data(), config), StatusOk);
            double worst = 0;
            for (int n = 0; n < 32; ++n) {
                for (int q = 0; q < bands; ++q) {
                    std::complex<double> ref = 0;
                    for (int m = 0; m <= 12; ++m) {
                        // Output 0 with tap 12 reads x[0] and output 31 with tap 0 reads x[43], so
                        // the 44 samples are used exactly to both ends.
                        const zelComplex32f s = x[12 + n - m];
                        const std::complex<double> g = Filter(config, q, m);
                        ref += config == 0 ? std::complex<double>(g.real() * s.re, g.real() * s.im)
                                           : g * std::complex<double>(s.re, s.im);
                    }
                    const zelComplex32f got = y[12 * n + q];
                    worst = std::max(worst, std::abs(std::complex<double>(got.re, got.im) - ref));
                }
                // Entries past the configuration's band count must still hold the marker. With 12
                // bands there are none, and the loop does not run.
                for (int q = bands; q < 12; ++q) {
                    EXPECT_EQ(y[12 * n + q].re, -7.25f);
                    EXPECT_EQ(y[12 * n + q].im, 3.5f);
                }
            }
            EXPECT_LT(worst, 4e-7 * gain) << "config " << config;
        }
    }
}

TEST_P(PsHybrid, SubBandsSumToTheDelayedInput) {
    const auto x = RandomFrame(99);
    for (int config = 0; config < 5; ++config) {
        auto y = MarkedRows();
        ASSERT_EQ(zelsAnalysisFilter_PS_32fc_D2(x.data(), y.data(), config), StatusOk);
        for (int n = 0; n < 32; ++n) {
            double re = 0, im = 0;
            for (int q = 0; q < kPsHybridBands[config]; ++q) {
                re += y[12 * n + q].re;
                im += y[12 * n + q].im;
            }
            // The delay of 6 taps applied to the newest sample of slot n, x[12 + n], gives x[6 +
            // n].
            EXPECT_NEAR(re, x[6 + n].re, 2e-6) << config << " slot " << n;
            EXPECT_NEAR(im, x[6 + n].im, 2e-6) << config << " slot " << n;
        }
    }
}

TEST_P(PsHybrid, ImpulseGivesTheFilters) {
    std::vector<zelComplex32f> x(44, zelComplex32f{0, 0});
    // Index 12 is the newest sample of slot 0, so slot n meets the impulse at tap n and the rows
    // read out the filter in order.
    x[12] = {1, 0};
    for (int config = 0; config < 5; ++config) {
        auto y = MarkedRows();
        ASSERT_EQ(zelsAnalysisFilter_PS_32fc_D2(x.data(), y.data(), config), StatusOk);
        for (int n = 0; n < 32; ++n) {
            for (int q = 0; q < kPsHybridBands[config]; ++q) {
                // The bound also protects the lookup: Tap(config, 13) would index the prototype at
                // -1.
                const std::complex<double> g = n <= 12 ? Filter(config, q, n) : 0.0;
                EXPECT_NEAR(y[12 * n + q].re, g.real(), 1e-7) << config << " " << n << " " << q;
                EXPECT_NEAR(y[12 * n + q].im, g.imag(), 1e-7) << config << " " << n << " " << q;
            }
        }
    }
}

TEST_P(PsHybrid, ConstantInputInTheTwoBandSplit) {
    std::vector<zelComplex32f> x(44, zelComplex32f{2.0f, -1.0f});
    auto y = MarkedRows();
    ASSERT_EQ(zelsAnalysisFilter_PS_32fc_D2(x.data(), y.data(), 0), StatusOk);
    for (int n = 0; n < 32; ++n) {
        EXPECT_NEAR(y[12 * n].re, 2 * 1.0040596, 1e-6);
        EXPECT_NEAR(y[12 * n].im, -1.0040596, 1e-6);
        // Band 1 has gain even taps minus odd taps, 0.5 - 0.5040596 = -0.0040596. The input's
        // imaginary part of -1 therefore comes out positive.
        EXPECT_NEAR(y[12 * n + 1].re, 2 * -0.0040596, 1e-6);
        EXPECT_NEAR(y[12 * n + 1].im, 0.0040596, 1e-6);
    }
}

TEST_P(PsHybrid, ArgumentChecksWriteNothing) {
    const auto x = RandomFrame(5);
    auto y = MarkedRows();
    const auto before = y;
    EXPECT_EQ(zelsAnalysisFilter_PS_32fc_D2(x.data(), y.data(), 5), StatusBadArgument);
    EXPECT_EQ(zelsAnalysisFilter_PS_32fc_D2(x.data(), y.data(), -1), StatusBadArgument);
    // Null pointers are reported ahead of a configuration outside 0 to 4.
    EXPECT_EQ(zelsAnalysisFilter_PS_32fc_D2(nullptr, y.data(), 5), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilter_PS_32fc_D2(x.data(), nullptr, -1), StatusNullPointer);
    EXPECT_EQ(std::memcmp(y.data(), before.data(), y.size() * sizeof y[0]), 0);
}

// Where the hybrid analysis has two implementations, both give the same bits.
TEST(PsHybridVariants, VariantsAgreeWhereTheyDiffer) {
    if (!zeltest::VariantsCanDiffer({"zelsAnalysisFilter_PS_32fc_D2"})) return;
    const auto x = RandomFrame(17);
    for (int config = 0; config < 5; ++config) {
        // Both outputs start from the same marker, so the byte comparison also covers entries the
        // filter leaves alone.
        auto a = MarkedRows(), b = MarkedRows();
        {
            zeltest::VariantScope v(0);
            ASSERT_EQ(zelsAnalysisFilter_PS_32fc_D2(x.data(), a.data(), config), StatusOk);
        }
        {
            zeltest::VariantScope v(1);
            ASSERT_EQ(zelsAnalysisFilter_PS_32fc_D2(x.data(), b.data(), config), StatusOk);
        }
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]), 0) << config;
    }
}

}  // namespace
