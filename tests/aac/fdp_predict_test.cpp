// Frequency-domain prediction: the predictor's run on a constant line, the first frame after a
// reset, encoder and decoder directions against each other, the vector path against the scalar
// one under every rounding mode, misaligned data, band guards and the gain's exponent index.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "aac/fdp_predictor.h"
#include "aac/fdp_tables.h"
#include "tests/aac/fdp_test_support.h"
#include "tests/common/variant.h"
#include "vector/rounding_control.h"
#include "zelac.h"

namespace {

using namespace zeltest;

class FdpPredict : public testing::TestWithParam<uint32_t> {
protected:
    VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, FdpPredict,
                         ZELTEST_VARIANTS_OF("zelsFDPGetSize_32f", "zelsFDPInit_32f",
                                             "zelsFDPFwd_32f", "zelsFDPInv_32f_I"));

// A line fed 1000.0 every frame from a reset: residuals 1000, 1000, 384, 188, ..., 108 in frame
// 11 and 96 from frame 41 on; every stored state keeps its low 16 bits zero. Seven lines run
// the four-line path and the one-line tail alike.
TEST_P(FdpPredict, ConstantLineResidualRun) {
    FdpRecord r(7);
    const std::vector<float> src(7, 1000.0f);
    for (int frame = 1; frame <= 60; ++frame) {
        std::vector<float> dst(7, -1.0f);
        ASSERT_GE(zelsFDPFwd_32f(src.data(), dst.data(), r.get()), StatusOk);
        for (float d : dst) ASSERT_EQ(d, dst[0]);
        const float expect = frame <= 2 ? 1000 : frame == 3 ? 384 : frame == 4 ? 188 : frame == 11 ? 108
                             : frame >= 41 ? 96 : dst[0];
        EXPECT_EQ(dst[0], expect) << "frame " << frame;
        for (uint32_t b : r.StateBits()) ASSERT_EQ(b & 0xFFFFu, 0u) << "frame " << frame;
    }
}

TEST(FdpForms, Round16RoundsTheMagnitudeHalfUp) {
    struct Row {
        float x, round16, trunc16;
    };
    const Row rows[] = {
        {1.99609375f, 2.0f, 1.9921875f},       // low bits 0x8000: rounds up into the next binade
        {-1.99609375f, -2.0f, -1.9921875f},
        {std::nextafter(1.99609375f, 0.0f), 1.9921875f, 1.9921875f},  // 0x7FFF stays
        {1000.0f, 1000.0f, 1000.0f},
        {0.0f, 0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(zel::FdpRound16(r.x), r.round16) << r.x;
        EXPECT_EQ(zel::FdpTrunc16(r.x), r.trunc16) << r.x;
    }
}

// Right after a reset both gains are 0: the encoder copies its input, the decoder leaves its
// lines, and both advance the states (r0 = trunc16(0.953125 x)).
TEST_P(FdpPredict, FirstFrameAfterResetPredictsZero) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> v(-3e4f, 3e4f);
    std::vector<float> src(37);
    for (auto& x : src) x = v(rng);
    FdpRecord enc(37), dec(37);
    std::vector<float> dst(37);
    ASSERT_EQ(zelsFDPFwd_32f(src.data(), dst.data(), enc.get()), StatusOk);
    EXPECT_EQ(dst, src);
    std::vector<float> io = src;
    const int32_t bands[] = {0, 37};
    const uint8_t used[] = {1};
    ASSERT_EQ(zelsFDPInv_32f_I(io.data(), bands, 1, used, dec.get()), StatusOk);
    EXPECT_EQ(io, src);
    const std::vector<float> r0 = enc.Array(zel::kFdpR0);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(r0[i], zel::FdpTrunc16(src[i] * 0.953125f));
    EXPECT_EQ(enc.StateBits(), dec.StateBits());
}

// Several frames of a changing signal bring the predictors into general states.
void Train(FdpRecord& r, uint32_t seed, int frames) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> amp(0.2f, 1.5f);
    std::normal_distribution<float> noise(0.0f, 50.0f);
    std::vector<float> x(r.len()), y(r.len());
    for (int f = 0; f < frames; ++f) {
        const float a = amp(rng);
        for (int32_t i = 0; i < r.len(); ++i) x[i] = a * 3000.0f * std::sin(0.37f * i + 0.2f * f) + noise(rng);
        EXPECT_EQ(zelsFDPFwd_32f(x.data(), y.data(), r.get()), StatusOk);
    }
}

// Given the same states, the decoder with every flag 0 leaves its lines and learns what the
// encoder learns from the same lines; with the flags set it adds exactly what the encoder
// subtracts (zero lines: 0 - P and 0 + P).
TEST_P(FdpPredict, DecoderAndEncoderAgree) {
    const int32_t len = 50;
    FdpRecord enc(len), dec(len);
    Train(enc, 3, 12);
    dec.CopyStateFrom(enc);
    std::vector<float> lines(len);
    for (int32_t i = 0; i < len; ++i) lines[i] = 100.0f * i - 2000.0f;
    const int32_t bands[] = {0, 4, 4, 13, 50};  // an empty band among them
    const uint8_t none[] = {0, 0, 0, 0}, all[] = {1, 1, 1, 1};

    std::vector<float> io = lines, residual(len);
    ASSERT_EQ(zelsFDPInv_32f_I(io.data(), bands, 4, none, dec.get()), StatusOk);
    EXPECT_EQ(io, lines);
    ASSERT_EQ(zelsFDPFwd_32f(lines.data(), residual.data(), enc.get()), StatusOk);
    EXPECT_EQ(dec.StateBits(), enc.StateBits());

    const std::vector<float> zeros(len, 0.0f);
    std::vector<float> minusP(len);
    ASSERT_EQ(zelsFDPFwd_32f(zeros.data(), minusP.data(), enc.get()), StatusOk);
    io = zeros;
    ASSERT_EQ(zelsFDPInv_32f_I(io.data(), bands, 4, all, dec.get()), StatusOk);
    int nonzero = 0;
    for (int32_t i = 0; i < len; ++i) {
        ASSERT_EQ(io[i], -minusP[i]) << i;
        nonzero += io[i] != 0;
    }
    EXPECT_GT(nonzero, 40);
}

// Lines outside the bands are neither predicted nor advanced; band offsets beyond the record
// (negative, above len) are clipped to its lines, and nothing behind the record or the data is
// written.
TEST_P(FdpPredict, BandsAreClippedToTheRecord) {
    const int32_t len = 16;
    FdpRecord r(len), ref(len);
    Train(r, 4, 6);
    ref.CopyStateFrom(r);
    std::vector<float> io(len + 64, 7.0f);
    const int32_t bands[] = {-100000, 3, 5, 9, 100000};
    const uint8_t used[] = {1, 0, 1, 1};
    ASSERT_EQ(zelsFDPInv_32f_I(io.data(), bands, 4, used, r.get()), StatusOk);
    for (int32_t i = len; i < len + 64; ++i) ASSERT_EQ(io[i], 7.0f) << i;
    EXPECT_TRUE(r.TailIntact());

    // The same as the valid bands 0..3, 5..9, 9..16 with lines 3, 4 outside.
    std::vector<float> io2(len, 7.0f);
    const int32_t valid[] = {0, 3, 5, 9, 16};
    ASSERT_EQ(zelsFDPInv_32f_I(io2.data(), valid, 4, used, ref.get()), StatusOk);
    EXPECT_EQ(std::vector<float>(io.begin(), io.begin() + len), io2);
    EXPECT_EQ(r.StateBits(), ref.StateBits());
    EXPECT_EQ(io[3], 7.0f);
}

// A variance with its sign bit set (the negative NaN of inf * 0) selects exponent entry 255,
// gain 0: the prediction stays 0 instead of reading past the 256-entry table.
TEST_P(FdpPredict, NegativeNanVarianceGivesGainZero) {
    FdpRecord r(4);
    r.SetArray(zel::kFdpCor1, std::vector<float>(4, 1.0f));
    r.SetArray(zel::kFdpR1, std::vector<float>(4, 1.0f));
    uint32_t negNan = 0xFFC00000u;
    float v;
    std::memcpy(&v, &negNan, 4);
    r.SetArray(zel::kFdpVar1, std::vector<float>(4, v));
    const std::vector<float> src = {5.0f, -3.0f, 0.25f, 1e6f};
    std::vector<float> dst(4);
    ASSERT_EQ(zelsFDPFwd_32f(src.data(), dst.data(), r.get()), StatusOk);
    EXPECT_EQ(dst, src);
    EXPECT_EQ(zel::FdpRecipExponent[255], 0.0f);

    // Non-finite input from a reset runs without fault; the following frames stay well defined.
    FdpRecord s(5);
    std::vector<float> in = {INFINITY, -INFINITY, NAN, 1e38f, 1.0f}, out(5);
    for (int f = 0; f < 4; ++f) {
        ASSERT_EQ(zelsFDPFwd_32f(in.data(), out.data(), s.get()), StatusOk);
        in = {1.0f, 2.0f, 3.0f, 1e38f, 5.0f};
    }
}

struct ModeRun {
    std::vector<float> out;
    std::vector<uint32_t> state;
};

// Runs the export (four-line path) or the scalar path under a rounding mode on the same states.
ModeRun RunUnder(uint32_t mode, bool scalar, const FdpRecord& trained, const std::vector<float>& x, bool decode) {
    FdpRecord r(trained.len());
    r.CopyStateFrom(trained);
    ModeRun run{std::vector<float>(x.size(), 0.0f), {}};
    const int32_t bands[] = {0, 11, 12, trained.len()};
    const uint8_t used[] = {1, 0, 1};
    if (decode) run.out = x;
    const uint32_t saved = zel::ReadMxcsr();
    zel::WriteMxcsr((saved & ~zel::kMxcsrRoundMask) | mode);
    if (scalar) {
        const zel::FdpArrays a = zel::FdpArraysOf(r.get());
        if (decode) {
            for (int b = 0; b < 3; ++b)
                zel::FdpRunLinesScalar(a, bands[b], bands[b + 1], run.out.data(), run.out.data(),
                                       zel::FdpDirection::Decode, used[b] != 0);
        } else {
            zel::FdpRunLinesScalar(a, 0, a.len, x.data(), run.out.data(), zel::FdpDirection::Encode, true);
        }
    } else if (decode) {
        EXPECT_EQ(zelsFDPInv_32f_I(run.out.data(), bands, 3, used, r.get()), StatusOk);
    } else {
        EXPECT_EQ(zelsFDPFwd_32f(x.data(), run.out.data(), r.get()), StatusOk);
    }
    const uint32_t after = zel::ReadMxcsr();
    zel::WriteMxcsr(saved);
    EXPECT_EQ(after & zel::kMxcsrRoundMask, mode);  // the call leaves the caller's mode in place
    run.state = r.StateBits();
    return run;
}

// The four-line path equals the scalar path bit for bit in both directions under every rounding
// mode, and the mode is the caller's: toward zero gives other bits than to nearest.
TEST_P(FdpPredict, VectorPathEqualsScalarUnderEveryRoundingMode) {
    const int32_t len = 47;
    FdpRecord trained(len);
    Train(trained, 8, 20);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> v(-5e3f, 5e3f);
    std::vector<float> x(len);
    for (auto& e : x) e = v(rng);
    // The states keep 8 significant bits, which hide most last-bit roundings. Line 5 gets a value
    // whose product with 0.953125 lies just below a multiple of 2^-7 relative: to nearest it
    // rounds up onto it, toward zero it stays below, and the truncated r0 differs by 2^-7. Line 11
    // (in the decoder's unflagged band) gets it too.
    for (uint32_t k = 1; k < (1u << 23); ++k) {
        const float c = 1.0f + std::ldexp(float(k), -23);
        const double exact = double(c) * 0.953125;
        const float nearestProduct = static_cast<float>(exact);
        if (nearestProduct > exact && (FloatBits(nearestProduct) & 0xFFFFu) == 0) {
            x[5] = x[11] = 1024.0f * c;
            break;
        }
    }
    for (bool decode : {false, true}) {
        ModeRun nearest;
        for (uint32_t mode : {zel::kMxcsrRoundNearest, zel::kMxcsrRoundDown, zel::kMxcsrRoundUp,
                              zel::kMxcsrRoundTowardZero}) {
            const ModeRun vec = RunUnder(mode, false, trained, x, decode);
            const ModeRun sca = RunUnder(mode, true, trained, x, decode);
            std::vector<uint32_t> vb, sb;
            for (float f : vec.out) vb.push_back(FloatBits(f));
            for (float f : sca.out) sb.push_back(FloatBits(f));
            EXPECT_EQ(vb, sb) << "mode " << mode << " decode " << decode;
            EXPECT_EQ(vec.state, sca.state) << "mode " << mode << " decode " << decode;
            if (mode == zel::kMxcsrRoundNearest) nearest = vec;
            if (mode == zel::kMxcsrRoundTowardZero) {
                EXPECT_NE(vec.state, nearest.state);
            }
        }
    }
}

// Data 4 bytes past a 16-byte boundary: the same results, then StatusMisalignedData; the record
// itself may sit at any address.
TEST_P(FdpPredict, MisalignedDataWarnsAfterTheSameWork) {
    const int32_t len = 21;
    FdpRecord trained(len), a(len), b(len, 13), c(len, 3);
    Train(trained, 5, 9);
    a.CopyStateFrom(trained);
    b.CopyStateFrom(trained);
    c.CopyStateFrom(trained);
    alignas(16) float buf[2][len + 8];
    for (int32_t i = 0; i < len; ++i) buf[0][i] = buf[1][i + 1] = 10.0f * i;
    float dstA[len + 8] __attribute__((aligned(16))), dstB[len + 8] __attribute__((aligned(16)));
    ASSERT_EQ(zelsFDPFwd_32f(buf[0], dstA, a.get()), StatusOk);
    EXPECT_EQ(zelsFDPFwd_32f(buf[1] + 1, dstB + 1, b.get()), StatusMisalignedData);
    for (int32_t i = 0; i < len; ++i) ASSERT_EQ(dstA[i], dstB[i + 1]);
    EXPECT_EQ(a.StateBits(), b.StateBits());
    EXPECT_EQ(zelsFDPFwd_32f(buf[0], dstB + 1, c.get()), StatusMisalignedData);

    const int32_t bands[] = {0, len};
    const uint8_t used[] = {1};
    alignas(16) float io[2][len + 4];
    for (int32_t i = 0; i < len; ++i) io[0][i] = io[1][i + 1] = 3.0f * i;
    ASSERT_EQ(zelsFDPInv_32f_I(io[0], bands, 1, used, a.get()), StatusOk);
    EXPECT_EQ(zelsFDPInv_32f_I(io[1] + 1, bands, 1, used, b.get()), StatusMisalignedData);
    for (int32_t i = 0; i < len; ++i) ASSERT_EQ(io[0][i], io[1][i + 1]);
    EXPECT_EQ(a.StateBits(), b.StateBits());
}

TEST_P(FdpPredict, ArgumentChecksInOrder) {
    FdpRecord r(8);
    std::vector<float> x(8), y(8);
    const int32_t bands[] = {0, 8};
    const uint8_t used[] = {1};
    EXPECT_EQ(zelsFDPFwd_32f(nullptr, y.data(), r.get()), StatusNullPointer);
    EXPECT_EQ(zelsFDPFwd_32f(x.data(), nullptr, r.get()), StatusNullPointer);
    EXPECT_EQ(zelsFDPFwd_32f(x.data(), y.data(), nullptr), StatusNullPointer);
    EXPECT_EQ(zelsFDPInv_32f_I(nullptr, bands, 0, used, r.get()), StatusNullPointer);
    EXPECT_EQ(zelsFDPInv_32f_I(x.data(), nullptr, 0, used, r.get()), StatusNullPointer);
    EXPECT_EQ(zelsFDPInv_32f_I(x.data(), bands, 0, used, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsFDPInv_32f_I(x.data(), bands, 0, nullptr, r.get()), StatusNullPointer);
    EXPECT_EQ(zelsFDPInv_32f_I(x.data(), bands, 0, used, r.get()), StatusBadSize);
    std::vector<uint8_t> foreign(512, 0);
    FDPState_32f* bad = reinterpret_cast<FDPState_32f*>(foreign.data() + 1);
    EXPECT_EQ(zelsFDPInv_32f_I(x.data(), bands, 1, used, bad), StatusTagMismatch);
    EXPECT_EQ(zelsFDPFwd_32f(x.data(), y.data(), bad), StatusTagMismatch);
}

}  // namespace
