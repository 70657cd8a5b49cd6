// The LTP history update against a double model: the shift by one frame, the standard's IMDCT
// windowed in double and added (saturating) to the completed part, the provisional part taking
// the windowed second half; the short-window layout; the scale of the history against the
// forward filterbank through a periodic signal; argument checks in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/aac/filterbank_test_support.h"
#include "zelac.h"

namespace {

using namespace zeltest;

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

std::vector<int32_t> RandomValues(uint32_t seed, int32_t n, int32_t amplitude) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> v(-amplitude, amplitude);
    std::vector<int32_t> x(n);
    for (auto& e : x) e = v(rng);
    return x;
}

// The windowed blocks of a frame in double: the standard's IMDCT times the window, with the
// history index where each starts (one long block at 1024, or eight short blocks at 1472 + 128 w).
struct Block {
    int32_t start;
    std::vector<double> y;
};
std::vector<Block> WindowedBlocks(const std::vector<int32_t>& X, int32_t seq, int32_t shape, int32_t prev) {
    if (seq != kEightShort) return {{1024, Multiply(DoubleImdct(ToDouble(X)), WindowOf(seq, shape, prev))}};
    std::vector<Block> blocks;
    for (int32_t w = 0; w < 8; ++w) {
        const std::vector<double> lines(X.begin() + 128 * w, X.begin() + 128 * w + 128);
        blocks.push_back({1472 + 128 * w, Multiply(DoubleImdct(lines), WindowOf(kEightShort, shape, w == 0 ? prev : shape))});
    }
    return blocks;
}

double Saturated(double v) { return std::clamp(v, double{kInt32Min}, double{kInt32Max}); }

// The history after the update: shifted by 1024. A long block adds its first half to 1024..2047
// (saturating) and stores its second half at 2048..3071; EIGHT_SHORT clears 2048..3071 and adds
// its blocks one after the other, each addition saturating.
std::vector<double> ModelUpdate(const std::vector<int32_t>& old, const std::vector<int32_t>& X, int32_t seq,
                                int32_t shape, int32_t prev) {
    std::vector<double> h(3072, 0.0);
    for (int32_t i = 0; i < 2048; ++i) h[i] = old[1024 + i];
    for (const Block& b : WindowedBlocks(X, seq, shape, prev)) {
        for (size_t t = 0; t < b.y.size(); ++t) {
            double& e = h[b.start + t];
            e = seq != kEightShort && t >= 1024 ? b.y[t] : Saturated(e + b.y[t]);
        }
    }
    return h;
}

std::vector<int32_t> Update(std::vector<int32_t> history, const std::vector<int32_t>& X, int32_t seq, int32_t shape,
                            int32_t prev) {
    std::vector<int32_t> work(6144, 0x11111111);
    EXPECT_EQ(zelsLtpUpdate_AAC_32s(X.data(), history.data(), seq, shape, prev, work.data()), StatusOk);
    return history;
}

// Spectra with 3 fraction bits of a 16-bit signal's size (block exponents 1 and 2): within 3
// units of the double model everywhere (2.4 measured).
TEST(LtpUpdate, MatchesTheWindowedDoubleImdct) {
    for (int32_t seq = 0; seq < 4; ++seq) {
        for (int32_t shape = 0; shape < 2; ++shape) {
            for (int32_t prev = 0; prev < 2; ++prev) {
                SCOPED_TRACE(testing::Message() << "sequence " << seq << " shape " << shape << " prev " << prev);
                const std::vector<int32_t> X = RandomValues(17 * seq + 2 * shape + prev, 1024, seq == kEightShort ? 1 << 20 : 1 << 22);
                const std::vector<int32_t> old = RandomValues(5 + seq, 3072, 1 << 18);
                const std::vector<double> want = ModelUpdate(old, X, seq, shape, prev);
                const std::vector<int32_t> got = Update(old, X, seq, shape, prev);
                EXPECT_LE(MaxAbsDiff(got, want), 3.0);
                // The moved part is exact.
                EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1024, old.begin() + 1024));
            }
        }
    }
}

// A zero spectrum moves the history by 1024 for every sequence. Long sequences leave the new
// provisional part zero (the zero IMDCT); EIGHT_SHORT clears it too, although after the move it
// held a stale copy of the preceding overlap.
TEST(LtpUpdate, ZeroSpectrumOnlyMovesTheHistory) {
    const std::vector<int32_t> old = RandomValues(3, 3072, kInt32Max);
    const std::vector<int32_t> zero(1024, 0);
    for (int32_t seq = 0; seq < 4; ++seq) {
        const std::vector<int32_t> got = Update(old, zero, seq, 1, 0);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2048, old.begin() + 1024)) << "sequence " << seq;
        EXPECT_EQ(std::count(got.begin() + 2048, got.end(), 0), 1024) << "sequence " << seq;
    }
    EXPECT_EQ(Update(std::vector<int32_t>(3072, 0), zero, kOnlyLong, 0, 0), std::vector<int32_t>(3072, 0));
}

// Short windows land at 1472 + 128 w: windows 0..4 complete 1472..2047, window 7's falling half
// ends at 2623, and 2624..3071 stay zero; a single window shows where its block lands.
TEST(LtpUpdate, ShortBlocksLandFrom1472) {
    const std::vector<int32_t> old(3072, 0);
    for (int32_t w : {0, 4, 7}) {
        std::vector<int32_t> X(1024, 0);
        for (int32_t k = 0; k < 128; ++k) X[128 * w + k] = (k % 7 - 3) * 65536;
        const std::vector<int32_t> got = Update(old, X, kEightShort, 0, 1);
        int32_t first = -1, last = -1;
        for (int32_t i = 0; i < 3072; ++i) {
            if (got[i] != 0) last = i, first = first < 0 ? i : first;
        }
        EXPECT_EQ(first, 1472 + 128 * w) << "window " << w;
        EXPECT_EQ(last, 1472 + 128 * w + 255) << "window " << w;
        EXPECT_LE(MaxAbsDiff(got, ModelUpdate(old, X, kEightShort, 0, 1)), 3.0);
    }
}

// Where the completed part's sum leaves the 32-bit range it saturates at -2^31 or 2^31 - 1 (long
// and short sequences); the provisional part keeps the windowed values.
TEST(LtpUpdate, CompletedPartSaturates) {
    std::vector<int32_t> old(3072);
    for (int32_t i = 0; i < 3072; ++i) old[i] = i % 2 ? kInt32Max - 1000 : kInt32Min + 1000;
    for (int32_t seq : {kOnlyLong, kEightShort}) {
        const std::vector<int32_t> X = RandomValues(23 + seq, 1024, 1 << 21);
        const std::vector<double> want = ModelUpdate(old, X, seq, 0, 0);
        const std::vector<int32_t> got = Update(old, X, seq, 0, 0);
        int32_t saturated = 0;
        for (int32_t t = 1024; t < 2048; ++t) {
            if (std::abs(want[t]) > kInt32Max - 4.0) {
                ASSERT_EQ(got[t], want[t] > 0 ? kInt32Max : kInt32Min) << t;
                ++saturated;
            }
        }
        EXPECT_GT(saturated, 100) << "sequence " << seq;
        EXPECT_LE(MaxAbsDiff(got, want), 3.0) << "sequence " << seq;
    }
}

// The history is on the scale the forward filterbank needs: with a signal of period 89, a lag of
// 2047 (23 periods) predicts the next block, and its forward transform matches the spectrum of
// that block. The spectra are the forward filterbank's, of 8 x the samples (3 fraction bits).
TEST(LtpUpdate, HistoryPredictsThePeriodicSignalsNextSpectrum) {
    const int32_t frames = 5;
    std::vector<int32_t> s(1024 * (frames + 2));
    for (size_t n = 0; n < s.size(); ++n) {
        s[n] = 8 * static_cast<int32_t>(std::lround(20000 * std::sin(2 * M_PI * n / 89.0) + 6000 * std::sin(6 * M_PI * n / 89.0 + 1)));
    }
    std::vector<int32_t> history(3072, 0), work(6144), spectrum(1024);
    int32_t reserved = 0;
    auto blockSpectrum = [&](int32_t j, std::vector<int32_t>& X) {
        ASSERT_EQ(zelsMDCTFwd_AAC_32s(s.data() + 1024 * j, X.data(), &reserved, kOnlyLong, 0, 0, work.data()), StatusOk);
    };
    for (int32_t j = 0; j < frames; ++j) {
        blockSpectrum(j, spectrum);
        ASSERT_EQ(zelsLtpUpdate_AAC_32s(spectrum.data(), history.data(), kOnlyLong, 0, 0, work.data()), StatusOk);
    }
    LtpBlock ltp{};
    ltp.ltp_lag = 2047;
    ltp.ltp_coef = 16384;
    std::vector<int32_t> predicted(2048), estimate(1024);
    ASSERT_EQ(zelsLongTermPredict_AAC_32s(history.data(), predicted.data(), &ltp, kOnlyLong), StatusOk);
    ASSERT_EQ(zelsMDCTFwd_AAC_32s(predicted.data(), estimate.data(), &reserved, kOnlyLong, 0, 0, work.data()), StatusOk);
    blockSpectrum(frames, spectrum);
    double signal = 0, error = 0;
    for (int32_t k = 0; k < 1024; ++k) {
        const double x = spectrum[k], e = x - estimate[k];
        signal += x * x;
        error += e * e;
    }
    EXPECT_GT(10 * std::log10(signal / error), 90.0);  // 95.8 dB measured
}

TEST(LtpUpdate, ArgumentChecksInOrder) {
    const std::vector<int32_t> X(1024, 1);
    std::vector<int32_t> history(3072, 7), work(6144);
    auto call = [&](const int32_t* x, int32_t* h, int32_t seq, int32_t shape, int32_t prev, int32_t* w) {
        return zelsLtpUpdate_AAC_32s(x, h, seq, shape, prev, w);
    };
    EXPECT_EQ(call(nullptr, history.data(), 4, 2, 2, work.data()), StatusNullPointer);
    EXPECT_EQ(call(X.data(), nullptr, 4, 2, 2, work.data()), StatusNullPointer);
    EXPECT_EQ(call(X.data(), history.data(), 4, 2, 2, nullptr), StatusNullPointer);
    EXPECT_EQ(call(X.data(), history.data(), 4, 2, 2, work.data()), StatusAacBadWindowSequence);
    EXPECT_EQ(call(X.data(), history.data(), -1, 0, 0, work.data()), StatusAacBadWindowSequence);
    EXPECT_EQ(call(X.data(), history.data(), kEightShort, 2, 0, work.data()), StatusAacBadWindowShape);
    EXPECT_EQ(call(X.data(), history.data(), kOnlyLong, 0, -1, work.data()), StatusAacBadWindowShape);
    EXPECT_EQ(history, std::vector<int32_t>(3072, 7));
}

}  // namespace
