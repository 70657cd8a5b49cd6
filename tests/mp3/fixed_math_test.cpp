// The encoder's integer routines: their edge values exactly, and sweeps over every power of two
// and random arguments against libm within the routines' stated accuracy.
#include "mp3/fixed_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A mantissa with a binary exponent, whose meaning depends on the routine: Normalize64 gives x as
// about mantissa * 2^(32 - shift), ReciprocalMantissa gives 1/m as about mantissa * 2^(shift -
// 61).
struct Norm {
    uint32_t mantissa;
    int32_t shift;
};
Norm Normalize(uint64_t x) {
    Norm n{};
    EXPECT_EQ(zel::Normalize64(static_cast<uint32_t>(x >> 32), static_cast<uint32_t>(x),
                               &n.mantissa, &n.shift),
              StatusOk);
    return n;
}
Norm Reciprocal(uint32_t m) {
    Norm n{};
    EXPECT_EQ(zel::ReciprocalMantissa(m, &n.mantissa, &n.shift), StatusOk);
    return n;
}
// Returns the integer part of the logarithm and the rest in units of 1/16384.
std::pair<int32_t, int32_t> Log2(uint32_t x) {
    int32_t e = 0, f = 0;
    EXPECT_EQ(zel::Log2Q14(x, &e, &f), StatusOk);
    return {e, f};
}
int32_t Pow(int32_t x) {
    int32_t y = 0;
    EXPECT_EQ(zel::PowTonalityQ16(x, &y), StatusOk);
    return y;
}
int32_t Sqrt(uint64_t x) {
    int32_t y = 0;
    EXPECT_EQ(zel::Sqrt64Fixed(static_cast<uint32_t>(x >> 32), static_cast<uint32_t>(x), &y),
              StatusOk);
    return y;
}

TEST(FixedMath, NormShift) {
    // The shift brings the leading one to bit 30. Zero gives 30, the same as 1, and a word with
    // bit 31 set gives 0 instead of a negative shift.
    EXPECT_EQ(zel::NormShift(0), 30);
    EXPECT_EQ(zel::NormShift(1), 30);
    EXPECT_EQ(zel::NormShift(0x40000000u), 0);
    EXPECT_EQ(zel::NormShift(0x80000000u), 0);
    EXPECT_EQ(zel::NormShift(0xFFFFFFFFu), 0);
    EXPECT_EQ(zel::NormShift(0x3FFFFFFFu), 1);
}

TEST(FixedMath, EdgeValues) {
    // The last case shows the truncation: 3 * 2^40 has its top bit at 41, so a shift of 21 moves
    // it to 62. The upper word is then 0x60000000 plus 0xFFFFFF >> 11 = 0x1FFF, and the lower bits
    // are dropped.
    struct NormCase {
        uint64_t x;
        uint32_t mantissa;
        int32_t shift;
    } norms[] = {{1, 1u << 30, 62},
                 {uint64_t{1} << 32, 1u << 30, 30},
                 {uint64_t{1} << 31, 1u << 30, 31},
                 {(uint64_t{1} << 62) + 5, 1u << 30, 0},
                 {0, 0, 62},
                 {(uint64_t{3} << 40) + 0xFFFFFF, 0x60001FFFu, 21}};
    for (const NormCase& c : norms) {
        const Norm n = Normalize(c.x);
        EXPECT_EQ(n.mantissa, c.mantissa) << c.x;
        EXPECT_EQ(n.shift, c.shift) << c.x;
    }
    // 2141678020 / 2^31 is about 0.9973, so even the reciprocal of 1 carries the approximation
    // error. For 2^30 the mantissa is the same and only the shift changes.
    EXPECT_EQ(Reciprocal(1).mantissa, 2141678020u);
    EXPECT_EQ(Reciprocal(1).shift, 30);
    EXPECT_EQ(Reciprocal(3).mantissa, 1429924262u);
    EXPECT_EQ(Reciprocal(3).shift, 29);
    EXPECT_EQ(Reciprocal(1u << 30).mantissa, 2141678020u);
    EXPECT_EQ(Reciprocal(1u << 30).shift, 0);

    // The fraction for an exact power of two is not zero: 148 / 16384 is about 0.009, just inside
    // the bound of the sweep.
    EXPECT_EQ(Log2(1), std::make_pair(0, 148));
    EXPECT_EQ(Log2(1u << 30), std::make_pair(30, 148));
    EXPECT_EQ(Log2(3u << 29), std::make_pair(30, 9591));
    // Zero has no logarithm, yet the call succeeds. The value it returns is pinned here.
    EXPECT_EQ(Log2(0), std::make_pair(0, -27019));

    EXPECT_EQ(Pow(0), 0);
    EXPECT_EQ(Pow(1), 0);
    EXPECT_EQ(Pow(2), 0);
    EXPECT_EQ(Pow(1000), 64);
    EXPECT_EQ(Pow(1 << 30), 943345664);
    EXPECT_EQ(Pow(INT32_MAX), 2146205694);
    EXPECT_EQ(zel::PowTonalityTableQ16[14], 10570);
    EXPECT_EQ(zel::PowTonalityTableQ16[0], 65536);
    EXPECT_EQ(zel::PowTonalityTableQ16[30], 1311);

    EXPECT_EQ(Sqrt(0), 0);
    // The result is 32 times the root, which leaves five fractional bits: the root of 2 gives 45
    // for an exact 45.25.
    EXPECT_EQ(Sqrt(1), 32);
    EXPECT_EQ(Sqrt(2), 45);
    EXPECT_EQ(Sqrt(4), 64);
    EXPECT_EQ(Sqrt(16), 128);
    EXPECT_EQ(Sqrt(1000000), 31986);
    EXPECT_EQ(Sqrt(uint64_t{1} << 32), 2099509);
}

// The power table follows 65536 2^(-0.18813 s) to the unit except entry 14,
// which the table holds 12 units off.
TEST(FixedMath, PowTableFollowsItsRule) {
    for (int s = 0; s < 31; ++s) {
        const double rule = 65536.0 * std::pow(2.0, -0.18813 * s);
        EXPECT_LE(std::fabs(zel::PowTonalityTableQ16[s] - rule), s == 14 ? 12.0 : 1.0) << s;
    }
}

// Arguments: every power of two of the domain, its neighbours, and random values of every
// magnitude (a random bit length, then random bits).
std::vector<uint64_t> Arguments(int maxBits, uint64_t seed) {
    std::vector<uint64_t> out;
    for (int b = 0; b < maxBits; ++b) {
        const uint64_t p = uint64_t{1} << b;
        // At b = 0 the neighbour below is zero, which the condition drops because the sweeps have
        // no relative error for it.
        for (uint64_t v : {p - 1, p, p + 1, p + p / 2})
            if (v >= 1 && v < (uint64_t{1} << maxBits)) out.push_back(v);
    }
    std::mt19937_64 rng(seed);
    for (int i = 0; i < 200000; ++i) {
        const int bits = 1 + static_cast<int>(rng() % maxBits);
        // Setting the top bit fixes the magnitude: with bits = 5 the value lies in 16 to 31.
        // Uniform 64-bit draws would almost never be small.
        out.push_back((rng() & ((uint64_t{1} << bits) - 1)) | (uint64_t{1} << (bits - 1)));
    }
    return out;
}

TEST(FixedMath, NormalizeSweep) {
    for (uint64_t x : Arguments(63, 1)) {
        const Norm n = Normalize(x);
        ASSERT_GE(n.mantissa, 1u << 30) << x;
        ASSERT_LT(n.mantissa, 1u << 31) << x;
        const long double approx = std::ldexp(static_cast<long double>(n.mantissa), 32 - n.shift);
        // Normalisation only drops low bits, so the value never exceeds x. The mantissa is at
        // least 2^30, so the loss stays below one part in 2^30, inside the factor tested next.
        ASSERT_LE(approx, static_cast<long double>(x)) << x;
        ASSERT_GT(approx * (1 + std::ldexp(1.0L, -29)), static_cast<long double>(x)) << x;
    }
}

// The domain is m below 2^31 (a mantissa of Normalize64 or a magnitude); with bit 31 set the
// normalised word leaves [2^30, 2^31) and the polynomial no longer applies.
TEST(FixedMath, ReciprocalSweep) {
    double worst = 0;
    for (uint64_t v : Arguments(31, 2)) {
        const uint32_t m = static_cast<uint32_t>(v);
        const Norm r = Reciprocal(m);
        const double approx = std::ldexp(static_cast<double>(r.mantissa), r.shift - 61);
        worst = std::max(worst, std::fabs(approx * m - 1.0));
    }
    EXPECT_LT(worst, 0.0037) << worst;
}

TEST(FixedMath, Log2Sweep) {
    double worst = 0;
    for (uint64_t v : Arguments(31, 3)) {
        const auto [e, f] = Log2(static_cast<uint32_t>(v));
        // The integer part must be exact. The approximation error may show only in the fraction.
        ASSERT_EQ(e, static_cast<int32_t>(std::floor(std::log2(static_cast<double>(v))))) << v;
        worst = std::max(worst, std::fabs(e + f / 16384.0 - std::log2(static_cast<double>(v))));
    }
    EXPECT_LT(worst, 0.0091) << worst;
}

// Relative error 0.3 % where the result carries enough bits (y of at least 2^16: the truncations
// of the last products add up to a few units).
TEST(FixedMath, PowTonalitySweep) {
    double worst = 0;
    for (uint64_t v : Arguments(31, 4)) {
        const int32_t x = static_cast<int32_t>(v);
        const double exact = 2147483648.0 * std::pow(x / 2147483648.0, 1.18813);
        const int32_t y = Pow(x);
        ASSERT_GE(y, 0) << x;
        if (exact >= 65536) worst = std::max(worst, std::fabs(y / exact - 1));
    }
    EXPECT_LT(worst, 0.003) << worst;
}

TEST(FixedMath, SqrtSweep) {
    double worstAbove100 = 0, worstLarge = 0;
    // Below 2^52 the exact result 32 * sqrt(x) stays under 2^31, and x itself converts to double
    // without rounding.
    for (uint64_t x : Arguments(52, 5)) {
        const double exact = 32 * std::sqrt(static_cast<double>(x));
        const double rel = std::fabs(Sqrt(x) / exact - 1);
        // Small results are left out because truncation alone is large there: 45 for 45.25 is
        // already 0.6 % off.
        if (exact > 100) worstAbove100 = std::max(worstAbove100, rel);
        if (x >= (uint64_t{1} << 20)) worstLarge = std::max(worstLarge, rel);
    }
    EXPECT_LT(worstAbove100, 0.008) << worstAbove100;
    EXPECT_LT(worstLarge, 0.0015) << worstLarge;
}

}  // namespace
