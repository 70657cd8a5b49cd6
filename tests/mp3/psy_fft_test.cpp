// The psychoacoustic model's fixed-point FFTs against a double DFT (FFTW): impulse, constant,
// random and full-scale inputs; the Hann windows and Q14 tables by their rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "mp3/psy_fft.h"
#include "tests/common/reference_dft.h"

namespace {

std::vector<int32_t> RealFft(const std::vector<int16_t>& x) {
    std::vector<int32_t> out(x.size() + 2, 0x7777);
    const ZelStatus st = x.size() == 1024 ? zel::PsyRealFft1024(x.data(), out.data())
                                          : zel::PsyRealFft256(x.data(), out.data());
    EXPECT_EQ(st, StatusOk);
    return out;
}

// Largest deviation of every bin's real and imaginary part from the double DFT, relative to the
// RMS of the bins' magnitudes (the Q14 twiddles carry a relative error of about 3e-5 each).
double WorstDeviation(const std::vector<int16_t>& x) {
    zeltest::ComplexVector in(x.size());
    for (size_t n = 0; n < x.size(); ++n) in[n] = {static_cast<double>(x[n]), 0.0};
    const zeltest::ComplexVector ref = zeltest::ReferenceDft(in, -1);
    const std::vector<int32_t> out = RealFft(x);
    double worst = 0, power = 0;
    for (size_t k = 0; k <= x.size() / 2; ++k) {
        worst = std::max(worst, std::fabs(out[2 * k] - ref[k].real()));
        worst = std::max(worst, std::fabs(out[2 * k + 1] - ref[k].imag()));
        power += std::norm(ref[k]);
    }
    return worst / std::sqrt(power / (x.size() / 2 + 1));
}

TEST(PsyFft, ImpulseAndConstant) {
    for (size_t n : {size_t{1024}, size_t{256}}) {
        std::vector<int16_t> x(n, 0);
        x[0] = 1;
        std::vector<int32_t> out = RealFft(x);
        for (size_t k = 0; k <= n / 2; ++k) {
            EXPECT_EQ(out[2 * k], 1) << n << " " << k;
            EXPECT_EQ(out[2 * k + 1], 0) << n << " " << k;
        }
        std::fill(x.begin(), x.end(), int16_t{1 << 10});
        out = RealFft(x);
        EXPECT_EQ(out[0], static_cast<int32_t>(n << 10));
        for (size_t k = 1; k <= n / 2; ++k) {
            EXPECT_EQ(out[2 * k], 0) << k;
            EXPECT_EQ(out[2 * k + 1], 0) << k;
        }
    }
    EXPECT_EQ(zel::PsyRealFft1024(nullptr, std::vector<int32_t>(1026).data()), StatusNullPointer);
    EXPECT_EQ(zel::PsyRealFft256(std::vector<int16_t>(256).data(), nullptr), StatusNullPointer);
}

// Random and full-scale windowed inputs (the largest the model produces) stay within the
// rounding of the Q14 products: measured, then pinned.
TEST(PsyFft, MatchesTheDoubleDft) {
    std::mt19937 rng(71);
    std::uniform_int_distribution<int> d(-32768, 32767);
    for (size_t n : {size_t{1024}, size_t{256}}) {
        const int16_t* w = n == 1024 ? zel::PsyHannWindow1024.data() : zel::PsyHannWindow256.data();
        double worstRandom = 0, worstFull = 0;
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<int16_t> x(n);
            for (size_t i = 0; i < n; ++i) x[i] = static_cast<int16_t>((d(rng) * w[i]) >> 15);
            worstRandom = std::max(worstRandom, WorstDeviation(x));
            for (size_t i = 0; i < n; ++i) {
                const int full = (trial % 2 ? 32767 : -32768) * ((i / (1 + trial)) % 2 ? 1 : -1);
                x[i] = static_cast<int16_t>((full * w[i]) >> 15);
            }
            worstFull = std::max(worstFull, WorstDeviation(x));
        }
        // Measured 1.2e-4 / 0.9e-4 (random) and 2.9e-4 / 1.5e-4 (full scale), 1024 / 256.
        EXPECT_LT(worstRandom, 2.5e-4) << n << " " << worstRandom;
        EXPECT_LT(worstFull, 5e-4) << n << " " << worstFull;
    }
}

TEST(PsyFft, TablesFollowTheirRules) {
    const double pi = 3.141592653589793;
    for (int n = 0; n < 1024; ++n)
        EXPECT_EQ(zel::PsyHannWindow1024[n],
                  std::min(32767L, std::lround(16384 * (1 - std::cos(2 * pi * (n + 0.5) / 1024)))))
            << n;
    EXPECT_EQ(zel::PsyHannWindow256[0], std::lround(16384 * (1 - std::cos(pi / 256))));
    EXPECT_EQ(zel::PsyHannWindow256[128], 32767);
    EXPECT_EQ(zel::PsyFftTables512.cos1[1], std::lround(16384 * std::cos(2 * pi / 512)));
    EXPECT_EQ(zel::PsyFftTables512.sin3[63], std::lround(16384 * std::sin(6 * pi * 63 / 512)));
    EXPECT_EQ(zel::PsyFftTables128.cos3[15], std::lround(16384 * std::cos(6 * pi * 15 / 128)));
    EXPECT_EQ(zel::PsyFftTables512.splitSin[255], std::lround(16384 * std::sin(pi * 255 / 512)));
    EXPECT_EQ(zel::PsyFftTables128.splitCos[1], std::lround(16384 * std::cos(pi / 128)));
}

}  // namespace
