/*
 * Compares the conversion with a double-precision reference that settles NaN and infinity first,
 * then scales by 2^-sf, rounds by mode and clamps to 16 bits. Inputs builds floats whose scaled
 * values sit on rounding ties and clamp limits. CheckCall passes one such vector through the
 * conversion at chosen byte offsets under a chosen MXCSR, then checks the status, the register,
 * the surrounding bytes and the elements. A table of fixed results catches an error that the
 * reference and the conversion might share, and the last test covers refused arguments.
 */
#include "vector/float_to_int16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/vector/pcm_test_support.h"

namespace {

using zel::ConvertFloatToInt16;
using zeltest::FloatBits;
using zeltest::Get;
using zeltest::MxcsrScope;

constexpr float kInf = std::numeric_limits<float>::infinity();
// Adding 0.5 to this in float rounds up to 1.0, so half-away rounding done as "add 0.5, then
// truncate" in float would give 1 instead of 0.
const float kBelowHalf = std::nextafter(0.5f, 0.0f);  // 0.49999997

bool IsHalfAway(int32_t mode) { return mode != 0 && mode != 1; }

// Reference in double precision: the product with 2^-sf is exact, then the mode's rounding and
// the clamp. Valid for every sf in roundModes 0 and 1 with sf >= -127, and for sf in -127..126
// in the half-away mode.
int16_t Reference(float x, int32_t mode, int32_t sf) {
    if (std::isnan(x)) return IsHalfAway(mode) ? 32767 : 0;
    if (std::isinf(x)) return x > 0 ? 32767 : -32768;
    // From 127 up a finite input counts as 0, not as its true quotient: the largest float times
    // 2^-127 is just under 2 and would otherwise give 1 or 2. Below that, double has exponent
    // range to spare, so even subnormal floats scale without loss.
    const double y = sf >= 127 ? 0.0 : std::ldexp(double(x), -sf);
    double r;
    if (mode == 0) {
        r = std::trunc(y);
    } else if (mode == 1) {
        r = zeltest::RoundHalfEven(y);
    } else {
        // Rounds the magnitude and puts the sign back, so -2.5 becomes floor(3.0) = 3 and then -3.
        // In double, 0.49999997 + 0.5 stays below 1 and floors to 0.
        r = std::copysign(std::floor(std::fabs(y) + 0.5), y);
    }
    return zeltest::Saturate16(r);
}

// Edge values of the rounded product y, in units of the result.
std::vector<double> EdgeProducts() {
    std::vector<double> v = {0.0,      0.5,      1.5,     2.5,          -0.5,          -1.5,
                             -2.5,     1.0,      -1.0,    3.0,          0.25,          0.75,
                             32766.5,  32767.0,  32767.5, 32768.0,      -32767.5,      -32768.0,
                             -32768.5, -32769.0, 65535.5, 2147483648.0, -2147483648.0, 3e9,
                             -3e9,     1e30,     -1e30,   12345.5,      -12344.5};
    // Close neighbours of ties, which must not be treated as ties: half-away takes 2.5 to 3, but
    // the float just below it to 2.
    v.push_back(double(kBelowHalf));
    v.push_back(-double(kBelowHalf));
    v.push_back(double(std::nextafter(1.5f, 2.0f)));
    v.push_back(double(std::nextafter(2.5f, 2.0f)));
    return v;
}

// Inputs whose products are the edge values, plus specials, subnormals and random values.
std::vector<float> Inputs(int32_t sf, uint32_t seed) {
    std::vector<float> v;
    for (double y : EdgeProducts()) {
        const double x = std::ldexp(y, sf);
        // Edge products that leave the float range at this sf are dropped. With sf 126, 3.0
        // becomes about 2.6e38 and stays, while 32766.5 goes.
        if (std::fabs(x) < 3.0e38) v.push_back(float(x));
    }
    for (uint32_t bits :
         {0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFFBFFFFFu,
          0x00000001u, 0x807FFFFFu, 0x00400000u, 0x7F7FFFFFu, 0xFF7FFFFFu}) {
        v.push_back(FloatBits(bits));
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> wide(-40000.0, 40000.0);
    std::uniform_int_distribution<int> halves(-33000, 33000);
    for (int k = 0; k < 120; ++k) {
        v.push_back(float(std::ldexp(wide(rng), sf)));
        // An integer plus 0.5 is an exact tie, which the uniform draw above would hardly ever hit.
        // The range passes both clamp limits.
        v.push_back(float(std::ldexp(halves(rng) + 0.5, sf)));
        v.push_back(FloatBits(uint32_t(rng())));
    }
    return v;
}

// One call with the caller's MXCSR set to `callerCsr`, at the given byte offsets; checks every
// output against the reference, the bytes around dst, and the caller's register afterwards.
void CheckCall(const std::vector<float>& in, int32_t mode, int32_t sf, uint32_t callerCsr,
               size_t srcOffset, size_t dstOffset) {
    const size_t len = in.size();
    zeltest::ByteArena srcArena(4 * len + 16);
    zeltest::ByteArena dstArena(2 * len + 16);
    float* src = srcArena.At<float>(srcOffset);
    int16_t* dst = dstArena.At<int16_t>(dstOffset);
    std::memcpy(src, in.data(), 4 * len);
    ZelStatus status;
    uint32_t after;
    {
        MxcsrScope caller(callerCsr);
        status = ConvertFloatToInt16(src, dst, int32_t(len), mode, sf);
        after = _mm_getcsr();
    }
    SCOPED_TRACE(testing::Message()
                 << "mode " << mode << " sf " << sf << " mxcsr " << std::hex << callerCsr
                 << std::dec << " offsets " << srcOffset << "/" << dstOffset << " len " << len);
    ASSERT_EQ(status, StatusOk);
    // Only the bits under the mask are compared, so a flag outside it may differ without failing
    // the test.
    EXPECT_EQ(after & zeltest::kControlAndInvalid, callerCsr & zeltest::kControlAndInvalid);
    EXPECT_TRUE(dstArena.UntouchedOutside(dst, dst + len));
    for (size_t k = 0; k < len; ++k) {
        // The reference gets the float that was really passed, so any rounding when Inputs
        // narrowed it from double does not matter.
        ASSERT_EQ(Get(dst, k), Reference(in[k], mode, sf))
            << "element " << k << " x = " << in[k] << " bits " << std::hex
            << zeltest::BitsOf(in[k]);
    }
}

TEST(ConvertFloatToInt16, MatchesReferenceUnderEveryCallerRounding) {
    const int32_t modes[] = {0, 1, 2, 7, -1};
    const int32_t scaleFactors[] = {0, 1, -1, 5, -15, 126, -127, 127, 300};
    for (int32_t sf : scaleFactors) {
        // The mask turns a negative sf into a small nonnegative number: -1 gives 255 and so seed
        // 272.
        const std::vector<float> in = Inputs(sf, 17u + uint32_t(sf & 0xFF));
        for (int32_t mode : modes) {
            if (IsHalfAway(mode) && sf > 126) continue;  // left open for that mode
            for (uint32_t rounding : zeltest::kCallerRoundings) {
                for (uint32_t flag : {0u, zeltest::kInvalidFlag}) {
                    CheckCall(in, mode, sf, zeltest::kDefaultMxcsr | rounding | flag, 0, 0);
                }
            }
        }
    }
}

TEST(ConvertFloatToInt16, EveryLengthAndAlignmentGivesTheSameElements) {
    const std::vector<float> all = Inputs(0, 5);
    for (int32_t mode : {0, 1, 2}) {
        for (size_t len = 1; len <= 40; ++len) {
            // Takes elements len to 2 * len - 1, so each length starts on a different value. The
            // highest index used is 79, and the vector holds over 400 elements.
            const std::vector<float> in(all.begin() + len, all.begin() + 2 * len);
            for (size_t srcOffset : {0, 1, 4, 8, 12}) {
                for (size_t dstOffset : {0, 1, 2, 6, 14}) {
                    CheckCall(in, mode, len % 3 == 0 ? 0 : -2, zeltest::kDefaultMxcsr | 0x4000,
                              srcOffset, dstOffset);
                }
            }
        }
    }
}

// Fixed expectations, independent of the reference above: {x, sf, mode 0, mode 1, half-away}.
TEST(ConvertFloatToInt16, KnownValues) {
    struct Case {
        float x;
        int32_t sf;
        int16_t truncated, nearest, halfAway;
    };
    // Among the scaled rows, 3 * 2^-1 = 1.5 gives 1, 2, 2, and 1 * 2^15 = 32768 clamps to 32767.
    // The largest float times 2^-126 is just under 4, so only truncation gives 3. The subnormal
    // 2^-127 times 2^127 is exactly 1, which would come out as 0 if subnormals were read as zero.
    const Case cases[] = {
        {0.5f, 0, 0, 0, 1},
        {-0.5f, 0, 0, 0, -1},
        {1.5f, 0, 1, 2, 2},
        {2.5f, 0, 2, 2, 3},
        {-2.5f, 0, -2, -2, -3},
        {-0.0f, 0, 0, 0, 0},
        {kBelowHalf, 0, 0, 0, 0},
        {32767.5f, 0, 32767, 32767, 32767},
        {32766.5f, 0, 32766, 32766, 32767},
        {-32767.5f, 0, -32767, -32768, -32768},
        {-32768.5f, 0, -32768, -32768, -32768},
        {2147483648.0f, 0, 32767, 32767, 32767},
        {3e9f, 0, 32767, 32767, 32767},
        {-3e9f, 0, -32768, -32768, -32768},
        {kInf, 0, 32767, 32767, 32767},
        {-kInf, 0, -32768, -32768, -32768},
        {FloatBits(0x7FC00000u), 0, 0, 0, 32767},
        {FloatBits(0xFFC00001u), 0, 0, 0, 32767},
        {3.0f, 1, 1, 2, 2},
        {0.25f, -1, 0, 0, 1},
        {1.0f, -15, 32767, 32767, 32767},
        {FloatBits(0x7F7FFFFFu), 126, 3, 4, 4},
        {FloatBits(0x00400000u), -127, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const int16_t expected[3] = {c.truncated, c.nearest, c.halfAway};
        for (int32_t mode = 0; mode < 3; ++mode) {
            const float src[3] = {1.0f, c.x, -1.0f};  // neighbours stay unaffected
            int16_t dst[3] = {};
            MxcsrScope caller(zeltest::kDefaultMxcsr | 0x4000);  // rounding up
            ASSERT_EQ(ConvertFloatToInt16(src, dst, 3, mode, c.sf), StatusOk);
            EXPECT_EQ(dst[1], expected[mode]) << "x " << c.x << " sf " << c.sf << " mode " << mode;
            EXPECT_EQ(dst[0], Reference(1.0f, mode, c.sf));
            EXPECT_EQ(dst[2], Reference(-1.0f, mode, c.sf));
        }
    }
    // roundMode 127 and above: every finite input gives 0, the infinities saturate by sign.
    const float src[4] = {FloatBits(0x7F7FFFFFu), -1e10f, kInf, -kInf};
    int16_t dst[4];
    ASSERT_EQ(ConvertFloatToInt16(src, dst, 4, 1, 127), StatusOk);
    EXPECT_EQ(std::vector<int16_t>(dst, dst + 4), (std::vector<int16_t>{0, 0, 32767, -32768}));
}

TEST(ConvertFloatToInt16, BadArgumentsWriteNothingAndLeaveMxcsr) {
    float src[2] = {1.0f, 2.0f};
    int16_t dst[2] = {7, 7};
    struct Case {
        const float* src;
        int16_t* dst;
        int32_t len;
        ZelStatus expected;
    };
    // The first row has a null pointer and a bad length at once: the pointer must be reported.
    const Case cases[] = {
        {nullptr, dst, 0, StatusNullPointer},
        {src, nullptr, 2, StatusNullPointer},
        {src, dst, 0, StatusBadSize},
        {src, dst, -5, StatusBadSize},
    };
    const uint32_t callerCsr = zeltest::kDefaultMxcsr | 0x6000;
    for (const Case& c : cases) {
        uint32_t after;
        ZelStatus status;
        {
            MxcsrScope caller(callerCsr);
            status = ConvertFloatToInt16(c.src, c.dst, c.len, 1, 0);
            after = _mm_getcsr();
        }
        EXPECT_EQ(status, c.expected);
        // The whole register must match here, status flags included, unlike the masked comparison
        // in CheckCall.
        EXPECT_EQ(after, callerCsr);
        EXPECT_EQ(dst[0], 7);
        EXPECT_EQ(dst[1], 7);
    }
}

}  // namespace
