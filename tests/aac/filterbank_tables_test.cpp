// Filterbank tables against their rules: sine windows and DCT-IV twiddles correctly rounded
// (MPFR), KBD windows against a long-double evaluation, the fixed FFT tables' formats, and the
// windows' power complementarity.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "aac/filterbank_core.h"
#include "aac/filterbank_tables.h"
#include "transform/fixed_fft.h"

namespace {

// round(2^scale2 * f(pi * num / den)) for f = sin or cos, correctly rounded (ties cannot occur).
int64_t RoundTrig(bool sine, long num, long den, long scale2) {
    mpfr_t x;
    // At 200 bits the error of the intermediate steps lies far below the unit of results that need
    // at most 32 bits, so it does not disturb the final rounding.
    mpfr_init2(x, 200);
    mpfr_const_pi(x, MPFR_RNDN);
    mpfr_mul_si(x, x, num, MPFR_RNDN);
    mpfr_div_si(x, x, den, MPFR_RNDN);
    if (sine) mpfr_sin(x, x, MPFR_RNDN); else mpfr_cos(x, x, MPFR_RNDN);
    // A multiplication by a power of two changes just the exponent and adds no error.
    mpfr_mul_2si(x, x, scale2, MPFR_RNDN);
    // Rounds to the nearest integer here, so the conversion below is exact whatever rounding mode
    // it is given.
    mpfr_round(x, x);
    const int64_t r = mpfr_get_sj(x, MPFR_RNDN);
    mpfr_clear(x);
    return r;
}

// The tables hold the rising half only, so L = 1024 gives the denominator 2N = 4096 and L = 128
// gives 512.
TEST(AacFilterbankTables, SineWindowsAreCorrectlyRounded) {
    // entry n = round(2^31 sin(pi (2n + 1) / (2N))), N = 2L
    for (int32_t n = 0; n < 1024; ++n) ASSERT_EQ(zel::AacSineWindowLong[n], RoundTrig(true, 2 * n + 1, 4096, 31)) << n;
    for (int32_t n = 0; n < 128; ++n) ASSERT_EQ(zel::AacSineWindowShort[n], RoundTrig(true, 2 * n + 1, 512, 31)) << n;
    // The last entry is 2^31 - 632: the sample points lie half a step off the peak, so the sine
    // stays below 1 and the Q31 value fits int32_t.
    EXPECT_EQ(zel::AacSineWindowLong[1023], 2147483016);
    EXPECT_EQ(zel::AacSineWindowShort[127], 2147443222);
}

// Builds the rising half of a Kaiser-Bessel window in units of 2^-31: the square root of a running
// sum of Bessel I0 values over their total. The kernel is symmetric, so cum[n] + cum[L - 1 - n]
// equals the total, which makes the squares of mirrored entries add up to one.
template <size_t L>
std::vector<long double> KbdReference(long double alpha) {
    const long double pi = 3.141592653589793238462643383279502884L, q = L / 2.0L;
    // The kernel has L + 1 points, one more than the window. The last point counts in the total
    // but in no entry's running sum, which keeps w[L - 1] below 2^31.
    std::vector<long double> cum(L + 1);
    long double sum = 0;
    for (size_t j = 0; j <= L; ++j) {
        // r runs from -1 at j = 0 to 1 at j = L; at both ends x is 0 and the Bessel value is 1.
        const long double r = (j - q) / q, x = pi * alpha * std::sqrt(1 - r * r);
        long double i0 = 1, term = 1;
        // Sums the power series of I0, each term derived from the one before. For alpha = 6, x is
        // at most 6 pi, so x * x / 4 is about 89: terms grow up to k = 9 and then shrink, and 300
        // of them leave a negligible rest.
        for (int k = 1; k < 300; ++k) {
            term *= (x * x / 4) / (static_cast<long double>(k) * k);
            i0 += term;
        }
        sum += i0;
        cum[j] = sum;
    }
    std::vector<long double> w(L);
    for (size_t n = 0; n < L; ++n) w[n] = 2147483648.0L * std::sqrt(cum[n] / sum);
    return w;
}

TEST(AacFilterbankTables, KbdWindowsFollowTheirRule) {
    // The long window uses alpha 4 and the short one alpha 6; a wrong alpha would bend the whole
    // curve.
    const std::vector<long double> lr = KbdReference<1024>(4), sr = KbdReference<128>(6);
    for (int32_t n = 0; n < 1024; ++n) ASSERT_LE(std::abs(zel::AacKbdWindowLong[n] - lr[n]), 8.0L) << n;
    for (int32_t n = 0; n < 128; ++n) ASSERT_LE(std::abs(zel::AacKbdWindowShort[n] - sr[n]), 8.0L) << n;
    const int32_t* l = zel::AacKbdWindowLong.data();
    const int32_t* s = zel::AacKbdWindowShort.data();
    // The bound above allows 8 units, so the first and last entries are also pinned to exact
    // values.
    EXPECT_EQ(std::vector<int32_t>({l[0], l[1], l[2], l[1022], l[1023]}),
              std::vector<int32_t>({628271, 923387, 1174117, 2147483449, 2147483556}));
    EXPECT_EQ(std::vector<int32_t>({s[0], s[1], s[2], s[126], s[127]}),
              std::vector<int32_t>({94051, 254850, 495460, 2147483633, 2147483646}));
}

// Princen-Bradley: w[n]^2 + w[L - 1 - n]^2 = 1 for the rising halves, within the Q31 rounding,
// and every table rises strictly.
TEST(AacFilterbankTables, WindowsArePowerComplementaryAndRising) {
    const std::vector<const int32_t*> tables = {zel::AacSineWindowLong.data(), zel::AacKbdWindowLong.data(),
                                                zel::AacSineWindowShort.data(), zel::AacKbdWindowShort.data()};
    for (size_t i = 0; i < tables.size(); ++i) {
        // The length follows from the position in the list, so the two 1024-entry tables must stay
        // in front.
        const int32_t L = i < 2 ? 1024 : 128;
        const int32_t* w = tables[i];
        for (int32_t n = 0; n < L; ++n) {
            const double a = w[n] / 2147483648.0, b = w[L - 1 - n] / 2147483648.0;
            // An error of one unit in both a and b moves the sum by at most 2 (a + b) / 2^31,
            // about 1.3e-9, which the tolerance covers.
            ASSERT_NEAR(a * a + b * b, 1.0, 1e-8) << "table " << i << " n " << n;
            if (n > 0) {
                ASSERT_GT(w[n], w[n - 1]);
            }
        }
    }
}

TEST(AacFilterbankTables, DctIvTwiddlesAreCorrectlyRounded) {
    // theta_i = 2 pi (i + 1/8) / (2n) = pi (8i + 1) / (8n)
    for (int32_t i = 0; i < 512; ++i) {
        // Cosine and sine alternate, in Q30. The angles run from pi / 8192 to 4089 pi / 8192, just
        // below pi / 2, so both stay positive.
        ASSERT_EQ(zel::AacDctIvTwiddleLong[2 * i], RoundTrig(false, 8 * i + 1, 8192, 30)) << i;
        ASSERT_EQ(zel::AacDctIvTwiddleLong[2 * i + 1], RoundTrig(true, 8 * i + 1, 8192, 30)) << i;
    }
    for (int32_t i = 0; i < 64; ++i) {
        ASSERT_EQ(zel::AacDctIvTwiddleShort[2 * i], RoundTrig(false, 8 * i + 1, 1024, 30)) << i;
        ASSERT_EQ(zel::AacDctIvTwiddleShort[2 * i + 1], RoundTrig(true, 8 * i + 1, 1024, 30)) << i;
    }
    EXPECT_EQ(zel::AacDctIvTwiddleLong[0], 1073741745);
    EXPECT_EQ(zel::AacDctIvTwiddleLong[1], 411775);
    EXPECT_EQ(zel::AacDctIvTwiddleShort[0], 1073736771);
    EXPECT_EQ(zel::AacDctIvTwiddleShort[1], 3294193);
}

// Twiddles: 2^30 x + 1/2 truncated toward zero, in the order c1, c3, s1, s3 of k = 1..N/8 - 1.
TEST(AacFilterbankTables, FixedFftTwiddlesAddHalfAndTruncate) {
    const auto check = [](const int32_t* t, int32_t N) {
        // Each of the four parts holds N / 8 - 1 entries, 63 for N = 512 and 7 for N = 64, and k =
        // 1 sits at offset 0 of its part.
        const int32_t sub = N / 8 - 1;
        const long double pi = 3.141592653589793238462643383279502884L;
        for (int32_t k = 1; k <= sub; ++k) {
            const long double a = 2 * pi * k / N;
            const long double v[4] = {std::cos(a), std::cos(3 * a), std::sin(a), std::sin(3 * a)};
            for (int32_t part = 0; part < 4; ++part) {
                // For negative values this is not rounding to nearest: -10.7 becomes -10.2 and
                // then -10, not -11. It matters for cos(3a), which turns negative once k exceeds N
                // / 12.
                ASSERT_EQ(t[part * sub + k - 1], static_cast<int32_t>(std::trunc(v[part] * 1073741824.0L + 0.5L)))
                    << "N " << N << " k " << k << " part " << part;
            }
        }
    };
    check(zel::AacFixedFftTwiddle512.data(), 512);
    check(zel::AacFixedFftTwiddle64.data(), 64);
}

// Moves bit b to place bits - 1 - b: with 6 bits, 2 becomes 16; with 9 bits it becomes 128.
int32_t Reverse(int32_t a, int32_t bits) {
    int32_t r = 0;
    for (int32_t b = 0; b < bits; ++b) r |= ((a >> b) & 1) << (bits - 1 - b);
    return r;
}

// Bit reversal: the pairs (a, rev a), a even below N/2 and a < rev a, ascending; 0; the even
// self-reversed indices other than 0 below N/2; 0. The self-reversed ones come ascending here;
// the descending order that the format also allows gives the same transform.
TEST(AacFilterbankTables, FixedFftBitReversalTablesListEveryIndexOnce) {
    struct Row {
        const uint8_t* table;
        size_t bytes;
        int32_t order;
    };
    const Row rows[] = {{zel::AacFixedFftBitReversal512.data(), zel::AacFixedFftBitReversal512.size(), 9},
                        {zel::AacFixedFftBitReversal64.data(), zel::AacFixedFftBitReversal64.size(), 6}};
    for (const Row& r : rows) {
        const int32_t half = (1 << r.order) / 2;
        std::vector<uint8_t> expect;
        // An even index below N / 2 has its lowest and highest bits clear, so its reversal is also
        // even and below N / 2. For N = 512 both stay under 256 and fit a byte. Zero is left out
        // because it ends each list.
        for (int32_t a = 2; a < half; a += 2) {
            if (a < Reverse(a, r.order)) {
                expect.push_back(uint8_t(a));
                expect.push_back(uint8_t(Reverse(a, r.order)));
            }
        }
        expect.push_back(0);
        const size_t selfStart = expect.size();
        for (int32_t a = 2; a < half; a += 2) {
            if (a == Reverse(a, r.order)) expect.push_back(uint8_t(a));
        }
        expect.push_back(0);
        ASSERT_EQ(std::vector<uint8_t>(r.table, r.table + r.bytes), expect) << "order " << r.order;

        std::vector<uint8_t> descending = expect;
        // Reverses the self-reversed indices alone; both terminating zeros keep their places.
        std::reverse(descending.begin() + selfStart, descending.end() - 1);
        const std::vector<int32_t> twiddles(r.order == 9 ? zel::AacFixedFftTwiddle512.begin() : zel::AacFixedFftTwiddle64.begin(),
                                            r.order == 9 ? zel::AacFixedFftTwiddle512.end() : zel::AacFixedFftTwiddle64.end());
        // Real and imaginary parts alternate, so a transform of 2^order points needs twice as many
        // values.
        std::vector<int32_t> x(2 << r.order), y;
        for (size_t i = 0; i < x.size(); ++i) x[i] = int32_t((i * 7919) % 20011) - 10000;
        y = x;
        zel::FixedComplexFft(x.data(), r.order, twiddles.data(), r.table);
        zel::FixedComplexFft(y.data(), r.order, twiddles.data(), descending.data());
        EXPECT_EQ(x, y);
    }
    // Bits 1 to 7 are free, giving 128 even indices. Of these, 16 read the same both ways, 0 among
    // them. That leaves 56 pairs, or 112 bytes, plus 15 single indices and 2 zeros: 129.
    EXPECT_EQ(zel::AacFixedFftBitReversal512.size(), 129u);
    EXPECT_EQ(zel::AacFixedFftBitReversal64.size(), 17u);
}

// The DCT-IV records point at the tables of their size.
TEST(AacFilterbankTables, DctIvRecordsPairTheirTables) {
    // The checks compare addresses, not contents, so the records must use the very tables verified
    // above. The FFT order is the base-2 logarithm of n / 2: 512 points for n = 1024 and 64 for n
    // = 128.
    const zel::AacDctIvTables& l = zel::AacDctIvLong();
    const zel::AacDctIvTables& s = zel::AacDctIvShort();
    EXPECT_EQ(l.n, 1024);
    EXPECT_EQ(l.order, 9);
    EXPECT_EQ(l.twiddles, zel::AacDctIvTwiddleLong.data());
    EXPECT_EQ(l.fftTwiddles, zel::AacFixedFftTwiddle512.data());
    EXPECT_EQ(l.fftBitRev, zel::AacFixedFftBitReversal512.data());
    EXPECT_EQ(s.n, 128);
    EXPECT_EQ(s.order, 6);
    EXPECT_EQ(s.twiddles, zel::AacDctIvTwiddleShort.data());
    EXPECT_EQ(s.fftTwiddles, zel::AacFixedFftTwiddle64.data());
    EXPECT_EQ(s.fftBitRev, zel::AacFixedFftBitReversal64.data());
}

}  // namespace
