// Fixed-point one-band prediction coefficients (Q29): the helpers, both forms against the
// covariance method in double, exact results where 32-bit intermediate values used to wrap,
// bands whose phi(1,1) normalises to a few units, clean complex tones, rows read, degenerate
// lengths and bands, under each distinct code variant.
#include "qmf/sbr_predict_fixed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "tests/common/guarded_buffer.h"
#include "tests/common/variant.h"
#include "tests/common/variant_agreement.h"
#include "zelac.h"

namespace {

using Cd = std::complex<double>;
// 2^29, the integer that stands for 1.0 in Q29. An int32 in this format spans -4 up to just under
// 4, which is why coefficients of magnitude 4 or more have no representable result here.
constexpr double kQ29 = 536870912.0;

// The expected values in double. refl has its own field because it stays meaningful when the two
// alphas are zeroed, and conditioning tells the tests how far the alphas can be compared.
struct Ref {
    Cd alpha0, alpha1;
    double refl;          // -phi01/phi11 clamped to -1..1 (real form)
    double conditioning;  // d / (phi11 phi22)
};

// The covariance method in double on the raw samples; relax = 1 - 2^-20 for the real form.
Ref Reference(const std::vector<Cd>& x, int32_t len, double relax) {
    // p01, p02 and p12 hold sums of x_a conj(x_b), and p11 and p22 are energies. Together they
    // read rows 0 to len + 1, so x must hold at least len + 2 samples.
    Cd p01 = 0, p02 = 0, p12 = 0;
    double p11 = 0, p22 = 0;
    for (int32_t n = 0; n < len; ++n) {
        p01 += x[n + 2] * std::conj(x[n + 1]);
        p02 += x[n + 2] * std::conj(x[n]);
        p12 += x[n + 1] * std::conj(x[n]);
        p11 += std::norm(x[n + 1]);
        p22 += std::norm(x[n]);
    }
    // With relax = 1 and len = 1 the two products are equal up to rounding, so the determinant
    // vanishes and alpha0 reduces to -x2/x1. The real form's relax keeps d slightly positive
    // there, but the numerator of alpha1 cancels and gives the same answer.
    const double d = p22 * p11 - relax * std::norm(p12);
    Ref r{0.0, d > 0 ? (p01 * p12 - p02 * p11) / d : 0.0, 0, 0};
    // Solves phi01 + alpha0 phi11 + alpha1 conj(phi12) = 0 for alpha0, so alpha1 must already be
    // final. A silent phi11 gives 0 instead of a division by zero.
    r.alpha0 = p11 > 0 ? -(p01 + r.alpha1 * std::conj(p12)) / p11 : 0.0;
    // std::norm is the squared magnitude, so 16 means |alpha| = 4. One coefficient at the limit
    // zeroes both, since they are a pair solved together; refl is computed afterwards and is not
    // affected.
    if (std::norm(r.alpha0) >= 16 || std::norm(r.alpha1) >= 16) r.alpha0 = r.alpha1 = 0;
    r.refl = p11 > 0 ? std::max(-1.0, std::min(1.0, -p01.real() / p11)) : 0;
    // Near 1 when neighbouring samples are uncorrelated, near 0 when one predicts the other. A
    // band without energy also gets 0, which keeps it out of the alpha comparisons.
    r.conditioning = p11 > 0 && p22 > 0 ? d / (p11 * p22) : 0;
    return r;
}

// One band's samples at band index k = 3 of rows that hold five bands.
struct Band {
    // The column is neither the first nor the last, and the constructor fills the whole block with
    // 77, so a read from the wrong column brings in foreign values and shifts the results.
    static constexpr int32_t kBand = 3;
    std::vector<zelComplex32s> hq;
    std::vector<int32_t> lp;
    int32_t rows;
    explicit Band(int32_t numRows)
        : hq(numRows * 5, zelComplex32s{77, -77}), lp(numRows * 5, 77), rows(numRows) {}
    // The real form gets the real part alone. Bands built through Set therefore share their real
    // parts between hq and lp, unlike those from MakeBand, which draws the two separately.
    void Set(int32_t j, int32_t re, int32_t im) {
        hq[j * 5 + kBand] = {re, im};
        lp[j * 5 + kBand] = re;
    }
    // The returned table points into this Band's own vectors, so the Band has to outlive it.
    std::vector<const zelComplex32s*> HqRows() const {
        std::vector<const zelComplex32s*> p(rows);
        for (int32_t j = 0; j < rows; ++j) p[j] = hq.data() + j * 5;
        return p;
    }
    std::vector<const int32_t*> LpRows() const {
        std::vector<const int32_t*> p(rows);
        for (int32_t j = 0; j < rows; ++j) p[j] = lp.data() + j * 5;
        return p;
    }
    std::vector<Cd> Complex() const {
        std::vector<Cd> v(rows);
        for (int32_t j = 0; j < rows; ++j) v[j] = Cd(hq[j * 5 + kBand].re, hq[j * 5 + kBand].im);
        return v;
    }
    std::vector<Cd> Real() const {
        std::vector<Cd> v(rows);
        for (int32_t j = 0; j < rows; ++j) v[j] = Cd(lp[j * 5 + kBand], 0);
        return v;
    }
};

struct HqOut {
    // Starting at -5 makes an output that the call left unwritten distinguishable from a zero
    // result.
    zelComplex32s a0{-5, -5}, a1{-5, -5};
};
struct LpOut {
    int32_t a0 = -5, a1 = -5, refl = -5;
};

HqOut RunHq(const zelComplex32s* const* rows, int32_t len) {
    HqOut o;
    // The export takes a pointer to non-const row pointers, so the cast only adapts the type. The
    // status is checked here, which leaves the callers to look at values alone.
    EXPECT_EQ(zelsPredictOneCoef_SBRHQ_32sc_D2L(const_cast<const zelComplex32s**>(rows), &o.a0,
                                                &o.a1, Band::kBand, len),
              StatusOk);
    return o;
}
LpOut RunLp(const int32_t* const* rows, int32_t len, int32_t flag) {
    LpOut o;
    EXPECT_EQ(zelsPredictOneCoef_SBRLP_32s_D2L(const_cast<const int32_t**>(rows), &o.a0, &o.a1,
                                               &o.refl, Band::kBand, len, flag),
              StatusOk);
    return o;
}
HqOut RunHq(const Band& b, int32_t len) {
    return RunHq(b.HqRows().data(), len);
}
LpOut RunLp(const Band& b, int32_t len, int32_t flag) {
    return RunLp(b.LpRows().data(), len, flag);
}

// White (even seeds) or second-order autoregressive bands of peak about 2^e.
Band MakeBand(int32_t len, int e, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const bool ar = seed % 2 == 1;
    // The pole radius lies between 0.5 and 0.9. The recursion below applies this pole twice, which
    // gives strongly correlated but decaying bands, and the real form uses the pole's real part.
    const Cd pole = std::polar(0.5 + 0.4 * std::fabs(u(rng)), 3.0 * u(rng));
    const double realPole = std::real(pole);
    Band b(len + 2);
    Cd p1 = 0, p2 = 0;
    double q1 = 0, q2 = 0;
    std::vector<Cd> c(len + 2);
    std::vector<double> r(len + 2);
    double peak = 0;
    for (int32_t j = 0; j < len + 2; ++j) {
        const Cd ec(u(rng), u(rng));
        const double er = u(rng);
        c[j] = ar ? 2.0 * pole * p1 - pole * pole * p2 + 0.4 * ec : ec;
        r[j] = ar ? 2 * realPole * q1 - realPole * realPole * q2 + 0.4 * er : er;
        // The history shifts in this order, older value first; the other way round both delays
        // would hold the newest sample.
        p2 = p1, p1 = c[j], q2 = q1, q1 = r[j];
        peak = std::max({peak, std::fabs(c[j].real()), std::fabs(c[j].imag()), std::fabs(r[j])});
    }
    // One scale serves both forms, taken from the largest component of either, so that component
    // lands on about 2^e and the other band may peak lower.
    const double scale = std::ldexp(1.0, e) / peak;
    for (int32_t j = 0; j < len + 2; ++j) {
        b.hq[j * 5 + Band::kBand] = {static_cast<int32_t>(std::lround(c[j].real() * scale)),
                                     static_cast<int32_t>(std::lround(c[j].imag() * scale))};
        b.lp[j * 5 + Band::kBand] = static_cast<int32_t>(std::lround(r[j] * scale));
    }
    return b;
}

Cd Q29(zelComplex32s v) {
    return Cd(v.re / kQ29, v.im / kQ29);
}

class SbrPredictFixed : public testing::TestWithParam<uint32_t> {
protected:
    // Built before the test body and destroyed with the fixture, so the chosen variant covers the
    // whole body, including calls made through RunHq and RunLp.
    zeltest::VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, SbrPredictFixed,
                         ZELTEST_VARIANTS_OF("zelsPredictOneCoef_SBRHQ_32sc_D2L",
                                             "zelsPredictOneCoef_SBRLP_32s_D2L"));

TEST(SbrPredictFixedHelpers, ReciprocalAndNormalisation) {
    EXPECT_EQ(zel::CountLeadingZeros32(0), 32);
    EXPECT_EQ(zel::CountLeadingZeros32(1), 31);
    EXPECT_EQ(zel::CountLeadingZeros32(0x80000000u), 0);
    double worst = 0;
    std::mt19937 rng(4);
    for (int i = 0; i < 20000; ++i) {
        // The first 31 inputs are the powers of two from 2^0 to 2^30. The later ones are random
        // with a random bit length, made odd so that they are not zero; those with the sign bit
        // set are skipped below.
        const int32_t x = i < 31 ? (1 << i) : static_cast<int32_t>(rng() >> (rng() % 32)) | 1;
        if (x <= 0) continue;
        const auto r = zel::ReciprocalQ29(x);
        // n moves x into 2^30 .. 2^31 and r approximates 2^60 / y, so 1/x is r 2^(n - 60). For x =
        // 1, n is 30, y is 2^30 and r comes close to 2^30.
        const double y = std::ldexp(static_cast<double>(x), r.n);
        ASSERT_GE(y, std::ldexp(1.0, 30));
        ASSERT_LT(y, std::ldexp(1.0, 31));
        worst = std::max(worst, std::fabs(r.r / (std::ldexp(1.0, 60) / y) - 1));
    }
    EXPECT_LT(worst, 2.4e-6);  // the Newton steps in truncated high words: 2.3e-6 measured
    // The sets cover a lone 1 that has to be scaled up, a negative entry beside larger positive
    // ones, and both ends of int64, where INT64_MIN has no positive counterpart.
    struct Case {
        int64_t v[5];
    } sets[] = {{{1, 0, 0, 0, 0}},
                {{-1, 5, 3, 0, 2}},
                {{INT64_MAX, -7, 0, 1, 0}},
                {{INT64_MIN, 0, 0, 0, 0}},
                {{int64_t{1} << 40, -(int64_t{1} << 33), 0, 0, 9}}};
    for (const Case& c : sets) {
        int32_t out[5];
        zel::NormShift64Lp(c.v, out);
        int32_t peak = 0;
        for (int32_t o : out) peak = std::max(peak, o < 0 ? -o : o);
        // The common shift brings the largest magnitude to at least 2^29. The upper bound is
        // inclusive because an arithmetic right shift rounds negative values down, so one just
        // inside -2^30 can land on it.
        EXPECT_GE(peak, 1 << 29);
        EXPECT_LE(peak, 1 << 30);
    }
}

// The error grows as the band nears singularity (d small beside phi11 phi22): the bound is
// 4e-6 max(1, |alpha|) for conditioning d / (phi11 phi22) of 0.2 or more, and grows as
// 1/conditioning below; bands under 0.02 are not compared.
double Allowed(const Ref& r) {
    // For conditioning 0.05 and alphas up to 1 this allows 4e-6 * 4 = 1.6e-5. The division needs a
    // positive conditioning, so callers test it against 0.02 first.
    return 4e-6 * std::max({1.0, std::abs(r.alpha0), std::abs(r.alpha1)}) *
           std::max(1.0, 0.2 / r.conditioning);
}

TEST_P(SbrPredictFixed, BothFormsMatchTheDoubleCovarianceMethod) {
    double worstHq = 0, worstLp = 0, worstRefl = 0;  // error / allowed
    int checked = 0;
    for (int32_t len = 1; len <= 38; ++len) {
        for (int e : {6, 12, 20, 26, 28}) {
            for (uint32_t seed = 0; seed < 4; ++seed) {
                const Band b = MakeBand(len, e, 1000 * len + 10 * e + seed);
                const Ref hq = Reference(b.Complex(), len, 1.0);
                const Ref lp = Reference(b.Real(), len, 1.0 - std::ldexp(1.0, -20));
                const HqOut h = RunHq(b, len);
                const LpOut l = RunLp(b, len, 1), r = RunLp(b, len, 0);
                // refl is held to a fixed 4e-6 for every band, whatever its conditioning, because
                // it is a single quotient by phi11 and never goes through the determinant. Both
                // flag values must meet the same bound.
                worstRefl = std::max({worstRefl, std::fabs(l.refl / kQ29 - lp.refl) / 4e-6,
                                      std::fabs(r.refl / kQ29 - lp.refl) / 4e-6});
                EXPECT_EQ(r.a0, 0);
                EXPECT_EQ(r.a1, 0);
                // Bands of length 1 are singular in the complex form, so their reference has a
                // conditioning of about 0 and they drop out here.
                if (hq.conditioning > 0.02) {
                    worstHq = std::max({worstHq, std::abs(Q29(h.a0) - hq.alpha0) / Allowed(hq),
                                        std::abs(Q29(h.a1) - hq.alpha1) / Allowed(hq)});
                    ++checked;
                }
                if (lp.conditioning > 0.02) {
                    worstLp =
                        std::max({worstLp, std::fabs(l.a0 / kQ29 - lp.alpha0.real()) / Allowed(lp),
                                  std::fabs(l.a1 / kQ29 - lp.alpha1.real()) / Allowed(lp)});
                }
            }
        }
    }
    std::printf("worst error over allowed: HQ %.3g LP %.3g refl %.3g (%d bands)\n", worstHq,
                worstLp, worstRefl, checked);
    // Of the 760 bands, more than 300 must pass the conditioning test, or the error bounds would
    // hold with too little behind them.
    EXPECT_GT(checked, 300);
    EXPECT_LT(worstHq, 1.0);
    EXPECT_LT(worstLp, 1.0);
    EXPECT_LT(worstRefl, 1.0);
}

// Bands whose 32-bit quotients, shifts or block scaling used to wrap, with exact results.
TEST_P(SbrPredictFixed, FormerlyWrappingBandsGiveExactResults) {
    // With len = 1 the numerator of alpha1 cancels exactly, so the ideal answer is alpha0 = -x2/x1
    // and refl is the same ratio clamped to -1..1. Flag 0 asks for refl alone and expects both
    // alphas to be zero.
    struct Case {
        int32_t x0, x1, x2, flag;
        LpOut want;
    } cases[] = {
        // exact alpha1 0/tiny: the fixed quotient reaches 4, so both alphas are zero; -x2/x1 > 1
        {557, -385000, 9200000, 1, {0, 0, 1 << 29}},
        {47200000, 211, -913, 0, {0, 0, 1 << 29}},  // -x2/x1 = 4.33, clamped
        {47200000, 211, -913, 1, {0, 0, 1 << 29}},  // phi11 normalises to 0 beside phi22
        // phi11 normalises to 2 beside phi22 (and phi01 to 0): -x2/x1 = -0.25 from the exact
        // sums, within the reciprocal's 2.3e-6
        {1 << 28, 20000, 5000, 1, {-134217724, 0, -134217724}},
        // -0.5 (-2^28) from the unshifted samples
        {-30, -20, -10, 1, {-268435392, 0, -268435448}},
        {-30, -20, -10, 0, {0, 0, -268435448}},
        // largest magnitude 2^31: shifted by 3 bits; -1 within the reciprocal's 2.3e-6
        {INT_MIN, INT_MIN, INT_MIN, 1, {-536869664, 0, -536869664}},
    };
    for (const Case& c : cases) {
        Band b(3);
        b.Set(0, c.x0, 0);
        b.Set(1, c.x1, 0);
        b.Set(2, c.x2, 0);
        const LpOut got = RunLp(b, 1, c.flag);
        EXPECT_EQ(got.a0, c.want.a0) << c.x0 << " " << c.x1 << " " << c.x2 << " flag " << c.flag;
        EXPECT_EQ(got.a1, c.want.a1) << c.x0 << " " << c.x1 << " " << c.x2 << " flag " << c.flag;
        EXPECT_EQ(got.refl, c.want.refl)
            << c.x0 << " " << c.x1 << " " << c.x2 << " flag " << c.flag;
    }
}

// Complex bands whose alpha0 lies near |alpha| = 4, where the quotient's 32-bit shift wrapped.
TEST_P(SbrPredictFixed, ComplexQuotientsNearTheLimit) {
    // The cases sit on both sides of the limit: -x2/x1 = 3.9 is returned, 4.1 gives zeros. The
    // last one divides two imaginary samples, -(3999000i)/(1000000i) = -3.999, so the real result
    // depends on the products of imaginary parts.
    struct Case {
        zelComplex32s x0, x1, x2;
        double want;  // the real part of alpha0 = -x2/x1; 0 when |alpha0| >= 4
    } cases[] = {
        {{557, 0}, {-385000, 0}, {9200000, 0}, 0},  // -x2/x1 = 23.9
        {{0, 0}, {1000000, 0}, {-3900000, 0}, 3.9},
        {{0, 0}, {1000000, 0}, {-4100000, 0}, 0},
        {{0, 0}, {0, 1000000}, {0, 3999000}, -3.999},
    };
    for (const Case& c : cases) {
        Band b(3);
        b.Set(0, c.x0.re, c.x0.im);
        b.Set(1, c.x1.re, c.x1.im);
        b.Set(2, c.x2.re, c.x2.im);
        const HqOut h = RunHq(b, 1);
        // The tolerance is the relative 4e-6 times the largest magnitude, 4, so it is absolute at
        // 1.6e-5 for all the cases.
        EXPECT_NEAR(h.a0.re / kQ29, c.want, 4e-6 * 4) << c.x2.re << " " << c.x2.im;
        EXPECT_EQ(h.a0.im, 0);
        EXPECT_EQ(h.a1.re, 0);
        EXPECT_EQ(h.a1.im, 0);
    }
}

// The first (or the newest) sample far above the others: phi(1,1) normalises to a few units
// beside phi(2,2) or phi(0,2). The coefficients keep their accuracy, in double: refl against
// -phi01/phi11, alpha1 against the covariance method (well-conditioned bands), alpha0 against
// -(phi01 + alpha1 conj(phi12))/phi11 for the alpha1 returned (alpha0 itself moves by
// |phi12|/phi11 times alpha1's Q29 rounding); the two reflection forms agree within 2^-17.
TEST_P(SbrPredictFixed, TinyNormalisedPhi11KeepsTheCoefficientsAccurate) {
    struct Row {
        // In the first row phi22 is 2^56 and is scaled down by 27 bits to 2^29, which leaves phi11
        // = 12000^2 = 1.44e8 at 1. A quotient taken from that 1 would have lost nearly all its
        // digits.
        int32_t x0, x1, x2;
    } rows[] = {{1 << 28, 12000, -11000}, {1 << 29, 30000, 29000}, {1 << 28, 20000, 5000},
                {INT32_MAX, -700, 1300}, {-(1 << 27), 64, -255}};
    for (const Row& r : rows) {
        Band b(3);
        b.Set(0, r.x0, 0);
        b.Set(1, r.x1, 0);
        b.Set(2, r.x2, 0);
        const double want = -static_cast<double>(r.x2) / r.x1;
        const LpOut l = RunLp(b, 1, 1), l0 = RunLp(b, 1, 0);
        const HqOut h = RunHq(b, 1);
        // refl is clamped but alpha0 is not: the row with -700 and 1300 has a ratio of 1.857, so
        // refl is 1 while alpha0 stays 1.857. The last row, 255/64 = 3.98, lies just inside the
        // limit of 4.
        EXPECT_NEAR(l.refl / kQ29, std::max(-1.0, std::min(1.0, want)), 4e-6) << r.x0;
        EXPECT_EQ(l.refl, l0.refl) << r.x0;
        EXPECT_NEAR(l.a0 / kQ29, want, 4e-6 * std::max(1.0, std::fabs(want))) << r.x0;
        EXPECT_NEAR(h.a0.re / kQ29, want, 4e-6 * std::max(1.0, std::fabs(want))) << r.x0;
        EXPECT_TRUE(l.a1 == 0 && h.a0.im == 0 && h.a1.re == 0 && h.a1.im == 0) << r.x0;
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    double worstRefl = 0, worstA0 = 0, worstA1 = 0, worstForms = 0;
    int alpha1Checked = 0;
    for (int i = 0; i < 3000; ++i) {
        const int32_t len = 1 + i % 38;
        Band b(40);
        // Quiet samples reach 2^6 to 2^16 and the loud one up to 2^26 to 2^29. The moduli 11, 4
        // and 38 differ, so the combinations of levels and lengths vary over the run.
        const double small = std::ldexp(1.0, 6 + i % 11), big = std::ldexp(1.0, 26 + i % 4) - 1;
        for (int32_t j = 0; j < 40; ++j) {
            b.Set(j, static_cast<int32_t>(std::lround(small * u(rng))),
                  static_cast<int32_t>(std::lround(small * u(rng))));
        }
        // Row 0 and row len + 1 are the two rows that phi11 does not sum, so a loud sample there
        // leaves phi11 small. Row 0 enters phi22, phi12 and phi02; row len + 1 enters phi01 and
        // phi02.
        const int32_t loud = i % 2 ? 0 : len + 1;
        b.Set(loud, static_cast<int32_t>(big * u(rng)), static_cast<int32_t>(big * u(rng)));
        for (bool real : {true, false}) {
            const std::vector<Cd> x = real ? b.Real() : b.Complex();
            Cd p01 = 0, p12 = 0;
            double p11 = 0;
            for (int32_t n = 0; n < len; ++n) {
                p01 += x[n + 2] * std::conj(x[n + 1]);
                p12 += x[n + 1] * std::conj(x[n]);
                p11 += std::norm(x[n + 1]);
            }
            Cd a0, a1;
            if (real) {
                const LpOut l = RunLp(b, len, 1), l0 = RunLp(b, len, 0);
                const double refl = std::max(-1.0, std::min(1.0, -p01.real() / p11));
                worstRefl = std::max(worstRefl, std::fabs(l.refl / kQ29 - refl));
                worstForms = std::max(worstForms, std::fabs((l.refl - l0.refl) / kQ29));
                a0 = l.a0 / kQ29, a1 = l.a1 / kQ29;
            } else {
                const HqOut h = RunHq(b, len);
                a0 = Q29(h.a0), a1 = Q29(h.a1);
            }
            // A pair zeroed for reaching the limit does not satisfy the equation checked below, so
            // it is left out. refl was already compared above.
            if (a0 == 0.0 && a1 == 0.0) continue;
            const Ref ref = Reference(x, len, real ? 1.0 - std::ldexp(1.0, -20) : 1.0);
            if (ref.conditioning > 0.02 && ref.alpha1 != 0.0) {
                worstA1 = std::max(worstA1, std::abs(a1 - ref.alpha1) /
                                                std::max(1.0, std::abs(ref.alpha1)));
                ++alpha1Checked;
            }
            const Cd want = -(p01 + a1 * std::conj(p12)) / p11;
            // The size of the two terms before they cancel. Dividing by it keeps a small alpha0,
            // left over from two large opposite terms, from being judged against its own small
            // magnitude.
            const double terms = (std::abs(p01) + std::abs(a1) * std::abs(p12)) / p11;
            worstA0 = std::max(worstA0, std::abs(a0 - want) / std::max(1.0, terms));
        }
    }
    std::printf(
        "worst: refl %.3g, alpha1 %.3g (%d bands), alpha0 for the alpha1 returned %.3g, refl "
        "forms apart %.3g\n",
        worstRefl, worstA1, alpha1Checked, worstA0, worstForms);
    EXPECT_LT(worstRefl, 4e-6);
    EXPECT_GT(alpha1Checked, 1000);
    EXPECT_LT(worstA1, 4e-6);
    EXPECT_LT(worstA0, 4e-6);
    EXPECT_LT(worstForms, 8e-6);
}

// A clean complex tone makes the band singular: alpha1 = 0 (the truncated determinant is not
// taken as positive) and alpha0 = -e^(iw). Below 2^14 the rounding of the samples leaves a
// truly positive determinant; there, and 90-100 dB above noise, the two alphas still predict
// the tone (x_(n+2) = -alpha0 x_(n+1) - alpha1 x_n) and are never both zeroed.
TEST_P(SbrPredictFixed, CleanComplexTonesGiveAlpha1ZeroAndAlpha0MinusEiw) {
    int worstCount = 0;
    double worst = 0;
    for (double amplitude : {16384.0, 1e6, 1e8, 268435456.0, 536870911.0}) {
        // Seventeen frequencies across almost the full circle, so alpha0 is tried in all four
        // quadrants.
        for (double w = -3.1; w < 3.14; w += 0.37) {
            for (int32_t len = 2; len <= 38; len += 3) {
                Band b(40);
                for (int32_t j = 0; j < 40; ++j) {
                    b.Set(j, static_cast<int32_t>(std::lrint(amplitude * std::cos(w * j))),
                          static_cast<int32_t>(std::lrint(amplitude * std::sin(w * j))));
                }
                const HqOut h = RunHq(b, len);
                // For a pure tone x_(n+1) = e^(iw) x_n, so phi11, phi22 and |phi12| are equal up
                // to rounding and end effects and the determinant vanishes. With alpha1 = 0,
                // alpha0 is -phi01/phi11 = -e^(iw), and the sum here should be 0.
                const double e = std::abs(Q29(h.a0) + std::exp(Cd(0, w)));
                worst = std::max(worst, e);
                worstCount += e > 1e-3 || h.a1.re != 0 || h.a1.im != 0;
            }
        }
    }
    EXPECT_EQ(worstCount, 0) << "worst |alpha0 + e^(iw)| " << worst;
    {
        Band b(40);  // the tone of the review: amplitude 1e8, w = 2.5, len 16
        for (int32_t j = 0; j < 40; ++j) {
            b.Set(j, static_cast<int32_t>(std::lrint(1e8 * std::cos(2.5 * j))),
                  static_cast<int32_t>(std::lrint(1e8 * std::sin(2.5 * j))));
        }
        const HqOut h = RunHq(b, 16);
        EXPECT_LT(std::abs(Q29(h.a0) + std::exp(Cd(0, 2.5))), 1e-6);
        EXPECT_TRUE(h.a1.re == 0 && h.a1.im == 0);
    }
    std::mt19937 rng(8);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> u(-3.14, 3.14);
    double worstPrediction = 0;
    int zeroed = 0;
    for (int i = 0; i < 2000; ++i) {
        const double amplitude = std::ldexp(1.0, 10 + i % 19), w = u(rng);
        // The first four amplitudes, 2^10 to 2^13, get no noise because rounding to integers
        // already disturbs them enough. From 2^14 on, noise lies 90 to 100 dB down; at 2^14 and 90
        // dB sigma is about 0.5, the size of a rounding step.
        const double sigma = i % 19 < 4 ? 0.0 : amplitude * std::pow(10.0, -(90 + i % 11) / 20.0);
        const int32_t len = 2 + i % 37;
        Band b(40);
        for (int32_t j = 0; j < 40; ++j) {
            const Cd v = amplitude * std::exp(Cd(0, w * j)) + sigma * Cd(noise(rng), noise(rng));
            b.Set(j, static_cast<int32_t>(std::lrint(v.real())),
                  static_cast<int32_t>(std::lrint(v.imag())));
        }
        const HqOut h = RunHq(b, len);
        zeroed += h.a0.re == 0 && h.a0.im == 0 && h.a1.re == 0 && h.a1.im == 0;
        // The prediction equation divided by x_(n+1), which leaves alpha0 + alpha1 e^(-iw) +
        // e^(iw) = 0. It judges the pair together, because on a nearly singular band many
        // different pairs predict the tone equally well.
        worstPrediction = std::max(
            worstPrediction,
            std::abs(Q29(h.a0) + Q29(h.a1) * std::exp(Cd(0, -w)) + std::exp(Cd(0, w))));
    }
    EXPECT_EQ(zeroed, 0);
    EXPECT_LT(worstPrediction, 1e-3);
}

// Samples near 2^29 over 38 slots: the 64-bit covariance sums need a further block shift.
TEST_P(SbrPredictFixed, FullScaleBandsKeepTheirAccuracy) {
    // At magnitude 2^29 an energy sum over 38 slots is about 38 * 2^58 = 1.1e19, above the int64
    // limit of 9.2e18. The second amplitude fills the int32 range, so the samples need shifting
    // down first as well.
    for (double amplitude : {536870911.0, 2147483647.0}) {
        for (double w : {0.3, 1.7, -2.6}) {
            Band b(40);
            std::mt19937 rng(static_cast<uint32_t>(w * 100 + 500));
            // The offset keeps the seed positive before the unsigned conversion: w = -2.6 gives
            // about 240.
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            for (int32_t j = 0; j < 40; ++j) {
                // A phase jitter of up to 0.02 radians keeps the band from being an exact tone,
                // and it explains the loose 0.05 allowed on the prediction below.
                const Cd v = amplitude * std::polar(1.0, w * j + 0.02 * u(rng));
                b.Set(j, static_cast<int32_t>(v.real()), static_cast<int32_t>(v.imag()));
            }
            const Ref hq = Reference(b.Complex(), 38, 1.0);
            const HqOut h = RunHq(b, 38);
            // Nearly a single exponential: alpha0 close to -e^(iw) whatever alpha1 does.
            EXPECT_NEAR(std::abs(Q29(h.a0) + Q29(h.a1) * std::exp(Cd(0, -w)) + std::exp(Cd(0, w))),
                        0, 0.05)
                << amplitude << " " << w;
            const Ref lp = Reference(b.Real(), 38, 1.0 - std::ldexp(1.0, -20));
            const LpOut l = RunLp(b, 38, 1);
            EXPECT_NEAR(l.refl / kQ29, lp.refl, 4e-6) << amplitude << " " << w;
            // The alphas are compared one by one only where the determinant is far enough from
            // zero; elsewhere the prediction check above has to do.
            if (hq.conditioning > 0.05) {
                EXPECT_NEAR(std::abs(Q29(h.a0) - hq.alpha0), 0,
                            4e-6 * std::max(1.0, std::abs(hq.alpha0)));
            }
        }
    }
}

TEST_P(SbrPredictFixed, ReadsOnlyRowsZeroToLenPlusOne) {
    for (int32_t len = 1; len <= 38; ++len) {
        const Band b = MakeBand(len, 24, len);
        const auto hqRows = b.HqRows();
        const auto lpRows = b.LpRows();
        // The guarded buffers hold copies of the row pointer tables, not the samples: exactly len
        // + 2 pointers placed against the guard, so fetching a pointer for row len + 2 would run
        // into it. The pointers still refer to b.
        std::vector<uint8_t> hqBytes(hqRows.size() * sizeof(void*)),
            lpBytes(lpRows.size() * sizeof(void*));
        std::memcpy(hqBytes.data(), hqRows.data(), hqBytes.size());
        std::memcpy(lpBytes.data(), lpRows.data(), lpBytes.size());
        zeltest::GuardedBuffer hq(hqBytes, zeltest::GuardedBuffer::kEndAtGuard);
        zeltest::GuardedBuffer lp(lpBytes, zeltest::GuardedBuffer::kEndAtGuard);
        const HqOut h = RunHq(reinterpret_cast<const zelComplex32s* const*>(hq.data()), len);
        const LpOut l1 = RunLp(reinterpret_cast<const int32_t* const*>(lp.data()), len, 1);
        const LpOut l0 = RunLp(reinterpret_cast<const int32_t* const*>(lp.data()), len, 0);
        const HqOut hRef = RunHq(b, len);
        // The structs consist of int32 fields without padding, so comparing their bytes compares
        // the values.
        EXPECT_EQ(std::memcmp(&h, &hRef, sizeof h), 0) << len;
        // A nonzero refl shows that the call processed the rows and did not take the early exit
        // that also reads nothing.
        EXPECT_NE(l1.refl, 0) << len;
        EXPECT_NE(l0.refl, 0) << len;
    }
}

TEST_P(SbrPredictFixed, UnusableLengthsAndSilentBandsGiveZeros) {
    const Band b = MakeBand(38, 20, 3);
    zeltest::GuardedBuffer none({}, zeltest::GuardedBuffer::kEndAtGuard);  // no row to read
    // Lengths outside 1..38 must write zeros over the initial -5 and still report StatusOk,
    // without fetching a row pointer from the empty table. INT_MAX is also where computing len + 2
    // in 32 bits would overflow.
    for (int32_t len : {-3, -2, -1, 0, 39, 40, INT_MAX, INT_MIN}) {
        const HqOut h = RunHq(reinterpret_cast<const zelComplex32s* const*>(none.data()), len);
        const LpOut l = RunLp(reinterpret_cast<const int32_t* const*>(none.data()), len, 1);
        EXPECT_TRUE(h.a0.re == 0 && h.a0.im == 0 && h.a1.re == 0 && h.a1.im == 0) << len;
        EXPECT_TRUE(l.a0 == 0 && l.a1 == 0 && l.refl == 0) << len;
    }
    // Here the rows are read but phi11 is 0, so the zeros have to come from the handling of an
    // empty denominator, for both flag values.
    Band silent(40);
    for (int32_t j = 0; j < 40; ++j) silent.Set(j, 0, 0);
    for (int32_t len : {1, 38}) {
        const HqOut h = RunHq(silent, len);
        const LpOut l = RunLp(silent, len, 1);
        EXPECT_TRUE(h.a0.re == 0 && h.a0.im == 0 && h.a1.re == 0 && h.a1.im == 0);
        EXPECT_TRUE(l.a0 == 0 && l.a1 == 0 && l.refl == 0);
        EXPECT_EQ(RunLp(silent, len, 0).refl, 0);
    }
}

// Where the two forms have two implementations, both give the same bits.
TEST(SbrPredictFixedVariants, VariantsAgreeWhereTheyDiffer) {
    // With one implementation for both functions there is nothing to compare, and the test passes
    // without running a band.
    if (!zeltest::VariantsCanDiffer(
            {"zelsPredictOneCoef_SBRHQ_32sc_D2L", "zelsPredictOneCoef_SBRLP_32s_D2L"}))
        return;
    for (int32_t len : {1, 17, 38}) {
        const Band b = MakeBand(len, 27, 40 + len);
        HqOut h[2];
        LpOut l[2];
        for (uint32_t v = 0; v < 2; ++v) {
            // The scope lives for one loop pass, so variant 0 is released before variant 1 is
            // selected.
            zeltest::VariantScope scope(v);
            h[v] = RunHq(b, len);
            l[v] = RunLp(b, len, 1);
        }
        EXPECT_EQ(std::memcmp(&h[0], &h[1], sizeof h[0]), 0);
        EXPECT_EQ(std::memcmp(&l[0], &l[1], sizeof l[0]), 0);
    }
}

}  // namespace

// The one-band steps written out one by one, in 64-bit arithmetic, with a flag for every place
// where a 32-bit implementation would wrap or shift by 32 or more: where it does not, the library's
// results must be the same bits.
namespace stepwise {

int Clz(uint32_t x) {
    // __builtin_clz has no defined result for 0, so that input is answered separately with the
    // full width.
    return x ? __builtin_clz(x) : 32;
}
int32_t Hi(int64_t a, int64_t b) {
    // The high word of the product, rounded down. Each use scales by 2^-32: Hi(2^30, 2^30) is
    // 2^28. The callers' shifts exist to make up for this factor.
    return static_cast<int32_t>((a * b) >> 32);
}

struct Recip {
    int64_t r;
    int n;
};
Recip Reciprocal(int32_t x) {
    // x must be positive. n leaves the sign bit clear and puts the top set bit at position 30.
    const int n = Clz(static_cast<uint32_t>(x)) - 1;
    const int64_t y = int64_t{x} << n;
    // 0x15555555 is 2/3 in Q29, the first guess for 2^31 / y, which lies between 1 and 2. The
    // guess is worst at y = 2^30, where it is short by a relative 2/3.
    int64_t r = 16 * int64_t{Hi(0x15555555, (1 << 29) - Hi(0x15555555, y))};
    // Each Newton step squares the relative error. This loop and the step above make five, so 2/3
    // shrinks to (2/3)^32, about 2.3e-6, which is where the accuracy quoted throughout these tests
    // comes from. The factor 16 restores the scale lost in the two high words.
    for (int i = 0; i < 4; ++i) r = 16 * int64_t{Hi(r, (1 << 29) - Hi(y, r))};
    return {r, n};
}

struct Result {
    int32_t a0re = 0, a0im = 0, a1re = 0, a1im = 0, refl = 0;
    // Once this is false the other fields carry no expectation, so the caller must test it before
    // using them.
    bool comparable = true;
};

// q 2^shift as a 32-bit shift would give it, noting a wrap.
int32_t Shifted(int64_t q, int shift, Result* r) {
    // q is a 32-bit value, so with shifts up to 31 the product below is exact in 64 bits and the
    // range test sees the true value. For example, q = 2^28 shifted by 3 gives 2^31, one past
    // INT32_MAX, and clears comparable.
    if (shift >= 32) {
        r->comparable = false;
        return 0;
    }
    const int64_t v = q * (int64_t{1} << shift);
    if (v < INT32_MIN || v > INT32_MAX) r->comparable = false;
    return static_cast<int32_t>(v);
}

// x: rows 0 .. len + 1 of (re, im); real form when im is all zero and `real` is set.
Result Run(const std::vector<std::pair<int32_t, int32_t>>& x, int32_t len, bool real,
           int32_t flag) {
    Result out;
    int64_t mx = INT32_MIN, mn = INT32_MAX;
    uint32_t trueMax = 0;
    for (int32_t j = 0; j < len + 2; ++j) {
        for (int64_t v : {int64_t{x[j].first}, int64_t{x[j].second}}) {
            // A value that raises the maximum is not tried as a minimum. For -100, 50, 20 the scan
            // ends with mx = 50 and mn = 20, so m is 50 although the true peak is 100; trueMax
            // exists to catch that.
            if (v > mx) {
                mx = v;
            } else if (v < mn) {
                mn = v;
            }
            trueMax = std::max<uint32_t>(trueMax, static_cast<uint32_t>(v < 0 ? -v : v));
            if (real) break;
        }
    }
    const int64_t m = std::max(-mn, mx);
    if (m != trueMax) out.comparable = false;  // a scan of the maxima alone misses the minimum
    if (m == 0) return out;
    // c counts the spare bits above the peak, and s shifts right until there are two. A peak of
    // 2^30 has c = 0 and s = 2 and becomes 2^28; a peak of 2^31 has c = -1 and s = 3.
    const int c = Clz(static_cast<uint32_t>(m)) - 1;
    const int s = 2 - std::min(c, 2);
    std::vector<int64_t> re(len + 2), im(len + 2);
    for (int32_t j = 0; j < len + 2; ++j)
        re[j] = x[j].first >> s, im[j] = real ? 0 : x[j].second >> s;
    // The sums are plain int64, so the caller has to keep them in range. With a scaled peak of
    // 2^28, 38 complex products add up to at most 38 * 2^57, about 5.5e18, which fits.
    int64_t p[10] = {};  // p01 re im, p02, p11, p12, p22
    for (int32_t n = 0; n < len; ++n) {
        auto acc = [&](int64_t* d, int a, int b) {
            d[0] += re[a] * re[b] + im[a] * im[b];
            d[1] += im[a] * re[b] - re[a] * im[b];
        };
        acc(p + 0, n + 2, n + 1);
        acc(p + 2, n + 2, n);
        acc(p + 4, n + 1, n + 1);
        acc(p + 6, n + 1, n);
        acc(p + 8, n, n);
    }
    auto normalise = [](const int64_t* v, int count, int32_t* dst) {
        uint32_t h = 0, l = 0;
        for (int i = 0; i < count; ++i) {
            const uint64_t a =
                v[i] < 0 ? 0 - static_cast<uint64_t>(v[i]) : static_cast<uint64_t>(v[i]);
            h |= static_cast<uint32_t>(a >> 32), l |= static_cast<uint32_t>(a);
        }
        // All entries share one shift, since the later quotients need their ratios intact. ORing
        // the magnitudes finds the top bit of the largest: 34 leading zeros put it at bit 29, the
        // target, so the shift is the distance from 34.
        const int lz = h ? Clz(h) : 32 + Clz(l);
        for (int i = 0; i < count; ++i) {
            dst[i] = static_cast<int32_t>(lz < 34 ? v[i] >> (34 - lz)
                                                  : v[i] * (int64_t{1} << (lz - 34)));
        }
    };
    // Flag 0 normalises phi01 and phi11 without the other sums, so a large phi22 cannot push phi11
    // down to a few units. The alphas stay at zero.
    if (real && flag == 0) {
        const int64_t two[2] = {p[0], p[4]};
        int32_t c2[2];
        normalise(two, 2, c2);
        if (c2[1] != 0) {
            const Recip r = Reciprocal(c2[1]);
            // 1/c11 is r 2^(n - 60), so the quotient in Q29 is c01 r 2^(n - 31). Hi has already
            // taken 2^-32, which leaves a shift of n + 1. The clamp to 2^29 is the -1..1 range of
            // refl.
            out.refl = static_cast<int32_t>(std::clamp<int64_t>(
                -int64_t{Hi(c2[0], r.r)} * (int64_t{1} << (r.n + 1)), -(1 << 29), 1 << 29));
        }
        return out;
    }
    int32_t v[10];
    normalise(p, 10, v);
    const int32_t c01r = v[0], c01i = v[1], c02r = v[2], c02i = v[3], c11 = v[4], c12r = v[6],
                  c12i = v[7], c22 = v[8];
    int32_t d;
    if (real) {
        // Twice 0x7FFFF800 over 2^32 equals 1 - 2^-20, the same factor that Reference takes as
        // relax for the real form.
        d = Hi(c11, c22) - 2 * Hi(0x7FFFF800, Hi(c12r, c12r));
    } else {
        // d of 1 or 2 lies within the truncation of a singular band's determinant
        d = Hi(c22, c11) - Hi(c12r, c12r) - Hi(c12i, c12i);
        if (d <= 2) d = 0;
    }
    int32_t a1r = 0, a1i = 0;
    if (d > 0) {
        const Recip r = Reciprocal(d);
        if (real) {
            // Numerator and determinant are both high words of products of normalised sums, so
            // their scales cancel and the shift is n + 1 as for refl.
            a1r = Shifted(Hi(Hi(c01r, c12r) - Hi(c02r, c11), r.r), r.n + 1, &out);
        } else {
            a1r = Shifted(Hi(Hi(c12r, c01r) - Hi(c02r, c11) - Hi(c12i, c01i), r.r), r.n + 1, &out);
            a1i = Shifted(Hi(Hi(c12r, c01i) - Hi(c02i, c11) + Hi(c12i, c01r), r.r), r.n + 1, &out);
        }
    }
    int32_t a0r = 0, a0i = 0;
    // From here on c11 is at least 2^22, so its reciprocal has n of at most 8, and the division
    // never meets a zero.
    if (c11 < (1 << 22)) {
        out.comparable = false;  // the library works from the exact sums here
        return out;
    }
    const Recip r11 = Reciprocal(c11);
    if (real) {
        // Hi(c12r, a1r) with a1r in Q29 is one eighth of the product, so c01r is shifted down by 3
        // to match. The final shift is n + 4 instead of n + 1 to give those three bits back.
        a0r = Shifted(-int64_t{Hi((c01r >> 3) + Hi(c12r, a1r), r11.r)}, r11.n + 4, &out);
        const int64_t rf = -int64_t{Hi(c01r, r11.r)} * (int64_t{1} << (r11.n + 1));
        if (r11.n + 1 >= 32 || rf < INT32_MIN || rf > INT32_MAX) out.comparable = false;
        out.refl = static_cast<int32_t>(std::clamp<int64_t>(rf, -(1 << 29), 1 << 29));
    } else {
        a0r = Shifted(-int64_t{Hi((c01r >> 3) + Hi(c12r, a1r) + Hi(c12i, a1i), r11.r)}, r11.n + 4,
                      &out);
        // The signs come from alpha1 times conj(phi12), whose imaginary part is a1i c12r - a1r
        // c12i.
        a0i = Shifted(-int64_t{Hi((c01i >> 3) - Hi(c12i, a1r) + Hi(c12r, a1i), r11.r)}, r11.n + 4,
                      &out);
    }
    // In Q29 a magnitude of 4 is 2^31, and the high word of its square is 2^30, so this is the
    // |alpha| >= 4 test. refl was stored before it and survives when the alphas are dropped.
    const bool unstable = int64_t{Hi(a0r, a0r)} + Hi(a0i, a0i) >= (1 << 30) ||
                          int64_t{Hi(a1r, a1r)} + Hi(a1i, a1i) >= (1 << 30);
    if (!unstable) out.a0re = a0r, out.a0im = a0i, out.a1re = a1r, out.a1im = a1i;
    return out;
}

}  // namespace stepwise

namespace {

TEST_P(SbrPredictFixed, SameBitsAsTheStepsWhereNothingWraps) {
    int compared = 0;
    for (int32_t len = 1; len <= 38; ++len) {
        // The exponents cover both shift paths: up to 2^28 the samples go in unshifted, while 2^30
        // loses two bits first.
        for (int e : {6, 14, 22, 27, 28, 30}) {
            for (uint32_t seed = 0; seed < 6; ++seed) {
                const Band b = MakeBand(len, e, 7000 * len + 31 * e + seed);
                std::vector<std::pair<int32_t, int32_t>> cx(len + 2), rx(len + 2);
                for (int32_t j = 0; j < len + 2; ++j) {
                    cx[j] = {b.hq[j * 5 + Band::kBand].re, b.hq[j * 5 + Band::kBand].im};
                    // The real form has its own samples in lp, not the real parts of hq, so it
                    // needs its own input with the imaginary parts set to zero.
                    rx[j] = {b.lp[j * 5 + Band::kBand], 0};
                }
                const stepwise::Result h = stepwise::Run(cx, len, false, 1);
                if (h.comparable) {
                    const HqOut got = RunHq(b, len);
                    EXPECT_EQ(got.a0.re, h.a0re) << len << " " << e << " " << seed;
                    EXPECT_EQ(got.a0.im, h.a0im) << len << " " << e << " " << seed;
                    EXPECT_EQ(got.a1.re, h.a1re) << len << " " << e << " " << seed;
                    EXPECT_EQ(got.a1.im, h.a1im) << len << " " << e << " " << seed;
                    ++compared;
                }
                for (int32_t flag : {0, 1}) {
                    const stepwise::Result l = stepwise::Run(rx, len, true, flag);
                    if (!l.comparable) continue;
                    const LpOut got = RunLp(b, len, flag);
                    EXPECT_EQ(got.a0, l.a0re) << len << " " << e << " " << seed << " flag " << flag;
                    EXPECT_EQ(got.a1, l.a1re) << len << " " << e << " " << seed << " flag " << flag;
                    EXPECT_EQ(got.refl, l.refl)
                        << len << " " << e << " " << seed << " flag " << flag;
                    ++compared;
                }
            }
        }
    }
    std::printf("compared %d bands bit for bit\n", compared);
    // 38 lengths, 6 levels, 6 seeds and 3 runs give at most 4104 comparisons. Requiring over 2000
    // guards against stepwise::Run marking so many bands as not comparable that the test proves
    // little.
    EXPECT_GT(compared, 2000);
}

}  // namespace
