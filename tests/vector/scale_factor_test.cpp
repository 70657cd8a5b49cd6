// Scale-factor gains, float construction from mantissa and exponent, and band scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/vector/export_variants.h"
#include "tests/vector/mpfr_reference.h"
#include "vector/scale_factor.h"
#include "zelac.h"

namespace {

// Checks scale-factor gains, floats built from a mantissa and an exponent, and in-place band
// scaling, comparing bits so that rounding and signed zeros count. The gain table is first
// verified against MPFR, and the wrap cases of the gain export then use its entries as expected
// values. The other two exports are compared with scalar models written here, over several
// alignments. Each export's tests run once per variant.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(SfGainTable, EveryEntryCorrectlyRounded) {
    const float* t = zel::SfGainTable();
    for (int k = 0; k < zel::kSfGainTableSize; ++k) {
        zeltest::Big v;
        zeltest::Big::Power(v, 2, k - 512, 4);
        // Entry k is 2^((k - 512) / 4), so four entries double the gain. Entries 0 to 7 lie below
        // 2^-126 and are subnormal: entry 0 is 2^-128, or 0x00200000. The last entry, 2^127.75, is
        // still finite.
        ASSERT_EQ(Bits(t[k]), Bits(v.ToFloatGrid())) << k;
    }
    EXPECT_EQ(t[512], 1.0f);
    EXPECT_EQ(t[508], 0.5f);
    EXPECT_EQ(Bits(t[513]), 0x3F9837F0u);
    EXPECT_EQ(Bits(t[1023]), 0x7F5744FDu);
    EXPECT_EQ(Bits(t[0]), 0x00200000u);
    EXPECT_EQ(t[8], std::numeric_limits<float>::min());
}

// ---- zelsCalcSF_16s32f (two implementations) ----------------------------------------------------

class CalcSF : public zeltest::UnderVariant {};

// The whole window -512..511 around several offsets gives exp2((sf - offset)/4).
TEST_P(CalcSF, WholeWindowAgainstExp2) {
    // Offset 32255 is the largest whose centre, offset + 512 = 32767, still fits 16 bits. Offset
    // -33000 is itself outside 16 bits, but its centre is not.
    for (int32_t offset : {0, 100, -33000, 32255, -20000}) {
        std::vector<int16_t> sf;
        for (int d = -512; d <= 511; ++d) {
            const int32_t s = offset + d;
            // Only values that fit int16_t can be passed, so windows near the ends of the range
            // are tested in part.
            if (s >= INT16_MIN && s <= INT16_MAX) sf.push_back(static_cast<int16_t>(s));
        }
        std::vector<float> gains(sf.size());
        ASSERT_EQ(zelsCalcSF_16s32f(sf.data(), offset, gains.data(), int32_t(sf.size())), StatusOk);
        for (size_t i = 0; i < sf.size(); ++i) {
            // The power is computed in double and rounded to float once, which also covers the
            // subnormal end of the window.
            const float expected = static_cast<float>(std::exp2((sf[i] - offset) / 4.0));
            ASSERT_EQ(Bits(gains[i]), Bits(expected)) << sf[i] << " offset " << offset;
        }
    }
}

// Outside the window the exponent wraps modulo 1024 quarter steps; the centre offset + 512
// wraps in 32 bits and saturates to 16 bits.
TEST_P(CalcSF, WrapsAndSaturates) {
    const float* t = zel::SfGainTable();
    const struct {
        int16_t sf;
        int32_t offset;
        float expected;
    } cases[] = {
        {100, 100, 1.0f},     {104, 100, 2.0f},    {96, 100, 0.5f},     {101, 100, t[513]},
        {611, 100, t[1023]},  {-412, 100, t[0]},   {612, 100, t[0]},    {-413, 100, t[1023]},
        {0, 40000, t[1]},     {0, INT32_MAX, t[0]},  {32767, -40000, t[1023]},
    };
    for (const auto& c : cases) {
        float g = -1.0f;
        ASSERT_EQ(zelsCalcSF_16s32f(&c.sf, c.offset, &g, 1), StatusOk);
        EXPECT_EQ(Bits(g), Bits(c.expected)) << c.sf << " offset " << c.offset;
    }
    EXPECT_NEAR(t[1023], 2.8614223e38f, 1e32f);
}

TEST_P(CalcSF, ArgumentChecks) {
    const int16_t sf = 3;
    float g = -1.0f;
    EXPECT_EQ(zelsCalcSF_16s32f(nullptr, 0, &g, 1), StatusNullPointer);
    EXPECT_EQ(zelsCalcSF_16s32f(&sf, 0, nullptr, 1), StatusNullPointer);
    EXPECT_EQ(zelsCalcSF_16s32f(&sf, 0, &g, 0), StatusBadSize);
    EXPECT_EQ(g, -1.0f);
}

INSTANTIATE_TEST_SUITE_P(Variants, CalcSF, ZELTEST_VARIANTS_OF("zelsCalcSF_16s32f"));

// ---- zelsMakeFloat_16s32f -----------------------------------------------------------------------

class MakeFloat : public zeltest::UnderVariant {};

// m * 2^-(15 + e) with the factor's biased exponent 112 - e taken modulo 256 (0: a zero factor,
// 255: an infinite one), as a value.
float ExpectedMakeFloat(int16_t m, int16_t e) {
    // The bias 127 less the 15 of the mantissa scaling gives 112. With e = 0 the factor is 2^-15,
    // so 16384 becomes 0.5. With e = -144 the sum is 256, which wraps to 0 and gives a zero
    // factor.
    const int biased = (112 - e) & 255;
    const float factor = biased == 0     ? 0.0f
                         : biased == 255 ? std::numeric_limits<float>::infinity()
                                         : std::ldexp(1.0f, biased - 127);
    return static_cast<float>(m) * factor;
}

TEST_P(MakeFloat, EdgeValues) {
    // Exponent 111 gives the smallest normal factor, 2^-126, and -142 the largest finite one,
    // 2^127, where a mantissa of 2 overflows to infinity. Exponent 112 gives a zero factor.
    const int16_t m[] = {16384, -32768, 1, 1, 1, 2, 0, 0, 5};
    const int16_t e[] = {0, 0, 0, 111, -142, -142, 50, -100, 112};
    float out[9];
    ASSERT_GE(zelsMakeFloat_16s32f(m, e, 9, out), StatusOk);
    const float expected[] = {0.5f, -1.0f, 0x1p-15f, 0x1p-126f, 0x1p127f,
                              std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Bits(out[i]), Bits(expected[i])) << i;
}

// Every exponent with assorted mantissas, aligned and misaligned, every length class: the same
// bits on every path, including exponents whose biased value has bit 8 set (a positive zero
// factor, never a negative one).
TEST_P(MakeFloat, EveryExponentSameOnEveryPath) {
    std::vector<int16_t> mant, expo;
    std::mt19937 rng(6);
    for (int e = -32768; e <= 32767; ++e) {
        expo.push_back(static_cast<int16_t>(e));
        mant.push_back(static_cast<int16_t>(rng()));
    }
    const int n = int(expo.size());
    alignas(16) static int16_t m[65536 + 16], x[65536 + 16];
    alignas(16) static float out[65536 + 16];
    for (int shift : {0, 1, 3}) {
        std::memcpy(m + shift, mant.data(), n * 2);
        // The exponents move by 8 elements, or 16 bytes, so they stay aligned while the mantissas
        // and the output do not.
        std::memcpy(x + 8 * (shift > 0), expo.data(), n * 2);
        for (int len : {n, 1, 2, 3, 4, 5, 9}) {
            const int16_t* pm = m + shift;
            const int16_t* px = x + 8 * (shift > 0);
            float* pd = out + shift;
            const ZelStatus status = zelsMakeFloat_16s32f(pm, px, len, pd);
            ASSERT_EQ(status, shift == 0 ? StatusOk : StatusMisalignedData);
            for (int i = 0; i < len; ++i) {
                // The comparison sees the sign of zero: a negative mantissa times +0 is -0, and a
                // factor with a stray sign bit would flip it.
                ASSERT_EQ(Bits(pd[i]), Bits(ExpectedMakeFloat(pm[i], px[i])))
                    << "m " << pm[i] << " e " << px[i] << " shift " << shift;
            }
        }
    }
    const int16_t one = 1, e1 = 0;
    float y = 0;
    // The output pointer alone is enough to cause the misaligned status, even for a single
    // element.
    EXPECT_EQ(zelsMakeFloat_16s32f(&one, &e1, 1, out + 1), StatusMisalignedData);
    EXPECT_EQ(zelsMakeFloat_16s32f(nullptr, &e1, 1, &y), StatusNullPointer);
    EXPECT_EQ(zelsMakeFloat_16s32f(&one, nullptr, 1, &y), StatusNullPointer);
    EXPECT_EQ(zelsMakeFloat_16s32f(&one, &e1, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsMakeFloat_16s32f(&one, &e1, 0, &y), StatusBadSize);
    EXPECT_EQ(y, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Variants, MakeFloat, ZELTEST_VARIANTS_OF("zelsMakeFloat_16s32f"));

// ---- zelsScale_32f_I ----------------------------------------------------------------------------

class ScaleBands : public zeltest::UnderVariant {};

// Random offsets make bands of every length at every start, forward bands overlapping earlier
// ones and reversed or empty bands between them: each element is multiplied by the scale of each
// band that covers it, in band order, whatever the vector's alignment.
TEST_P(ScaleBands, AgainstSequentialProducts) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(0.9f, 1.1f);
    std::vector<int32_t> offsets;
    // The 301 offsets give 300 bands, and 64 is included because an end offset may equal the
    // element count.
    for (int i = 0; i < 301; ++i) offsets.push_back(int32_t(rng() % 65));
    const int32_t nBands = int32_t(offsets.size()) - 1;
    std::vector<float> scales(nBands);
    // Factors near 1 keep the running products of up to 300 bands far from overflow and from the
    // subnormal range.
    for (float& v : scales) v = dist(rng);
    for (int shift : {0, 1, 2}) {
        std::vector<float> data(64 + shift);
        for (float& v : data) v = dist(rng) * 100.0f;
        std::vector<float> expected = data;
        for (int32_t b = 0; b < nBands; ++b) {
            for (int32_t i = offsets[b]; i < offsets[b + 1]; ++i) {
                // Each product is rounded before the next band applies. Combining the scales of
                // overlapping bands first could change the last bit and fail the comparison.
                expected[shift + i] = expected[shift + i] * scales[b];
            }
        }
        ASSERT_EQ(zelsScale_32f_I(data.data() + shift, scales.data(), offsets.data(), nBands), StatusOk);
        // The elements before the shifted start are checked too and must be unchanged.
        for (int i = 0; i < 64 + shift; ++i) ASSERT_EQ(Bits(data[i]), Bits(expected[i])) << i;
    }
}

TEST_P(ScaleBands, EdgeValuesAndChecks) {
    float v[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const float scale[3] = {2.0f, 0.5f, 9.0f};
    // The bands are [0, 3), [3, 10) and an empty [10, 10), so the factor 9 must not appear and the
    // last two elements keep their values.
    const int32_t bands[4] = {0, 3, 10, 10};
    ASSERT_EQ(zelsScale_32f_I(v, scale, bands, 3), StatusOk);
    const float expected[12] = {2, 4, 6, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 11, 12};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(v[i], expected[i]) << i;
    const int32_t reversed[2] = {8, 2};
    ASSERT_EQ(zelsScale_32f_I(v, scale, reversed, 1), StatusOk);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(v[i], expected[i]) << i;
    // A band count of 0 is an error here, unlike in zelsPow43Scale_16s32s_Sf, and a null pointer
    // is reported ahead of it.
    EXPECT_EQ(zelsScale_32f_I(v, scale, bands, 0), StatusBadSize);
    EXPECT_EQ(zelsScale_32f_I(nullptr, scale, bands, 1), StatusNullPointer);
    EXPECT_EQ(zelsScale_32f_I(v, nullptr, bands, 1), StatusNullPointer);
    EXPECT_EQ(zelsScale_32f_I(v, scale, nullptr, 0), StatusNullPointer);
}

INSTANTIATE_TEST_SUITE_P(Variants, ScaleBands, ZELTEST_VARIANTS_OF("zelsScale_32f_I"));

}  // namespace
