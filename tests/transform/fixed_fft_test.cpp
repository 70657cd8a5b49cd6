// FixedComplexFft against FFTW in double precision, exact cases, and its table formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/common/reference_dft.h"
#include "transform/fixed_fft.h"
#include "transform/fixed_fft_tables.h"

namespace {

using zel::FixedTwiddleRounding;

// Checks the fixed-point transform against a double-precision DFT, against inputs whose results
// are known exactly, and checks its tables against values written out in full. MakeTables builds
// both tables for an order, and the transform then overwrites its interleaved int32 input, so a
// test must compute its reference before the call. The transform is unscaled: a constant c on n
// points gives n * c in bin 0. Agreement with the DFT is measured as the largest error of a single
// real or imaginary part.
struct Tables {
    std::vector<int32_t> twiddles;
    std::vector<uint8_t> bitRev;
};

Tables MakeTables(int32_t order, FixedTwiddleRounding rounding) {
    Tables t;
    // The extra element keeps the vector from being empty at orders that need no twiddles.
    t.twiddles.assign(zel::FixedFftTwiddleCount(order) + 1, 0);
    if (order >= 4) zel::BuildFixedFftTwiddleTable(order, rounding, t.twiddles.data());
    // The 0xEE fill would show up in the exact table comparisons if the builder counted a byte
    // that it hadn't written.
    t.bitRev.assign(zel::kFixedFftBitReversalMaxBytes, 0xEE);
    t.bitRev.resize(zel::BuildFixedFftBitReversalTable(order, t.bitRev.data()));
    return t;
}

zeltest::ComplexVector ReferenceDft(const std::vector<int32_t>& x) {
    zeltest::ComplexVector in(x.size() / 2);
    // A double holds each int32 exactly, so the conversion adds no error to the reference.
    for (size_t i = 0; i < in.size(); ++i) in[i] = {double(x[2 * i]), double(x[2 * i + 1])};
    return zeltest::ReferenceDft(in, -1);
}

double MaxError(const std::vector<int32_t>& y, const zeltest::ComplexVector& ref) {
    double worst = 0;
    for (size_t k = 0; k < ref.size(); ++k) {
        // The subtraction is done in double, so it can't overflow however far apart the two values
        // are.
        worst = std::max(worst, std::abs(y[2 * k] - ref[k].real()));
        worst = std::max(worst, std::abs(y[2 * k + 1] - ref[k].imag()));
    }
    return worst;
}

TEST(FixedFftTables, MatchTheDocumentedExamples) {
    std::vector<int32_t> tw(12);
    zel::BuildFixedFftTwiddleTable(5, FixedTwiddleRounding::TruncateTowardZero, tw.data());
    EXPECT_EQ(tw, (std::vector<int32_t>{1053110175, 992008094, 892783698, 892783698, 410903206, -209476638,
                                        209476638, 410903206, 596538995, 596538995, 992008094, 1053110175}));
    // Half is added before the cut toward zero, so a negative value can miss its nearest integer:
    // -209476638.21 + 0.5 = -209476637.71 becomes -209476637.
    zel::BuildFixedFftTwiddleTable(5, FixedTwiddleRounding::AddHalfTruncate, tw.data());
    EXPECT_EQ(tw[0], 1053110176);  // 1053110175.93 + 0.5
    EXPECT_EQ(tw[5], -209476637);  // -209476638.21 + 0.5, truncated toward zero

    // The bytes are doubled 3-bit indices. The pairs 1, 4 and 3, 6 that reverse into each other
    // appear as 2, 8 and 6, 12, and a 0 ends them. Then come the indices that reverse into
    // themselves, 2, 5 and 7, as 4, 10 and 14, and a last 0. Index 0 isn't listed, since a 0 marks
    // an end.
    EXPECT_EQ(MakeTables(5, FixedTwiddleRounding::TruncateTowardZero).bitRev,
              (std::vector<uint8_t>{2, 8, 6, 12, 0, 4, 10, 14, 0}));
    for (int32_t order : {1, 2}) {
        EXPECT_EQ(MakeTables(order, FixedTwiddleRounding::TruncateTowardZero).bitRev,
                  (std::vector<uint8_t>{0, 0}));
    }
    const std::vector<uint8_t> t9 = MakeTables(9, FixedTwiddleRounding::TruncateTowardZero).bitRev;
    // Order 9 has 7-bit indices: 128 values, of which 16 are self-reversed, index 0 included. That
    // leaves (128 - 16) / 2 = 56 pairs, and 112 + 1 + 15 + 1 = 129 bytes.
    ASSERT_EQ(t9.size(), 129u);  // 56 pairs, 0, 15 self-reversed indices, 0
    EXPECT_EQ(t9[112], 0);
    EXPECT_EQ(t9[128], 0);
}

// Random data within the headroom (sum of |re| + |im| below 2^29), both table roundings.
TEST(FixedComplexFft, MatchesDoubleDftWithinTheRoundingBias) {
    std::mt19937 rng(12);
    for (int32_t order = 1; order <= 9; ++order) {
        const int32_t n = 1 << order;
        // For n = 8 the limit is 33554431, and the 16 parts add up to at most 536870896, just
        // below 2^29 = 536870912.
        const int32_t limit = (1 << 28) / n - 1;
        std::uniform_int_distribution<int32_t> value(-limit, limit);
        for (FixedTwiddleRounding rounding :
             {FixedTwiddleRounding::TruncateTowardZero, FixedTwiddleRounding::AddHalfTruncate}) {
            const Tables t = MakeTables(order, rounding);
            for (int trial = 0; trial < 4; ++trial) {
                std::vector<int32_t> x(2 * n);
                for (int32_t& v : x) v = value(rng);
                // The reference has to come first, because the transform overwrites x.
                const auto ref = ReferenceDft(x);
                zel::FixedComplexFft(x.data(), order, order >= 4 ? t.twiddles.data() : nullptr,
                                     t.bitRev.data());
                // Up to 4 points the factors are only 1, -1, i and -i, so the result must be
                // exact. Beyond that the tolerance grows with n, from 3.6 at 8 points to 104.4 at
                // 512.
                const double tolerance = n <= 4 ? 0.0 : 2.0 + n / 5.0;
                EXPECT_LE(MaxError(x, ref), tolerance) << "N = " << n;
            }
        }
    }
}

TEST(FixedComplexFft, ExactOnImpulsesConstantsAndAlternatingInput) {
    for (int32_t order = 1; order <= 9; ++order) {
        const int32_t n = 1 << order;
        const Tables t = MakeTables(order, FixedTwiddleRounding::AddHalfTruncate);
        const int32_t a = 123456, b = -98765;  // N a stays far inside the headroom
        std::vector<int32_t> impulse(2 * n, 0), constant(2 * n), alternating(2 * n, 0);
        impulse[0] = a;
        impulse[1] = b;
        for (int32_t i = 0; i < n; ++i) {
            // The division drops the remainder, so bin 0 is expected to be n * (a / n), not a. For
            // n = 512, 123456 / 512 gives 241 and the bin holds 123392.
            constant[2 * i] = a / n;
            constant[2 * i + 1] = b / n;
            // The signs alternate at the highest frequency, so the whole sum lands in bin n / 2.
            // It is -n because the even samples are -1.
            alternating[2 * i] = (i % 2 == 0) ? -1 : 1;
        }
        zel::FixedComplexFft(impulse.data(), order, t.twiddles.data(), t.bitRev.data());
        zel::FixedComplexFft(constant.data(), order, t.twiddles.data(), t.bitRev.data());
        zel::FixedComplexFft(alternating.data(), order, t.twiddles.data(), t.bitRev.data());
        for (int32_t k = 0; k < n; ++k) {
            SCOPED_TRACE(testing::Message() << "N = " << n << ", bin " << k);
            EXPECT_EQ(impulse[2 * k], a);
            EXPECT_EQ(impulse[2 * k + 1], b);
            EXPECT_EQ(constant[2 * k], k == 0 ? n * (a / n) : 0);
            EXPECT_EQ(constant[2 * k + 1], k == 0 ? n * (b / n) : 0);
            EXPECT_EQ(alternating[2 * k], k == n / 2 ? -n : 0);
            EXPECT_EQ(alternating[2 * k + 1], 0);
        }
    }
}

TEST(FixedComplexFft, EightPointsUseOnlyTheSqrtHalfProducts) {
    const Tables t = MakeTables(3, FixedTwiddleRounding::TruncateTowardZero);
    std::vector<int32_t> x(16, 0);
    // An impulse at sample 1 makes bin k equal 2^20 * exp(-2 pi i k / 8). In the odd bins both
    // parts are about 741455 in size, which is 2^20 times sqrt(1/2), and these are the bins that
    // need a product.
    x[2] = 1 << 20;
    zel::FixedComplexFft(x.data(), 3, nullptr, t.bitRev.data());  // the twiddle table is not read
    for (int k = 0; k < 8; ++k) {
        const std::complex<double> want = std::polar(double(1 << 20), -2 * M_PI * k / 8);
        EXPECT_NEAR(x[2 * k], want.real(), 2.0) << k;
        EXPECT_NEAR(x[2 * k + 1], want.imag(), 2.0) << k;
    }
}

TEST(FixedComplexFft, OrderOfSelfReversedIndicesDoesNotMatter) {
    for (int32_t order : {5, 8, 9}) {
        const int32_t n = 1 << order;
        const Tables t = MakeTables(order, FixedTwiddleRounding::TruncateTowardZero);
        std::vector<uint8_t> reordered = t.bitRev;
        // The pairs take two bytes each, so the search for the 0 that ends them steps by two. In
        // the order 5 table it stops at index 4.
        size_t firstZero = 0;
        while (reordered[firstZero] != 0) firstZero += 2;
        // Only the bytes between the two zeros are reversed, so both end marks stay in place. At
        // order 5 the list 4, 10, 14 becomes 14, 10, 4.
        std::reverse(reordered.begin() + firstZero + 1, reordered.end() - 1);
        // Without this check the test would pass trivially if the reversal had changed nothing.
        ASSERT_NE(reordered, t.bitRev);
        std::vector<int32_t> x(2 * n);
        std::mt19937 rng(order);
        for (int32_t& v : x) v = int32_t(rng() % 20001) - 10000;
        std::vector<int32_t> y = x;
        zel::FixedComplexFft(x.data(), order, t.twiddles.data(), t.bitRev.data());
        zel::FixedComplexFft(y.data(), order, t.twiddles.data(), reordered.data());
        EXPECT_EQ(x, y);
    }
}

}  // namespace
