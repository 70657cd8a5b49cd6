// Integrity of the SBR QMF prototype table.
#include <gtest/gtest.h>

#include <cmath>

#include "qmf/sbr_prototype.h"

namespace {

using zel::SbrQmfPrototype;

TEST(SbrQmfPrototype, SpotValuesAndMaximum) {
    EXPECT_EQ(SbrQmfPrototype[0], 0.0f);
    EXPECT_EQ(SbrQmfPrototype[1], -0.0005525286f);
    EXPECT_EQ(SbrQmfPrototype[2], -0.0005617692f);
    EXPECT_NEAR(SbrQmfPrototype[320], 0.8537385, 1e-7);  // the maximum, known to seven places
    for (int n = 0; n < 640; ++n) {
        ASSERT_TRUE(std::isfinite(SbrQmfPrototype[n])) << n;
        if (n != 320) {
            EXPECT_LT(SbrQmfPrototype[n], SbrQmfPrototype[320]) << n;
        }
    }
}

// c(640 - n) = c(n), except at the block edges 128 and 256 (and their mirrors), where the table
// changes sign between the pair: the banks' folds negate alternate 128-tap blocks there.
TEST(SbrQmfPrototype, MirrorPairs) {
    for (int n = 1; n < 320; ++n) {
        const float a = SbrQmfPrototype[n];
        const float b = SbrQmfPrototype[640 - n];
        if (n == 128 || n == 256) {
            EXPECT_EQ(b, -a) << n;
            EXPECT_NE(a, 0.0f) << n;
        } else {
            EXPECT_EQ(b, a) << n;
        }
    }
}

// A near-perfect-reconstruction prototype of a 64-band bank is power complementary: for every
// phase n the ten polyphase taps c(n + 64 j) have a squared sum of 1 (to about 1.5e-5 for this
// table), so the total energy is 64. A mistyped digit anywhere beyond the fifth place shows here.
TEST(SbrQmfPrototype, PowerComplementary) {
    double total = 0.0;
    for (int n = 0; n < 64; ++n) {
        double sum = 0.0;
        for (int j = 0; j < 10; ++j) {
            const double c = SbrQmfPrototype[n + 64 * j];
            sum += c * c;
        }
        EXPECT_NEAR(sum, 1.0, 2e-5) << n;
        total += sum;
    }
    EXPECT_NEAR(total, 64.0, 1e-5);
}

}  // namespace
