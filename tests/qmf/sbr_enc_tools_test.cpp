// SBR encoder tools against double-precision models: the standard deviation, transient
// detection and the tonality-to-noise estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "qmf/sbr_enc_stats.h"
#include "tests/common/variant.h"
#include "tests/common/variant_agreement.h"
#include "tests/qmf/sbr_float_support.h"
#include "zelac.h"

namespace {

const double kPi = 3.14159265358979323846;

double StdDevModel(const float* x, int n) {
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        s1 += x[i];
        s2 += double(x[i]) * x[i];
    }
    const double q = (n * s2 - s1 * s1) / (double(n) * (n - 1));
    return q < 0.0 ? 0.0 : std::sqrt(q);
}

// Steps 1 to 4 of the detection in double: the new threshold and the transient array.
double TransientModel(const std::vector<float>& e, double old, std::vector<double>* t) {
    const double thr = std::max(128000.0, 0.34 * StdDevModel(e.data() + 16, 48) + 0.66 * old);
    auto m = [&](int s) { return (double(e[s & ~1]) + e[(s & ~1) + 1]) * 0.5; };
    for (int i = 16; i <= 60; ++i) {
        double d = 0.0;
        for (int lag = 1; lag <= 3; ++lag) {
            d += m(i + lag) - m(i - lag);
            if (d > thr) (*t)[i] += d / thr - 1.0;
        }
    }
    return thr;
}

// The ratio of one half of 16 samples in double, and its energy.
double TnrModel(const std::complex<double>* x, double* energy) {
    using C = std::complex<double>;
    double p00 = 0, p11 = 0, p22 = 0;
    C p01, p02, p12;
    for (int n = 2; n < 16; ++n) {
        p00 += std::norm(x[n]);
        p11 += std::norm(x[n - 1]);
        p22 += std::norm(x[n - 2]);
        p01 += x[n] * std::conj(x[n - 1]);
        p02 += x[n] * std::conj(x[n - 2]);
        p12 += x[n - 1] * std::conj(x[n - 2]);
    }
    *energy = p00;
    const double det = p11 * p22 - (1.0 - std::ldexp(1.0, -20)) * std::norm(p12);
    C a0, a1;
    if (det != 0.0) {
        a1 = (p01 * p12 - p02 * p11) / det;
        if (p11 != 0.0) a0 = -(p01 + a1 * std::conj(p12)) / p11;
    }
    if (p00 == 0.0) return 0.0;
    const double g = -((a0 * std::conj(p01)).real() + (a1 * std::conj(p02)).real()) / p00;
    return std::fabs(1.0 - g) > 1e-6 ? g / (1.0 + std::ldexp(1.0, -20) - g) : 1e6;
}

class SbrEncTools : public ::testing::TestWithParam<uint32_t> {
protected:
    zeltest::VariantScope variant{GetParam()};
};

// Both summations against the double formula over short and long inputs (one-by-one, blocked
// with a partial block, several blocks); the blocked sums give the same bits at every address;
// two equal values give 0 and one value is refused.
TEST(SbrStdDev, MatchesFormulaAtAnyAddress) {
    for (int n : {2, 5, 8, 9, 48, 1000, 1024, 2500}) {
        const std::vector<float> x = sbrtest::Random(n, n, 1000.0f);
        for (int hint : {0, 1}) {
            float sd = -1.0f;
            ASSERT_EQ(zel::StdDev32f(x.data(), n, &sd, hint), StatusOk);
            const double want = StdDevModel(x.data(), n);
            EXPECT_NEAR(sd, want, 2e-6 * want) << n << " " << hint;
        }
        float a = 0.0f;
        zel::StdDev32f(x.data(), n, &a, 1);
        for (int shift = 1; shift < 4; ++shift) {
            sbrtest::Shifted moved(x, shift);
            float b = 0.0f;
            zel::StdDev32f(moved.data, n, &b, 1);
            EXPECT_EQ(std::memcmp(&a, &b, 4), 0) << n << " " << shift;
        }
    }
    const float same[2] = {3.25f, 3.25f};
    float sd = -1.0f;
    EXPECT_EQ(zel::StdDev32f(same, 2, &sd, 1), StatusOk);
    EXPECT_EQ(sd, 0.0f);
    EXPECT_EQ(zel::StdDev32f(same, 1, &sd, 1), StatusBadSize);
    EXPECT_EQ(zel::StdDev32f(nullptr, 2, &sd, 1), StatusNullPointer);
    EXPECT_EQ(zel::StdDev32f(same, 2, nullptr, 1), StatusNullPointer);
}

// A click against a steady tone's energies: the threshold and every transient entry as the
// double model gives them, and the click found where it is.
TEST_P(SbrEncTools, TransientClickAgainstTone) {
    std::vector<float> e(64);
    for (int s = 0; s < 64; ++s) e[s] = float(2e6 * (1.0 + 0.05 * std::sin(0.7 * s)));
    e[40] = e[41] = 6e7f;
    std::vector<float> t(64, 0.25f);
    float thr = 300000.0f;
    ASSERT_EQ(zelsDetectTransient_SBR_32f(e.data(), &thr, t.data()), StatusOk);
    std::vector<double> want(64, 0.25);
    const double wantThr = TransientModel(e, 300000.0, &want);
    EXPECT_NEAR(thr, wantThr, 1e-6 * wantThr);
    for (int s = 0; s < 64; ++s) EXPECT_NEAR(t[s], want[s], 1e-5 * std::max(1.0, want[s])) << s;
    EXPECT_GT(t[39], 1.0f);
    EXPECT_EQ(t[30], 0.25f);
}

// Constant energies: sd 0, the threshold 0.66 x old (never below 128000), nothing added.
// Energies 0..11 (NaN here) are never read; transient entries outside 16..60 never written.
TEST_P(SbrEncTools, TransientConstantFloorAndUntouchedEntries) {
    std::vector<float> e(64, 5e5f);
    for (int s = 0; s < 12; ++s) e[s] = std::numeric_limits<float>::quiet_NaN();
    const float sentinel = std::numeric_limits<float>::quiet_NaN();
    for (float old : {0.0f, 150000.0f, 1e6f}) {
        std::vector<float> t(64, 0.5f);
        for (int s : {0, 7, 15, 61, 62, 63}) t[s] = sentinel;
        float thr = old;
        ASSERT_EQ(zelsDetectTransient_SBR_32f(e.data(), &thr, t.data()), StatusOk);
        EXPECT_EQ(thr, std::max(128000.0f, 0.66f * old));
        for (int s = 16; s <= 60; ++s) EXPECT_EQ(t[s], 0.5f);
        for (int s : {0, 7, 15, 61, 62, 63}) EXPECT_TRUE(std::isnan(t[s]));
    }
}

// A rise exactly equal to the threshold adds nothing (the comparison is strict): energies 0 at
// 12..15 and thr from 16 on make D1 = thr, D2 = 2 thr and D3 = 3 thr at slot 16. The values
// have exact squares and sums, so sd is exactly 0 and thr = 0.66 x old; this thr times its
// rounded reciprocal is not 1, so a counted D1 would show.
TEST_P(SbrEncTools, TransientRiseEqualToThresholdCountsNot) {
    const float old = 218763.625f, thr = 144384.0f;
    ASSERT_EQ(0.66f * old, thr);
    ASSERT_NE(thr * (1.0f / thr) - 1.0f, 0.0f);
    std::vector<float> e(64, thr);
    for (int s = 12; s < 16; ++s) e[s] = 0.0f;
    std::vector<float> t(64, 0.0f);
    float got = old;
    ASSERT_EQ(zelsDetectTransient_SBR_32f(e.data(), &got, t.data()), StatusOk);
    ASSERT_EQ(got, thr);
    const float r = 1.0f / thr;
    EXPECT_EQ(t[16], (0.0f + ((2 * thr) * r - 1.0f)) + ((3 * thr) * r - 1.0f));
    float v = 0.0f;
    EXPECT_EQ(zelsDetectTransient_SBR_32f(nullptr, &v, t.data()), StatusNullPointer);
    EXPECT_EQ(zelsDetectTransient_SBR_32f(e.data(), nullptr, t.data()), StatusNullPointer);
    EXPECT_EQ(zelsDetectTransient_SBR_32f(e.data(), &v, nullptr), StatusNullPointer);
    EXPECT_EQ(v, 0.0f);
}

// The ratio of each half and the mean energy against the double model: a tone with a little
// noise predicts well (ratio about 400, within 2e-4 of the model: measured 5e-5), noise does
// not (below 1); 32 zeros give 0, 0, 0 and 32 ones
// 1e6, 1e6, 14.
TEST_P(SbrEncTools, TonalityToNoise) {
    struct Row {
        const char* name;
        double tone, noise;
    };
    for (const Row& row : {Row{"tone", 1.0, 0.05}, Row{"noise", 0.0, 1.0}}) {
        SCOPED_TRACE(row.name);
        const std::vector<float> n = sbrtest::Random(64, 13);
        std::vector<float> x(64);
        std::vector<std::complex<double>> xd(32);
        for (int i = 0; i < 32; ++i) {
            const std::complex<double> v = row.tone * std::polar(1.0, 0.9 * i) +
                                           row.noise * std::complex<double>(n[2 * i], n[2 * i + 1]);
            x[2 * i] = float(v.real());
            x[2 * i + 1] = float(v.imag());
            xd[i] = {x[2 * i], x[2 * i + 1]};
        }
        float t0 = 0, t1 = 0, mean = 0;
        ASSERT_EQ(zelsEstimateTNR_SBR_32f(reinterpret_cast<const zelComplex32f*>(x.data()), &t0,
                                          &t1, &mean),
                  StatusOk);
        double e0 = 0, e1 = 0;
        const double w0 = TnrModel(xd.data(), &e0), w1 = TnrModel(xd.data() + 16, &e1);
        EXPECT_NEAR(t0, w0, 2e-4 * std::fabs(w0));
        EXPECT_NEAR(t1, w1, 2e-4 * std::fabs(w1));
        EXPECT_NEAR(mean, (e0 + e1) / 2, 1e-6 * (e0 + e1));
        if (row.tone > 0) {
            EXPECT_GT(std::min(t0, t1), 50.0f);
        } else {
            EXPECT_LT(std::max(t0, t1), 1.0f);
        }
    }
    for (float level : {0.0f, 1.0f}) {
        std::vector<float> x(64, 0.0f);
        for (int i = 0; i < 32; ++i) x[2 * i] = level;
        float t0 = -1, t1 = -1, mean = -1;
        ASSERT_EQ(zelsEstimateTNR_SBR_32f(reinterpret_cast<const zelComplex32f*>(x.data()), &t0,
                                          &t1, &mean),
                  StatusOk);
        EXPECT_EQ(t0, level == 0 ? 0.0f : 1e6f);
        EXPECT_EQ(t1, level == 0 ? 0.0f : 1e6f);
        EXPECT_EQ(mean, level == 0 ? 0.0f : 14.0f);
    }
    const zelComplex32f src[32] = {};
    float a = 7, b = 7, c = 7;
    EXPECT_EQ(zelsEstimateTNR_SBR_32f(nullptr, &a, &b, &c), StatusNullPointer);
    EXPECT_EQ(zelsEstimateTNR_SBR_32f(src, nullptr, &b, &c), StatusNullPointer);
    EXPECT_EQ(zelsEstimateTNR_SBR_32f(src, &a, nullptr, &c), StatusNullPointer);
    EXPECT_EQ(zelsEstimateTNR_SBR_32f(src, &a, &b, nullptr), StatusNullPointer);
    EXPECT_TRUE(a == 7 && b == 7 && c == 7);
}

// Where the tools have two implementations, both give the same bits.
TEST(SbrEncToolsVariants, VariantsAgreeWhereTheyDiffer) {
    if (!zeltest::VariantsCanDiffer({"zelsDetectTransient_SBR_32f", "zelsEstimateTNR_SBR_32f"}))
        return;
    const std::vector<float> e = sbrtest::Random(64, 3, 3e6f);
    const std::vector<float> x = sbrtest::Random(64, 4);
    std::vector<float> out[2];
    for (uint32_t v : {0u, 1u}) {
        zeltest::VariantScope scope(v);
        std::vector<float> t(64, 0.0f);
        float thr = 2e5f, a = 0, b = 0, c = 0;
        zelsDetectTransient_SBR_32f(e.data(), &thr, t.data());
        zelsEstimateTNR_SBR_32f(reinterpret_cast<const zelComplex32f*>(x.data()), &a, &b, &c);
        out[v] = t;
        out[v].insert(out[v].end(), {thr, a, b, c});
    }
    EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * 4), 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, SbrEncTools,
                         ZELTEST_VARIANTS_OF("zelsDetectTransient_SBR_32f",
                                             "zelsEstimateTNR_SBR_32f"));

}  // namespace
