// Float SBR prediction coefficients: the three forms against the covariance method in double,
// their agreement, band independence of the grouping (finite samples bit for bit, non-finite
// ones NaN in every grouping or none), the stability limit, degenerate bands, rows read,
// alignment and argument checks, under each distinct code variant.
#include <gtest/gtest.h>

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

// Rows of complex samples, rows x bands, with the planar, interleaved and real views.
struct Rows {
    // Each case sizes rows as len + 2, because slot n of the prediction uses rows n, n + 1 and n +
    // 2.
    int32_t bands, rows;
    std::vector<float> re, im;          // planar, row-major
    std::vector<zelComplex32f> packed;  // interleaved, row-major
    // The vectors start at zero, so a band that is not set afterwards is silent.
    Rows(int32_t numBands, int32_t numRows)
        : bands(numBands),
          rows(numRows),
          re(numBands * numRows),
          im(numBands * numRows),
          packed(numBands * numRows) {}
    // Writes one sample to both layouts. Keep going through this method when changing samples: a
    // direct write to re, im or packed would make the planar and interleaved forms see different
    // input.
    void Set(int32_t j, int32_t k, std::complex<float> v) {
        re[j * bands + k] = v.real();
        im[j * bands + k] = v.imag();
        packed[j * bands + k] = {v.real(), v.imag()};
    }
    std::complex<float> At(int32_t j, int32_t k) const {
        return {re[j * bands + k], im[j * bands + k]};
    }
    std::vector<const float*> RePtrs(int32_t first = 0) const { return Ptrs(re, first); }
    std::vector<const float*> ImPtrs(int32_t first = 0) const { return Ptrs(im, first); }
    // The returned pointers address this object's own storage, so the Rows must outlive them. A
    // non-zero first moves every row pointer on by that many bands, which makes band first the
    // callee's band 0; first plus the bands requested must not exceed bands.
    std::vector<const zelComplex32f*> PackedPtrs(int32_t first = 0) const {
        std::vector<const zelComplex32f*> p(rows);
        for (int32_t j = 0; j < rows; ++j) p[j] = packed.data() + j * bands + first;
        return p;
    }
    std::vector<const float*> Ptrs(const std::vector<float>& v, int32_t first) const {
        std::vector<const float*> p(rows);
        for (int32_t j = 0; j < rows; ++j) p[j] = v.data() + j * bands + first;
        return p;
    }
};

// Random bands (white, or second-order autoregressive with random stable poles).
Rows MakeRows(int32_t bands, int32_t len, bool real, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Rows r(bands, len + 2);
    for (int32_t k = 0; k < bands; ++k) {
        // Even bands are white noise and odd bands are autoregressive, so neighbours in one call
        // have very different statistics.
        const bool ar = k % 2 == 1;
        // The radius lies between 0.5 and 0.95, inside the unit circle, so the recursion stays
        // bounded over the longest rows.
        const double rad = 0.5 + 0.45 * std::fabs(u(rng)), ang = 3.1 * u(rng);
        const Cd pole = real ? Cd(rad * std::cos(ang), 0) : std::polar(rad, ang);
        // A complex band has a double pole at p, from (1 - p/z)^2, hence a1 = 2p and a2 = -p^2. A
        // real band needs a conjugate pair to keep its coefficients real, hence 2 rad cos(ang) and
        // -rad^2.
        const Cd a1 = real ? Cd(2 * rad * std::cos(ang), 0) : 2.0 * pole;
        const Cd a2 = real ? Cd(-rad * rad, 0) : -pole * pole;
        Cd p1 = 0, p2 = 0;
        for (int32_t j = 0; j < len + 2; ++j) {
            const Cd e(u(rng), real ? 0.0f : u(rng));
            const Cd x = ar ? a1 * p1 + a2 * p2 + 0.3 * e : e;
            p2 = p1;
            p1 = x;
            // The recursion continues in double and only the stored sample is rounded. Reference
            // reads the stored floats back, so this rounding is common to both sides and does not
            // count as error.
            r.Set(j, k,
                  std::complex<float>(static_cast<float>(x.real()), static_cast<float>(x.imag())));
        }
    }
    return r;
}

struct RefCoef {
    Cd alpha0, alpha1;
    double conditioning;  // d / (phi11 phi22): small means the result is ill-determined
};

// The covariance method in double, with the relaxation r = 1 - 2^-20.
RefCoef Reference(const Rows& r, int32_t k, int32_t len) {
    // Row n + 2 is the sample being predicted, row n + 1 is one slot back and row n two slots
    // back. The suffixes of p01, p02 and p12 are these delays, so p12 correlates the two past
    // samples.
    Cd p01 = 0, p02 = 0, p12 = 0;
    double p11 = 0, p22 = 0;
    for (int32_t n = 0; n < len; ++n) {
        const Cd x0(r.At(n, k)), x1(r.At(n + 1, k)), x2(r.At(n + 2, k));
        p01 += x2 * std::conj(x1);
        p02 += x2 * std::conj(x0);
        p12 += x1 * std::conj(x0);
        p11 += std::norm(x1);
        p22 += std::norm(x0);
    }
    // The relaxation keeps d above zero when the two past samples are fully correlated. With len
    // 1, |p12|^2 equals p11 p22, so the plain determinant would vanish while this one is 2^-20 p11
    // p22.
    const double d = p22 * p11 - (1.0 - std::ldexp(1.0, -20)) * std::norm(p12);
    // A zero d, as with silent past rows, gives alpha1 = 0 instead of a division by zero.
    RefCoef c{0.0, d != 0 ? (p01 * p12 - p02 * p11) / d : 0.0, 0};
    // alpha0 is solved from the alpha1 just found, so it must come second and before the limit
    // below can clear alpha1.
    c.alpha0 = p11 > 0 ? -(p01 + c.alpha1 * std::conj(p12)) / p11 : 0.0;
    // The limit is a magnitude of 4, inclusive, tested on the square. One coefficient reaching it
    // clears both, since alpha0 was derived for that particular alpha1.
    if (std::norm(c.alpha0) >= 16 || std::norm(c.alpha1) >= 16) c.alpha0 = c.alpha1 = 0;
    // By the Cauchy-Schwarz inequality this runs from about 2^-20 for fully correlated past
    // samples to 1 for uncorrelated ones. Bands without energy get 0 and so count as
    // ill-determined.
    c.conditioning = p11 > 0 && p22 > 0 ? d / (p11 * p22) : 0;
    return c;
}

// Outputs are preset to 9, which the magnitude limit of 4 rules out as a finite result, so an
// element the call leaves unwritten shows up in the comparisons.
struct Coefs {
    std::vector<zelComplex32f> a0, a1;
    explicit Coefs(int32_t n)
        : a0(n, zelComplex32f{9.0f, 9.0f}), a1(n, zelComplex32f{9.0f, 9.0f}) {}
};

// Runs the planar form on numBands bands starting at band first and gathers its four output arrays
// into the interleaved Coefs, so that results of different forms can be compared directly.
// numBands may be smaller than r.bands.
Coefs RunPlanar(const Rows& r, int32_t numBands, int32_t len, int32_t first = 0) {
    std::vector<float> a0r(numBands, 9), a0i(numBands, 9), a1r(numBands, 9), a1i(numBands, 9);
    auto pr = r.RePtrs(first), pi = r.ImPtrs(first);
    // EXPECT is used because ASSERT cannot return from a function that has a result. After a
    // failed status the test goes on with whatever the outputs hold.
    EXPECT_EQ(zelsPredictCoef_SBR_C_32f_D2L(pr.data(), pi.data(), a0r.data(), a0i.data(),
                                            a1r.data(), a1i.data(), numBands, len),
              StatusOk);
    Coefs c(numBands);
    for (int32_t k = 0; k < numBands; ++k) {
        c.a0[k] = {a0r[k], a0i[k]};
        c.a1[k] = {a1r[k], a1i[k]};
    }
    return c;
}

Coefs RunPacked(const Rows& r, int32_t numBands, int32_t len, int32_t first = 0) {
    Coefs c(numBands);
    auto p = r.PackedPtrs(first);
    EXPECT_EQ(zelsPredictCoef_SBR_C_32fc_D2L(p.data(), c.a0.data(), c.a1.data(), numBands, len),
              StatusOk);
    return c;
}

// Passes only the real parts of the rows and fills the imaginary parts of the result with +0. A
// complex form may produce -0 there, so compare the two by value and not with SameBits.
Coefs RunReal(const Rows& r, int32_t numBands, int32_t len, int32_t first = 0) {
    std::vector<float> a0(numBands, 9), a1(numBands, 9);
    auto p = r.RePtrs(first);
    EXPECT_EQ(zelsPredictCoef_SBR_R_32f_D2L(p.data(), a0.data(), a1.data(), numBands, len),
              StatusOk);
    Coefs c(numBands);
    for (int32_t k = 0; k < numBands; ++k) {
        c.a0[k] = {a0[k], 0};
        c.a1[k] = {a1[k], 0};
    }
    return c;
}

// Stricter than == on floats in one way and looser in another: -0 differs from +0, while two NaNs
// with identical bits are equal. The size test comes first so that memcmp stays inside b.
bool SameBits(const Coefs& a, const Coefs& b) {
    return a.a0.size() == b.a0.size() &&
           std::memcmp(a.a0.data(), b.a0.data(), a.a0.size() * sizeof(zelComplex32f)) == 0 &&
           std::memcmp(a.a1.data(), b.a1.data(), a.a1.size() * sizeof(zelComplex32f)) == 0;
}

Cd ToCd(zelComplex32f v) {
    return {v.re, v.im};
}

class SbrPredictFloat : public testing::TestWithParam<uint32_t> {
protected:
    // Being a fixture member, the scope is built from the parameter before the test body starts
    // and lasts until the body has ended, so the helpers called from it run under the same
    // variant.
    zeltest::VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, SbrPredictFloat,
                         ZELTEST_VARIANTS_OF("zelsPredictCoef_SBR_C_32f_D2L",
                                             "zelsPredictCoef_SBR_C_32fc_D2L",
                                             "zelsPredictCoef_SBR_R_32f_D2L"));

TEST_P(SbrPredictFloat, FormsMatchTheDoubleCovarianceMethod) {
    double worst = 0;
    int checked = 0;
    for (bool real : {false, true}) {
        for (int32_t numBands = 1; numBands <= 9; ++numBands) {
            for (int32_t len : {1, 2, 3, 7, 16, 38}) {
                // The seed depends only on the case, so a failure can be repeated: 4 complex bands
                // of length 7 use 4007.
                const Rows r = MakeRows(numBands, len, real, 1000 * numBands + len + real);
                const Coefs got = real ? RunReal(r, numBands, len) : RunPlanar(r, numBands, len);
                for (int32_t k = 0; k < numBands; ++k) {
                    const RefCoef ref = Reference(r, k, len);
                    // Length 1 gives a conditioning of about 2^-20, so those bands are run but not
                    // compared here.
                    if (ref.conditioning < 0.05) continue;  // ill-determined: rounding decides
                    // The error is relative once the coefficient magnitudes sum to more than 1 and
                    // absolute below that, so tiny coefficients do not inflate it. With magnitudes
                    // 1.5 and 0.5, a difference of 4e-6 counts as 2e-6.
                    const double scale = std::max(1.0, std::abs(ref.alpha0) + std::abs(ref.alpha1));
                    const double e = std::max(std::abs(ToCd(got.a0[k]) - ref.alpha0),
                                              std::abs(ToCd(got.a1[k]) - ref.alpha1)) /
                                     scale;
                    worst = std::max(worst, e);
                    ++checked;
                }
            }
        }
    }
    // Guards against the filter discarding nearly everything. The loops visit 540 bands, and at
    // most 450 remain once length 1 is filtered out.
    EXPECT_GT(checked, 200);
    EXPECT_LT(worst, 6e-6);  // measured 3.8e-6
    std::printf("worst relative error %.3g over %d bands\n", worst, checked);
}

TEST_P(SbrPredictFloat, ThreeFormsAgree) {
    for (int32_t numBands : {1, 3, 4, 7, 9}) {
        for (int32_t len : {1, 5, 38}) {
            const Rows c = MakeRows(numBands, len, false, 77 + numBands + len);
            EXPECT_TRUE(SameBits(RunPlanar(c, numBands, len), RunPacked(c, numBands, len)))
                << numBands << " " << len;
            // A complex form on real rows gives the real form's values.
            const Rows r = MakeRows(numBands, len, true, 99 + numBands + len);
            // These are compared by value, not by bits, because the zero imaginary parts may carry
            // either sign.
            const Coefs a = RunReal(r, numBands, len), b = RunPacked(r, numBands, len);
            for (int32_t k = 0; k < numBands; ++k) {
                EXPECT_EQ(a.a0[k].re, b.a0[k].re);
                EXPECT_EQ(a.a1[k].re, b.a1[k].re);
                EXPECT_EQ(b.a0[k].im, 0.0f);
                EXPECT_EQ(b.a1[k].im, 0.0f);
            }
        }
    }
}

// Band k of a call over nine bands, as a one-band result.
Coefs BandOf(const Coefs& all, int32_t k) {
    // Copies the band into a Coefs of size 1, since SameBits also demands equal sizes.
    Coefs one(1);
    one.a0[0] = all.a0[k];
    one.a1[0] = all.a1[k];
    return one;
}

TEST_P(SbrPredictFloat, ABandGivesTheSameBitsInAGroupAndAlone) {
    for (bool real : {false, true}) {
        const Rows r = MakeRows(9, 38, real, 5 + real);
        const Coefs planar = real ? RunReal(r, 9, 38) : RunPlanar(r, 9, 38);
        const Coefs packed = RunPacked(r, 9, 38);
        // The same row pointers with a smaller count cover bands 0 to 4, so each of them is
        // computed in a call over nine, over five and alone.
        const Coefs five = RunPacked(r, 5, 38);
        for (int32_t k = 0; k < 9; ++k) {
            // The offset k turns band k into the only band of the call, which also changes the
            // address its samples start at.
            const Coefs alone = real ? RunReal(r, 1, 38, k) : RunPlanar(r, 1, 38, k);
            EXPECT_TRUE(SameBits(alone, BandOf(planar, k))) << k;
            EXPECT_TRUE(SameBits(RunPacked(r, 1, 38, k), BandOf(packed, k))) << k;
            if (k < 5) {
                EXPECT_TRUE(SameBits(BandOf(five, k), BandOf(packed, k))) << k;
            }
        }
    }
}

// Non-finite samples: a band's outputs are NaN in every grouping or in none, and those that
// are not NaN keep their bits; only a NaN's sign and payload may follow the grouping.
TEST_P(SbrPredictFloat, NonFiniteBandsAreNaNInEveryGrouping) {
    // Copying the bits builds NaNs with a chosen sign and payload, which a numeric conversion
    // could not express.
    auto bitsOf = [](uint32_t u) {
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    };
    // The three bit patterns are NaNs, having a full exponent and a non-zero fraction. 3e38f is
    // finite, but its square overflows a float, so infinities can arise inside the computation
    // from finite input.
    const float specials[] = {bitsOf(0x7FC00000u), bitsOf(0xFFFFFFFFu), bitsOf(0x7F812345u),
                              INFINITY, -INFINITY, 3e38f};
    // Two NaNs match whatever their bits; otherwise the bits must be equal. A NaN in b alone also
    // fails, as its bits cannot equal those of a number.
    auto sameClass = [](zelComplex32f a, zelComplex32f b) {
        auto one = [](float x, float y) {
            return std::isnan(x) ? std::isnan(y) : std::memcmp(&x, &y, 4) == 0;
        };
        return one(a.re, b.re) && one(a.im, b.im);
    };
    int nanOutputs = 0;
    for (bool real : {false, true}) {
        for (int32_t len : {1, 3, 38}) {
            Rows r = MakeRows(9, len, real, 60 + len + real);
            for (int32_t k = 0; k < 9; ++k) {
                // The finite bands sit between damaged ones, so a NaN leaking from a neighbour in
                // the same group would be caught below.
                if (k % 3 == 2) continue;  // bands 2, 5 and 8 stay finite
                const float v = specials[(k + len) % 6];
                // Spreads the special value over different rows, always within 0 to len + 1. For
                // len 3 and band 4 it is row 31 % 5 = 1, holding specials[7 % 6], the second
                // entry.
                const int32_t j = (k * 7 + len) % (len + 2);
                r.Set(j, k, real ? std::complex<float>(v, 0) : std::complex<float>(v, -v));
            }
            using Run = Coefs (*)(const Rows&, int32_t, int32_t, int32_t);
            // The calls through run spell out the offset because a function pointer does not carry
            // default arguments.
            for (Run run : {real ? Run{RunReal} : Run{RunPlanar}, Run{RunPacked}}) {
                const Coefs all = run(r, 9, len, 0), five = run(r, 5, len, 0);
                for (int32_t k = 0; k < 9; ++k) {
                    const Coefs alone = run(r, 1, len, k);
                    EXPECT_TRUE(sameClass(alone.a0[0], all.a0[k]) &&
                                sameClass(alone.a1[0], all.a1[k]))
                        << real << " " << len << " " << k;
                    if (k < 5) {
                        EXPECT_TRUE(sameClass(five.a0[k], all.a0[k]) &&
                                    sameClass(five.a1[k], all.a1[k]))
                            << real << " " << len << " " << k;
                    }
                    nanOutputs += std::isnan(all.a0[k].re) + std::isnan(all.a1[k].re);
                    if (k % 3 == 2) {
                        EXPECT_FALSE(std::isnan(all.a0[k].re) || std::isnan(all.a1[k].re)) << k;
                    }
                }
            }
        }
    }
    // Without this count the test could pass with no NaN produced at all. Twelve runs with six
    // damaged bands and two real parts each give at most 144.
    EXPECT_GT(nanOutputs, 40);
}

// Rows 0 = 0, 1 = 1, 2 = v over len 1: d = 0 and alpha0 = -v.
Rows StepRows(int32_t bands, std::complex<float> v) {
    // The first past row is zero, so p22 = p12 = p02 = 0, while p11 = 1 and p01 = v. The products
    // involve only 0, 1 and v, so the expected result is exact.
    Rows r(bands, 3);
    for (int32_t k = 0; k < bands; ++k) {
        r.Set(0, k, 0.0f);
        r.Set(1, k, 1.0f);
        r.Set(2, k, v);
    }
    return r;
}

TEST_P(SbrPredictFloat, StabilityLimitInGroupsAndSingly) {
    // A magnitude of exactly 4 squares to 16 and is cleared; 3.99 squares to about 15.92 and is
    // kept. The imaginary cases show that the limit acts on the complex magnitude and not on the
    // real part alone.
    struct Case {
        std::complex<float> v;
        bool kept;
    } cases[] = {{-4.0f, false}, {{0.0f, -4.0f}, false}, {-3.99f, true}, {{0.0f, 3.99f}, true}};
    for (const Case& c : cases) {
        for (int32_t numBands : {1, 4, 5}) {
            const Rows r = StepRows(numBands, c.v);
            for (const Coefs& got : {RunPlanar(r, numBands, 1), RunPacked(r, numBands, 1)}) {
                for (int32_t k = 0; k < numBands; ++k) {
                    const std::complex<float> want = c.kept ? -c.v : 0.0f;
                    // Exact equality also accepts -0 for 0, which matters because negating v gives
                    // its zero part a minus sign.
                    EXPECT_EQ(got.a0[k].re, want.real()) << c.v << " " << numBands;
                    EXPECT_EQ(got.a0[k].im, want.imag()) << c.v << " " << numBands;
                    EXPECT_EQ(got.a1[k].re, 0.0f);
                    EXPECT_EQ(got.a1[k].im, 0.0f);
                }
            }
            // The real form sees only the real parts, so the two purely imaginary cases would
            // reach it as silence in the last row.
            if (c.v.imag() == 0) {
                const Coefs got = RunReal(r, numBands, 1);
                for (int32_t k = 0; k < numBands; ++k) {
                    EXPECT_EQ(got.a0[k].re, c.kept ? -c.v.real() : 0.0f);
                    EXPECT_EQ(got.a1[k].re, 0.0f);
                }
            }
        }
    }
}

TEST_P(SbrPredictFloat, SilentAndSingularBands) {
    const int32_t len = 6, bands = 5;
    Rows r(bands, len + 2);  // band 0 silent; the others zero in rows 0 .. len - 1
    for (int32_t k = 1; k < bands; ++k) {
        // Only the last slot has a non-zero past sample, row len. Then p22 = p12 = 0, alpha1 is 0
        // and alpha0 is minus row len + 1 over row len. For band 2 that is -(-1 + 0.5i) / (1 + i)
        // = 0.25 - 0.75i.
        r.Set(len, k, {0.5f * k, 1.0f});
        r.Set(len + 1, k, {-1.0f, 0.25f * k});
    }
    const Coefs got = RunPacked(r, bands, len);
    // With no energy at all the result must be exactly zero, not the NaN that 0 / 0 would give.
    EXPECT_EQ(ToCd(got.a0[0]), Cd(0));
    EXPECT_EQ(ToCd(got.a1[0]), Cd(0));
    for (int32_t k = 1; k < bands; ++k) {
        const Cd want = -Cd(r.At(len + 1, k)) / Cd(r.At(len, k));
        EXPECT_NEAR(std::abs(ToCd(got.a0[k]) - want), 0, 1e-6) << k;
        EXPECT_EQ(ToCd(got.a1[k]), Cd(0)) << k;
    }
    EXPECT_TRUE(SameBits(got, RunPlanar(r, bands, len)));
}

TEST_P(SbrPredictFloat, ReadsExactlyRowsZeroToLenPlusOne) {
    for (int32_t len : {1, 2, 38}) {
        const Rows r = MakeRows(6, len, false, 3 + len);
        // Row pointer arrays of len + 2 entries ending at an unreadable page.
        auto guarded = [](const auto& ptrs) {
            // Only the array of row pointers is copied against the guard; the samples stay in r,
            // which must remain alive. Fetching the pointer of row len + 2 would fault.
            std::vector<uint8_t> bytes(ptrs.size() * sizeof ptrs[0]);
            std::memcpy(bytes.data(), ptrs.data(), bytes.size());
            return std::make_unique<zeltest::GuardedBuffer>(bytes,
                                                            zeltest::GuardedBuffer::kEndAtGuard);
        };
        auto gr = guarded(r.RePtrs()), gi = guarded(r.ImPtrs()), gp = guarded(r.PackedPtrs());
        // One block holds four outputs of six bands, at offsets 0, 6, 12 and 18. The real form
        // later reuses the first two.
        std::vector<float> a(6 * 4);
        EXPECT_EQ(
            zelsPredictCoef_SBR_C_32f_D2L(reinterpret_cast<const float**>(gr->data()),
                                          reinterpret_cast<const float**>(gi->data()), a.data(),
                                          a.data() + 6, a.data() + 12, a.data() + 18, 6, len),
            StatusOk);
        std::vector<zelComplex32f> c0(6), c1(6);
        EXPECT_EQ(
            zelsPredictCoef_SBR_C_32fc_D2L(reinterpret_cast<const zelComplex32f**>(gp->data()),
                                           c0.data(), c1.data(), 6, len),
            StatusOk);
        EXPECT_EQ(zelsPredictCoef_SBR_R_32f_D2L(reinterpret_cast<const float**>(gr->data()),
                                                a.data(), a.data() + 6, 6, len),
                  StatusOk);
        // Every row up to len + 1 matters.
        const Coefs base = RunPacked(r, 6, len);
        for (int32_t j = 0; j < len + 2; ++j) {
            Rows changed = r;
            changed.Set(j, 2, changed.At(j, 2) + std::complex<float>(0.5f, -0.25f));
            const Coefs got = RunPacked(changed, 6, len);
            // A change in either coefficient is enough to prove that the row was read. The size 8
            // is one complex value of two floats.
            EXPECT_FALSE(std::memcmp(&got.a0[2], &base.a0[2], 8) == 0 &&
                         std::memcmp(&got.a1[2], &base.a1[2], 8) == 0)
                << "row " << j << " of len " << len;
        }
    }
}

TEST_P(SbrPredictFloat, UnalignedRowsGiveTheSameBits) {
    const Rows r = MakeRows(9, 20, false, 8);
    Rows shifted(10, 22);  // the same samples one float (or one complex) later in each row
    for (int32_t j = 0; j < 22; ++j) {
        for (int32_t k = 0; k < 9; ++k) shifted.Set(j, k + 1, r.At(j, k));
    }
    // Each row takes 18 floats, an even number, so the extra leading float puts every row at an
    // odd index: 1, 19, 37 and so on. Such rows are aligned for a float but straddle the usual
    // pairs.
    std::vector<float> odd(22 * 9 * 2 + 1);  // interleaved rows at an odd float offset
    std::vector<const zelComplex32f*> oddRows(22);
    for (int32_t j = 0; j < 22; ++j) {
        float* row = odd.data() + 1 + j * 18;
        for (int32_t k = 0; k < 9; ++k) {
            row[2 * k] = r.At(j, k).real();
            row[2 * k + 1] = r.At(j, k).imag();
        }
        oddRows[j] = reinterpret_cast<const zelComplex32f*>(row);
    }
    Coefs oddGot(9);
    ASSERT_EQ(
        zelsPredictCoef_SBR_C_32fc_D2L(oddRows.data(), oddGot.a0.data(), oddGot.a1.data(), 9, 20),
        StatusOk);
    const Coefs base = RunPacked(r, 9, 20);
    // Offset 1 skips the added band 0, and the row stride grows from 9 to 10 as well.
    EXPECT_TRUE(SameBits(base, RunPacked(shifted, 9, 20, 1)));
    EXPECT_TRUE(SameBits(base, RunPlanar(shifted, 9, 20, 1)));
    EXPECT_TRUE(SameBits(base, oddGot));
}

TEST_P(SbrPredictFloat, NothingWrittenWithoutBandsOrSlots) {
    const Rows r = MakeRows(4, 3, false, 1);
    // Zero and negative counts are both accepted as empty work: the status is StatusOk and the
    // outputs keep their preset 9, rather than being cleared to zero.
    for (auto [numBands, len] : {std::pair{0, 3}, {-1, 3}, {4, 0}, {4, -5}}) {
        const Coefs before(4);
        Coefs p(4);
        auto rows = r.PackedPtrs();
        EXPECT_EQ(
            zelsPredictCoef_SBR_C_32fc_D2L(rows.data(), p.a0.data(), p.a1.data(), numBands, len),
            StatusOk);
        EXPECT_TRUE(SameBits(p, before));
        // Sized for four outputs of four bands. Both following calls share it, and the loop after
        // them checks it for the two together.
        std::vector<float> v(16, 9.0f);
        auto re = r.RePtrs(), im = r.ImPtrs();
        EXPECT_EQ(zelsPredictCoef_SBR_C_32f_D2L(re.data(), im.data(), v.data(), v.data() + 4,
                                                v.data() + 8, v.data() + 12, numBands, len),
                  StatusOk);
        EXPECT_EQ(zelsPredictCoef_SBR_R_32f_D2L(re.data(), v.data(), v.data() + 4, numBands, len),
                  StatusOk);
        for (float x : v) EXPECT_EQ(x, 9.0f);
    }
}

TEST_P(SbrPredictFloat, NullPointers) {
    const Rows r = MakeRows(2, 2, false, 1);
    auto re = r.RePtrs(), im = r.ImPtrs();
    auto pk = r.PackedPtrs();
    float f[8];
    zelComplex32f c[4];
    const float* const* pr = re.data();
    // Each pass makes one of the six pointers null. The counts are 0, which alone would return
    // StatusOk, so this also fixes the order: pointers are checked before the empty-size exit.
    for (int i = 0; i < 6; ++i) {
        const float** a = i == 0 ? nullptr : const_cast<const float**>(pr);
        const float** b = i == 1 ? nullptr : im.data();
        EXPECT_EQ(
            zelsPredictCoef_SBR_C_32f_D2L(a, b, i == 2 ? nullptr : f, i == 3 ? nullptr : f + 2,
                                          i == 4 ? nullptr : f + 4, i == 5 ? nullptr : f + 6, 0, 0),
            StatusNullPointer)
            << i;
    }
    EXPECT_EQ(zelsPredictCoef_SBR_C_32fc_D2L(nullptr, c, c + 2, 2, 2), StatusNullPointer);
    EXPECT_EQ(zelsPredictCoef_SBR_C_32fc_D2L(pk.data(), nullptr, c + 2, 2, 2), StatusNullPointer);
    EXPECT_EQ(zelsPredictCoef_SBR_C_32fc_D2L(pk.data(), c, nullptr, 2, 2), StatusNullPointer);
    EXPECT_EQ(zelsPredictCoef_SBR_R_32f_D2L(nullptr, f, f + 2, 2, 2), StatusNullPointer);
    EXPECT_EQ(zelsPredictCoef_SBR_R_32f_D2L(re.data(), nullptr, f + 2, 2, 2), StatusNullPointer);
    EXPECT_EQ(zelsPredictCoef_SBR_R_32f_D2L(re.data(), f, nullptr, 2, 2), StatusNullPointer);
}

// Where the packed form has two implementations, both give the same bits.
TEST(SbrPredictFloatVariants, VariantsAgreeWhereTheyDiffer) {
    if (!zeltest::VariantsCanDiffer({"zelsPredictCoef_SBR_C_32fc_D2L"})) return;
    const Rows r = MakeRows(9, 38, false, 21);
    Coefs a(9), b(9);
    {
        // Each scope closes before the next one opens, so the two variant selections do not
        // overlap.
        zeltest::VariantScope v(0);
        a = RunPacked(r, 9, 38);
    }
    {
        zeltest::VariantScope v(1);
        b = RunPacked(r, 9, 38);
    }
    EXPECT_TRUE(SameBits(a, b));
}

}  // namespace
