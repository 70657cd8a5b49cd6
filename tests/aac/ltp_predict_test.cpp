// Long-term prediction and reconstruction, under both code variants: the predicted samples
// against floor(x c / 2^14) computed in double, lags at the ends of the history, short windows,
// lags outside the bitstream's range in guarded buffers; band-wise reconstruction against the
// standard's band edges; argument checks in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/common/guarded_buffer.h"
#include "tests/common/variant.h"
#include "zelac.h"

namespace {

using zeltest::GuardedBuffer;
using zeltest::VariantScope;

constexpr int32_t kOnlyLong = 0, kLongStart = 1, kEightShort = 2, kLongStop = 3;
constexpr int32_t kSentinel = 0x5A5A5A5A;
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

class LtpPredict : public testing::TestWithParam<uint32_t> {
protected:
    VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, LtpPredict, ZELTEST_VARIANTS_OF("zelsLongTermPredict_AAC_32s"));

class LtpReconstruct : public testing::TestWithParam<uint32_t> {
protected:
    VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, LtpReconstruct,
                         ZELTEST_VARIANTS_OF("zelsLongTermReconstruct_AAC_32s"));

// Full-range history samples, so that products exceed 32 bits after the shift and wrap.
std::vector<int32_t> RandomHistory(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> v(kInt32Min, kInt32Max);
    std::vector<int32_t> h(3072);
    for (auto& x : h) x = v(rng);
    return h;
}

// floor(x c / 2^14) in double (the product is exact below 2^53), low 32 bits kept.
int32_t Scaled(int32_t x, int16_t c) {
    const double q = std::floor(static_cast<double>(x) * c / 16384.0);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(q)));
}

LtpBlock LongBlock(int32_t lag, int16_t coef) {
    LtpBlock b;
    std::memset(&b, 0, sizeof b);
    b.ltp_data_present = 1;
    b.ltp_lag = lag;
    b.ltp_coef = coef;
    return b;
}

// The negative coefficient pattern: 0xC000 is -16384 as a signed 16-bit value.
const int16_t kCoefficients[] = {16384, 9352, 22438, static_cast<int16_t>(0xC000), -32768, 32767};

// Lag L predicts history[2048 - L + i] for i < min(1024 + L, 2048), zero after: lag 0 reads
// 2048..3071, lag 2047 starts at index 1. Every long sequence behaves alike.
TEST_P(LtpPredict, LongWindowsScaleTheHistoryFromTheLag) {
    const std::vector<int32_t> h = RandomHistory(7);
    for (int32_t lag : {0, 1, 1023, 1024, 2047}) {
        for (int16_t c : kCoefficients) {
            for (int32_t seq : {kOnlyLong, kLongStart, kLongStop}) {
                SCOPED_TRACE(testing::Message() << "lag " << lag << " coef " << c << " seq " << seq);
                const LtpBlock b = LongBlock(lag, c);
                std::vector<int32_t> out(2048, kSentinel);
                ASSERT_EQ(zelsLongTermPredict_AAC_32s(h.data(), out.data(), &b, seq), StatusOk);
                const int32_t count = std::min(1024 + lag, 2048);
                int32_t bad = 0;
                for (int32_t i = 0; i < 2048; ++i) {
                    const int32_t want = i < count ? Scaled(h[2048 - lag + i], c) : 0;
                    if (out[i] != want && bad++ < 3) ADD_FAILURE() << "sample " << i << ": " << out[i] << " != " << want;
                }
            }
        }
    }
    // Unit gain copies the samples.
    const LtpBlock unit = LongBlock(1024, 16384);
    std::vector<int32_t> out(2048);
    ASSERT_EQ(zelsLongTermPredict_AAC_32s(h.data(), out.data(), &unit, kOnlyLong), StatusOk);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), h.begin() + 1024));
}

// Each flagged window w predicts its 256 samples from 2816 - lag_w, zero-filling past the
// history's end; windows not flagged keep what pPredicted held.
TEST_P(LtpPredict, ShortWindowsPredictOnlyFlaggedWindows) {
    const std::vector<int32_t> h = RandomHistory(11);
    struct Case {
        int32_t used[8];
        int32_t lag[8];
    };
    const Case cases[] = {
        {{0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 700, 0, 0, 0, 0}},
        {{1, 0, 1, 0, 1, 0, 1, 1}, {0, 0, 2816, 0, 1000, 0, -100, -256}},
    };
    for (const Case& k : cases) {
        LtpBlock b = LongBlock(0, static_cast<int16_t>(0xC000));
        std::memcpy(b.short_used, k.used, sizeof k.used);
        std::memcpy(b.short_lag, k.lag, sizeof k.lag);
        std::vector<int32_t> out(2048, kSentinel);
        ASSERT_EQ(zelsLongTermPredict_AAC_32s(h.data(), out.data(), &b, kEightShort), StatusOk);
        for (int32_t w = 0; w < 8; ++w) {
            const int32_t start = 2816 - k.lag[w];
            for (int32_t i = 0; i < 256; ++i) {
                const int32_t want = !k.used[w] ? kSentinel : start + i < 3072 ? Scaled(h[start + i], b.ltp_coef) : 0;
                ASSERT_EQ(out[256 * w + i], want) << "window " << w << " sample " << i;
            }
        }
    }
}

// Lags the bitstream cannot carry predict from a history that is zero outside 0..3071, with the
// run clamped to the block: no read before the history, no write before the output. The history
// and the output start right after an unreadable page.
TEST_P(LtpPredict, OutOfRangeLagsStayInsideTheBuffers) {
    const std::vector<int32_t> h = RandomHistory(13);
    std::vector<uint8_t> bytes(h.size() * 4);
    std::memcpy(bytes.data(), h.data(), bytes.size());
    GuardedBuffer history(bytes, GuardedBuffer::kStartAtGuard);
    GuardedBuffer output(std::vector<uint8_t>(2048 * 4, 0x5A), GuardedBuffer::kStartAtGuard);
    const auto* hist = reinterpret_cast<const int32_t*>(history.data());
    auto* out = reinterpret_cast<int32_t*>(output.data());
    auto zeroPadded = [&](int64_t j) { return j >= 0 && j < 3072 ? h[j] : 0; };
    const int16_t c = 13320;

    for (int32_t lag : {2048, 2049, 2500, 3071, 3072, 4095, 1 << 20, kInt32Max, -1, -1024, -1025, -5000, kInt32Min}) {
        SCOPED_TRACE(testing::Message() << "long lag " << lag);
        const LtpBlock b = LongBlock(lag, c);
        ASSERT_EQ(zelsLongTermPredict_AAC_32s(hist, out, &b, kOnlyLong), StatusOk);
        const int64_t count = std::clamp<int64_t>(int64_t{1024} + lag, 0, 2048);
        for (int32_t i = 0; i < 2048; ++i) {
            const int32_t want = i < count ? Scaled(zeroPadded(int64_t{2048} - lag + i), c) : 0;
            ASSERT_EQ(out[i], want) << "sample " << i;
        }
    }
    for (int32_t lag : {2817, 3000, 3072, 3073, kInt32Max, -255, -256, -257, -4000, kInt32Min}) {
        SCOPED_TRACE(testing::Message() << "short lag " << lag);
        LtpBlock b = LongBlock(0, c);
        for (int32_t w = 0; w < 8; ++w) b.short_used[w] = 1, b.short_lag[w] = w == 0 ? lag : 0;
        ASSERT_EQ(zelsLongTermPredict_AAC_32s(hist, out, &b, kEightShort), StatusOk);
        const int64_t count = std::clamp<int64_t>(int64_t{256} + lag, 0, 256);
        for (int32_t i = 0; i < 256; ++i) {
            const int32_t want = i < count ? Scaled(zeroPadded(int64_t{2816} - lag + i), c) : 0;
            ASSERT_EQ(out[i], want) << "sample " << i;
        }
    }
}

TEST_P(LtpPredict, ArgumentChecksInOrder) {
    const std::vector<int32_t> h(3072, 1);
    std::vector<int32_t> out(2048, kSentinel);
    const LtpBlock b = LongBlock(100, 16384);
    EXPECT_EQ(zelsLongTermPredict_AAC_32s(nullptr, out.data(), &b, 4), StatusNullPointer);
    EXPECT_EQ(zelsLongTermPredict_AAC_32s(h.data(), nullptr, &b, 4), StatusNullPointer);
    EXPECT_EQ(zelsLongTermPredict_AAC_32s(h.data(), out.data(), nullptr, 4), StatusNullPointer);
    EXPECT_EQ(zelsLongTermPredict_AAC_32s(h.data(), out.data(), &b, 4), StatusAacBadWindowSequence);
    EXPECT_EQ(zelsLongTermPredict_AAC_32s(h.data(), out.data(), &b, -1), StatusAacBadWindowSequence);
    EXPECT_EQ(std::count(out.begin(), out.end(), kSentinel), 2048);
}

// Lines of a spectrum that reconstruction must and must not touch.
struct Touched {
    std::vector<int32_t> spec;
    std::vector<int32_t> est;
};
Touched Reconstructed(const int32_t* used, int32_t seq, int32_t index) {
    Touched r{std::vector<int32_t>(1024), std::vector<int32_t>(1024)};
    for (int32_t i = 0; i < 1024; ++i) {
        r.spec[i] = 1000 * i;
        r.est[i] = 3 * i + 1;
    }
    EXPECT_EQ(zelsLongTermReconstruct_AAC_32s(r.est.data(), r.spec.data(), used, seq, index), StatusOk);
    return r;
}

// Which lines change, from the standard's band edges: 8 kHz has exactly 40 long bands, the last
// ending at 1023; at 48 kHz band 0 is lines 0..3 and band 39 lines 640..671, and nothing from 672
// on is predicted even when the flags beyond 40 are set. Entry 0 of the flags is not read.
TEST_P(LtpReconstruct, LongBandsAddTheirLines) {
    struct Case {
        int32_t index;
        std::vector<int32_t> bands;  // flagged bands; empty: all 60 flags set
        int32_t firstLine[2], endLine[2];
    };
    const Case cases[] = {
        {11, {}, {0, 0}, {1024, 0}},
        {3, {}, {0, 0}, {672, 0}},
        {3, {0, 39}, {0, 640}, {4, 672}},
    };
    for (const Case& k : cases) {
        for (int32_t seq : {kOnlyLong, kLongStart, kLongStop}) {
            SCOPED_TRACE(testing::Message() << "index " << k.index << " seq " << seq);
            int32_t used[61] = {0};
            if (k.bands.empty()) std::fill(used + 1, used + 61, 1);
            for (int32_t b : k.bands) used[b + 1] = 1;
            const Touched r = Reconstructed(used, seq, k.index);
            for (int32_t i = 0; i < 1024; ++i) {
                const bool in = (i >= k.firstLine[0] && i < k.endLine[0]) || (i >= k.firstLine[1] && i < k.endLine[1]);
                ASSERT_EQ(r.spec[i], 1000 * i + (in ? 3 * i + 1 : 0)) << "line " << i;
            }
        }
    }
}

// Short windows: the eight lowest short bands of each flagged window, lines 0..43 at 48 kHz and
// 0..35 at 8 kHz; the flags are per window.
TEST_P(LtpReconstruct, ShortWindowsAddTheirEightLowestBands) {
    const int32_t used[8] = {0, 1, 0, 0, 0, 0, 1, 0};
    for (auto [index, end] : {std::pair{3, 44}, std::pair{11, 36}}) {
        const Touched r = Reconstructed(used, kEightShort, index);
        for (int32_t i = 0; i < 1024; ++i) {
            const bool in = used[i / 128] && i % 128 < end;
            ASSERT_EQ(r.spec[i], 1000 * i + (in ? 3 * i + 1 : 0)) << "index " << index << " line " << i;
        }
    }
}

// Sums wrap in 32 bits.
TEST_P(LtpReconstruct, SumsWrap) {
    int32_t used[61] = {0};
    used[1] = 1;
    std::vector<int32_t> spec = {kInt32Max, kInt32Min, kInt32Max, 5};
    spec.resize(1024);
    std::vector<int32_t> est = {1, -1, kInt32Max, -7};
    est.resize(1024);
    ASSERT_EQ(zelsLongTermReconstruct_AAC_32s(est.data(), spec.data(), used, kOnlyLong, 3), StatusOk);
    EXPECT_EQ(spec[0], kInt32Min);
    EXPECT_EQ(spec[1], kInt32Max);
    EXPECT_EQ(spec[2], -2);
    EXPECT_EQ(spec[3], -2);
}

TEST_P(LtpReconstruct, ArgumentChecksInOrder) {
    std::vector<int32_t> spec(1024, kSentinel), est(1024, 1), used(61, 1);
    auto call = [&](const int32_t* e, int32_t* s, const int32_t* u, int32_t seq, int32_t index) {
        return zelsLongTermReconstruct_AAC_32s(e, s, u, seq, index);
    };
    EXPECT_EQ(call(nullptr, nullptr, nullptr, 4, 12), StatusNullPointer);
    EXPECT_EQ(call(est.data(), nullptr, used.data(), 4, 12), StatusNullPointer);
    EXPECT_EQ(call(nullptr, spec.data(), used.data(), 4, 12), StatusNullPointer);
    EXPECT_EQ(call(est.data(), spec.data(), nullptr, 4, 12), StatusNullPointer);
    EXPECT_EQ(call(est.data(), spec.data(), used.data(), 4, 12), StatusAacBadWindowSequence);
    EXPECT_EQ(call(est.data(), spec.data(), used.data(), -1, 0), StatusAacBadWindowSequence);
    EXPECT_EQ(call(est.data(), spec.data(), used.data(), kOnlyLong, 12), StatusAacBadSamplingIndex);
    EXPECT_EQ(call(est.data(), spec.data(), used.data(), kEightShort, -1), StatusAacBadSamplingIndex);
    EXPECT_EQ(std::count(spec.begin(), spec.end(), kSentinel), 1024);
}

}  // namespace
