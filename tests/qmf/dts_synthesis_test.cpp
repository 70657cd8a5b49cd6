// DTS 32-band synthesis: the typed prototypes, the bank against the filter formula in double
// (both tables, type switches, impulses), reconstruction through a matching analysis, record
// size and placement, argument checks, allocation and release, under each distinct code variant.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "frame/record.h"
#include "qmf/dts_prototypes.h"
#include "tests/common/alloc_fault.h"
#include "tests/common/variant.h"
#include "tests/common/variant_agreement.h"
#include "transform/complex_fft.h"
#include "transform/dct.h"
#include "zelac.h"

namespace {

// Computes what the synthesis bank should return straight from its filter formula in double, and
// holds the float exports to it. Filters tabulates the impulse responses once, Formula convolves
// them with the sub-band input, and Bank runs the exports on the same input, after which
// WorstError or a check per sample compares the two. The record inside a Bank carries history from
// call to call, so a test that needs a clean start builds a new Bank. The parameterised tests run
// their whole body under one code variant, while the last test switches variants itself.
constexpr double kPi = 3.14159265358979323846;

// Type 1 selects the perfect table and every other value the non-perfect one, so callers here pass
// only 0 or 1.
const float* Table(int type) {
    return type == 1 ? zel::DtsPrototypePerfect : zel::DtsPrototypeNonPerfect;
}
// Takes m in filter order, 0 to 511, and lets DtsPrototypeIndex find its place in the stored
// table, so the rest of the tests do not depend on the table layout.
double Coef(int type, int m) {
    return Table(type)[zel::DtsPrototypeIndex(m)];
}

// h_k(m) = p(m) cos(pi/32 (k + 0.5)(m - 127.5) + (-1)^k pi/4), p(m) = 0.25 (-1)^floor(m/64)
// coef(m).
struct Filters {
    double h[2][32][512];
    Filters() {
        for (int type = 0; type < 2; ++type) {
            for (int k = 0; k < 32; ++k) {
                for (int m = 0; m < 512; ++m) {
                    const double p = 0.25 * ((m / 64) % 2 ? -1 : 1) * Coef(type, m);
                    h[type][k][m] = p * std::cos(kPi / 32 * (k + 0.5) * (m - 127.5) +
                                                 (k % 2 ? -1 : 1) * kPi / 4);
                }
            }
        }
    }
};
// Built on first use and then shared: 2 x 32 x 512 doubles are 256 KiB, and each needs a cosine,
// so the set is kept static and handed out by reference.
const Filters& F() {
    static const Filters f;
    return f;
}

// The bank's output for calls 0 .. T - 1 from the formula: block c of call t uses call t's type
// when c is even and call t - 1's when c is odd.
std::vector<double> Formula(const std::vector<std::vector<float>>& x,
                            const std::vector<int>& types) {
    const int calls = static_cast<int>(x.size());
    std::vector<double> y(32 * calls, 0.0);
    for (int t = 0; t < calls; ++t) {
        // The bound c <= t treats input before call 0 as silence. It also keeps types[t - 1] in
        // range, since an odd c is at least 1 and so t is too.
        for (int c = 0; c < 16 && c <= t; ++c) {
            const int type = c % 2 == 0 ? types[t] : types[t - 1];
            for (int j = 0; j < 32; ++j) {
                double s = 0;
                // Tap 32c + j weighs the sub-band samples of c calls ago. Sixteen blocks of 32
                // taps cover all 512, so call 20 reaches back to call 5 and no further.
                for (int k = 0; k < 32; ++k) s += F().h[type][k][32 * c + j] * x[t - c][k];
                y[32 * t + j] += s;
            }
        }
    }
    return y;
}

// A record in caller memory at a chosen offset from a 16-byte boundary.
struct Bank {
    std::vector<uint8_t> mem;
    uint8_t* handle;
    // The offset may be 0 to 15. Checks here are EXPECT rather than ASSERT because a constructor
    // cannot use the fatal form, which returns from the function.
    explicit Bank(int offset = 0) {
        int32_t size = 0;
        EXPECT_EQ(zelsSynthesisFilterGetSize_DTS_32f(&size), StatusOk);
        // Alignment skips at most 15 bytes and the offset adds at most 15, so 32 spare bytes are
        // enough. The second resize therefore only shrinks the vector, which never reallocates,
        // and handle stays valid.
        mem.resize(size + 32);
        handle = zel::AlignUp16(mem.data()) + offset;
        mem.resize(handle - mem.data() + size);  // ends exactly at the reported size
        EXPECT_EQ(zelsSynthesisFilterInit_DTS_32f(handle), StatusOk);
    }
    DtsSynthesisState* state() { return reinterpret_cast<DtsSynthesisState*>(handle); }
    // Feeds one call per entry of x, in order, each writing 32 samples. The state is not reset
    // first, so a second Run on the same Bank would continue from the history of the first.
    std::vector<float> Run(const std::vector<std::vector<float>>& x,
                           const std::vector<int>& types) {
        std::vector<float> y(32 * x.size());
        for (size_t t = 0; t < x.size(); ++t) {
            EXPECT_EQ(
                zelsSynthesisFilter_DTS_32f(x[t].data(), y.data() + 32 * t, types[t], state()),
                StatusOk);
        }
        return y;
    }
};

// The fixed seed makes the input the same on every run and for each variant, so measured error
// limits stay comparable.
std::vector<std::vector<float>> RandomCalls(int calls, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<std::vector<float>> x(calls, std::vector<float>(32));
    for (auto& v : x) {
        for (float& s : v) s = u(rng);
    }
    return x;
}

double WorstError(const std::vector<float>& got, const std::vector<double>& want) {
    double e = 0;
    for (size_t i = 0; i < got.size(); ++i) e = std::max(e, std::fabs(got[i] - want[i]));
    return e;
}

class DtsSynthesis : public testing::TestWithParam<uint32_t> {
protected:
    // Being a member, the scope is set up before the test body and undone after it, so Init,
    // filtering and Free in one test all see the same variant.
    zeltest::VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, DtsSynthesis,
                         ZELTEST_VARIANTS_OF("zelsSynthesisFilterGetSize_DTS_32f",
                                             "zelsSynthesisFilterInit_DTS_32f",
                                             "zelsSynthesisFilterInitAlloc_DTS_32f",
                                             "zelsSynthesisFilterFree_DTS_32f",
                                             "zelsSynthesisFilter_DTS_32f"));

TEST(DtsPrototypes, SpotValuesSymmetryAndSmoothBell) {
    EXPECT_FLOAT_EQ(Coef(0, 0), -1.390191784e-7f);
    EXPECT_FLOAT_EQ(Coef(0, 1), -1.693738625e-7f);
    EXPECT_FLOAT_EQ(Coef(0, 2), -2.030677564e-7f);
    EXPECT_NEAR(std::fabs(Coef(0, 255)), 0.01789, 5e-6);
    EXPECT_EQ(std::fabs(Coef(0, 255)), std::fabs(Coef(0, 256)));
    for (int type = 0; type < 2; ++type) {
        int peak = 0;
        double roughCoef = 0, roughP = 0;
        // The bell with the sign flips undone, as in Filters. Blocks 1, 3, 5 and 7 of 64 are
        // negated: m = 255 lies in block 3 and is negated, m = 256 lies in block 4 and is not.
        auto p = [&](int m) { return 0.25 * ((m / 64) % 2 ? -1 : 1) * Coef(type, m); };
        for (int m = 0; m < 512; ++m) {
            EXPECT_EQ(std::fabs(Coef(type, m)), std::fabs(Coef(type, 511 - m))) << type << " " << m;
            // The strict comparison keeps the first of equal values, so the twin maxima at 255 and
            // 256 leave peak at 255; the check below accepts either.
            if (std::fabs(Coef(type, m)) > std::fabs(Coef(type, peak))) peak = m;
            // The second difference reads both neighbours, so the end points are left out. Its
            // absolute sum grows with each jump in sign, which is how the stored and the unfolded
            // curves are told apart.
            if (m > 0 && m < 511) {
                roughCoef += std::fabs(Coef(type, m + 1) - 2 * Coef(type, m) + Coef(type, m - 1));
                roughP += std::fabs(p(m + 1) - 2 * p(m) + p(m - 1));
            }
        }
        EXPECT_TRUE(peak == 255 || peak == 256) << type;
        // The formula's p(m) is the smooth bell, positive at its centre; the stored signs
        // flip every 64 coefficients.
        EXPECT_GT(p(255), 0) << type;
        // Equal values with opposite unfolding signs mean that the stored coefficient 255 is
        // negative and 256 positive, which is why the symmetry checks above compare magnitudes.
        EXPECT_EQ(p(255), p(256)) << type;
        EXPECT_LT(roughP * 0.25 * 10, roughCoef * 0.25) << type;
    }
}

TEST_P(DtsSynthesis, BothTablesMatchTheFormulaOverFortyCalls) {
    for (int type = 0; type < 2; ++type) {
        // Forty calls run well past the 16 that fill the filter history, so both the start-up and
        // the steady state are compared.
        const auto x = RandomCalls(40, 10 + type);
        const std::vector<int> types(40, type);
        Bank bank;
        const double e = WorstError(bank.Run(x, types), Formula(x, types));
        std::printf("type %d worst error %.3g\n", type, e);
        EXPECT_LT(e, 1e-7) << type;  // measured 3.8e-8 and 5.2e-8
    }
}

TEST_P(DtsSynthesis, TypeSwitchesTakeFullEffectOneCallLater) {
    const auto x = RandomCalls(40, 3);
    std::vector<int> single(40, 0), every(40), twice(40, 1);
    // One switch at call 20, a switch on every call, and a stretch of type 0 from call 7 to 22. In
    // the first, call 20 uses type 1 for even blocks but still type 0 for odd ones; from call 21
    // on both use type 1.
    for (int t = 0; t < 40; ++t) {
        single[t] = t >= 20;
        every[t] = t % 2;
        twice[t] = t >= 7 && t < 23 ? 0 : 1;
    }
    for (const auto& types : {single, every, twice}) {
        Bank bank;
        EXPECT_LT(WorstError(bank.Run(x, types), Formula(x, types)), 1e-7);
    }
}

TEST_P(DtsSynthesis, ImpulseGivesTheFilterThenSilence) {
    for (int type = 0; type < 2; ++type) {
        // Two even and two odd bands, including both ends, so both signs of the pi/4 phase term
        // are covered.
        for (int k : {0, 1, 14, 31}) {
            std::vector<std::vector<float>> x(20, std::vector<float>(32, 0.0f));
            x[0][k] = 1.0f;
            Bank bank;
            const auto y = bank.Run(x, std::vector<int>(20, type));
            for (int c = 0; c < 20; ++c) {
                for (int j = 0; j < 32; ++j) {
                    // An impulse in call 0 meets block c of its filter in call c. After call 15
                    // the 512 taps are used up, and four more calls must stay silent.
                    const double want = c < 16 ? F().h[type][k][32 * c + j] : 0.0;
                    EXPECT_NEAR(y[32 * c + j], want, 2e-8)
                        << type << " " << k << " " << c << " " << j;
                }
            }
        }
    }
}

// Analysis with the time-reversed filters h_k(511 - n), decimated by 32, in double; the bank
// then returns the input delayed by 511 samples, up to a gain.
double ReconstructionSnr(int type, double* gain) {
    const int calls = 200, n = 32 * calls;
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> in(n);
    for (double& v : in) v = u(rng);
    std::vector<std::vector<float>> x(calls, std::vector<float>(32));
    for (int t = 0; t < calls; ++t) {
        for (int k = 0; k < 32; ++k) {
            double s = 0;
            for (int m = 0; m < 512; ++m) {
                // Call t analyses the window ending at sample 32t + 31. In call 0 only m up to 31
                // reaches real input; the rest counts as silence.
                const int i = 32 * t + 31 - m;
                if (i >= 0) s += F().h[type][k][511 - m] * in[i];
            }
            x[t][k] = static_cast<float>(s);
        }
    }
    Bank bank;
    const auto y = bank.Run(x, std::vector<int>(calls, type));
    // Past the start-up, out(i) = g in(i - 480): the synthesis adds 511 samples, the analysis
    // leads by 31.
    const int delay = 480, first = 1024;
    double sxy = 0, sxx = 0;
    for (int i = first; i < n; ++i) {
        sxy += y[i] * in[i - delay];
        sxx += in[i - delay] * in[i - delay];
    }
    // The least-squares gain, which makes the error sum below as small as possible. It has to be
    // known before that sum, hence the second pass.
    const double g = sxy / sxx;
    double err = 0, sig = 0;
    for (int i = first; i < n; ++i) {
        err += (y[i] - g * in[i - delay]) * (y[i] - g * in[i - delay]);
        sig += g * in[i - delay] * g * in[i - delay];
    }
    std::printf("type %d gain %.6f SNR %.1f dB\n", type, g, 10 * std::log10(sig / err));
    *gain = g;
    return 10 * std::log10(sig / err);
}

TEST_P(DtsSynthesis, PerfectTableReconstructsFarBetter) {
    double gainPerfect = 0, gainNonPerfect = 0;
    const double perfect = ReconstructionSnr(1, &gainPerfect);
    const double nonPerfect = ReconstructionSnr(0, &gainNonPerfect);
    // measured 127.5 dB (single precision) and 84.5 dB, both with gain 1/2048
    EXPECT_GT(perfect, 124.0);
    EXPECT_GT(nonPerfect, 82.0);
    // The upper limit matters too: if type 0 were to use the perfect table, its SNR would land
    // near 127 dB and fail here.
    EXPECT_LT(nonPerfect, 87.0);
    EXPECT_NEAR(gainPerfect * 2048, 1.0, 1e-5);
    EXPECT_NEAR(gainNonPerfect * 2048, 1.0, 1e-3);
}

TEST_P(DtsSynthesis, ArgumentChecksInOrder) {
    Bank bank;
    const std::vector<float> x(32, 0.5f);
    std::vector<float> y(32, 7.0f);
    // Each call with two faults shows which check comes first: a null pointer wins over a bad
    // type, and further down a bad type wins over a wrong tag.
    EXPECT_EQ(zelsSynthesisFilter_DTS_32f(nullptr, y.data(), 2, bank.state()), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilter_DTS_32f(x.data(), nullptr, 0, bank.state()), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilter_DTS_32f(x.data(), y.data(), 0, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilter_DTS_32f(x.data(), y.data(), 2, bank.state()), StatusBadArgument);
    EXPECT_EQ(zelsSynthesisFilter_DTS_32f(x.data(), y.data(), -1, bank.state()), StatusBadArgument);
    const std::vector<uint8_t> before = bank.mem;
    uint8_t* record = zel::AlignUp16(bank.handle);
    zel::SetTagAt(record, zel::kTagSbrAnalysisStateHq32s);
    EXPECT_EQ(zelsSynthesisFilter_DTS_32f(x.data(), y.data(), 5, bank.state()), StatusBadArgument);
    EXPECT_EQ(zelsSynthesisFilter_DTS_32f(x.data(), y.data(), 1, bank.state()), StatusTagMismatch);
    EXPECT_EQ(zelsSynthesisFilterFree_DTS_32f(bank.state()), StatusTagMismatch);
    // The tag must be put back before the comparison, since the snapshot was taken with the right
    // one. Equality then shows that the refused calls changed nothing in the record.
    zel::SetTagAt(record, zel::kTagDtsSynthesisState);
    EXPECT_EQ(bank.mem, before);
    for (float v : y) EXPECT_EQ(v, 7.0f);
    int32_t* nullSize = nullptr;
    EXPECT_EQ(zelsSynthesisFilterGetSize_DTS_32f(nullSize), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilterInit_DTS_32f(nullptr), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilterInitAlloc_DTS_32f(nullptr), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilterFree_DTS_32f(nullptr), StatusNullPointer);
}

TEST_P(DtsSynthesis, SizeRuleAndRecordHeader) {
    int32_t ds, di, dw, fs, fi, fw, size = 0;
    ASSERT_EQ(zel::DctInverseGetSize(16, 1, &ds, &di, &dw), StatusOk);
    ASSERT_EQ(zel::ComplexFftGetSize(3, zel::FftNormNone, 1, &fs, &fi, &fw), StatusOk);
    ASSERT_EQ(zelsSynthesisFilterGetSize_DTS_32f(&size), StatusOk);
    // Only the largest of the four init and work sizes is added, not their sum. With the sizes
    // below this is 2379 + 416 + 160 + 128 = 3083, as 404 rounds up to 416 and 148 to 160.
    const int64_t want =
        2379 + zel::RoundUp(ds, 16) + zel::RoundUp(fs, 16) + std::max({di, dw, fi, fw});
    EXPECT_EQ(size, want);
    EXPECT_EQ(size, 3083);  // DCT-III of 16: 404 record and 128 work bytes; FFT of 8: 148 bytes
    std::printf("GetSize %d (DCT %d/%d/%d, FFT %d/%d/%d)\n", size, ds, di, dw, fs, fi, fw);
    // The handle lies 5 bytes past a boundary, so the record starts 11 bytes further on, and its
    // header is read from there rather than from the handle.
    Bank bank(5);
    const uint8_t* r = zel::AlignUp16(bank.handle);
    uint32_t w[8];
    std::memcpy(w, r, sizeof w);
    EXPECT_EQ(w[0], 0x434D416Bu);
    EXPECT_EQ(w[1], 15u);
    // Word 2, at byte 8, is the ownership flag, and 0 marks caller memory. Words 3 and 4 hold byte
    // offsets from the aligned record start, not pointers.
    EXPECT_EQ(w[2], 0u);
    EXPECT_EQ(w[6], 48u);
    EXPECT_EQ(w[7], 48u + 2048u);
    EXPECT_EQ(zel::TagAt(r + w[3]), 22u);  // the DCT-III record
    EXPECT_EQ(zel::TagAt(r + w[4]), 4u);   // the FFT record
}

TEST_P(DtsSynthesis, EveryHandleOffsetWorksWithinTheReportedSize) {
    int32_t size = 0;
    ASSERT_EQ(zelsSynthesisFilterGetSize_DTS_32f(&size), StatusOk);
    const auto x = RandomCalls(20, 9);
    const std::vector<int> types(20, 1);
    Bank reference;
    const auto want = reference.Run(x, types);
    for (int offset = 0; offset < 16; ++offset) {
        // A heap block of exactly offset + size bytes: any access past it is caught (ASan).
        std::unique_ptr<uint8_t[]> block(new uint8_t[offset + size]);
        uint8_t* handle = block.get() + offset;
        ASSERT_EQ(zelsSynthesisFilterInit_DTS_32f(handle), StatusOk);
        std::vector<float> y(32 * 20);
        for (int t = 0; t < 20; ++t) {
            ASSERT_EQ(zelsSynthesisFilter_DTS_32f(x[t].data(), y.data() + 32 * t, 1,
                                                  reinterpret_cast<DtsSynthesisState*>(handle)),
                      StatusOk);
        }
        EXPECT_EQ(y, want) << offset;
        // Free accepts a record in caller memory but leaves the block alone; the unique_ptr
        // releases it at the end of each pass.
        EXPECT_EQ(zelsSynthesisFilterFree_DTS_32f(reinterpret_cast<DtsSynthesisState*>(handle)),
                  StatusOk);
    }
}

TEST_P(DtsSynthesis, AllocationAndRelease) {
    DtsSynthesisState* s = nullptr;
    ASSERT_EQ(zelsSynthesisFilterInitAlloc_DTS_32f(&s), StatusOk);
    ASSERT_NE(s, nullptr);
    const auto x = RandomCalls(18, 4);
    std::vector<float> y(32);
    Bank bank;
    // The allocated record and the one in caller memory get the same input, and must agree exactly
    // on every call, including those after the history has filled.
    for (int t = 0; t < 18; ++t) {
        std::vector<float> z(32);
        ASSERT_EQ(zelsSynthesisFilter_DTS_32f(x[t].data(), y.data(), 0, s), StatusOk);
        ASSERT_EQ(zelsSynthesisFilter_DTS_32f(x[t].data(), z.data(), 0, bank.state()), StatusOk);
        EXPECT_EQ(y, z);
    }
    EXPECT_EQ(zelsSynthesisFilterFree_DTS_32f(s),
              StatusOk);  // released (ASan reports a leak otherwise)
    // A failed allocation leaves the out-parameter alone.
    DtsSynthesisState* sentinel = reinterpret_cast<DtsSynthesisState*>(&y);
    {
        zeltest::FailAllocation fail(1);
        EXPECT_EQ(zelsSynthesisFilterInitAlloc_DTS_32f(&sentinel), StatusNoMemory);
    }
    EXPECT_EQ(sentinel, reinterpret_cast<DtsSynthesisState*>(&y));
    // Free of caller memory keeps the tag and releases nothing; the record still filters.
    EXPECT_EQ(zelsSynthesisFilterFree_DTS_32f(bank.state()), StatusOk);
    EXPECT_EQ(zel::TagAt(zel::AlignUp16(bank.handle)), 0x434D416Bu);
    EXPECT_EQ(zelsSynthesisFilter_DTS_32f(x[0].data(), y.data(), 0, bank.state()), StatusOk);
    // A wrong tag releases nothing even when the owned word says so.
    uint8_t* r = zel::AlignUp16(bank.handle);
    const int32_t owned = 1;
    std::memcpy(r + 8, &owned, 4);
    // One off from the right tag, with the ownership flag set. If Free looked at the flag first,
    // it would try to release memory that belongs to the vector in bank.
    zel::SetTagAt(r, 0x434D416A);
    EXPECT_EQ(zelsSynthesisFilterFree_DTS_32f(bank.state()), StatusTagMismatch);
}

// Where the bank's exports have two implementations, both give the same bits.
TEST(DtsSynthesisVariants, VariantsAgreeWhereTheyDiffer) {
    if (!zeltest::VariantsCanDiffer({"zelsSynthesisFilterGetSize_DTS_32f",
                                     "zelsSynthesisFilterInit_DTS_32f",
                                     "zelsSynthesisFilter_DTS_32f"}))
        return;
    const auto x = RandomCalls(30, 12);
    std::vector<int> types(30);
    // Three calls of type 0, then three of type 1, and so on, so the comparison also covers calls
    // that mix the two tables.
    for (int t = 0; t < 30; ++t) types[t] = (t / 3) % 2;
    std::vector<float> y[2];
    for (uint32_t v = 0; v < 2; ++v) {
        // The scope comes before the Bank so that the record is also initialised under the variant
        // being compared.
        zeltest::VariantScope scope(v);
        Bank bank;
        y[v] = bank.Run(x, types);
    }
    // A byte comparison is stricter than ==, which would let 0.0 match -0.0.
    EXPECT_EQ(std::memcmp(y[0].data(), y[1].data(), y[0].size() * 4), 0);
}

}  // namespace
