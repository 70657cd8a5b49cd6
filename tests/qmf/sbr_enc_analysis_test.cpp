// The SBR encoder analysis bank against the closed formula in double precision, its impulse
// response, record layout and placement, allocation and release.
#include "qmf/sbr_enc_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/record.h"
#include "qmf/sbr_prototype.h"
#include "tests/common/alloc_fault.h"
#include "tests/common/variant.h"
#include "tests/common/variant_agreement.h"
#include "tests/qmf/sbr_float_support.h"
#include "transform/complex_fft.h"
#include "zelac.h"

namespace {

using Cd = std::complex<double>;
const double kPi = 3.14159265358979323846;

// Caller memory of exactly offset + GetSize bytes, built with Init.
struct EncBank {
    int32_t size = 0, initSize = 0;
    uint8_t* raw = nullptr;
    uint8_t* mem = nullptr;
    EncBank(int offset = 0) {
        EXPECT_EQ(zelsAnalysisFilterEncGetSize_SBR_32f(&size, &initSize), StatusOk);
        raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(offset + size)));
        std::memset(raw, 0xA5, static_cast<size_t>(offset + size));
        mem = raw + offset;
        std::vector<uint8_t> init(static_cast<size_t>(initSize), 0);
        EXPECT_EQ(zelsAnalysisFilterEncInit_SBR_32f(mem, init.data()), StatusOk);
    }
    ~EncBank() { std::free(raw); }
    EncBank(const EncBank&) = delete;
    EncBank& operator=(const EncBank&) = delete;
    SbrEncAnalysisState* state() const { return reinterpret_cast<SbrEncAnalysisState*>(mem); }
    std::vector<float> Run(const float* src) const {
        std::vector<float> out(128);
        EXPECT_EQ(zelsAnalysisFilterEnc_SBR_32f32fc(
                      src, reinterpret_cast<zelComplex32f*>(out.data()), state()),
                  StatusOk);
        return out;
    }
};

std::vector<Cd> Reference(const float* src) {
    std::vector<double> u(128, 0.0);
    for (int n = 0; n < 128; ++n) {
        for (int j = 0; j < 5; ++j)
            u[n] += double(zel::SbrQmfPrototype[n + 128 * j]) * src[639 - n - 128 * j];
    }
    std::vector<Cd> x(64);
    for (int k = 0; k < 64; ++k) {
        for (int n = 0; n < 128; ++n)
            x[k] += u[n] * std::polar(1.0, kPi * (k + 0.5) * (2 * n + 1) / 128.0);
    }
    return x;
}

class SbrEncAnalysis : public ::testing::TestWithParam<uint32_t> {
protected:
    zeltest::VariantScope variant{GetParam()};
};

// 30 windows sliding by 64 through random input: every band within 6e-7 (measured 3.4e-7) of
// the RMS of the formula; the same window gives the same bits on every call, at unaligned
// input and output, and under the other code variant where the bank has two implementations.
TEST_P(SbrEncAnalysis, MatchesFormulaAndRepeats) {
    const std::vector<float> x = sbrtest::Random(640 + 29 * 64, 41);
    EncBank bank;
    double maxErr = 0.0, sumSq = 0.0;
    for (int win = 0; win < 30; ++win) {
        const std::vector<float> got = bank.Run(x.data() + 64 * win);
        const std::vector<Cd> ref = Reference(x.data() + 64 * win);
        for (int k = 0; k < 64; ++k) {
            maxErr = std::max(maxErr, std::abs(Cd(got[2 * k], got[2 * k + 1]) - ref[k]));
            sumSq += std::norm(ref[k]);
        }
    }
    const double rms = std::sqrt(sumSq / (30 * 64));
    EXPECT_LT(maxErr, 6e-7 * rms) << maxErr << " " << rms;

    const std::vector<float> first = bank.Run(x.data() + 64);
    EXPECT_EQ(bank.Run(x.data() + 64), first);
    std::vector<float> window(x.begin() + 64, x.begin() + 704);
    sbrtest::Shifted src(window, 1);
    sbrtest::Shifted dst(std::vector<float>(128), 1);
    ASSERT_EQ(zelsAnalysisFilterEnc_SBR_32f32fc(
                  src.data, reinterpret_cast<zelComplex32f*>(dst.data), bank.state()),
              StatusOk);
    EXPECT_EQ(std::memcmp(dst.data, first.data(), 128 * sizeof(float)), 0);
    if (zeltest::VariantsCanDiffer({"zelsAnalysisFilterEnc_SBR_32f32fc"})) {
        zeltest::VariantScope other(1 - GetParam());
        EXPECT_EQ(bank.Run(x.data() + 64), first);
    }
}

// An impulse at pSrc[639 - m] gives X(k) = c(m) e^(i pi (k + 1/2)(2 (m mod 128) + 1)/128);
// silence gives exact zeros.
TEST_P(SbrEncAnalysis, ImpulseResponseAndSilence) {
    EncBank bank;
    for (int m : {1, 2, 63, 64, 127, 128, 200, 320, 384, 511, 512, 639}) {
        SCOPED_TRACE(m);
        std::vector<float> src(640, 0.0f);
        src[639 - m] = 1.0f;
        const std::vector<float> got = bank.Run(src.data());
        const double c = zel::SbrQmfPrototype[m];
        for (int k = 0; k < 64; ++k) {
            const Cd want = c * std::polar(1.0, kPi * (k + 0.5) * (2 * (m % 128) + 1) / 128.0);
            ASSERT_NEAR(got[2 * k], want.real(), 1e-6 * std::abs(c) + 1e-12) << k;
            ASSERT_NEAR(got[2 * k + 1], want.imag(), 1e-6 * std::abs(c) + 1e-12) << k;
        }
    }
    const std::vector<float> zeros(640, 0.0f);
    for (float v : bank.Run(zeros.data())) ASSERT_EQ(v, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Variants, SbrEncAnalysis,
                         ZELTEST_VARIANTS_OF("zelsAnalysisFilterEncGetSize_SBR_32f",
                                             "zelsAnalysisFilterEncInit_SBR_32f",
                                             "zelsAnalysisFilterEncInitAlloc_SBR_32f",
                                             "zelsAnalysisFilterEncFree_SBR_32f",
                                             "zelsAnalysisFilterEnc_SBR_32f32fc"));

// GetSize: round16(S + 4) + round16(W + 4) + 63 and I + 4 of the 64-point FFT.
TEST(SbrEncAnalysisSetup, SizeRule) {
    int32_t s = 0, i = 0, w = 0, size = 0, init = 0;
    ASSERT_EQ(zel::ComplexFftGetSize(6, zel::FftNormNone, 2, &s, &i, &w), StatusOk);
    ASSERT_EQ(zelsAnalysisFilterEncGetSize_SBR_32f(&size, &init), StatusOk);
    EXPECT_EQ(size, zel::RoundUp(s + 4, 16) + zel::RoundUp(w + 4, 16) + 63);
    EXPECT_EQ(init, i + 4);
    int32_t x = 5;
    EXPECT_EQ(zelsAnalysisFilterEncGetSize_SBR_32f(nullptr, &x), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterEncGetSize_SBR_32f(&x, nullptr), StatusNullPointer);
    EXPECT_EQ(x, 5);
}

// Init at every offset 0..15 into a block ending at the reported size (overruns show under
// ASan): the header at the 16-byte boundary with its five words, the others untouched, and the
// bits of a bank elsewhere.
TEST(SbrEncAnalysisSetup, PlacementAtEveryOffset) {
    int32_t s = 0, i = 0, w = 0;
    zel::ComplexFftGetSize(6, zel::FftNormNone, 2, &s, &i, &w);
    const std::vector<float> x = sbrtest::Random(640, 8);
    EncBank ref;
    const std::vector<float> want = ref.Run(x.data());
    for (int off = 0; off < 16; ++off) {
        SCOPED_TRACE(off);
        EncBank bank(off);
        const uint8_t* r = zel::AlignUp16(bank.mem);
        zel::SbrEncHeader h;
        std::memcpy(&h, r, sizeof h);
        EXPECT_EQ(h.tag, zel::kTagSbrEncAnalysisState);
        EXPECT_EQ(h.workOffset, 48);
        EXPECT_EQ(h.specMemOffset, 48 + zel::RoundUp(w, 16));
        EXPECT_EQ(r + h.fftOffset, zel::AlignUp64(r + h.specMemOffset));
        EXPECT_EQ(zel::TagAt(r + h.fftOffset), zel::kTagComplexFftSpec);
        EXPECT_EQ(h.owned, 0);
        for (int word : {1, 2, 4, 5, 6, 10, 11})
            EXPECT_EQ(zel::TagAt(r, 4 * word), 0xA5A5A5A5u) << word;
        EXPECT_EQ(bank.Run(x.data()), want);
    }
}

// One null check for the three pointers, then the tag; a failing call writes nothing.
TEST(SbrEncAnalysisSetup, ChecksAndWrongTag) {
    EncBank bank;
    const std::vector<float> x(640, 1.0f);
    std::vector<float> out(128, 9.0f);
    auto* dst = reinterpret_cast<zelComplex32f*>(out.data());
    EXPECT_EQ(zelsAnalysisFilterEnc_SBR_32f32fc(nullptr, dst, bank.state()), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterEnc_SBR_32f32fc(x.data(), nullptr, bank.state()),
              StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterEnc_SBR_32f32fc(x.data(), dst, nullptr), StatusNullPointer);
    std::vector<uint8_t> foreign(bank.size, 0);
    auto* wrong = reinterpret_cast<SbrEncAnalysisState*>(foreign.data());
    EXPECT_EQ(zelsAnalysisFilterEnc_SBR_32f32fc(nullptr, dst, wrong), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterEnc_SBR_32f32fc(x.data(), dst, wrong), StatusTagMismatch);
    for (float v : out) ASSERT_EQ(v, 9.0f);
    std::vector<uint8_t> init(bank.initSize);
    EXPECT_EQ(zelsAnalysisFilterEncInit_SBR_32f(nullptr, init.data()), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterEncInit_SBR_32f(foreign.data(), nullptr), StatusNullPointer);
    EXPECT_TRUE(std::all_of(foreign.begin(), foreign.end(), [](uint8_t b) { return b == 0; }));
}

// InitAlloc owns its block and Free releases it (leaks show under ASan); either allocation
// failing leaves *ppState null and nothing allocated. Free of caller memory only checks the
// tag, which it keeps; a wrong tag and null are refused.
TEST(SbrEncAnalysisSetup, AllocationAndRelease) {
    EXPECT_EQ(zelsAnalysisFilterEncInitAlloc_SBR_32f(nullptr), StatusNullPointer);
    SbrEncAnalysisState* st = nullptr;
    ASSERT_EQ(zelsAnalysisFilterEncInitAlloc_SBR_32f(&st), StatusOk);
    ASSERT_NE(st, nullptr);
    int32_t owned = 0;
    std::memcpy(&owned, zel::AlignUp16(reinterpret_cast<uint8_t*>(st)) + 36, 4);
    EXPECT_EQ(owned, 1);
    const std::vector<float> x = sbrtest::Random(640, 2);
    EncBank ref;
    std::vector<float> out(128);
    ASSERT_EQ(zelsAnalysisFilterEnc_SBR_32f32fc(x.data(),
                                                reinterpret_cast<zelComplex32f*>(out.data()), st),
              StatusOk);
    EXPECT_EQ(out, ref.Run(x.data()));
    EXPECT_EQ(zelsAnalysisFilterEncFree_SBR_32f(st), StatusOk);
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        SbrEncAnalysisState* failed = reinterpret_cast<SbrEncAnalysisState*>(&owned);
        zeltest::FailAllocation fail(k);
        EXPECT_EQ(zelsAnalysisFilterEncInitAlloc_SBR_32f(&failed), StatusNoMemory);
        EXPECT_EQ(failed, nullptr);
    }
    EXPECT_EQ(zelsAnalysisFilterEncFree_SBR_32f(ref.state()), StatusOk);
    EXPECT_EQ(zel::TagAt(zel::AlignUp16(ref.mem)), zel::kTagSbrEncAnalysisState);
    EXPECT_EQ(ref.Run(x.data()), out);  // still usable: nothing was released
    std::vector<uint8_t> foreign(ref.size, 0);
    EXPECT_EQ(
        zelsAnalysisFilterEncFree_SBR_32f(reinterpret_cast<SbrEncAnalysisState*>(foreign.data())),
        StatusTagMismatch);
    EXPECT_EQ(zelsAnalysisFilterEncFree_SBR_32f(nullptr), StatusNullPointer);
}

}  // namespace
