// Inverse AAC filterbank: both forms against the double-precision IMDCT, windowed and
// overlap-added, for every sequence and shape pair; the overlap buffer, output stride,
// saturation and the short-frame layout; the block exponent; the argument checks.
#include <gtest/gtest.h>

#include <vector>

#include "aac/filterbank_core.h"
#include "tests/aac/filterbank_test_support.h"
#include "tests/common/variant.h"
#include "zelac.h"

namespace {

using namespace zeltest;

class AacInverse : public testing::TestWithParam<uint32_t> {
protected:
    VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, AacInverse,
                         ZELTEST_VARIANTS_OF("zelsMDCTInv_AAC_32s16s", "zelsMDCTInv_AAC_32s_I"));

// The standard's windowed IMDCT of a frame as 2048 values: a long frame, or the eight short
// blocks windowed and summed at 448 + 128 w.
std::vector<double> WindowedFrame(const std::vector<int32_t>& X, int32_t seq, int32_t shape, int32_t prev) {
    if (seq != kEightShort) return Multiply(DoubleImdct(ToDouble(X)), WindowOf(seq, shape, prev));
    std::vector<double> frame(2048, 0.0);
    for (int32_t w = 0; w < 8; ++w) {
        const std::vector<double> lines(X.begin() + 128 * w, X.begin() + 128 * w + 128);
        const std::vector<double> y = Multiply(DoubleImdct(lines), WindowOf(kEightShort, shape, w == 0 ? prev : shape));
        for (int32_t t = 0; t < 256; ++t) frame[448 + 128 * w + t] += y[t];
    }
    return frame;
}

std::vector<int32_t> RandomLines(uint32_t seed, int32_t amplitude) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> v(-amplitude, amplitude);
    std::vector<int32_t> X(1024);
    for (auto& x : X) x = v(rng);
    return X;
}

struct Inverse16 {
    std::vector<int16_t> pcm;
    std::vector<int32_t> src, overlap;
};
Inverse16 Run16(const std::vector<int32_t>& X, std::vector<int32_t> overlap, int32_t seq, int32_t shape,
                int32_t prev, int32_t stride = 1) {
    Inverse16 r{std::vector<int16_t>(1024 * stride, 0x5A5A), X, std::move(overlap)};
    EXPECT_EQ(zelsMDCTInv_AAC_32s16s(r.src.data(), r.pcm.data(), r.overlap.data(), seq, shape, prev, stride),
              StatusOk);
    return r;
}

// Spectra with 3 fraction bits of a 16-bit signal's size: the PCM lies within 1 of
// (windowed + overlap) / 8, the new overlap within 4 units of the windowed second half (2.5
// measured; these spectra take block exponents 1 and 2).
TEST_P(AacInverse, SixteenBitFormMatchesTheDoubleImdct) {
    for (int32_t seq = 0; seq < 4; ++seq) {
        for (int32_t shape = 0; shape < 2; ++shape) {
            for (int32_t prev = 0; prev < 2; ++prev) {
                SCOPED_TRACE(testing::Message() << "sequence " << seq << " shape " << shape << " prev " << prev);
                const std::vector<int32_t> X = RandomLines(31 * seq + 2 * shape + prev, seq == kEightShort ? 1 << 20 : 1 << 22);
                const std::vector<int32_t> ov = RandomLines(99 + seq, 1 << 17);
                const std::vector<double> ref = WindowedFrame(X, seq, shape, prev);
                const Inverse16 r = Run16(X, ov, seq, shape, prev);
                double pcmErr = 0, ovErr = 0;
                for (int32_t t = 0; t < 1024; ++t) {
                    const double o = std::clamp((ref[t] + ov[t]) / 8.0, -32768.0, 32767.0);
                    pcmErr = std::max(pcmErr, std::abs(r.pcm[t] - o));
                    ovErr = std::max(ovErr, std::abs(r.overlap[t] - ref[1024 + t]));
                }
                EXPECT_LE(pcmErr, 1.0);
                EXPECT_LE(ovErr, 4.0);
            }
        }
    }
}

// The in-place form: 32 times the windowed IMDCT for long frames, 4 times for short frames, plus
// the overlap, with no rounding or division; small spectra stay inside its headroom. Its
// truncating twiddles without block exponent keep it within about one unit of the standard's
// scale (23 of 32 long, 6 of 4 short measured).
TEST_P(AacInverse, InPlaceFormMatchesTheScaledImdct) {
    for (int32_t seq = 0; seq < 4; ++seq) {
        for (int32_t shape = 0; shape < 2; ++shape) {
            SCOPED_TRACE(testing::Message() << "sequence " << seq << " shape " << shape);
            const std::vector<int32_t> X = RandomLines(7 + seq + shape, 1 << 14);
            std::vector<int32_t> ov = RandomLines(17, 1 << 20), io = X;
            const std::vector<int32_t> ov0 = ov;
            ASSERT_EQ(zelsMDCTInv_AAC_32s_I(io.data(), ov.data(), seq, shape, 1 - shape, 1024), StatusOk);
            const double scale = seq == kEightShort ? 4.0 : 32.0;
            const std::vector<double> ref = WindowedFrame(X, seq, shape, 1 - shape);
            double outErr = 0, ovErr = 0;
            for (int32_t t = 0; t < 1024; ++t) {
                outErr = std::max(outErr, std::abs(io[t] - (scale * ref[t] + ov0[t])));
                ovErr = std::max(ovErr, std::abs(ov[t] - scale * ref[1024 + t]));
            }
            // Truncating twiddles without a block exponent: within one unit of the standard scale.
            const double tolerance = seq == kEightShort ? 8.0 : 30.0;
            EXPECT_LE(outErr, tolerance);
            EXPECT_LE(ovErr, tolerance);
        }
    }
}

// The in-place form's flat part of LONG_STOP (576..1023) holds the unfolded value -c halved as
// -(c >> 1), c the core's output; LONG_START's flat part of the overlap c >> 1.
TEST_P(AacInverse, InPlaceFlatPartsHalveTheCoreOutput) {
    const std::vector<int32_t> X = RandomLines(3, 1 << 14);
    std::vector<int32_t> core = X;
    zel::AacDctIvPlain(core.data(), zel::AacDctIvLong());
    int odd = 0;
    for (int32_t t = 576; t < 1024; ++t) odd += core[1023 - t] & 1;
    ASSERT_GT(odd, 100);

    std::vector<int32_t> io = X, ov(1024, 0);
    ASSERT_EQ(zelsMDCTInv_AAC_32s_I(io.data(), ov.data(), kLongStop, 0, 0, 1024), StatusOk);
    for (int32_t t = 576; t < 1024; ++t) ASSERT_EQ(io[t], -(core[1023 - t] >> 1)) << t;
    io = X;
    ASSERT_EQ(zelsMDCTInv_AAC_32s_I(io.data(), ov.data(), kLongStart, 0, 0, 1024), StatusOk);
    for (int32_t t = 0; t < 448; ++t) ASSERT_EQ(ov[t], core[512 + t] >> 1) << t;
}

TEST_P(AacInverse, ZeroFrameGivesZeroOutputAndOverlap) {
    for (int32_t seq = 0; seq < 4; ++seq) {
        const Inverse16 r = Run16(std::vector<int32_t>(1024, 0), std::vector<int32_t>(1024, 0), seq, 1, 0);
        EXPECT_EQ(r.pcm, std::vector<int16_t>(1024, 0));
        EXPECT_EQ(r.overlap, std::vector<int32_t>(1024, 0));
        std::vector<int32_t> io(1024, 0), ov(1024, 0);
        ASSERT_EQ(zelsMDCTInv_AAC_32s_I(io.data(), ov.data(), seq, 1, 0, 1024), StatusOk);
        EXPECT_EQ(io, std::vector<int32_t>(1024, 0));
        EXPECT_EQ(ov, std::vector<int32_t>(1024, 0));
    }
}

// Stride 2 writes the even slots with the stride-1 samples and leaves the odd ones.
TEST_P(AacInverse, StrideTwoWritesEvenSlotsOnly) {
    const std::vector<int32_t> X = RandomLines(4, 1 << 21), ov = RandomLines(5, 1 << 16);
    const Inverse16 one = Run16(X, ov, kOnlyLong, 0, 0, 1);
    const Inverse16 two = Run16(X, ov, kOnlyLong, 0, 0, 2);
    for (int32_t t = 0; t < 1024; ++t) {
        ASSERT_EQ(two.pcm[2 * t], one.pcm[t]);
        ASSERT_EQ(two.pcm[2 * t + 1], 0x5A5A);
    }
    EXPECT_EQ(two.overlap, one.overlap);
}

// Loud frames: pDst clamps, pSrc keeps the unclamped output o[t] and the overlap the unclamped
// windowed values.
TEST_P(AacInverse, OutputSaturatesWhileOverlapAndSourceDoNot) {
    const std::vector<int32_t> X = RandomLines(6, 1 << 28);
    const std::vector<double> ref = WindowedFrame(X, kOnlyLong, 0, 0);
    const Inverse16 r = Run16(X, std::vector<int32_t>(1024, 0), kOnlyLong, 0, 0);
    int high = 0, low = 0;
    for (int32_t t = 0; t < 1024; ++t) {
        ASSERT_EQ(r.pcm[t], std::clamp(r.src[t], -32768, 32767));
        high += r.pcm[t] == 32767;
        low += r.pcm[t] == -32768;
        ASSERT_NEAR(r.src[t], ref[t] / 8.0, 64.0);
        ASSERT_NEAR(r.overlap[t], ref[1024 + t], 512.0);
    }
    EXPECT_GT(high, 10);
    EXPECT_GT(low, 10);
}

// EIGHT_SHORT: samples 0..447 come from the overlap alone, the new overlap is zero from 576
// on, and pSrc holds the eight short cores' outputs, each unfolding to its block's IMDCT.
TEST_P(AacInverse, EightShortLayout) {
    const std::vector<int32_t> X = RandomLines(8, 1 << 20);
    std::vector<int32_t> ov = RandomLines(9, 1 << 20);
    const Inverse16 r = Run16(X, ov, kEightShort, 1, 0);
    for (int32_t t = 0; t < 448; ++t) ASSERT_EQ(r.pcm[t], std::clamp((ov[t] + 4) >> 3, -32768, 32767));
    for (int32_t t = 576; t < 1024; ++t) ASSERT_EQ(r.overlap[t], 0);
    for (int32_t w = 0; w < 8; ++w) {
        std::vector<int32_t> y(256);
        zel::AacUnfold(r.src.data() + 128 * w, y.data(), 128);
        const std::vector<double> ref = DoubleImdct(std::vector<double>(X.begin() + 128 * w, X.begin() + 128 * w + 128));
        EXPECT_LE(MaxAbsDiff(y, ref), 3.0) << "window " << w;
    }
}

// LONG_START: the new overlap holds the unwindowed IMDCT at 0..447 and zeros from 576 on.
TEST_P(AacInverse, LongStartOverlap) {
    const std::vector<int32_t> X = RandomLines(10, 1 << 20);
    const std::vector<double> y = DoubleImdct(ToDouble(X));
    const Inverse16 r = Run16(X, std::vector<int32_t>(1024, 0), kLongStart, 0, 1);
    for (int32_t t = 0; t < 448; ++t) ASSERT_NEAR(r.overlap[t], y[1024 + t], 4.0) << t;
    for (int32_t t = 576; t < 1024; ++t) ASSERT_EQ(r.overlap[t], 0) << t;
}

// The core that long-term prediction reuses: the inverse DCT-IV of N/2 lines unfolded in place
// into the N samples of the standard's IMDCT.
TEST(AacImdctFixed, UnfoldsInPlaceIntoTheImdct) {
    for (const zel::AacDctIvTables* t : {&zel::AacDctIvLong(), &zel::AacDctIvShort()}) {
        const std::vector<int32_t> X = RandomLines(12 + t->n, 1 << 20);
        std::vector<int32_t> x(X.begin(), X.begin() + t->n);
        x.resize(2 * t->n, 0x55555555);
        zel::AacImdctFixed(x.data(), *t);
        const std::vector<double> ref = DoubleImdct(std::vector<double>(X.begin(), X.begin() + t->n));
        EXPECT_LE(MaxAbsDiff(x, ref), 3.0) << "n " << t->n;
    }
}

// The block exponent counts the halvings that bring the summed magnitudes to 2^29 - 1 or below.
TEST(AacBlockExponent, ThresholdAtTwoToTheTwentyNine) {
    struct Row {
        std::vector<int32_t> v;
        int32_t s;
    };
    const Row rows[] = {
        {{0, 0, 0}, 0},
        {{(1 << 29) - 2, -1}, 0},
        {{(1 << 29) - 1, -1}, 1},
        {{1 << 28, -(1 << 28)}, 1},
        {{INT32_MIN, INT32_MIN}, 4},  // 2^32: four halvings reach 2^28
        {{INT32_MIN, INT32_MAX, (1 << 29) - 1}, 4},  // 2^32 + 2^29 - 2
        {{1 << 30, 1 << 30, (1 << 29) - 1}, 3},
    };
    for (const Row& r : rows) EXPECT_EQ(zel::AacBlockExponent(r.v.data(), int32_t(r.v.size())), r.s);
}

// Scaling a spectrum by 2^k scales the output by 2^k within rounding, whatever block exponent the
// larger spectrum takes (0 for the quietest, several for the loudest): 1.5 units up to 2^14, then the
// dropped bits show (2.6 at 2^16, 11 at 2^18).
TEST_P(AacInverse, OutputScaleIsIndependentOfTheBlockExponent) {
    const std::vector<int32_t> X = RandomLines(11, 1 << 10);
    const std::vector<double> ref = WindowedFrame(X, kOnlyLong, 1, 1);
    for (int32_t k = 0; k <= 18; k += 2) {
        std::vector<int32_t> Xk(X);
        for (auto& v : Xk) v *= 1 << k;
        const Inverse16 r = Run16(Xk, std::vector<int32_t>(1024, 0), kOnlyLong, 1, 1);
        const double tolerance = 3.0 + std::ldexp(1.0, std::max(0, k - 14));
        const std::vector<double> second(ref.begin() + 1024, ref.end());
        EXPECT_LE(MaxAbsDiff(r.overlap, second, std::ldexp(1.0, k)), tolerance) << "k " << k;
    }
}

TEST_P(AacInverse, ArgumentChecksInOrder) {
    std::vector<int32_t> a(1024), ov(1024);
    std::vector<int16_t> pcm(2048);
    EXPECT_EQ(zelsMDCTInv_AAC_32s16s(nullptr, pcm.data(), ov.data(), 9, 9, 9, 9), StatusNullPointer);
    EXPECT_EQ(zelsMDCTInv_AAC_32s16s(a.data(), nullptr, ov.data(), 0, 0, 0, 1), StatusNullPointer);
    EXPECT_EQ(zelsMDCTInv_AAC_32s16s(a.data(), pcm.data(), nullptr, 0, 0, 0, 1), StatusNullPointer);
    EXPECT_EQ(zelsMDCTInv_AAC_32s16s(a.data(), pcm.data(), ov.data(), -1, 9, 9, 9), StatusAacBadWindowSequence);
    EXPECT_EQ(zelsMDCTInv_AAC_32s16s(a.data(), pcm.data(), ov.data(), 3, 0, 2, 9), StatusAacBadWindowShape);
    EXPECT_EQ(zelsMDCTInv_AAC_32s16s(a.data(), pcm.data(), ov.data(), 3, -1, 0, 9), StatusAacBadWindowShape);
    for (int32_t stride : {0, 3, -1}) {
        EXPECT_EQ(zelsMDCTInv_AAC_32s16s(a.data(), pcm.data(), ov.data(), 0, 0, 0, stride),
                  StatusAacBadOutputStride);
    }
    EXPECT_EQ(zelsMDCTInv_AAC_32s_I(nullptr, ov.data(), 9, 9, 9, 0), StatusNullPointer);
    EXPECT_EQ(zelsMDCTInv_AAC_32s_I(a.data(), nullptr, 9, 9, 9, 0), StatusNullPointer);
    EXPECT_EQ(zelsMDCTInv_AAC_32s_I(a.data(), ov.data(), 4, 9, 9, 0), StatusAacBadWindowSequence);
    EXPECT_EQ(zelsMDCTInv_AAC_32s_I(a.data(), ov.data(), 0, 2, 0, 0), StatusAacBadWindowShape);
    EXPECT_EQ(zelsMDCTInv_AAC_32s_I(a.data(), ov.data(), 0, 0, 0, 2048), StatusBadSize);
}

}  // namespace
