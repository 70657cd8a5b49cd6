// The 3/4 and 4/3 power exports against the closed formulas and the processor's own
// reciprocal-square-root estimate.
#include <gtest/gtest.h>
#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/vector/export_variants.h"
#include "vector/power_tables.h"
#include "zelac.h"

namespace {

using zeltest::CsrScope;

// Checks the five exports that raise samples to the power 3/4 or 4/3. The fixed-point ones are
// held to error bounds around std::pow, the float 3/4 pair to a bit-exact model built from the
// same rsqrt instruction, and the 16-bit to float 4/3 one to the entries of its table. Each export
// has a fixture whose TEST_P bodies run once per variant, so one expectation serves every
// implementation. Floats are compared through their bit patterns where NaN or the sign of zero
// matters. Expected values that depend on rounding are computed inside the same CsrScope as the
// call under test.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
float FromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// ---- zelsPow34_16s_Sfs --------------------------------------------------------------------------

class Pow34Fixed : public zeltest::UnderVariant {};

// The result is abs(x * 2^in)^(3/4) * 2^-sf, so {16, 2, 0} is 64^(3/4) = 22.6, giving 23, and {1,
// 0, -5} is 2^5 = 32. A nonzero input does not fall to zero: {1, 0, 20} is about 1e-6 yet gives 1.
// The table also pins the approximation itself: 32767^(3/4) is about 2435.4, but 2436 is expected.
TEST_P(Pow34Fixed, EdgeValues) {
    struct Case {
        int16_t x;
        int32_t in, sf;
        int16_t expected;
    };
    // The last rows use scale factors far outside any useful shift. They must end at 1 or at the
    // 32767 limit, and the INT32_MAX with INT32_MIN pair does so even though negating that sf
    // overflows 32 bits.
    const Case cases[] = {
        {0, 0, 0, 0},         {1, 0, 0, 1},           {2, 0, 0, 2},         {3, 0, 0, 2},
        {5, 0, 0, 3},         {100, 0, 0, 32},        {-100, 0, 0, 32},     {32767, 0, 0, 2436},
        {-32768, 0, 0, 2436}, {32767, 0, -5, 32767},  {1, 0, -5, 32},       {1, 0, 20, 1},
        {32767, 0, 20, 1},    {16, 2, 0, 23},         {81, 2, 0, 76},       {1, -2000000000, 0, 1},
        {1, 2000000000, 0, 32767}, {-32768, INT32_MAX, INT32_MIN, 32767},
    };
    for (const Case& c : cases) {
        // No expected value is negative, so a call that leaves the output unwritten shows up as
        // -1.
        int16_t out = -1;
        ASSERT_EQ(zelsPow34_16s_Sfs(&c.x, c.in, &out, c.sf, 1), StatusOk);
        EXPECT_EQ(out, c.expected) << c.x << " in " << c.in << " sf " << c.sf;
    }
}

// Every 16-bit input lies from 1 below to 3 above the correctly rounded power, for scale factors
// whose shifts stay within 15..31.
TEST_P(Pow34Fixed, EveryInputWithinStatedError) {
    std::vector<int16_t> src(65536), dst(65536);
    for (int i = 0; i < 65536; ++i) src[i] = static_cast<int16_t>(i - 32768);
    // The pairs {-4, -3} and {4, 3} cancel: (16a)^(3/4) / 8 = a^(3/4), so they expect the same
    // values as {0, 0} while taking different shifts. The pair {3, -4} multiplies by about 76 and
    // drives large inputs into saturation.
    const int32_t scales[][2] = {{0, 0}, {2, 0}, {0, 1}, {-4, -3}, {4, 3}, {-1, -2}, {3, -4}};
    for (const auto& s : scales) {
        ASSERT_EQ(zelsPow34_16s_Sfs(src.data(), s[0], dst.data(), s[1], 65536), StatusOk);
        for (int i = 0; i < 65536; ++i) {
            // The value is widened to double before fabs, so -32768 has a magnitude of 32768 with
            // no 16-bit overflow.
            const double a = std::fabs(double(src[i]));
            const double exact = std::pow(a * std::ldexp(1.0, s[0]), 0.75) * std::ldexp(1.0, -s[1]);
            // The reference is capped like the output. With {3, -4} the exact power of 32768 is
            // about 185000, and without the cap the difference would measure the saturation and
            // not the error.
            const double rounded = std::min(std::nearbyint(exact), 32767.0);
            const double diff = dst[i] - rounded;
            ASSERT_TRUE(diff >= -1 && diff <= 3)
                << src[i] << " in " << s[0] << " sf " << s[1] << ": " << dst[i] << " vs " << exact;
        }
    }
}

// The size is checked before the pointers: null pointers with length 0 report StatusBadSize. The
// float 3/4 exports below use the opposite order, so the two sets of checks can't be merged.
TEST_P(Pow34Fixed, ArgumentChecks) {
    int16_t x = 5, out = -7;
    EXPECT_EQ(zelsPow34_16s_Sfs(nullptr, 0, nullptr, 0, 0), StatusBadSize);
    EXPECT_EQ(zelsPow34_16s_Sfs(&x, 0, &out, 0, -1), StatusBadSize);
    EXPECT_EQ(zelsPow34_16s_Sfs(nullptr, 0, &out, 0, 1), StatusNullPointer);
    EXPECT_EQ(zelsPow34_16s_Sfs(&x, 0, nullptr, 0, 1), StatusNullPointer);
    EXPECT_EQ(out, -7);
}

INSTANTIATE_TEST_SUITE_P(Variants, Pow34Fixed, ZELTEST_VARIANTS_OF("zelsPow34_16s_Sfs"));

// ---- zelsPow34_32f and zelsPow34_32f16s ---------------------------------------------------------

// (a * r1) * r2 from the packed estimate, computed here under the rounding mode in force.
float EstimatePow34(float a) {
    // r1 is close to a^(-1/2) and r2 to a^(1/4), so a * r1 * r2 is close to a^(3/4). The product
    // order is part of the rule, since each multiplication rounds. At infinity r1 is 0 and at zero
    // it is infinite, so both inputs end in 0 * infinity, a NaN.
    const __m128 v = _mm_set1_ps(a);
    const __m128 r1 = _mm_rsqrt_ps(v);
    const __m128 r2 = _mm_rsqrt_ps(r1);
    return _mm_cvtss_f32(_mm_mul_ps(_mm_mul_ps(v, r1), r2));
}

// Clearing the sign bit gives abs(x) without arithmetic, which works for NaN as well. The
// comparison is strict, so 1e-37f itself gives +0. Infinity passes it and comes out of the
// estimate as a NaN.
float ExpectedPow34(float x) {
    const float a = FromBits(Bits(x) & 0x7FFFFFFF);
    return a > 1e-37f ? EstimatePow34(a) : 0.0f;  // false for NaN
}

// Finite magnitudes above 1e6 take the constant 31623, which is 1e6^(3/4) = 31622.8 rounded.
// Infinity is excluded so that it reaches the estimate and becomes NaN. There is no lower
// threshold here: zeros and subnormals also turn into NaN in the estimate, and the conversion
// below maps that to 0.
int16_t ExpectedPow34Int(float x) {
    const float a = FromBits(Bits(x) & 0x7FFFFFFF);
    const float y = (a > 1e6f && !std::isinf(a)) ? 31623.0f : EstimatePow34(a);
    // The conversion follows the rounding mode in force. A NaN converts to 0x80000000, and masking
    // off the top bit makes it 0.
    const int32_t i = _mm_cvtss_si32(_mm_set_ss(y)) & 0x7FFFFFFF;
    return static_cast<int16_t>(std::min(i, 32767));
}

// Special values, the thresholds and their neighbours, then random bit patterns of every
// exponent.
std::vector<float> Pow34Inputs() {
    // The pattern 0x02081CEA is 1e-37f, which still gives zero, and 0x02081CEB is the next float,
    // the first to use the estimate. Floats near 1e6 are 0.0625 apart, so 1000000.0625f is the
    // first value above the upper threshold and 999999.94f the last one below it.
    std::vector<float> v = {0.0f, -0.0f, 1.0f, 16.0f, 81.0f, 0.5f, -0.5f, 2.0f, 1e6f, -1e6f,
                            1000000.0625f, 999999.94f, -3.4e38f, 3.4028235e38f, 1e-30f, 1e-45f,
                            -1e-40f, FromBits(0x02081CEA), FromBits(0x02081CEB), FromBits(0x00800000),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            FromBits(0x7FC00000), FromBits(0xFFC00000), FromBits(0x7F800001), 12345.678f};
    // The fixed seed gives the same inputs on each run of a build, so a failure can be repeated.
    std::mt19937 rng(34);
    for (int i = 0; i < 4000; ++i) v.push_back(FromBits(rng()));
    // Random bit patterns seldom land near ordinary sample sizes, so this batch adds values from 0
    // to below 2^24. The 24-bit integer converts to float exactly.
    for (int i = 0; i < 1000; ++i) v.push_back(std::ldexp(float(rng() >> 8), -int(rng() % 40)));
    return v;
}

class Pow34Float : public zeltest::UnderVariant {};

// Bit-identical to the estimate rule at every offset and length (head, vector body, tail), in
// several rounding modes, with the alignment status.
TEST_P(Pow34Float, MatchesTheEstimateOnEveryPath) {
    const std::vector<float> in = Pow34Inputs();
    const int n = static_cast<int>(in.size());
    // The 16-byte alignment makes offset 0 the aligned case, and offsets 1, 2 and 3 then misalign
    // a pointer by a known amount. The 8192 elements hold the roughly 5000 inputs plus the largest
    // offset.
    alignas(16) static float src[8192], dst[8192];
    alignas(16) static int16_t dst16[8192];
    for (uint32_t csr : {zeltest::kCsrDefault, zeltest::kCsrTowardZero, zeltest::kCsrUpward}) {
        // The scope covers both the calls and the expected values, because the estimate's products
        // and the integer conversion depend on the rounding mode.
        CsrScope mode(csr);
        for (int srcOff : {0, 1, 3}) {
            for (int dstOff : {0, 2}) {
                for (int len : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, n}) {
                    std::memcpy(src + srcOff, in.data(), len * sizeof(float));
                    // Misalignment is reported but is not a failure: the outputs must be complete
                    // and identical in that case too, so the comparison below runs for both
                    // statuses.
                    const ZelStatus aligned = (srcOff == 0 && dstOff == 0) ? StatusOk : StatusMisalignedData;
                    ASSERT_EQ(zelsPow34_32f(src + srcOff, dst + dstOff, len), aligned);
                    ASSERT_EQ(zelsPow34_32f16s(src + srcOff, dst16 + dstOff, len),
                              (srcOff == 0 && dstOff == 0) ? StatusOk : StatusMisalignedData);
                    for (int i = 0; i < len; ++i) {
                        // Comparing bits lets the NaN results for infinities match and tells -0
                        // from +0, neither of which == on floats would do.
                        ASSERT_EQ(Bits(dst[dstOff + i]), Bits(ExpectedPow34(in[i])))
                            << "csr " << csr << " x " << in[i] << " len " << len;
                        ASSERT_EQ(dst16[dstOff + i], ExpectedPow34Int(in[i]))
                            << "csr " << csr << " x " << in[i] << " len " << len;
                    }
                }
            }
        }
    }
}

TEST_P(Pow34Float, SpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    // The first four inputs must give +0: negative zero, a NaN, the threshold itself and a value
    // below it. Both infinities must give 0xFFC00000, the default NaN that SSE produces for
    // infinity * 0.
    const float floatIn[] = {-0.0f, FromBits(0x7FC00000), 1e-37f, 1e-38f, inf, -inf};
    float out[6];
    // These arrays have no alignment specifier, so the check accepts a status above StatusOk as
    // well.
    ASSERT_GE(zelsPow34_32f(floatIn, out, 6), StatusOk);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Bits(out[i]), 0u) << i;
    EXPECT_EQ(Bits(out[4]), 0xFFC00000u);
    EXPECT_EQ(Bits(out[5]), 0xFFC00000u);

    struct Case {
        float x;
        uint32_t csr;
        int16_t expected;
    };
    // The two 0.5f rows differ only in rounding mode: 0.5^(3/4) is about 0.59, which becomes 1 to
    // nearest and 0 toward zero. Infinities give 0, while large finite values of either sign give
    // 31623.
    const Case cases[] = {{0.0f, zeltest::kCsrDefault, 0},         {FromBits(0x7FC00000), zeltest::kCsrDefault, 0},
                          {inf, zeltest::kCsrDefault, 0},          {-inf, zeltest::kCsrDefault, 0},
                          {1e-40f, zeltest::kCsrDefault, 0},       {1000000.0625f, zeltest::kCsrDefault, 31623},
                          {-3.4e38f, zeltest::kCsrDefault, 31623}, {1.0f, zeltest::kCsrDefault, 1},
                          {0.5f, zeltest::kCsrDefault, 1},         {0.5f, zeltest::kCsrTowardZero, 0}};
    for (const Case& c : cases) {
        CsrScope mode(c.csr);
        int16_t y = -1;
        zelsPow34_32f16s(&c.x, &y, 1);
        EXPECT_EQ(y, c.expected) << c.x << " csr " << c.csr;
    }
}

// Every result other than the zero and NaN cases is positive and within 5.5e-4 of the power.
TEST_P(Pow34Float, AccurateAgainstPow) {
    std::vector<float> in;
    // The smallest magnitude, 2^-120 or about 7.5e-37, is above the zero threshold, and 1.99 *
    // 2^127 is still finite, so the estimate applies throughout. The inputs are negative to show
    // that the sign is dropped.
    for (int e = -120; e <= 127; ++e) {
        for (float m : {1.0f, 1.1f, 1.37f, 1.5f, 1.73f, 1.99f}) in.push_back(-std::ldexp(m, e));
    }
    std::vector<float> out(in.size());
    ASSERT_GE(zelsPow34_32f(in.data(), out.data(), int32_t(in.size())), StatusOk);
    for (size_t i = 0; i < in.size(); ++i) {
        const double exact = std::pow(std::fabs(double(in[i])), 0.75);
        EXPECT_GT(out[i], 0.0f);
        // The bound follows from the instruction's relative error of at most 1.5 * 2^-12, about
        // 3.66e-4. The error of r1 enters once directly and minus one half through r2, and r2 adds
        // its own, so the worst case is 1.5 * 3.66e-4 = 5.49e-4.
        EXPECT_NEAR(out[i] / exact, 1.0, 5.5e-4) << in[i];
    }
    // The steps 1, 4, 13, 40 and so on end at 797161, below the 1e6 threshold, so the constant
    // 31623 is not used. The tolerance adds 1.0 for rounding to an integer.
    for (int v = 1; v <= 1000000; v = v * 3 + 1) {
        const float x = float(v);
        int16_t y;
        zelsPow34_32f16s(&x, &y, 1);
        EXPECT_NEAR(y, std::pow(double(v), 0.75), 1.0 + 5.5e-4 * std::pow(double(v), 0.75)) << v;
    }
}

// The caller's control and status register comes back as it was, a precision flag aside: NaN,
// infinite, zero and subnormal inputs leave no invalid-operation flag behind, whatever the rounding
// mode, denormals-are-zero, flush-to-zero and prior flags on entry.
TEST_P(Pow34Float, ControlAndStatusRegisterKept) {
    const float inf = std::numeric_limits<float>::infinity();
    // Twelve elements put the special values in whole vectors beside ordinary ones, where an
    // unmasked intermediate step on one lane would raise a flag for the call.
    const float in[] = {inf, -inf, FromBits(0x7F800001), FromBits(0xFFC00000), 0.0f, 1e-42f,
                        3.0f, 1e30f, 2e6f, -7.5f, FromBits(0x7FC00000), 1e-39f};
    // These cover the default state, denormals-are-zero (0x40), flush-to-zero (0x8000), other
    // rounding modes, and flags already set. With 0x1F81 the invalid flag is set on entry and must
    // survive, so clearing it on exit would fail.
    const uint32_t entries[] = {0x1F80, 0x1FC0, 0x9F80, 0x7F80, 0x3FC0, 0x1F81, 0x1FA0, 0xFFFF & ~0x0001u};
    for (uint32_t entry : entries) {
        for (int which = 0; which < 2; ++which) {
            float out[12];
            int16_t out16[12];
            uint32_t after;
            {
                CsrScope scope(entry);
                if (which == 0) {
                    zelsPow34_32f(in, out, 12);
                } else {
                    zelsPow34_32f16s(in, out16, 12);
                }
                // The register has to be read before the scope ends, since it holds the test's own
                // state afterwards.
                after = _mm_getcsr();
            }
            // Bit 0x20 is the precision flag, which ordinary inexact products set, so it is
            // removed from both sides.
            EXPECT_EQ(after & ~0x20u, entry & ~0x20u) << std::hex << entry << " fn " << which;
        }
    }
}

TEST_P(Pow34Float, ResultsIndependentOfDenormalsAreZero) {
    const std::vector<float> in = Pow34Inputs();
    std::vector<float> plain(in.size()), daz(in.size());
    std::vector<int16_t> plain16(in.size()), daz16(in.size());
    const int32_t n = int32_t(in.size());
    zelsPow34_32f(in.data(), plain.data(), n);
    zelsPow34_32f16s(in.data(), plain16.data(), n);
    {
        CsrScope scope(0x9FC0);  // denormals-are-zero and flush-to-zero
        zelsPow34_32f(in.data(), daz.data(), n);
        zelsPow34_32f16s(in.data(), daz16.data(), n);
    }
    // A byte comparison is needed because the infinities produce NaN, which would not equal itself
    // in a vector comparison.
    EXPECT_EQ(0, std::memcmp(plain.data(), daz.data(), n * sizeof(float)));
    EXPECT_EQ(plain16, daz16);
}

TEST_P(Pow34Float, ArgumentChecks) {
    float x = 2.0f, y = -1.0f;
    int16_t y16 = -1;
    // A null pointer wins over length 0 here, so the pointers are checked before the size.
    EXPECT_EQ(zelsPow34_32f(nullptr, &y, 0), StatusNullPointer);
    EXPECT_EQ(zelsPow34_32f(&x, nullptr, 1), StatusNullPointer);
    EXPECT_EQ(zelsPow34_32f(&x, &y, 0), StatusBadSize);
    EXPECT_EQ(zelsPow34_32f16s(nullptr, &y16, 0), StatusNullPointer);
    EXPECT_EQ(zelsPow34_32f16s(&x, nullptr, 1), StatusNullPointer);
    EXPECT_EQ(zelsPow34_32f16s(&x, &y16, -3), StatusBadSize);
    EXPECT_EQ(y, -1.0f);
    EXPECT_EQ(y16, -1);
}

INSTANTIATE_TEST_SUITE_P(Variants, Pow34Float,
                         ZELTEST_VARIANTS_OF("zelsPow34_32f", "zelsPow34_32f16s"));

// ---- zelsPow43_16s32f ---------------------------------------------------------------------------

class Pow43Float : public zeltest::UnderVariant {};

// Every 16-bit input: sign(x) * F[abs(x)], magnitudes past the table's end clamped to its last
// entry; runs of eight zeros (the skipped blocks) mixed with nonzero blocks.
TEST_P(Pow43Float, EveryInput) {
    std::vector<int16_t> src;
    for (int i = 0; i < 65536; ++i) src.push_back(static_cast<int16_t>(i - 32768));
    for (int16_t x : {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -3, 0}) {
        src.push_back(x);
    }
    std::vector<float> dst(src.size(), -1.0f);
    const float* table = zel::Pow43TableFloat();
    // Starting three elements later moves every block boundary, so zero runs that filled a block
    // in one pass are split across blocks in the other.
    for (int offset : {0, 3}) {
        const int32_t len = int32_t(src.size()) - offset;
        ASSERT_EQ(zelsPow43_16s32f(src.data() + offset, dst.data(), len), StatusOk);
        for (int32_t i = 0; i < len; ++i) {
            const int16_t x = src[offset + i];
            // Widening to int first keeps abs(-32768) representable.
            const int a = std::min(std::abs(int(x)), zel::kPow43FloatLast);
            const float expected = x < 0 ? -table[a] : table[a];
            // Bits are compared so that a zero input must give +0, including where a whole block
            // of zeros is skipped.
            ASSERT_EQ(Bits(dst[i]), Bits(expected)) << x;
            if (std::abs(int(x)) <= zel::kPow43FloatLast) {
                const double p = std::pow(std::abs(double(x)), 4.0 / 3.0);
                // Rounding to the nearest float has a relative error of at most 2^-24, so this
                // accepts a correctly rounded entry. Clamped inputs are left out, as their result
                // is not their own power.
                ASSERT_NEAR(std::fabs(dst[i]), p, p * 0x1p-24) << x;
            }
        }
    }
}

TEST_P(Pow43Float, EdgeValuesAndChecks) {
    const int16_t in[] = {0, 8, -8, 8206, 8207, -32768};
    float out[6];
    ASSERT_EQ(zelsPow43_16s32f(in, out, 6), StatusOk);
    EXPECT_EQ(Bits(out[0]), 0u);
    EXPECT_EQ(out[1], 16.0f);
    EXPECT_EQ(out[2], -16.0f);
    EXPECT_NEAR(out[3], 165516.78, 0.01);
    EXPECT_EQ(out[4], out[3]);   // beyond the table: its last entry
    EXPECT_EQ(out[5], -out[3]);
    float y = 3.0f;
    // Length 0 is valid for this export and writes nothing, while a negative length is an error.
    EXPECT_EQ(zelsPow43_16s32f(in, &y, 0), StatusOk);
    EXPECT_EQ(zelsPow43_16s32f(in, &y, -1), StatusBadSize);
    EXPECT_EQ(zelsPow43_16s32f(nullptr, &y, 1), StatusNullPointer);
    EXPECT_EQ(zelsPow43_16s32f(in, nullptr, 1), StatusNullPointer);
    EXPECT_EQ(y, 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Variants, Pow43Float, ZELTEST_VARIANTS_OF("zelsPow43_16s32f"));

// ---- zelsPow43Scale_16s32s_Sf -------------------------------------------------------------------

class Pow43Scale : public zeltest::UnderVariant {};

// One band over all of src with the given band exponent pieces.
std::vector<int32_t> ScaleOneBand(const std::vector<int16_t>& src, int16_t sf, int32_t offset, int32_t gain) {
    // The fill pattern makes an element the call fails to write stand out from a real result.
    std::vector<int32_t> dst(src.size(), 0x5A5A5A5A);
    // With a group length of 1, band offsets count single elements, so this band covers the whole
    // source.
    const int32_t bands[2] = {0, int32_t(src.size())};
    EXPECT_EQ(zelsPow43Scale_16s32s_Sf(src.data(), dst.data(), &sf, bands, offset, 1, 1, gain), StatusOk);
    return dst;
}

TEST_P(Pow43Scale, EdgeValues) {
    const std::vector<int16_t> src = {1, -1, 2, 8191, 8192, 16383, 0};
    // Results are truncated: 2^(4/3) = 2.52 gives 2. The pair 8191 and 8192 lies on either side of
    // the point where the test's tables pass from stored entries to the polynomial range.
    EXPECT_EQ(ScaleOneBand(src, 0, 0, 0), (std::vector<int32_t>{1, -1, 2, 165113, 165140, 416093, 0}));
    // With exponent 124 the factor is 2^31, so even an input of 1 saturates. The limit applies to
    // the magnitude before the sign, so the negative end is -2147483647 and not INT32_MIN. Zero
    // stays 0.
    const std::vector<int32_t> top = {2147483647, -2147483647, 2147483647, 2147483647, 2147483647,
                                      2147483647, 0};
    EXPECT_EQ(ScaleOneBand(src, 124, 0, 0), top);
    EXPECT_EQ(ScaleOneBand(src, 32767, 0, 0), top);
    EXPECT_EQ(ScaleOneBand(src, -200, 0, 0), std::vector<int32_t>(7, 0));
    // gain counts four times; offset subtracts; the 32-bit exponent wraps
    EXPECT_EQ(ScaleOneBand(src, 4, 0, 1), ScaleOneBand(src, 0, 0, 0));
    EXPECT_EQ(ScaleOneBand(src, 7, 3, 0), ScaleOneBand(src, 4, 0, 0));
    EXPECT_EQ(ScaleOneBand(src, 0, INT32_MIN, 0), ScaleOneBand(src, 0, INT32_MIN, 0));
    EXPECT_EQ(ScaleOneBand(src, 0, 0, 0x40000000), ScaleOneBand(src, 0, 0, 0));  // 4 * gain wraps to 0
}

// sign(x) * abs(x)^(4/3) * 2^(p/4) truncated, for every magnitude of the defined range and band
// exponents on both sides of zero: the result stays within the Q12 table's error (scaled) of
// the double formula.
TEST_P(Pow43Scale, AgainstClosedFormula) {
    std::vector<int16_t> src;
    for (int x = -16383; x <= 16383; ++x) src.push_back(static_cast<int16_t>(x));
    for (int p : {-40, -9, -4, -3, -2, -1, 0, 1, 2, 3, 5, 11, 27, 40}) {
        // Adding 20 to sf and passing 20 as the offset leaves p unchanged while exercising the
        // subtraction. At p = 40 the largest result is about 416093 * 1024 = 4.3e8, so nothing
        // saturates.
        const std::vector<int32_t> dst = ScaleOneBand(src, static_cast<int16_t>(p + 20), 20, 0);
        const double factor = std::pow(2.0, p / 4.0);
        for (size_t i = 0; i < src.size(); ++i) {
            const double a = std::fabs(double(src[i]));
            const double exact = std::pow(a, 4.0 / 3.0) * factor;
            // The lower bound allows 1 for truncation plus 34 units of the Q12 value, scaled by
            // the factor. The table tests hold that value to between -33 and +8 units, so
            // loosening those limits means changing these too.
            const double below = 1.0 + 34.0 / 4096 * factor + exact * 1e-9;
            const double above = 9.0 / 4096 * factor + exact * 1e-9;
            const double magnitude = std::fabs(double(dst[i]));
            ASSERT_TRUE(magnitude >= exact - below && magnitude <= exact + above)
                << src[i] << " p " << p << ": " << dst[i] << " vs " << exact;
            // Truncation works on the magnitude: -1 at p = -40 becomes 0, not -1. A negative
            // source must otherwise keep its sign.
            ASSERT_EQ(dst[i] < 0, src[i] < 0 && dst[i] != 0) << src[i];
        }
    }
}

// Magnitudes past 16383 read the last value of the range instead of reaching past the tables.
TEST_P(Pow43Scale, BeyondRangeClamps) {
    const std::vector<int16_t> src = {16384, 20000, 32767, -32768, -16384};
    // Clamping acts on the magnitude and keeps the sign, so -32768 reads as -16383.
    const std::vector<int16_t> edge = {16383, 16383, 16383, -16383, -16383};
    for (int16_t sf : {0, 9, 100, 124}) EXPECT_EQ(ScaleOneBand(src, sf, 0, 0), ScaleOneBand(edge, sf, 0, 0));
}

// Offsets count in groups; empty and reversed bands and groupLen 0 touch nothing; elements
// outside every band stay as they were; each band has its own factor, and a later band that
// covers an element again converts it from the source again.
TEST_P(Pow43Scale, BandLayouts) {
    const int16_t src[16] = {1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -4, 9, 10, 11, 12};
    const int16_t sf[5] = {0, 4, 8, 0, 12};
    // groupLen 2: bands [2,4) p 0, [4,4) empty, [4,8) p 8, [8,6) reversed, [6,12) p 12.
    const int32_t offsets[6] = {1, 2, 2, 4, 3, 6};
    int32_t dst[16];
    for (int32_t& d : dst) d = 77;
    ASSERT_EQ(zelsPow43Scale_16s32s_Sf(src, dst, sf, offsets, 0, 5, 2, 0), StatusOk);
    // floor(x^(4/3) * 2^(p/4)): these small magnitudes have exact Q12 entries.
    const int32_t expected[16] = {77, 77, 4, 6, 34, 43, 107, 128, -8, -20, -34, -50, 77, 77, 77, 77};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], expected[i]) << i;

    for (int32_t& d : dst) d = 77;
    // Group length 0 and band count 0 are both accepted as no work. One refill serves both calls,
    // since neither may write.
    ASSERT_EQ(zelsPow43Scale_16s32s_Sf(src, dst, sf, offsets, 0, 5, 0, 0), StatusOk);
    ASSERT_EQ(zelsPow43Scale_16s32s_Sf(src, dst, sf, offsets, 0, 0, 2, 0), StatusOk);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], 77) << i;
}

TEST_P(Pow43Scale, ArgumentChecks) {
    const int16_t src[2] = {5, 6}, sf[1] = {0};
    const int32_t offsets[2] = {0, 2};
    int32_t dst[2] = {9, 9};
    EXPECT_EQ(zelsPow43Scale_16s32s_Sf(nullptr, dst, sf, offsets, 0, 1, 1, 0), StatusNullPointer);
    EXPECT_EQ(zelsPow43Scale_16s32s_Sf(src, nullptr, sf, offsets, 0, 1, 1, 0), StatusNullPointer);
    EXPECT_EQ(zelsPow43Scale_16s32s_Sf(src, dst, nullptr, offsets, 0, 1, 1, 0), StatusNullPointer);
    // The band count is invalid as well, so this call shows that pointers are checked before
    // counts.
    EXPECT_EQ(zelsPow43Scale_16s32s_Sf(src, dst, sf, nullptr, 0, -1, 1, 0), StatusNullPointer);
    EXPECT_EQ(zelsPow43Scale_16s32s_Sf(src, dst, sf, offsets, 0, -1, 1, 0), StatusBadSize);
    EXPECT_EQ(zelsPow43Scale_16s32s_Sf(src, dst, sf, offsets, 0, 1, -1, 0), StatusBadSize);
    EXPECT_EQ(dst[0], 9);
    EXPECT_EQ(dst[1], 9);
}

INSTANTIATE_TEST_SUITE_P(Variants, Pow43Scale, ZELTEST_VARIANTS_OF("zelsPow43Scale_16s32s_Sf"));

}  // namespace
