// Fixed-point SBR analysis banks: both against the analysis formulas in double, the worst-case
// input, the float bank, kx handling, block positions, records, checks and release, pinned
// checksums, under each distinct code variant.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qmf/sbr_fixed_arith.h"
#include "qmf/sbr_fixed_tables.h"
#include "tests/common/alloc_fault.h"
#include "tests/common/variant.h"
#include "tests/common/variant_agreement.h"
#include "tests/qmf/sbr_fixed_support.h"
#include "tests/qmf/sbr_windows.h"
#include "zelac.h"

namespace {

using sbrfixed::FixedBank;
using sbrfixed::Proto;
constexpr double kPi = 3.14159265358979323846;

// The one size serves HqBank and LpBank alike; RecordLayoutAndBlockPositions checks that both
// banks report 1327 bytes.
int32_t AnalysisSize() {
    int32_t s = 0;
    EXPECT_EQ(zelsAnalysisFilterGetSize_SBRHQ_32s32sc(&s), StatusOk);
    return s;
}
// A new HQ bank with no samples in its delay line. The offset shifts where the record starts in
// its buffer, so tests can run the bank at unaligned addresses.
FixedBank HqBank(int offset = 0) {
    return FixedBank(AnalysisSize(), zelsAnalysisFilterInit_SBRHQ_32s32sc, offset);
}
// Takes its size from the HQ query, which holds only as long as the two banks report the same
// size.
FixedBank LpBank(int offset = 0) {
    return FixedBank(AnalysisSize(), zelsAnalysisFilterInit_SBRLP_32s, offset);
}

// The standard's windowed sums U[n] for slot t of the sample sequence s (zero before 0).
std::vector<double> Windowed(const std::vector<int32_t>& s, int t) {
    // The window has 320 taps, the even entries of the 640-entry prototype, folded into 64 sums of
    // five taps each.
    std::vector<double> u(64, 0.0);
    for (int n = 0; n < 64; ++n) {
        for (int j = 0; j < 5; ++j) {
            // Tap m = 0 meets the newest sample of the slot. In slot 9, i = 319 - m runs from 319
            // down to 0, so slot 9 is the first whose window holds no samples from before the
            // start; in slot 0 only n = 0..31 with j = 0 contribute.
            const int m = n + 64 * j, i = 32 * t + 31 - m;
            if (i >= 0) u[n] += s[i] * Proto(2 * m);
        }
    }
    return u;
}

// Direct evaluation of one complex band from the 64 folded sums, with no fast transform, so it
// shares no shortcut with the bank under test. The result is unscaled; callers divide by 128 to
// reach the fixed bank's output units.
std::complex<double> ComplexBand(const std::vector<double>& u, int k) {
    std::complex<double> x = 0;
    for (int n = 0; n < 64; ++n)
        x += 2.0 * u[n] * std::polar(1.0, kPi * (k + 0.5) * (2 * n - 0.5) / 64);
    return x;
}
// Same folded sums as ComplexBand, but a cosine only and a different phase: 2n - 96 in place of 2n
// - 0.5, which makes the angle 0 at n = 48 for every band.
double RealBand(const std::vector<double>& u, int k) {
    double x = 0;
    for (int n = 0; n < 64; ++n) x += 2.0 * u[n] * std::cos(kPi * (k + 0.5) * (2 * n - 96) / 64);
    return x;
}

// Slot t, band k is at hq[64 * t + 2 * k] for the real part with the imaginary part after it, and
// at lp[32 * t + k].
struct Outputs {
    std::vector<int32_t> hq, lp;  // 64 and 32 words per slot
};

// Feeds the same samples to a fresh bank of each kind, one call per slot of 32. Fresh banks start
// with an empty history, which is what lets Windowed treat samples before index 0 as zero. The
// calls use EXPECT because ASSERT cannot be used in a function that returns a value.
Outputs RunBoth(const std::vector<int32_t>& s, int32_t kx = 32) {
    FixedBank hq = HqBank(), lp = LpBank();
    // Samples after the last full group of 32 are not fed.
    const int slots = static_cast<int>(s.size() / 32);
    Outputs o{std::vector<int32_t>(64 * slots), std::vector<int32_t>(32 * slots)};
    for (int t = 0; t < slots; ++t) {
        EXPECT_EQ(zelsAnalysisFilter_SBRHQ_32s32sc(
                      s.data() + 32 * t, reinterpret_cast<zelComplex32s*>(o.hq.data() + 64 * t), kx,
                      hq.as<SbrAnalysisStateHq32s>()),
                  StatusOk);
        EXPECT_EQ(zelsAnalysisFilter_SBRLP_32s(s.data() + 32 * t, o.lp.data() + 32 * t, kx,
                                               lp.as<SbrAnalysisStateLp32s>()),
                  StatusOk);
    }
    return o;
}

// Largest difference, in output units, from X/128 over every slot.
void WorstErrors(const std::vector<int32_t>& s, double* hq, double* lp, int firstSlot = 0) {
    const Outputs o = RunBoth(s);
    *hq = *lp = 0;
    // The banks have already run from slot 0, so a later firstSlot skips comparisons only and the
    // delay lines are still filled in order.
    for (int t = firstSlot; t < static_cast<int>(s.size() / 32); ++t) {
        const auto u = Windowed(s, t);
        for (int k = 0; k < 32; ++k) {
            // The real and imaginary parts are compared separately, so the HQ figure is the worst
            // single word and not the magnitude of a complex error.
            const std::complex<double> x = ComplexBand(u, k) / 128.0;
            *hq = std::max({*hq, std::fabs(o.hq[64 * t + 2 * k] - x.real()),
                            std::fabs(o.hq[64 * t + 2 * k + 1] - x.imag())});
            *lp = std::max(*lp, std::fabs(o.lp[32 * t + k] - RealBand(u, k) / 128.0));
        }
    }
}

class SbrFixedAnalysis : public testing::TestWithParam<uint32_t> {
protected:
    // Built with the fixture, so the variant is chosen before the test body creates its banks, and
    // Init and the filter calls run under the same one.
    zeltest::VariantScope variant_{GetParam()};
};
// The float banks' entry points are listed too, because AgreesWithTheFloatBank and
// FailedChecksChangeNothing call them.
INSTANTIATE_TEST_SUITE_P(
    Variants, SbrFixedAnalysis,
    ZELTEST_VARIANTS_OF(
        "zelsAnalysisFilterGetSize_SBRHQ_32s32sc", "zelsAnalysisFilterGetSize_SBRLP_32s",
        "zelsAnalysisFilterInit_SBRHQ_32s32sc", "zelsAnalysisFilterInit_SBRLP_32s",
        "zelsAnalysisFilterInitAlloc_SBRHQ_32s32sc", "zelsAnalysisFilterInitAlloc_SBRLP_32s",
        "zelsAnalysisFilterFree_SBRHQ_32s32sc", "zelsAnalysisFilterFree_SBRLP_32s",
        "zelsAnalysisFilter_SBRHQ_32s32sc", "zelsAnalysisFilter_SBRLP_32s",
        "zelsAnalysisFilterGetSize_SBR_RToC_32f32fc", "zelsAnalysisFilterInit_SBR_RToC_32f32fc",
        "zelsAnalysisFilter_SBR_RToC_32f32fc_D2L", "zelsAnalysisFilterGetSize_SBR_RToR_32f",
        "zelsAnalysisFilterInit_SBR_RToR_32f", "zelsAnalysisFilter_SBR_RToR_32f_D2L"));

// Pins the table contents to their formulas, since the banks' results depend on each entry's exact
// rounding.
TEST(SbrFixedTables, PrototypeCopiesAndRotations) {
    const int32_t* q = zel::SbrQmfPrototypeQ30();
    for (int m = 0; m < 640; ++m) {
        // Truncation is towards zero, so negative entries lose magnitude as positive ones do;
        // rounding to nearest would give other words.
        EXPECT_EQ(q[m], static_cast<int32_t>(std::trunc(std::ldexp(Proto(m), 30)))) << m;
        if (m % 2 == 0) {
            // The even copy packs entry m at m / 2, so entry 638 is at 319, matching the 320 taps
            // that Windowed uses.
            EXPECT_EQ(zel::SbrQmfPrototypeEvenQ30()[m / 2], q[m]);
        }
    }
    EXPECT_EQ(zel::kSbrFixed.analysisPost[0][0], 1 << 30);
    EXPECT_EQ(zel::kSbrFixed.analysisPost[0][1], 0);
    for (int k = 0; k < 32; ++k) {  // 2^30 times single-precision values
        // The cosine is rounded to float before scaling. A value in [0.5, 1) then has a spacing of
        // 2^-24, so its entry is a multiple of 64; a table built straight from doubles would hold
        // other words.
        EXPECT_EQ(zel::kSbrFixed.analysisPost[k][0],
                  std::ldexp(static_cast<float>(std::cos(k * kPi / 64)), 30));
    }
    // Unlike the post rotations, this entry is truncated from the double value. Its angle is the
    // size of ComplexBand's at k = 0, n = 0: pi * 0.5 * 0.5 / 64 = pi / 256.
    EXPECT_EQ(zel::kSbrFixed.analysisPre[0][0],
              static_cast<int32_t>(std::ldexp(std::cos(kPi / 256), 30)));
    // Entry 48 is the point where RealBand's phase 2n - 96 vanishes, hence exactly one and zero.
    EXPECT_EQ(zel::kSbrFixed.analysisRealPre[48][0], 1 << 30);
    EXPECT_EQ(zel::kSbrFixed.analysisRealPre[48][1], 0);
}

TEST_P(SbrFixedAnalysis, BothBanksMatchTheFormulasOverFortyCalls) {
    // Forty slots take the ten-block delay line round four times, and the first nine cover the
    // partly filled window.
    const auto s = sbrfixed::RandomInts(32 * 40, 7, 1 << 29);
    double hq, lp;
    WorstErrors(s, &hq, &lp);
    std::printf("worst error HQ %.2f LP %.2f units\n", hq, lp);
    EXPECT_LT(hq, 20.0);  // measured 16.2 and 14.3
    EXPECT_LT(lp, 20.0);
}

// Samples of 2^29 whose signs follow one band's effective filter fill the window at slot 9.
TEST_P(SbrFixedAnalysis, WorstCaseInputsStayWithinTheBound) {
    // Each input drives one band's sum as far as samples of this size can. The real case follows
    // the LP phase and the imaginary case the imaginary part of the HQ phase, but both banks are
    // checked on both.
    for (int band : {0, 5, 16, 31}) {
        for (bool imaginary : {false, true}) {
            std::vector<int32_t> s(32 * 12, 0);
            for (int m = 0; m < 320; ++m) {
                // m % 64 is the folded index n, so this is the same angle that RealBand or
                // ComplexBand uses for tap m.
                const double phase =
                    kPi * (band + 0.5) * (2 * (m % 64) - (imaginary ? 0.5 : 96.0)) / 64;
                const double g = Proto(2 * m) * (imaginary ? std::sin(phase) : std::cos(phase));
                // In slot 9 tap m reads sample 319 - m. Giving that sample the sign of g makes
                // each product non-negative, so nothing cancels and the sum reaches 2^29 times the
                // sum of |g|.
                s[32 * 9 + 31 - m] = g >= 0 ? (1 << 29) : -(1 << 29);
            }
            double hq, lp;
            WorstErrors(s, &hq, &lp);
            EXPECT_LT(hq, 20.0) << band << " " << imaginary;
            EXPECT_LT(lp, 20.0) << band << " " << imaginary;
        }
    }
}

// An independent check on the formulas above: the float banks take all 24 slots in one call, the
// fixed banks one slot per call.
TEST_P(SbrFixedAnalysis, AgreesWithTheFloatBank) {
    const auto s = sbrfixed::RandomInts(32 * 24, 3, 1 << 20);
    const Outputs o = RunBoth(s);
    const std::vector<float> window = sbrtest::EvenPrototype();
    // Samples bounded by 2^20 fit a float's 24-bit significand, so the conversion is exact and
    // adds nothing to the measured difference.
    std::vector<float> src(s.begin(), s.end());
    int32_t specBytes, initBytes, workBytes;
    double worstHq = 0, worstLp = 0;
    {
        ASSERT_EQ(zelsAnalysisFilterGetSize_SBR_RToC_32f32fc(&specBytes, &initBytes, &workBytes),
                  StatusOk);
        // The extra byte keeps data() pointing at real storage even if a reported size is 0.
        std::vector<uint8_t> spec(specBytes), init(initBytes + 1), work(workBytes + 1);
        SbrAnalysisSpecRToC32fc* p = nullptr;
        ASSERT_EQ(zelsAnalysisFilterInit_SBR_RToC_32f32fc(&p, spec.data(), init.data()), StatusOk);
        std::vector<zelComplex32f> rows(32 * 24);
        std::vector<zelComplex32f*> rowPtrs(24);
        for (int t = 0; t < 24; ++t) rowPtrs[t] = rows.data() + 32 * t;
        ASSERT_EQ(zelsAnalysisFilter_SBR_RToC_32f32fc_D2L(src.data(), rowPtrs.data(), window.data(),
                                                          24, 0, 32, p, work.data()),
                  StatusOk);
        // Rows are contiguous, so i = 32 * t + k and word 2 * i is the same as 64 * t + 2 * k in
        // the HQ layout. The float bank's output is unscaled, hence the division by 128.
        for (int i = 0; i < 32 * 24; ++i) {
            worstHq = std::max({worstHq, std::fabs(o.hq[2 * i] - rows[i].re / 128.0),
                                std::fabs(o.hq[2 * i + 1] - rows[i].im / 128.0)});
        }
    }
    {
        ASSERT_EQ(zelsAnalysisFilterGetSize_SBR_RToR_32f(&specBytes, &initBytes, &workBytes),
                  StatusOk);
        std::vector<uint8_t> spec(specBytes), init(initBytes + 1), work(workBytes + 1);
        SbrAnalysisSpecRToR32f* p = nullptr;
        ASSERT_EQ(zelsAnalysisFilterInit_SBR_RToR_32f(&p, spec.data(), init.data()), StatusOk);
        std::vector<float> rows(32 * 24);
        std::vector<float*> rowPtrs(24);
        for (int t = 0; t < 24; ++t) rowPtrs[t] = rows.data() + 32 * t;
        ASSERT_EQ(zelsAnalysisFilter_SBR_RToR_32f_D2L(src.data(), rowPtrs.data(), window.data(), 24,
                                                      0, 32, p, work.data()),
                  StatusOk);
        for (int i = 0; i < 32 * 24; ++i)
            worstLp = std::max(worstLp, std::fabs(o.lp[i] - rows[i] / 128.0));
    }
    std::printf("against the float banks: HQ %.2f LP %.2f units\n", worstHq, worstLp);
    // The fixed banks' rounding is absolute (truncated high words): measured 15.8 and 13.3 units
    // at this level as at 2^29.
    EXPECT_LT(worstHq, 20.0);
    EXPECT_LT(worstLp, 20.0);
}

// Limiting the bands must not alter those that remain: they match the full run bit for bit and the
// rest are written as exact zeros.
TEST_P(SbrFixedAnalysis, KxSelectsTheBands) {
    const auto s = sbrfixed::RandomInts(32 * 6, 11, 1 << 28);
    const Outputs all = RunBoth(s, 32);
    // 0 keeps no band, 32 keeps all, and 17 keeps bands 0 to 16, an odd count that ends inside a
    // group of two or four.
    for (int32_t kx : {0, 17, 32}) {
        const Outputs o = RunBoth(s, kx);
        for (int t = 0; t < 6; ++t) {
            for (int k = 0; k < 32; ++k) {
                const bool kept = k < kx;
                EXPECT_EQ(o.hq[64 * t + 2 * k], kept ? all.hq[64 * t + 2 * k] : 0);
                EXPECT_EQ(o.hq[64 * t + 2 * k + 1], kept ? all.hq[64 * t + 2 * k + 1] : 0);
                EXPECT_EQ(o.lp[32 * t + k], kept ? all.lp[32 * t + k] : 0);
            }
        }
    }
}

// Snapshots of both records and a filled output buffer are taken first, then compared after the
// whole series of refused calls, so a check made after a partial write would show.
TEST_P(SbrFixedAnalysis, FailedChecksChangeNothing) {
    FixedBank hq = HqBank(4), lp = LpBank(4);
    const std::vector<int32_t> src(32, 1000);
    std::vector<int32_t> dst(64, 0x1234);
    auto* h = hq.as<SbrAnalysisStateHq32s>();
    auto* l = lp.as<SbrAnalysisStateLp32s>();
    auto* out = reinterpret_cast<zelComplex32s*>(dst.data());
    const auto hqBefore = hq.Snapshot(), lpBefore = lp.Snapshot();
    // Both signs and both extremes are tried; 33 is the first value past the valid range 0..32.
    for (int32_t kx : {33, -1, INT_MAX, INT_MIN}) {
        EXPECT_EQ(zelsAnalysisFilter_SBRHQ_32s32sc(src.data(), out, kx, h), StatusBadSize);
        EXPECT_EQ(zelsAnalysisFilter_SBRLP_32s(src.data(), dst.data(), kx, l), StatusBadSize);
    }
    // kx is out of range here as well, so the status shows that null pointers are reported before
    // a bad size.
    EXPECT_EQ(zelsAnalysisFilter_SBRHQ_32s32sc(nullptr, out, 33, h), StatusNullPointer);
    // kx = 0 is valid, yet a null output is still refused even though no band is asked for.
    EXPECT_EQ(zelsAnalysisFilter_SBRHQ_32s32sc(src.data(), nullptr, 0, h), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilter_SBRHQ_32s32sc(src.data(), out, 0, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilter_SBRLP_32s(nullptr, dst.data(), 0, l), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilter_SBRLP_32s(src.data(), nullptr, 0, l), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilter_SBRLP_32s(src.data(), dst.data(), 0, nullptr), StatusNullPointer);
    // The other bank's record, before kx is looked at.
    EXPECT_EQ(zelsAnalysisFilter_SBRHQ_32s32sc(src.data(), out, 99,
                                               reinterpret_cast<SbrAnalysisStateHq32s*>(l)),
              StatusTagMismatch);
    EXPECT_EQ(zelsAnalysisFilter_SBRLP_32s(src.data(), dst.data(), 99,
                                           reinterpret_cast<SbrAnalysisStateLp32s*>(h)),
              StatusTagMismatch);
    // Free checks the record's tag too, so neither bank's Free accepts the other's record.
    EXPECT_EQ(zelsAnalysisFilterFree_SBRHQ_32s32sc(reinterpret_cast<SbrAnalysisStateHq32s*>(l)),
              StatusTagMismatch);
    EXPECT_EQ(zelsAnalysisFilterFree_SBRLP_32s(reinterpret_cast<SbrAnalysisStateLp32s*>(h)),
              StatusTagMismatch);
    EXPECT_EQ(hq.Snapshot(), hqBefore);
    EXPECT_EQ(lp.Snapshot(), lpBefore);
    for (int32_t v : dst) EXPECT_EQ(v, 0x1234);
    // A float bank's record.
    int32_t specBytes, initBytes, workBytes;
    // Only an initialised float record carries a tag of its own, so one is built in full to test
    // against both fixed banks.
    ASSERT_EQ(zelsAnalysisFilterGetSize_SBR_RToC_32f32fc(&specBytes, &initBytes, &workBytes),
              StatusOk);
    std::vector<uint8_t> spec(specBytes), init(initBytes + 1);
    SbrAnalysisSpecRToC32fc* f = nullptr;
    ASSERT_EQ(zelsAnalysisFilterInit_SBR_RToC_32f32fc(&f, spec.data(), init.data()), StatusOk);
    EXPECT_EQ(zelsAnalysisFilter_SBRHQ_32s32sc(src.data(), out, 32,
                                               reinterpret_cast<SbrAnalysisStateHq32s*>(f)),
              StatusTagMismatch);
    EXPECT_EQ(zelsAnalysisFilter_SBRLP_32s(src.data(), dst.data(), 32,
                                           reinterpret_cast<SbrAnalysisStateLp32s*>(f)),
              StatusTagMismatch);
}

TEST_P(SbrFixedAnalysis, RecordLayoutAndBlockPositions) {
    EXPECT_EQ(AnalysisSize(), 1327);
    int32_t lpSize = 0;
    EXPECT_EQ(zelsAnalysisFilterGetSize_SBRLP_32s(&lpSize), StatusOk);
    EXPECT_EQ(lpSize, 1327);
    EXPECT_EQ(zelsAnalysisFilterGetSize_SBRLP_32s(nullptr), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterInit_SBRHQ_32s32sc(nullptr), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterInit_SBRLP_32s(nullptr), StatusNullPointer);
    // An odd offset, so the header words and the delay line are found correctly from an unaligned
    // start.
    FixedBank hq = HqBank(7);
    EXPECT_EQ(hq.Word(0), 0x434D4161u);
    EXPECT_EQ(hq.Word(1), 12u);
    EXPECT_EQ(hq.Word(2), 0u);
    EXPECT_EQ(hq.Word(3), 32u);
    const std::vector<int32_t> src(32, 5);
    std::vector<int32_t> dst(64);
    // The position steps down by one block per call and wraps from 0 to 9. It starts at 0, so the
    // first call moves to 9, the tenth to 0 and the eleventh back to 9.
    const int want[11] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9};
    EXPECT_EQ(hq.position(), 0);
    for (int c = 0; c < 11; ++c) {
        // The fourth call asks for no bands and must still store its samples and move the
        // position; otherwise later slots would see a shifted history.
        ASSERT_EQ(zelsAnalysisFilter_SBRHQ_32s32sc(src.data(),
                                                   reinterpret_cast<zelComplex32s*>(dst.data()),
                                                   c == 3 ? 0 : 32, hq.as<SbrAnalysisStateHq32s>()),
                  StatusOk);
        EXPECT_EQ(hq.position(), want[c]);
    }
    // The samples of the last call, reversed into block 9.
    for (int n = 0; n < 32; ++n) EXPECT_EQ(hq.delay()[32 * 9 + 31 - n], 5);
}

TEST_P(SbrFixedAnalysis, SilenceAndASampleThroughTheWindow) {
    std::vector<int32_t> s(32 * 12, 0);
    Outputs o = RunBoth(s);
    // Silence must give exact zeros, so rounding may not leave a constant offset in any band.
    for (int32_t v : o.hq) EXPECT_EQ(v, 0);
    for (int32_t v : o.lp) EXPECT_EQ(v, 0);
    // Sample 13 meets tap 18 in slot 0 and tap 18 + 32 * t in slot t. That is 306 in slot 9, still
    // below 320, and 338 in slot 10, so the output is non-zero for exactly ten slots.
    s[13] = 1 << 28;
    o = RunBoth(s);
    for (int t = 0; t < 12; ++t) {
        bool hqAny = false, lpAny = false;
        for (int k = 0; k < 64; ++k) hqAny |= o.hq[64 * t + k] != 0;
        for (int k = 0; k < 32; ++k) lpAny |= o.lp[32 * t + k] != 0;
        EXPECT_EQ(hqAny, t < 10) << t;
        EXPECT_EQ(lpAny, t < 10) << t;
    }
}

// The reference run uses offset 0, and the other fifteen starts must give the same words, so
// alignment may affect neither the results nor whether the record fits. Twelve slots are enough to
// use all ten blocks.
TEST_P(SbrFixedAnalysis, EveryHandleOffsetWithinTheReportedSize) {
    const auto s = sbrfixed::RandomInts(32 * 12, 5, 1 << 29);
    const Outputs want = RunBoth(s);
    for (int offset = 0; offset < 16; ++offset) {
        FixedBank hq = HqBank(offset), lp = LpBank(offset);
        std::vector<int32_t> a(64 * 12), b(32 * 12);
        for (int t = 0; t < 12; ++t) {
            ASSERT_EQ(zelsAnalysisFilter_SBRHQ_32s32sc(
                          s.data() + 32 * t, reinterpret_cast<zelComplex32s*>(a.data() + 64 * t),
                          32, hq.as<SbrAnalysisStateHq32s>()),
                      StatusOk);
            ASSERT_EQ(zelsAnalysisFilter_SBRLP_32s(s.data() + 32 * t, b.data() + 32 * t, 32,
                                                   lp.as<SbrAnalysisStateLp32s>()),
                      StatusOk);
        }
        EXPECT_EQ(a, want.hq) << offset;
        EXPECT_EQ(b, want.lp) << offset;
    }
}

TEST_P(SbrFixedAnalysis, AllocationAndRelease) {
    SbrAnalysisStateHq32s* h = nullptr;
    SbrAnalysisStateLp32s* l = nullptr;
    ASSERT_EQ(zelsAnalysisFilterInitAlloc_SBRHQ_32s32sc(&h), StatusOk);
    ASSERT_EQ(zelsAnalysisFilterInitAlloc_SBRLP_32s(&l), StatusOk);
    const std::vector<int32_t> src(32, 77);
    std::vector<int32_t> dst(64);
    EXPECT_EQ(zelsAnalysisFilter_SBRHQ_32s32sc(src.data(),
                                               reinterpret_cast<zelComplex32s*>(dst.data()), 32, h),
              StatusOk);
    EXPECT_EQ(zelsAnalysisFilter_SBRLP_32s(src.data(), dst.data(), 32, l), StatusOk);
    EXPECT_EQ(zelsAnalysisFilterFree_SBRHQ_32s32sc(h), StatusOk);  // ASan reports a leak otherwise
    EXPECT_EQ(zelsAnalysisFilterFree_SBRLP_32s(l), StatusOk);
    EXPECT_EQ(zelsAnalysisFilterInitAlloc_SBRHQ_32s32sc(nullptr), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterFree_SBRHQ_32s32sc(nullptr), StatusNullPointer);
    {
        // Makes the next allocation fail. The pointers are preset to an address that is never
        // dereferenced, so that a failed InitAlloc can be seen to leave the caller's pointer as it
        // was.
        zeltest::FailAllocation fail(1);
        auto* keepH = reinterpret_cast<SbrAnalysisStateHq32s*>(&dst);
        auto* keepL = reinterpret_cast<SbrAnalysisStateLp32s*>(&dst);
        EXPECT_EQ(zelsAnalysisFilterInitAlloc_SBRHQ_32s32sc(&keepH), StatusNoMemory);
        EXPECT_EQ(keepH, reinterpret_cast<SbrAnalysisStateHq32s*>(&dst));
        // The first failure has been used up by the HQ call, so a second one is set for the LP
        // call.
        zeltest::FailAllocation failAgain(1);
        EXPECT_EQ(zelsAnalysisFilterInitAlloc_SBRLP_32s(&keepL), StatusNoMemory);
        EXPECT_EQ(keepL, reinterpret_cast<SbrAnalysisStateLp32s*>(&dst));
    }
    // Caller memory: Free checks the tag, releases nothing and keeps the tag.
    FixedBank hq = HqBank(3);
    EXPECT_EQ(zelsAnalysisFilterFree_SBRHQ_32s32sc(hq.as<SbrAnalysisStateHq32s>()), StatusOk);
    EXPECT_EQ(hq.Word(0), 0x434D4161u);
}

// Catches changes too small for the error bounds: one different output bit changes a checksum. The
// same two constants must hold under each variant, and a deliberate change of rounding or tables
// means new ones.
TEST_P(SbrFixedAnalysis, PinnedChecksums) {
    const auto s = sbrfixed::RandomInts(32 * 40, 2024, 1 << 29);
    const Outputs o = RunBoth(s);
    // Printed before the checks, so the values are in the log when a check fails.
    std::printf("checksums HQ %016llx LP %016llx\n",
                static_cast<unsigned long long>(sbrfixed::Checksum(o.hq)),
                static_cast<unsigned long long>(sbrfixed::Checksum(o.lp)));
    EXPECT_EQ(sbrfixed::Checksum(o.hq), 0x52c4efa6101fb042ull);
    EXPECT_EQ(sbrfixed::Checksum(o.lp), 0x52096092bcce8ac7ull);
}

// Where the banks have two implementations, both give the same bits.
TEST(SbrFixedAnalysisVariants, VariantsAgreeWhereTheyDiffer) {
    // With nothing to tell the variants apart the comparison would prove nothing, so the test ends
    // early and passes.
    if (!zeltest::VariantsCanDiffer(
            {"zelsAnalysisFilterGetSize_SBRHQ_32s32sc", "zelsAnalysisFilterInit_SBRHQ_32s32sc",
             "zelsAnalysisFilterInit_SBRLP_32s", "zelsAnalysisFilter_SBRHQ_32s32sc",
             "zelsAnalysisFilter_SBRLP_32s"}))
        return;
    const auto s = sbrfixed::RandomInts(32 * 20, 99, 1 << 29);
    Outputs o[2];
    for (uint32_t v = 0; v < 2; ++v) {
        // The scope covers one pass of the loop, so the banks are created and run under variant v
        // alone.
        zeltest::VariantScope scope(v);
        o[v] = RunBoth(s);
    }
    EXPECT_EQ(o[0].hq, o[1].hq);
    EXPECT_EQ(o[0].lp, o[1].lp);
}

}  // namespace

namespace {

TEST(SbrFixedArith, FourLaneHighWordEqualsTheScalarOne) {
    // All 144 ordered pairs are tried, which puts each sign and extreme in both operands; INT_MIN
    // times itself gives 2^62, the largest product possible.
    const int32_t edge[] = {0,           1,       -1,      2,           -2,       0x40000000,
                            -0x40000000, INT_MAX, INT_MIN, INT_MIN + 1, 12345678, -87654321};
    std::vector<int32_t> a, b;
    for (int32_t x : edge) {
        for (int32_t y : edge) {
            a.push_back(x);
            b.push_back(y);
        }
    }
    const auto ra = sbrfixed::RandomInts(4000, 1, INT_MAX),
               rb = sbrfixed::RandomInts(4000, 2, INT_MAX);
    a.insert(a.end(), ra.begin(), ra.end());
    b.insert(b.end(), rb.begin(), rb.end());
    // The 144 edge pairs and 4000 random pairs make 4144, a multiple of four, so no pair is left
    // over.
    for (size_t i = 0; i + 4 <= a.size(); i += 4) {
        int32_t got[4];
        // Unaligned loads and stores, because int32_t arrays and vectors promise only four-byte
        // alignment.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(got),
                         zel::HighWord4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&a[i])),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b[i]))));
        for (int l = 0; l < 4; ++l) {
            // Lane l must hold the result for pair i + l, so swapped lanes fail as well as wrong
            // values.
            ASSERT_EQ(got[l], zel::HighWord(a[i + l], b[i + l])) << a[i + l] << " " << b[i + l];
        }
    }
}

}  // namespace
