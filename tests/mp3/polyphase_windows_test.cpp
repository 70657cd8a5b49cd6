// The typed polyphase windows: the two typings of one integer table checked against each other,
// the Q30 tables with their exceptions and spot values, the float tables and the mirror rule.
#include "mp3/polyphase_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

using zel::AnalysisWindowDecimalMP3;
using zel::AnalysisWindowQ30MP3;
using zel::SynthesisWindowDecimalMP3;
using zel::SynthesisWindowQ30MP3;

// Every D x 2^16 and C x 2^21 is the same integer k_i, within the nine-decimal rounding.
TEST(PolyphaseWindows, TypedDecimalsAreOneIntegerTable) {
    for (int i = 0; i < 257; ++i) {
        const long double d = SynthesisWindowDecimalMP3[i] * 65536.0L;
        const long double c = AnalysisWindowDecimalMP3[i] * 2097152.0L;
        const long double k = std::nearbyint(d);
        EXPECT_LE(std::fabs(d - k), 0.001L) << i;
        EXPECT_LE(std::fabs(c - k), 0.002L) << i;
    }
}

// DQ = k 2^14 and CQ = k 2^9 except for the listed entries, one unit off.
TEST(PolyphaseWindows, Q30TablesAreTheIntegerTableWithTheirExceptions) {
    const std::set<int> dLower = {18,  19,  31,  37,  55,  83,  92,  97,
                                  144, 152, 167, 182, 185, 196, 213, 243};
    const std::set<int> dHigher = {140, 156, 168, 201};
    const std::set<int> cLower = {11, 12, 52, 83, 118, 119, 141, 192, 220};
    const std::set<int> cHigher = {57, 65, 72, 94, 97, 114, 117, 124, 150, 187, 201};
    for (int i = 0; i < 257; ++i) {
        const int64_t k = std::llround(SynthesisWindowDecimalMP3[i] * 65536.0);
        const int64_t dOff = dLower.count(i) ? -1 : (dHigher.count(i) ? 1 : 0);
        const int64_t cOff = cLower.count(i) ? -1 : (cHigher.count(i) ? 1 : 0);
        EXPECT_EQ(SynthesisWindowQ30MP3[i], k * 16384 + dOff) << i;
        EXPECT_EQ(AnalysisWindowQ30MP3[i], k * 512 + cOff) << i;
    }
}

TEST(PolyphaseWindows, SpotValues) {
    EXPECT_EQ(SynthesisWindowQ30MP3[18], -114689);
    EXPECT_EQ(SynthesisWindowQ30MP3[32], -475136);
    EXPECT_EQ(SynthesisWindowQ30MP3[64], 3489792);
    EXPECT_EQ(SynthesisWindowQ30MP3[256], 1229422592);
    EXPECT_EQ(AnalysisWindowQ30MP3[1], -512);
    EXPECT_EQ(AnalysisWindowQ30MP3[11], -1537);
    EXPECT_EQ(AnalysisWindowQ30MP3[256], 38419456);
    EXPECT_EQ(SynthesisWindowQ30MP3[0], 0);
    EXPECT_EQ(AnalysisWindowQ30MP3[0], 0);
}

// Nearest float to the decimal (checked on both neighbours in long double, against the decimal
// formatted back from its double), then the mirror rule over 257..511.
void ExpectNearestFloatsMirrored(const std::array<double, 257>& typed,
                                 const std::array<float, 512>& w) {
    for (int i = 0; i < 512; ++i) {
        const int src = i <= 256 ? i : 512 - i;
        const bool same = i <= 256 || (512 - i) % 64 == 0;
        char text[32];
        std::snprintf(text, sizeof text, "%.9f", typed[src]);
        const long double dec = std::strtold(text, nullptr);
        const float f = same ? w[i] : -w[i];
        const long double err = std::fabs(f - dec);
        EXPECT_LE(err, std::fabs(std::nextafter(f, 2.0f) - dec)) << i;
        EXPECT_LE(err, std::fabs(std::nextafter(f, -2.0f) - dec)) << i;
    }
}

TEST(PolyphaseWindows, FloatTablesAreNearestFloatsWithTheMirrorRule) {
    ExpectNearestFloatsMirrored(SynthesisWindowDecimalMP3, zel::SynthesisWindow32fMP3);
    ExpectNearestFloatsMirrored(AnalysisWindowDecimalMP3, zel::AnalysisWindow32fMP3);
    EXPECT_EQ(zel::SynthesisWindow32fMP3[320], zel::SynthesisWindow32fMP3[192]);
    EXPECT_EQ(zel::SynthesisWindow32fMP3[257], -zel::SynthesisWindow32fMP3[255]);
}

// The window is the 32-band prototype low-pass h[n] = D[n] (-1)^(n div 64): gain 64 at DC and
// 64/sqrt 2 at the band edge pi/64, power complementary across pi/32, and a stopband that a
// mistyped digit would lift. Peak D[256] = 1.144989014.
long double PrototypeGain(long double w) {
    long double re = 0, im = 0;
    for (int n = 0; n < 512; ++n) {
        const long double h = zel::SynthesisWindow32fMP3[n] * ((n / 64) % 2 ? -1.0L : 1.0L);
        re += h * std::cos(w * n);
        im -= h * std::sin(w * n);
    }
    return std::sqrt(re * re + im * im);
}

TEST(PolyphaseWindows, WindowIsThePrototypeLowPass) {
    const long double pi = 3.141592653589793238462643383279502884L;
    EXPECT_NEAR(PrototypeGain(0), 64.0L, 0.01L);
    EXPECT_NEAR(PrototypeGain(pi / 64), 64.0L / std::sqrt(2.0L), 0.01L);
    for (int t = 0; t <= 16; ++t) {
        const long double a = PrototypeGain(pi / 32 * t / 16),
                          b = PrototypeGain(pi / 32 * (16 - t) / 16);
        EXPECT_NEAR(a * a + b * b, 4096.0L, 0.5L) << t;
    }
    long double stop = 0;
    for (int t = 0; t <= 600; ++t)
        stop = std::max(stop, PrototypeGain(3 * pi / 64 + t * (pi - 3 * pi / 64) / 600));
    EXPECT_LT(stop, 4e-4L);  // measured 3.1e-4
    EXPECT_EQ(zel::SynthesisWindow32fMP3[256], 1.144989014f);
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ(zel::AnalysisWindow32fMP3[i] == 0, zel::SynthesisWindow32fMP3[i] == 0) << i;
}

}  // namespace
