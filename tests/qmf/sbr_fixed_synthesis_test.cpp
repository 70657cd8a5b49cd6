// Fixed-point SBR synthesis banks (64-band and down-sampled, complex and real): each against its
// formula in double, the worst-case inputs, the float banks, chains from the fixed analysis,
// record sharing between the 64-band and down-sampled functions, tags, positions, release and
// pinned checksums, under each distinct code variant.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <vector>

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

// One of the four banks, through adapters of uniform shape.
struct Kind {
    const char* name;
    bool complex, down;
    ZelStatus (*getSize)(int32_t*);
    ZelStatus (*init)(uint8_t*);
    // Input and output travel as flat int32 arrays. A complex bank reads its input as real,
    // imaginary pairs, and the adapter stored here restores the pointer types that the bank
    // declares.
    ZelStatus (*run)(const int32_t*, int32_t*, void*);
    ZelStatus (*initAlloc)(void**);
    ZelStatus (*free)(void*);
    uint32_t tag;
    int bands() const { return down ? 32 : 64; }
    int outputs() const { return down ? 32 : 64; }
    // New history values made per slot, twice the output count: 128 for a 64-band bank, 64 for a
    // down-sampled one. The windowing reaches over ten such blocks, so the delay line is 1280 or
    // 640 words long.
    int block() const { return down ? 64 : 128; }
    int words() const { return 10 * block(); }
    // Words consumed per slot: 128 for 64-band complex, 64 for 64-band real and for down-sampled
    // complex, 32 for down-sampled real.
    int inputWords() const { return bands() * (complex ? 2 : 1); }
};

// The size and init functions share one signature across the banks and are stored directly. The
// other three take typed state pointers, so captureless lambdas, which convert to plain function
// pointers, do the casts.
const Kind kHq{
    "64-band HQ",
    true,
    false,
    zelsSynthesisFilterGetSize_SBRHQ_32sc32s,
    zelsSynthesisFilterInit_SBRHQ_32sc32s,
    [](const int32_t* s, int32_t* d, void* h) {
        return zelsSynthesisFilter_SBRHQ_32sc32s(reinterpret_cast<const zelComplex32s*>(s), d,
                                                 static_cast<SbrSynthesisStateHq32s*>(h));
    },
    [](void** p) {
        return zelsSynthesisFilterInitAlloc_SBRHQ_32sc32s(
            reinterpret_cast<SbrSynthesisStateHq32s**>(p));
    },
    [](void* h) {
        return zelsSynthesisFilterFree_SBRHQ_32sc32s(static_cast<SbrSynthesisStateHq32s*>(h));
    },
    0x434D4163};
// A real bank takes the flat word array unchanged, so its run adapter casts only the state
// pointer.
const Kind kLp{
    "64-band LP",
    false,
    false,
    zelsSynthesisFilterGetSize_SBRLP_32s,
    zelsSynthesisFilterInit_SBRLP_32s,
    [](const int32_t* s, int32_t* d, void* h) {
        return zelsSynthesisFilter_SBRLP_32s(s, d, static_cast<SbrSynthesisStateLp32s*>(h));
    },
    [](void** p) {
        return zelsSynthesisFilterInitAlloc_SBRLP_32s(
            reinterpret_cast<SbrSynthesisStateLp32s**>(p));
    },
    [](void* h) {
        return zelsSynthesisFilterFree_SBRLP_32s(static_cast<SbrSynthesisStateLp32s*>(h));
    },
    0x434D4164};
const Kind kDownHq{"down HQ",
                   true,
                   true,
                   zelsSynthesisDownFilterGetSize_SBRHQ_32sc32s,
                   zelsSynthesisDownFilterInit_SBRHQ_32sc32s,
                   [](const int32_t* s, int32_t* d, void* h) {
                       return zelsSynthesisDownFilter_SBRHQ_32sc32s(
                           reinterpret_cast<const zelComplex32s*>(s), d,
                           static_cast<SbrDownSynthesisStateHq32s*>(h));
                   },
                   [](void** p) {
                       return zelsSynthesisDownFilterInitAlloc_SBRHQ_32sc32s(
                           reinterpret_cast<SbrDownSynthesisStateHq32s**>(p));
                   },
                   [](void* h) {
                       return zelsSynthesisDownFilterFree_SBRHQ_32sc32s(
                           static_cast<SbrDownSynthesisStateHq32s*>(h));
                   },
                   0x434D4165};
const Kind kDownLp{
    "down LP",
    false,
    true,
    zelsSynthesisDownFilterGetSize_SBRLP_32s,
    zelsSynthesisDownFilterInit_SBRLP_32s,
    [](const int32_t* s, int32_t* d, void* h) {
        return zelsSynthesisDownFilter_SBRLP_32s(s, d, static_cast<SbrDownSynthesisStateLp32s*>(h));
    },
    [](void** p) {
        return zelsSynthesisDownFilterInitAlloc_SBRLP_32s(
            reinterpret_cast<SbrDownSynthesisStateLp32s**>(p));
    },
    [](void* h) {
        return zelsSynthesisDownFilterFree_SBRLP_32s(static_cast<SbrDownSynthesisStateLp32s*>(h));
    },
    0x434D4166};
// The order matters: the expected sizes in SizesLayoutsAndBlockPositions and the sums in
// PinnedChecksums are indexed by position in this array.
const Kind* const kKinds[] = {&kHq, &kLp, &kDownHq, &kDownLp};
// The exports behind kKinds.
#define FIXED_SYNTHESIS_BANK_EXPORTS                                                           \
    "zelsSynthesisFilterGetSize_SBRHQ_32sc32s", "zelsSynthesisFilterInit_SBRHQ_32sc32s",       \
        "zelsSynthesisFilterInitAlloc_SBRHQ_32sc32s", "zelsSynthesisFilterFree_SBRHQ_32sc32s", \
        "zelsSynthesisFilter_SBRHQ_32sc32s", "zelsSynthesisFilterGetSize_SBRLP_32s",           \
        "zelsSynthesisFilterInit_SBRLP_32s", "zelsSynthesisFilterInitAlloc_SBRLP_32s",         \
        "zelsSynthesisFilterFree_SBRLP_32s", "zelsSynthesisFilter_SBRLP_32s",                  \
        "zelsSynthesisDownFilterGetSize_SBRHQ_32sc32s",                                        \
        "zelsSynthesisDownFilterInit_SBRHQ_32sc32s",                                           \
        "zelsSynthesisDownFilterInitAlloc_SBRHQ_32sc32s",                                      \
        "zelsSynthesisDownFilterFree_SBRHQ_32sc32s", "zelsSynthesisDownFilter_SBRHQ_32sc32s",  \
        "zelsSynthesisDownFilterGetSize_SBRLP_32s", "zelsSynthesisDownFilterInit_SBRLP_32s",   \
        "zelsSynthesisDownFilterInitAlloc_SBRLP_32s", "zelsSynthesisDownFilterFree_SBRLP_32s", \
        "zelsSynthesisDownFilter_SBRLP_32s"

int32_t SizeOf(const Kind& k) {
    int32_t s = 0;
    EXPECT_EQ(k.getSize(&s), StatusOk);
    return s;
}
// Returning the bank by value keeps handle valid, because it points into the heap block and that
// block does not move when its owner does.
FixedBank Make(const Kind& k, int offset = 0) {
    return FixedBank(SizeOf(k), k.init, offset);
}

// Runs slots of inputWords() words each.
std::vector<int32_t> RunBank(const Kind& k, FixedBank& bank, const std::vector<int32_t>& in) {
    // Integer division drops a trailing partial slot, so callers pass whole multiples of
    // inputWords().
    const int slots = static_cast<int>(in.size()) / k.inputWords();
    std::vector<int32_t> out(k.outputs() * slots);
    for (int t = 0; t < slots; ++t) {
        // Each call handles one slot, and the history passes from call to call inside the record.
        // Slots therefore have to run in order on the same bank.
        EXPECT_EQ(k.run(in.data() + k.inputWords() * t, out.data() + k.outputs() * t, bank.handle),
                  StatusOk);
    }
    return out;
}
// Builds a new bank for the run, so the history starts out silent and two runs on the same input
// can be compared word for word.
std::vector<int32_t> RunBank(const Kind& k, const std::vector<int32_t>& in) {
    FixedBank bank = Make(k);
    return RunBank(k, bank, in);
}

// The new history values V[n] of one slot, as the banks define them (four times the standard's v).
double Modulated(const Kind& k, const int32_t* x, int n) {
    double v = 0;
    for (int b = 0; b < k.bands(); ++b) {
        if (k.complex) {
            const double phase = k.down ? kPi * (b + 0.5) * (2 * n - 127.5) / 64
                                        : kPi * (b + 0.5) * (2 * n - 255) / 128;
            // This is the real part of (re + i im) times (cos + i sin). The minus sign is what the
            // worst-case test relies on when it picks the sign of the imaginary part.
            v += x[2 * b] * std::cos(phase) - x[2 * b + 1] * std::sin(phase);
        } else {
            const double phase =
                k.down ? kPi * (b + 0.5) * (2 * n - 32) / 64 : kPi * (b + 0.5) * (2 * n - 64) / 128;
            v += x[b] * std::cos(phase);
        }
    }
    // A single band of 2^27 at phase 0 gives 2^23 here. Formula divides by 4 again, so the model's
    // total scale on the band sum is 1/64.
    return v / 16;
}

// The standard's windowing of the history of V / 4.
std::vector<double> Formula(const Kind& k, const std::vector<int32_t>& in) {
    const int slots = static_cast<int>(in.size()) / k.inputWords(), blk = k.block(),
              outs = k.outputs();
    // v[t] is the block that slot t adds to the history. Keeping the blocks of all slots lets the
    // model index backwards instead of rotating a buffer as the banks do.
    std::vector<std::vector<double>> v(slots, std::vector<double>(blk));
    std::vector<double> y(outs * slots, 0.0);
    for (int t = 0; t < slots; ++t) {
        for (int n = 0; n < blk; ++n) v[t][n] = Modulated(k, in.data() + k.inputWords() * t, n) / 4;
        // Reads the history m values back in block order, and gives 0 before the first slot,
        // matching a bank just initialised. With 128-value blocks, m = 300 is value 44 of the
        // block two slots earlier. The largest m used is 1279 (639 when down-sampled), nine slots
        // back.
        auto hist = [&](int m) { return t - m / blk >= 0 ? v[t - m / blk][m % blk] : 0.0; };
        for (int n = 0; n < outs; ++n) {
            double s = 0;
            // Each pass adds two taps, one from the first half of an even-numbered block and one
            // from the last half of the following odd-numbered block, making ten taps per output.
            for (int j = 0; j < 5; ++j) {
                // For a 64-band bank with j = 1 and n = 3 the window indices are 131 and 195. The
                // matching history positions are 259, value 3 two slots back, and 451, value 67
                // three slots back.
                const int c0 = 2 * outs * j + n, c1 = 2 * outs * j + outs + n;  // window index
                // The down-sampled banks use the even entries of the same prototype: c1 reaches
                // 319 at most, so the doubled index stops at 638.
                const double w0 = k.down ? Proto(2 * c0) : Proto(c0),
                             w1 = k.down ? Proto(2 * c1) : Proto(c1);
                s += w0 * hist(4 * outs * j + n) + w1 * hist(4 * outs * j + 3 * outs + n);
            }
            y[outs * t + n] = s;
        }
    }
    return y;
}

// Gives the largest absolute difference, in output units, over all samples. The start-up slots
// count too, since the formula also begins with an empty history.
double WorstError(const Kind& k, const std::vector<int32_t>& in) {
    const auto got = RunBank(k, in);
    const auto want = Formula(k, in);
    double e = 0;
    for (size_t i = 0; i < got.size(); ++i) e = std::max(e, std::fabs(got[i] - want[i]));
    return e;
}

class SbrFixedSynthesis : public testing::TestWithParam<uint32_t> {
protected:
    // A fixture member is constructed before the test body runs, so the banks built in the body
    // are initialised and run with the parameter's variant selected.
    zeltest::VariantScope variant_{GetParam()};
};
// The float synthesis, float analysis and fixed analysis exports are listed along with the banks
// under test because the comparison and chain tests call them. A test that starts using another
// export should add it here.
INSTANTIATE_TEST_SUITE_P(
    Variants, SbrFixedSynthesis,
    ZELTEST_VARIANTS_OF(
        FIXED_SYNTHESIS_BANK_EXPORTS, "zelsSynthesisFilterGetSize_SBR_CToR_32fc32f",
        "zelsSynthesisFilterInit_SBR_CToR_32fc32f", "zelsSynthesisFilter_SBR_CToR_32fc32f_D2L",
        "zelsSynthesisFilterGetSize_SBR_RToR_32f", "zelsSynthesisFilterInit_SBR_RToR_32f",
        "zelsSynthesisFilter_SBR_RToR_32f_D2L", "zelsSynthesisDownFilterGetSize_SBR_CToR_32fc32f",
        "zelsSynthesisDownFilterInit_SBR_CToR_32fc32f",
        "zelsSynthesisDownFilter_SBR_CToR_32fc32f_D2L",
        "zelsSynthesisDownFilterGetSize_SBR_RToR_32f", "zelsSynthesisDownFilterInit_SBR_RToR_32f",
        "zelsSynthesisDownFilter_SBR_RToR_32f_D2L", "zelsAnalysisFilterGetSize_SBR_RToC_32f32fc",
        "zelsAnalysisFilterInit_SBR_RToC_32f32fc", "zelsAnalysisFilter_SBR_RToC_32f32fc_D2L",
        "zelsAnalysisFilterGetSize_SBRHQ_32s32sc", "zelsAnalysisFilterInit_SBRHQ_32s32sc",
        "zelsAnalysisFilterInit_SBRLP_32s", "zelsAnalysisFilter_SBRHQ_32s32sc",
        "zelsAnalysisFilter_SBRLP_32s"));

TEST_P(SbrFixedSynthesis, EachBankMatchesItsFormulaOverFortyCalls) {
    for (const Kind* k : kKinds) {
        // Adding the tag to the seed gives each bank its own input. Forty slots take the ten-block
        // history round four times, so errors in wrapping show up as well as errors in the
        // arithmetic.
        const auto in = sbrfixed::RandomInts(k->inputWords() * 40, 31 + k->tag, 1 << 27);
        const double e = WorstError(*k, in);
        std::printf("%s: worst error %.2f units\n", k->name, e);
        EXPECT_LT(e, 11.0) << k->name;  // measured 7.9 to 8.4
    }
}

// Parts of 2^27 (real banks 2^27 - 1) with signs that align every band on one history value,
// for a table of values; and constant real bands, which make the 64-band real bank's 128-point
// transform exactly tight (one bin reaches 2^31 - 64; parts of 2^27 wrap there).
TEST_P(SbrFixedSynthesis, WorstCaseInputsStayWithinTheBound) {
    for (const Kind* k : kKinds) {
        // The real banks stop one unit short of 2^27 because a constant input of exactly 2^27
        // would wrap in the 64-band real transform.
        const int32_t a = k->complex ? (1 << 27) : (1 << 27) - 1;
        for (int target : {0, 5, 31, 32, 63, 64, 100, 127}) {
            // A down-sampled bank makes only 64 history values per slot, so targets 64, 100 and
            // 127 do not exist for it.
            if (target >= k->block()) continue;
            std::vector<int32_t> slot(k->inputWords());
            for (int b = 0; b < k->bands(); ++b) {
                // The numerator and divisor are those of Modulated with n = target. If they
                // drifted apart, the signs would no longer line up and the input would stop being
                // the extreme case.
                const double num = k->down ? 2 * target - (k->complex ? 127.5 : 32)
                                           : 2 * target - (k->complex ? 255 : 64);
                const double phase = kPi * (b + 0.5) * num / (k->down ? 64 : 128);
                if (k->complex) {
                    // The terms are re * cos - im * sin. Giving re the sign of the cosine and im
                    // the opposite sign of the sine makes each term non-negative, so nothing
                    // cancels. For 64 bands the sum after the division by 16 is at most 64 *
                    // sqrt(2) * 2^27 / 16, about 7.6e8.
                    slot[2 * b] = std::cos(phase) >= 0 ? a : -a;
                    slot[2 * b + 1] = std::sin(phase) >= 0 ? -a : a;
                } else {
                    slot[b] = std::cos(phase) >= 0 ? a : -a;
                }
            }
            std::vector<int32_t> in;
            // Repeating the slot twelve times fills all ten history blocks with the extreme values
            // and leaves further slots that run with the history full.
            for (int t = 0; t < 12; ++t) in.insert(in.end(), slot.begin(), slot.end());
            EXPECT_LT(WorstError(*k, in), 11.0) << k->name << " value " << target;
        }
        if (!k->complex) {
            const std::vector<int32_t> in(k->inputWords() * 12, a);
            EXPECT_LT(WorstError(*k, in), 11.0) << k->name << " constant";
        }
    }
}

// The float banks on the same bands: the complex banks agree, the real fixed banks give half.
TEST_P(SbrFixedSynthesis, AgreesWithTheFloatBanks) {
    constexpr int kSlots = 16;
    // The float banks take the window from the caller: all entries for the 64-band banks, the even
    // entries for the down-sampled ones.
    const std::vector<float> full = sbrtest::FullPrototype(), even = sbrtest::EvenPrototype();
    for (const Kind* k : kKinds) {
        const auto in = sbrfixed::RandomInts(k->inputWords() * kSlots, 5 + k->tag, 1 << 27);
        const auto fixed = RunBank(*k, in);
        // A float holds 24 significant bits, so inputs between 2^26 and 2^27 are rounded to
        // multiples of 8, up to 4 units off. Part of the tolerance below covers this rounding
        // rather than the fixed bank's own error.
        std::vector<float> src(in.begin(), in.end()), out(k->outputs() * kSlots);
        // The float banks take one row pointer per slot and process all slots in one call, while
        // the fixed banks are called slot by slot.
        std::vector<const float*> rows(kSlots);
        for (int t = 0; t < kSlots; ++t) rows[t] = src.data() + k->inputWords() * t;
        int32_t specBytes, initBytes, workBytes;
        ZelStatus s;
        std::vector<uint8_t> spec, init, work;
        // Has to run after GetSize has filled the three sizes and before Init. The extra byte
        // gives the init and work buffers a real address even if the reported size is 0.
        auto alloc = [&] {
            spec.resize(specBytes), init.resize(initBytes + 1), work.resize(workBytes + 1);
        };
        // The same row table seen as complex rows: each row already holds real, imaginary pairs,
        // because src was filled from the interleaved words.
        auto** crows = reinterpret_cast<const zelComplex32f**>(rows.data());
        if (k == &kHq) {
            zelsSynthesisFilterGetSize_SBR_CToR_32fc32f(&specBytes, &initBytes, &workBytes),
                alloc();
            SbrSynthesisSpecCToR32fc* p = nullptr;
            zelsSynthesisFilterInit_SBR_CToR_32fc32f(&p, spec.data(), init.data());
            s = zelsSynthesisFilter_SBR_CToR_32fc32f_D2L(crows, out.data(), full.data(), kSlots, p,
                                                         work.data());
        } else if (k == &kLp) {
            zelsSynthesisFilterGetSize_SBR_RToR_32f(&specBytes, &initBytes, &workBytes), alloc();
            SbrSynthesisSpecRToR32f* p = nullptr;
            zelsSynthesisFilterInit_SBR_RToR_32f(&p, spec.data(), init.data());
            s = zelsSynthesisFilter_SBR_RToR_32f_D2L(rows.data(), out.data(), full.data(), kSlots,
                                                     p, work.data());
        } else if (k == &kDownHq) {
            zelsSynthesisDownFilterGetSize_SBR_CToR_32fc32f(&specBytes, &initBytes, &workBytes),
                alloc();
            SbrDownSynthesisSpecCToR32fc* p = nullptr;
            zelsSynthesisDownFilterInit_SBR_CToR_32fc32f(&p, spec.data(), init.data());
            s = zelsSynthesisDownFilter_SBR_CToR_32fc32f_D2L(crows, out.data(), even.data(), kSlots,
                                                             p, work.data());
        } else {
            zelsSynthesisDownFilterGetSize_SBR_RToR_32f(&specBytes, &initBytes, &workBytes),
                alloc();
            SbrDownSynthesisSpecRToR32f* p = nullptr;
            zelsSynthesisDownFilterInit_SBR_RToR_32f(&p, spec.data(), init.data());
            s = zelsSynthesisDownFilter_SBR_RToR_32f_D2L(rows.data(), out.data(), even.data(),
                                                         kSlots, p, work.data());
        }
        // Stops here on failure, since comparing against output that was not produced would only
        // add misleading errors.
        ASSERT_EQ(s, StatusOk) << k->name;
        // The factor brings the float result to the fixed bank's scale, so a float sample of 1000
        // from a real bank is compared with 500.
        const double scale = k->complex ? 1.0 : 0.5;
        double e = 0;
        for (size_t i = 0; i < fixed.size(); ++i)
            e = std::max(e, std::fabs(fixed[i] - scale * out[i]));
        std::printf("%s: against the float bank %.2f units\n", k->name, e);
        EXPECT_LT(e, 11.0) << k->name;  // measured 7.3 to 9.2
    }
}

// SNR of y against gain times the input delayed by 289 samples (the two window lengths less
// one block), past the start-up.
template <typename T>
double ChainSnr(const std::vector<int32_t>& x, const std::vector<T>& y, double gain) {
    const int delay = 289;
    double sig = 0, err = 0;
    // Analysis and synthesis each remember ten slots of 32 samples, so both histories are full
    // from sample 640 on. The first comparison is y[640] with x[351]. A result of 59 dB means an
    // error energy of about 1.26e-6 of the signal's.
    for (size_t i = 640; i < y.size(); ++i) {
        const double want = gain * x[i - delay];
        sig += want * want;
        err += (y[i] - want) * (y[i] - want);
    }
    return 10 * std::log10(sig / err);
}

// The same chain through the float banks (complex forms), for comparison.
double FloatChainSnr(const std::vector<int32_t>& x, int slots) {
    const std::vector<float> even = sbrtest::EvenPrototype();
    std::vector<float> src(x.begin(), x.end()), y(32 * slots);
    int32_t specBytes, initBytes, workBytes;
    zelsAnalysisFilterGetSize_SBR_RToC_32f32fc(&specBytes, &initBytes, &workBytes);
    std::vector<uint8_t> aSpec(specBytes), aInit(initBytes + 1), aWork(workBytes + 1);
    SbrAnalysisSpecRToC32fc* a = nullptr;
    zelsAnalysisFilterInit_SBR_RToC_32f32fc(&a, aSpec.data(), aInit.data());
    // The size variables are reused for the second bank. That works because the analysis buffers
    // were already allocated from the first set of values.
    zelsSynthesisDownFilterGetSize_SBR_CToR_32fc32f(&specBytes, &initBytes, &workBytes);
    std::vector<uint8_t> sSpec(specBytes), sInit(initBytes + 1), sWork(workBytes + 1);
    SbrDownSynthesisSpecCToR32fc* s = nullptr;
    zelsSynthesisDownFilterInit_SBR_CToR_32fc32f(&s, sSpec.data(), sInit.data());
    std::vector<zelComplex32f> bands(32 * slots);
    std::vector<zelComplex32f*> rows(slots);
    // The rows point into one block that the analysis fills and the synthesis then reads, so no
    // bands are copied between the banks.
    for (int t = 0; t < slots; ++t) rows[t] = bands.data() + 32 * t;
    EXPECT_EQ(zelsAnalysisFilter_SBR_RToC_32f32fc_D2L(src.data(), rows.data(), even.data(), slots,
                                                      0, 32, a, aWork.data()),
              StatusOk);
    // The cast is needed because C++ does not convert a pointer to mutable row pointers into a
    // pointer to const row pointers implicitly.
    EXPECT_EQ(
        zelsSynthesisDownFilter_SBR_CToR_32fc32f_D2L(const_cast<const zelComplex32f**>(rows.data()),
                                                     y.data(), even.data(), slots, s, sWork.data()),
        StatusOk);
    return ChainSnr(x, y, 1.0);
}

// The fixed analysis bank into the down-sampled synthesis: the input delayed, divided by 128
// (complex) or 256 (real).
TEST_P(SbrFixedSynthesis, AnalysisThenDownSampledSynthesisReconstructs) {
    constexpr int kSlots = 120;
    const auto x = sbrfixed::RandomInts(32 * kSlots, 8, 1 << 28);
    int32_t size = 0;
    ASSERT_EQ(zelsAnalysisFilterGetSize_SBRHQ_32s32sc(&size), StatusOk);
    const double floatSnr = FloatChainSnr(x, kSlots);
    for (bool complex : {true, false}) {
        // The size query of the complex analysis bank serves both kinds, and only the init
        // function decides which kind the record becomes.
        FixedBank ana(size, complex ? zelsAnalysisFilterInit_SBRHQ_32s32sc
                                    : zelsAnalysisFilterInit_SBRLP_32s);
        const Kind& k = complex ? kDownHq : kDownLp;
        FixedBank syn = Make(k);
        // Room for 32 complex bands. The real analysis fills only the first 32 words, and the real
        // synthesis reads just those.
        std::vector<int32_t> y(32 * kSlots), bands(64);
        // Both banks carry state, so they advance together: one slot is analysed and synthesised
        // before the next overwrites bands.
        for (int t = 0; t < kSlots; ++t) {
            if (complex) {
                ASSERT_EQ(zelsAnalysisFilter_SBRHQ_32s32sc(
                              x.data() + 32 * t, reinterpret_cast<zelComplex32s*>(bands.data()), 32,
                              ana.as<SbrAnalysisStateHq32s>()),
                          StatusOk);
            } else {
                ASSERT_EQ(zelsAnalysisFilter_SBRLP_32s(x.data() + 32 * t, bands.data(), 32,
                                                       ana.as<SbrAnalysisStateLp32s>()),
                          StatusOk);
            }
            ASSERT_EQ(k.run(bands.data(), y.data() + 32 * t, syn.handle), StatusOk);
        }
        const double snr = ChainSnr(x, y, complex ? 1.0 / 128 : 1.0 / 256);
        std::printf("%s chain: SNR %.2f dB (float chain %.2f dB)\n", k.name, snr, floatSnr);
        // measured 59.55 dB for both, the prototype's own limit: the float chain's figure
        EXPECT_GT(snr, 59.0) << k.name;
        // The limit relative to the float chain separates losses caused by fixed-point rounding
        // from the reconstruction limit that both chains share.
        EXPECT_GT(snr, floatSnr - 0.5) << k.name;
    }
}

TEST_P(SbrFixedSynthesis, SizesLayoutsAndBlockPositions) {
    // The sizes are the delay line plus a 32-byte header plus 15 bytes of alignment slack: 1280 *
    // 4 + 47 = 5167 and 640 * 4 + 47 = 2607.
    const int32_t want[] = {5167, 5167, 2607, 2607};
    for (int i = 0; i < 4; ++i) {
        const Kind& k = *kKinds[i];
        EXPECT_EQ(SizeOf(k), want[i]) << k.name;
        EXPECT_EQ(k.getSize(nullptr), StatusNullPointer);
        EXPECT_EQ(k.init(nullptr), StatusNullPointer);
        // The odd offset shifts the handle, so the header words below are found only if Init
        // rounds the address up to 16 as record() does.
        FixedBank bank = Make(k, 9);
        EXPECT_EQ(bank.Word(0), k.tag);
        EXPECT_EQ(bank.Word(1), 12u);
        EXPECT_EQ(bank.Word(2), 0u);
        // The byte distance from the record's start to the delay line, the same 32 that
        // FixedBank::delay() uses.
        EXPECT_EQ(bank.Word(3), 32u);
        const std::vector<int32_t> in(k.inputWords(), 1 << 20);
        std::vector<int32_t> out(k.outputs());
        // The position steps down by one block per call and wraps from 0 to 9. The eleventh call
        // is there to show the second wrap.
        const int positions[11] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9};
        for (int c = 0; c < 11; ++c) {
            ASSERT_EQ(k.run(in.data(), out.data(), bank.handle), StatusOk);
            EXPECT_EQ(bank.position(), positions[c]) << k.name;
        }
    }
}

TEST_P(SbrFixedSynthesis, SilenceAndAnImpulseThroughTheHistory) {
    for (const Kind* k : kKinds) {
        std::vector<int32_t> in(k->inputWords() * 13, 0);
        for (int32_t v : RunBank(*k, in)) EXPECT_EQ(v, 0) << k->name;
        // Index 6 is the real part of band 3 in interleaved input, and index 3 is the band itself
        // in real input.
        in[k->complex ? 2 * 3 : 3] = 1 << 26;  // band 3 of the first slot
        const auto out = RunBank(*k, in);
        for (int t = 0; t < 13; ++t) {
            bool any = false;
            for (int n = 0; n < k->outputs(); ++n) any |= out[k->outputs() * t + n] != 0;
            // A slot stays in the history for ten calls, so the impulse is heard in slots 0 to 9.
            // From slot 10 the history holds only zeros and the output must be exactly zero, with
            // no rounding residue.
            EXPECT_EQ(any, t < 10) << k->name << " slot " << t;
        }
    }
}

TEST_P(SbrFixedSynthesis, TagsSharingAndRelease) {
    // Sized for the largest bank, 128 input words and 64 outputs, so the same buffers serve all
    // four kinds.
    const std::vector<int32_t> in(128, 1 << 22);
    std::vector<int32_t> out(64, 0x55);  // written only by the calls that pass their checks
    std::vector<int32_t> refused(64, 0x55);
    // A 64-band record runs the down-sampled function of its kind on its first 640 words only.
    for (const Kind* full : {&kHq, &kLp}) {
        const Kind& down = full == &kHq ? kDownHq : kDownLp;
        FixedBank bank = Make(*full);
        int32_t* words =
            reinterpret_cast<int32_t*>(bank.handle + (bank.record() - bank.handle) + 32);
        // Marks the second half of the 1280-word delay line. The down-sampled function must
        // neither change these words nor let them reach its output, which the checks in and after
        // the loop establish.
        for (int i = 640; i < 1280; ++i) words[i] = 0x7E57;
        // A record initialised by the down-sampled bank itself is the reference. Twelve calls take
        // both records past the wrap of the ten-block history.
        FixedBank own = Make(down);
        std::vector<int32_t> a(32), b(32);
        for (int t = 0; t < 12; ++t) {
            ASSERT_EQ(down.run(in.data(), a.data(), bank.handle), StatusOk);
            ASSERT_EQ(down.run(in.data(), b.data(), own.handle), StatusOk);
            EXPECT_EQ(a, b);
        }
        for (int i = 640; i < 1280; ++i) ASSERT_EQ(words[i], 0x7E57);
        // Running accepts the larger record, but freeing needs the exact kind, so a record goes
        // back through the family that initialised it.
        EXPECT_EQ(down.free(bank.handle), StatusTagMismatch);
        // The reverse is refused because a down-sampled record has 640 delay words where the
        // 64-band function needs 1280.
        EXPECT_EQ(full->run(in.data(), refused.data(), own.handle), StatusTagMismatch);
        EXPECT_EQ(full->free(own.handle), StatusTagMismatch);
    }
    // Complex and real kinds, and the analysis records, refuse each other.
    int32_t anaSize = 0;
    ASSERT_EQ(zelsAnalysisFilterGetSize_SBRHQ_32s32sc(&anaSize), StatusOk);
    FixedBank anaHq(anaSize, zelsAnalysisFilterInit_SBRHQ_32s32sc),
        anaLp(anaSize, zelsAnalysisFilterInit_SBRLP_32s);
    for (const Kind* k : kKinds) {
        for (const Kind* other : kKinds) {
            // A pair is accepted when the kinds are the same, or when a down-sampled function gets
            // a 64-band record of the same complex or real type. All other pairs go through the
            // refusal checks.
            const bool accepted =
                other == k || (k->down && !other->down && other->complex == k->complex);
            if (accepted) continue;
            FixedBank bank = Make(*other);
            // The snapshot runs from the aligned record to the end of the block, so a refused call
            // that touched the header or the delay line would be noticed.
            const auto before = bank.Snapshot();
            EXPECT_EQ(k->run(in.data(), refused.data(), bank.handle), StatusTagMismatch)
                << k->name << " / " << other->name;
            EXPECT_EQ(k->free(bank.handle), StatusTagMismatch);
            EXPECT_EQ(bank.Snapshot(), before);
        }
        EXPECT_EQ(k->run(in.data(), refused.data(), anaHq.handle), StatusTagMismatch);
        EXPECT_EQ(k->run(in.data(), refused.data(), anaLp.handle), StatusTagMismatch);
        FixedBank bank = Make(*k);
        EXPECT_EQ(k->run(nullptr, refused.data(), bank.handle), StatusNullPointer);
        EXPECT_EQ(k->run(in.data(), nullptr, bank.handle), StatusNullPointer);
        EXPECT_EQ(k->run(in.data(), refused.data(), nullptr), StatusNullPointer);
        EXPECT_EQ(k->free(nullptr), StatusNullPointer);
        // Caller memory: Free releases nothing and keeps the tag.
        EXPECT_EQ(k->free(bank.handle), StatusOk);
        EXPECT_EQ(bank.Word(0), k->tag);
        // Owned memory is released (ASan reports a leak otherwise); a failed allocation leaves
        // the out-parameter alone.
        void* h = nullptr;
        ASSERT_EQ(k->initAlloc(&h), StatusOk);
        EXPECT_EQ(k->run(in.data(), out.data(), h), StatusOk);
        EXPECT_EQ(k->free(h), StatusOk);
        EXPECT_EQ(k->initAlloc(nullptr), StatusNullPointer);
        void* keep = &out;
        // The object lives until the end of the iteration, so the steps that need memory come
        // before it.
        zeltest::FailAllocation fail(1);
        EXPECT_EQ(k->initAlloc(&keep), StatusNoMemory);
        EXPECT_EQ(keep, static_cast<void*>(&out));
    }
    // The buffer was passed to the refused calls for all kinds, so one check at the end shows that
    // none of them wrote output before returning an error.
    for (int32_t v : refused) EXPECT_EQ(v, 0x55);
}

TEST_P(SbrFixedSynthesis, EveryHandleOffsetWithinTheReportedSize) {
    for (const Kind* k : kKinds) {
        const auto in = sbrfixed::RandomInts(k->inputWords() * 12, 17, 1 << 27);
        // The bank at offset 0 gives the reference output, and the placement of the record must
        // not change a single bit of it.
        const auto want = RunBank(*k, in);
        for (int offset = 0; offset < 16; ++offset) {
            // The tightest case is a handle one byte past a 16-byte boundary: 15 skipped bytes, 32
            // of header and 5120 of delay line use up all 5167 bytes of a 64-band record.
            FixedBank bank = Make(*k, offset);
            EXPECT_EQ(RunBank(*k, bank, in), want) << k->name << " offset " << offset;
        }
    }
}

TEST_P(SbrFixedSynthesis, PinnedChecksums) {
    // The sums do not depend on the variant, so each instance of this test also holds its variant
    // to the same bits.
    const uint64_t want[] = {0x301afa6900fe75eaull, 0xb0f0dd02abe17359ull, 0x14473e429287e0d3ull,
                             0x6384973666dd9bd9ull};
    for (int i = 0; i < 4; ++i) {
        const Kind& k = *kKinds[i];
        // The values pass through std::uniform_int_distribution, whose mapping the C++ standard
        // leaves to the library. Another standard library can therefore give other inputs and
        // other sums with the banks unchanged.
        const auto in = sbrfixed::RandomInts(k.inputWords() * 40, 2025, 1 << 27);
        const uint64_t sum = sbrfixed::Checksum(RunBank(k, in));
        std::printf("%s checksum %016llx\n", k.name, static_cast<unsigned long long>(sum));
        EXPECT_EQ(sum, want[i]) << k.name;
    }
}

// Where the banks have two implementations, both give the same bits.
TEST(SbrFixedSynthesisVariants, VariantsAgreeWhereTheyDiffer) {
    // Without a second implementation, running the banks twice would compare one with itself, so
    // the test ends early.
    if (!zeltest::VariantsCanDiffer({FIXED_SYNTHESIS_BANK_EXPORTS})) return;
    for (const Kind* k : kKinds) {
        const auto in = sbrfixed::RandomInts(k->inputWords() * 20, 3, 1 << 27);
        std::vector<int32_t> out[2];
        for (uint32_t v = 0; v < 2; ++v) {
            // The scope opens before RunBank builds its bank, so initialisation and processing
            // both happen under variant v.
            zeltest::VariantScope scope(v);
            out[v] = RunBank(*k, in);
        }
        EXPECT_EQ(out[0], out[1]) << k->name;
    }
}

}  // namespace
