// The float SBR analysis banks against the closed formula in double precision, their argument
// checks, record placement and state.
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <vector>

#include "frame/record.h"
#include "qmf/sbr_float_record.h"
#include "tests/common/variant.h"
#include "tests/common/variant_agreement.h"
#include "tests/qmf/sbr_float_support.h"
#include "transform/complex_fft.h"
#include "transform/dct.h"
#include "zelac.h"

namespace {

using sbrtest::BankMemory;
using sbrtest::Rows;
using Cd = std::complex<double>;

using sbrtest::Form;
using sbrtest::kForms;

// The standard's analysis in double: x holds the last 320 samples, newest at x[0].
struct AnalysisModel {
    // Starts as silence, like a bank after Init. The history carries over between Slot calls, so a
    // model is fed the slots of one run in order and a new run needs a new model.
    std::vector<double> x = std::vector<double>(320, 0.0);

    // Shifts in 32 new samples, windows and folds the history into 64 sums, then modulates these
    // into 32 bands. The real form is returned with zero imaginary parts, so both kinds compare in
    // the same way.
    std::vector<Cd> Slot(const float* s, const std::vector<float>& w, Form form) {
        // Runs from the old end down, so that each sample is read before it is overwritten: x[319]
        // takes x[287] first, and x[32] takes x[0] last.
        for (int i = 319; i >= 32; --i) x[i] = x[i - 32];
        // The slot goes in reversed: s[31], the latest sample, lands at x[0] and s[0] at x[31].
        for (int i = 0; i < 32; ++i) x[i] = s[31 - i];
        double u[64];
        for (int n = 0; n < 64; ++n) {
            u[n] = 0.0;
            // Folds 320 windowed samples into 64 sums of five products taken 64 apart. u[3], for
            // example, uses positions 3, 67, 131, 195 and 259.
            for (int j = 0; j < 5; ++j) u[n] += double(w[n + 64 * j]) * x[n + 64 * j];
        }
        const double pi = 3.14159265358979323846;
        std::vector<Cd> out(32);
        for (int k = 0; k < 32; ++k) {
            for (int n = 0; n < 64; ++n) {
                if (form == Form::kReal) {
                    // The real form projects onto a cosine only, with a phase offset of 96 where
                    // the complex form uses 0.5. Both carry the same factor of 2.
                    out[k] += 2.0 * u[n] * std::cos(pi * (k + 0.5) * (2 * n - 96) / 64.0);
                } else {
                    out[k] += 2.0 * u[n] * std::polar(1.0, pi * (k + 0.5) * (2 * n - 0.5) / 64.0);
                }
            }
        }
        return out;
    }
};

// Both complex forms are sized by the interleaved function. This relies on the split function
// reporting the same three values, which SizeRule checks.
sbrtest::GetSizeFn GetSizeFor(Form f) {
    return f == Form::kReal ? zelsAnalysisFilterGetSize_SBR_RToR_32f
                            : zelsAnalysisFilterGetSize_SBR_RToC_32f32fc;
}

// One bank of a form with its rows: 'a' holds the interleaved, real-part or real rows, 'b' the
// imaginary-part rows of the split form.
struct Bank {
    Form form;
    // Owns the record, init and work buffers. It is constructed with the form's size function
    // before the constructor body calls the matching Init on it.
    BankMemory m;
    Bank(Form f, int memOffset = 0) : form(f), m(GetSizeFor(f), memOffset) {
        switch (form) {
            case Form::kInterleaved:
                m.Init<SbrAnalysisSpecRToC32fc>(zelsAnalysisFilterInit_SBR_RToC_32f32fc);
                break;
            case Form::kSplit:
                m.Init<SbrAnalysisSpecRToC32f>(zelsAnalysisFilterInit_SBR_RToC_32f);
                break;
            case Form::kReal:
                m.Init<SbrAnalysisSpecRToR32f>(zelsAnalysisFilterInit_SBR_RToR_32f);
                break;
        }
    }
    // Hides the three signatures behind one call. The split form dereferences b, so it must be
    // given there, while the other forms ignore it. The state advances by numLoop slots with each
    // successful call.
    ZelStatus Run(const float* src, const float* w, int numLoop, int offset, int kx, Rows& a,
                  Rows* b = nullptr, uint8_t* work = nullptr) {
        // Tests pass their own work pointer only to try an unusual address. Otherwise the buffer
        // sized by GetSize is used.
        if (work == nullptr) work = m.work.data();
        switch (form) {
            case Form::kInterleaved: {
                // The interleaved function wants complex row pointers, so a temporary table views
                // each 64-float row as 32 pairs. It is needed only until the call returns.
                std::vector<zelComplex32f*> rows(a.count);
                for (int r = 0; r < a.count; ++r) rows[r] = reinterpret_cast<zelComplex32f*>(a[r]);
                return zelsAnalysisFilter_SBR_RToC_32f32fc_D2L(
                    src, rows.data(), w, numLoop, offset, kx,
                    static_cast<SbrAnalysisSpecRToC32fc*>(m.record), work);
            }
            case Form::kSplit:
                return zelsAnalysisFilter_SBR_RToC_32f_D2L(
                    src, a.data(), b->data(), w, numLoop, offset, kx,
                    static_cast<SbrAnalysisSpecRToC32f*>(m.record), work);
            case Form::kReal:
                return zelsAnalysisFilter_SBR_RToR_32f_D2L(
                    src, a.data(), w, numLoop, offset, kx,
                    static_cast<SbrAnalysisSpecRToR32f*>(m.record), work);
        }
        // Reached only if form holds none of the three enumerators. It gives the function a return
        // value on that path.
        return StatusOk;
    }
    // Rows sized for this form.
    Rows MakeRows(int count, int shift = 0) const {
        // The width counts floats: an interleaved row needs 64 for its 32 complex bands, the other
        // forms 32. The second row set of the split form has the same width.
        return Rows(count, form == Form::kInterleaved ? 64 : 32, shift);
    }
    // Reads band k of a row as a complex number whatever the layout, with a zero imaginary part
    // for the real form, to match AnalysisModel.
    Cd Band(const Rows& a, const Rows* b, int row, int k) const {
        switch (form) {
            case Form::kInterleaved:
                return {a[row][2 * k], a[row][2 * k + 1]};
            case Form::kSplit:
                return {a[row][k], (*b)[row][k]};
            case Form::kReal:
                return {a[row][k], 0.0};
        }
        return {};
    }
};

// Compares bytes, so 0.0 and -0.0 count as different. The length comes from x, so both row sets
// must have been made for the same form.
bool SameBits(const Rows& x, const Rows& y, int first, int count) {
    for (int r = first; r < first + count; ++r) {
        if (std::memcmp(x[r], y[r], sizeof(float) * static_cast<size_t>(x.width)) != 0)
            return false;
    }
    return true;
}

// The exports behind Bank.
#define FLOAT_ANALYSIS_EXPORTS                                                               \
    "zelsAnalysisFilterGetSize_SBR_RToC_32f32fc", "zelsAnalysisFilterGetSize_SBR_RToC_32f",  \
        "zelsAnalysisFilterGetSize_SBR_RToR_32f", "zelsAnalysisFilterInit_SBR_RToC_32f32fc", \
        "zelsAnalysisFilterInit_SBR_RToC_32f", "zelsAnalysisFilterInit_SBR_RToR_32f",        \
        "zelsAnalysisFilter_SBR_RToC_32f32fc_D2L", "zelsAnalysisFilter_SBR_RToC_32f_D2L",    \
        "zelsAnalysisFilter_SBR_RToR_32f_D2L"

class SbrFloatAnalysis : public ::testing::TestWithParam<uint32_t> {
protected:
    // Selected when the fixture is constructed, so the banks that a test builds are initialised as
    // well as run under this variant.
    zeltest::VariantScope variant{GetParam()};
};

// The delay line holds ten slots, so forty take it round four times.
constexpr int kSlots = 40;

// 40 slots of random input as one call and as calls of 1, 3 and 7 slots into rows placed at an
// offset: every band within 6e-7 (measured 3.8e-7) of the slots' RMS of the formula, the split run
// giving the same bits as the single call, and the rows outside each call's range left alone.
TEST_P(SbrFloatAnalysis, MatchesFormulaInOneCallAndInPieces) {
    const std::vector<float> w = sbrtest::EvenPrototype();
    const std::vector<float> src = sbrtest::Random(32 * kSlots, 7);
    for (Form form : kForms) {
        SCOPED_TRACE(static_cast<int>(form));
        Bank whole(form), pieces(form);
        // Four rows more than there are slots: two ahead of the output and two behind it, to catch
        // writes outside the range.
        Rows a = whole.MakeRows(kSlots + 4), b = whole.MakeRows(kSlots + 4);
        Rows pa = whole.MakeRows(kSlots + 4), pb = whole.MakeRows(kSlots + 4);
        ASSERT_EQ(whole.Run(src.data(), w.data(), kSlots, 2, 32, a, &b), StatusOk);
        int done = 0;
        for (int i = 0; done < kSlots; ++i) {
            // The pieces run 1, 3, 7 and repeat, reaching 11, 22 and 33 slots, then 34 and 37. The
            // last piece is cut from 7 to 3 so that the total is exactly 40.
            const int n = std::min(kSlots - done, (int[]){1, 3, 7}[i % 3]);
            // The source pointer and the row offset both move by the slots already done, while the
            // row table stays the same for all calls.
            ASSERT_EQ(pieces.Run(src.data() + 32 * done, w.data(), n, 2 + done, 32, pa, &pb),
                      StatusOk);
            for (int r = 0; r < kSlots + 4; ++r) {
                // The value 1234.5 marks a row that has not been written. Rows from earlier pieces
                // are left out of this check because they already hold results.
                if (r < 2 || r >= 2 + done + n) {
                    ASSERT_TRUE(pa.RowIs(r, 1234.5f)) << r;
                }
            }
            done += n;
        }
        EXPECT_TRUE(SameBits(a, pa, 2, kSlots));
        if (form == Form::kSplit) {
            EXPECT_TRUE(SameBits(b, pb, 2, kSlots));
        }
        EXPECT_TRUE(a.RowIs(0, 1234.5f) && a.RowIs(1, 1234.5f) && a.RowIs(kSlots + 2, 1234.5f));

        AnalysisModel model;
        double maxErr = 0.0, sumSq = 0.0;
        for (int l = 0; l < kSlots; ++l) {
            // The reference must see the slots in the order the bank did, because the model keeps
            // its own history between these calls.
            const std::vector<Cd> ref = model.Slot(src.data() + 32 * l, w, form);
            for (int k = 0; k < 32; ++k) {
                maxErr = std::max(maxErr, std::abs(whole.Band(a, &b, 2 + l, k) - ref[k]));
                sumSq += std::norm(ref[k]);
            }
        }
        // The mean is taken over all 1280 reference bands, so the limit scales with the signal
        // level while the error remains the single worst band.
        const double rms = std::sqrt(sumSq / (32.0 * kSlots));
        EXPECT_LT(maxErr, 6e-7 * rms) << "max error " << maxErr << " rms " << rms;
    }
}

// The two complex forms give the same bits; unaligned window, input, rows and work buffer give
// the bits of the aligned run; where the banks have two implementations, both agree.
TEST_P(SbrFloatAnalysis, FormsPathsAndDistinctVariantsAgree) {
    const bool variantsCanDiffer = zeltest::VariantsCanDiffer({FLOAT_ANALYSIS_EXPORTS});
    const std::vector<float> w = sbrtest::EvenPrototype();
    const std::vector<float> src = sbrtest::Random(32 * 12, 11);
    Bank il(Form::kInterleaved), sp(Form::kSplit);
    Rows ia = il.MakeRows(12), sa = sp.MakeRows(12), sb = sp.MakeRows(12);
    ASSERT_EQ(il.Run(src.data(), w.data(), 12, 0, 32, ia), StatusOk);
    ASSERT_EQ(sp.Run(src.data(), w.data(), 12, 0, 32, sa, &sb), StatusOk);
    for (int r = 0; r < 12; ++r) {
        for (int k = 0; k < 32; ++k) {
            // Comparing the four bytes instead of the values means that even a difference in the
            // sign of zero fails.
            ASSERT_EQ(std::memcmp(&ia[r][2 * k], &sa[r][k], 4), 0);
            ASSERT_EQ(std::memcmp(&ia[r][2 * k + 1], &sb[r][k], 4), 0);
        }
    }
    for (Form form : kForms) {
        Bank aligned(form), shifted(form);
        Rows a = aligned.MakeRows(12), b = aligned.MakeRows(12);
        // The two row sets get different shifts, so the real and imaginary rows of the split form
        // do not share an alignment.
        Rows ua = aligned.MakeRows(12, 1), ub = aligned.MakeRows(12, 3);
        ASSERT_EQ(aligned.Run(src.data(), w.data(), 12, 0, 32, a, &b), StatusOk);
        sbrtest::Shifted sw(w, 1), ss(src, 3);
        // One spare byte makes room to start the work buffer at data() + 1 and still have the full
        // reported size behind it.
        std::vector<uint8_t> work(shifted.m.work.size() + 1);
        ASSERT_EQ(shifted.Run(ss.data, sw.data, 12, 0, 32, ua, &ub, work.data() + 1), StatusOk);
        EXPECT_TRUE(SameBits(a, ua, 0, 12)) << static_cast<int>(form);
        if (form == Form::kSplit) {
            EXPECT_TRUE(SameBits(b, ub, 0, 12));
        }

        if (!variantsCanDiffer) continue;
        // With variants 0 and 1, one minus the parameter is the other one. The bank below is built
        // after the switch, so its Init belongs to that variant too.
        zeltest::VariantScope other(1 - GetParam());
        Bank again(form);
        Rows va = again.MakeRows(12), vb = again.MakeRows(12);
        ASSERT_EQ(again.Run(src.data(), w.data(), 12, 0, 32, va, &vb), StatusOk);
        EXPECT_TRUE(SameBits(a, va, 0, 12)) << static_cast<int>(form);
    }
}

// kx bands are kept and the rest zeroed; with kx 0 the delay line still advances, so the slot
// after it has the bits of an uninterrupted kx-32 run.
TEST_P(SbrFloatAnalysis, BandCountKeepsLowBandsAndZerosTheRest) {
    const std::vector<float> w = sbrtest::EvenPrototype();
    const std::vector<float> src = sbrtest::Random(32 * 3, 5);
    for (Form form : kForms) {
        Bank full(form);
        Rows fa = full.MakeRows(3), fb = full.MakeRows(3);
        ASSERT_EQ(full.Run(src.data(), w.data(), 3, 0, 32, fa, &fb), StatusOk);
        // Covers no bands, an odd count in the middle of a row, and the full set.
        for (int kx : {0, 17, 32}) {
            SCOPED_TRACE(kx);
            Bank bank(form);
            Rows a = bank.MakeRows(3), b = bank.MakeRows(3);
            ASSERT_EQ(bank.Run(src.data(), w.data(), 2, 0, kx, a, &b), StatusOk);
            // The third slot starts at sample 64 and goes to row 2. Its match with the
            // uninterrupted run shows that the first two slots entered the delay line whatever kx
            // was.
            ASSERT_EQ(bank.Run(src.data() + 64, w.data(), 1, 2, 32, a, &b), StatusOk);
            for (int r = 0; r < 2; ++r) {
                for (int k = 0; k < 32; ++k) {
                    const Cd got = bank.Band(a, &b, r, k);
                    const Cd want = k < kx ? full.Band(fa, &fb, r, k) : Cd(0.0, 0.0);
                    // Compared by value, so a cleared band may be 0.0 or -0.0. The third row below
                    // is held to exact bits instead.
                    ASSERT_EQ(got, want) << r << " " << k;
                }
            }
            EXPECT_TRUE(SameBits(a, fa, 2, 1));
            if (form == Form::kSplit) {
                EXPECT_TRUE(SameBits(b, fb, 2, 1));
            }
        }
    }
}

// After Init the first slot lies reversed at delay[0..31] and the position is 288; after ten
// slots it is 0 again. Silence with a cleared line gives zero rows.
TEST_P(SbrFloatAnalysis, DelayLinePositionAndSilence) {
    const std::vector<float> w = sbrtest::EvenPrototype();
    const std::vector<float> src = sbrtest::Random(32 * 10, 3);
    for (Form form : kForms) {
        Bank bank(form);
        Rows a = bank.MakeRows(10), b = bank.MakeRows(10);
        // The position says where the next slot goes, counted in floats.
        EXPECT_EQ(bank.m.header().position, 0);
        ASSERT_EQ(bank.Run(src.data(), w.data(), 1, 0, 32, a, &b), StatusOk);
        // The slot was stored at 0, then the position moved down by 32 and wrapped to 320 - 32 =
        // 288. Nine more slots bring it from 288 back to 0.
        EXPECT_EQ(bank.m.header().position, 288);
        for (int i = 0; i < 32; ++i) ASSERT_EQ(bank.m.delay()[i], src[31 - i]);
        // Row offset 1 keeps the first slot's output in row 0 and puts the other nine in rows 1 to
        // 9.
        ASSERT_EQ(bank.Run(src.data() + 32, w.data(), 9, 1, 32, a, &b), StatusOk);
        EXPECT_EQ(bank.m.header().position, 0);

        Bank quiet(form);
        const std::vector<float> zeros(32 * 4, 0.0f);
        // The rows still hold the output of the random run, so finding zeros afterwards shows that
        // the silent run wrote them.
        ASSERT_EQ(quiet.Run(zeros.data(), w.data(), 4, 0, 32, a, &b), StatusOk);
        for (int r = 0; r < 4; ++r) {
            EXPECT_TRUE(a.RowIs(r, 0.0f));
            if (form == Form::kSplit) {
                EXPECT_TRUE(b.RowIs(r, 0.0f));
            }
        }
    }
}

// The failing arguments of each form, in its check order: each call has every later argument
// wrong as well, so only the order yields the expected status; none changes the record or rows.
TEST_P(SbrFloatAnalysis, ChecksInOrderChangeNothing) {
    const std::vector<float> w = sbrtest::EvenPrototype();
    const std::vector<float> src = sbrtest::Random(64, 1);
    Bank il(Form::kInterleaved), sp(Form::kSplit), re(Form::kReal);
    // The interleaved width of 64 floats is more than the other two forms need, so all three calls
    // can share these rows.
    Rows a = il.MakeRows(2), b = il.MakeRows(2);
    std::vector<zelComplex32f*> crow = {reinterpret_cast<zelComplex32f*>(a[0]),
                                        reinterpret_cast<zelComplex32f*>(a[1])};
    auto* ilSpec = static_cast<SbrAnalysisSpecRToC32fc*>(il.m.record);
    auto* spSpec = static_cast<SbrAnalysisSpecRToC32f*>(sp.m.record);
    auto* reSpec = static_cast<SbrAnalysisSpecRToR32f*>(re.m.record);
    uint8_t* wk = il.m.work.data();
    const float* s = src.data();
    const float* win = w.data();
    // Taken before the first call, so the comparison at the end covers the refused calls and those
    // with no slots together.
    const std::vector<uint8_t> before[3] = {il.m.Snapshot(), sp.m.Snapshot(), re.m.Snapshot()};

    // Interleaved complex form: spec, window, tag, src, rows, work, kx.
    auto* ilWrong = reinterpret_cast<SbrAnalysisSpecRToC32fc*>(reSpec);
    struct IlCase {
        SbrAnalysisSpecRToC32fc* spec;
        const float* w;
        const float* s;
        zelComplex32f** d;
        uint8_t* wk;
        int kx;
        ZelStatus want;
    };
    // Each entry corrects one more argument than the one before it. In the fourth, src is null and
    // kx is 33, and the null pointer status shows that src is examined before kx. The last two
    // entries check both sides of the range, above 32 and below 0.
    const IlCase ilCases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, 33, StatusNullPointer},
        {ilSpec, nullptr, nullptr, nullptr, nullptr, 33, StatusNullPointer},
        {ilWrong, win, nullptr, nullptr, nullptr, 33, StatusTagMismatch},
        {ilSpec, win, nullptr, nullptr, nullptr, 33, StatusNullPointer},
        {ilSpec, win, s, nullptr, nullptr, 33, StatusNullPointer},
        {ilSpec, win, s, crow.data(), nullptr, 33, StatusNullPointer},
        {ilSpec, win, s, crow.data(), wk, 33, StatusBadSize},
        {ilSpec, win, s, crow.data(), wk, -1, StatusBadSize},
    };
    for (const IlCase& c : ilCases) {
        EXPECT_EQ(zelsAnalysisFilter_SBR_RToC_32f32fc_D2L(c.s, c.d, c.w, 2, 0, c.kx, c.spec, c.wk),
                  c.want);
    }
    // Split complex form: spec, window, work, tag, kx, src, real rows, imaginary rows.
    auto* spWrong = reinterpret_cast<SbrAnalysisSpecRToC32f*>(ilSpec);
    struct SpCase {
        SbrAnalysisSpecRToC32f* spec;
        const float* w;
        uint8_t* wk;
        int kx;
        const float* s;
        float** re;
        float** im;
        ZelStatus want;
    };
    // This form looks at kx before the sample and row pointers, so the entries with a bad kx and
    // null pointers expect a size error. kx has to become 32 before the remaining null checks can
    // be reached.
    const SpCase spCases[] = {
        {nullptr, nullptr, nullptr, 33, nullptr, nullptr, nullptr, StatusNullPointer},
        {spSpec, nullptr, nullptr, 33, nullptr, nullptr, nullptr, StatusNullPointer},
        {spSpec, win, nullptr, 33, nullptr, nullptr, nullptr, StatusNullPointer},
        {spWrong, win, wk, 33, nullptr, nullptr, nullptr, StatusTagMismatch},
        {spSpec, win, wk, 33, nullptr, nullptr, nullptr, StatusBadSize},
        {spSpec, win, wk, -1, nullptr, nullptr, nullptr, StatusBadSize},
        {spSpec, win, wk, 32, nullptr, nullptr, nullptr, StatusNullPointer},
        {spSpec, win, wk, 32, s, nullptr, nullptr, StatusNullPointer},
        {spSpec, win, wk, 32, s, a.data(), nullptr, StatusNullPointer},
    };
    for (const SpCase& c : spCases) {
        EXPECT_EQ(
            zelsAnalysisFilter_SBR_RToC_32f_D2L(c.s, c.re, c.im, c.w, 2, 0, c.kx, c.spec, c.wk),
            c.want);
    }
    // Real form: the interleaved form's order.
    auto* reWrong = reinterpret_cast<SbrAnalysisSpecRToR32f*>(spSpec);
    struct ReCase {
        SbrAnalysisSpecRToR32f* spec;
        const float* w;
        const float* s;
        float** d;
        uint8_t* wk;
        int kx;
        ZelStatus want;
    };
    // The wrong record here is a split complex one, which shows that the real form refuses a
    // complex record before it looks at src.
    const ReCase reCases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, 33, StatusNullPointer},
        {reSpec, nullptr, nullptr, nullptr, nullptr, 33, StatusNullPointer},
        {reWrong, win, nullptr, nullptr, nullptr, 33, StatusTagMismatch},
        {reSpec, win, nullptr, nullptr, nullptr, 33, StatusNullPointer},
        {reSpec, win, s, nullptr, nullptr, 33, StatusNullPointer},
        {reSpec, win, s, a.data(), nullptr, 33, StatusNullPointer},
        {reSpec, win, s, a.data(), wk, 33, StatusBadSize},
        {reSpec, win, s, a.data(), wk, -1, StatusBadSize},
    };
    for (const ReCase& c : reCases) {
        EXPECT_EQ(zelsAnalysisFilter_SBR_RToR_32f_D2L(c.s, c.d, c.w, 2, 0, c.kx, c.spec, c.wk),
                  c.want);
    }
    // numLoop 0 and -1 succeed and write nothing.
    for (int n : {0, -1}) {
        // The arguments other than the slot count are valid, so success with untouched rows comes
        // from the count alone.
        EXPECT_EQ(
            zelsAnalysisFilter_SBR_RToC_32f32fc_D2L(s, crow.data(), win, n, 0, 32, ilSpec, wk),
            StatusOk);
        EXPECT_EQ(
            zelsAnalysisFilter_SBR_RToC_32f_D2L(s, a.data(), b.data(), win, n, 0, 32, spSpec, wk),
            StatusOk);
        EXPECT_EQ(zelsAnalysisFilter_SBR_RToR_32f_D2L(s, a.data(), win, n, 0, 32, reSpec, wk),
                  StatusOk);
    }
    EXPECT_TRUE(a.RowIs(0, 1234.5f) && a.RowIs(1, 1234.5f) && b.RowIs(0, 1234.5f));
    // Equal bytes mean that neither the position nor the delay line moved, so a refused call can
    // be repeated with corrected arguments without losing history.
    EXPECT_EQ(il.m.Snapshot(), before[0]);
    EXPECT_EQ(sp.m.Snapshot(), before[1]);
    EXPECT_EQ(re.m.Snapshot(), before[2]);
}

INSTANTIATE_TEST_SUITE_P(Variants, SbrFloatAnalysis, ZELTEST_VARIANTS_OF(FLOAT_ANALYSIS_EXPORTS));

// GetSize: the rounded transform size plus 1327, the transform's init and work sizes plus 4;
// both complex names report the same; any null pointer is refused.
TEST(SbrFloatAnalysisSetup, SizeRule) {
    int32_t ts = 0, ti = 0, tw = 0;
    ASSERT_EQ(zel::ComplexFftGetSize(5, zel::FftNormNone, 2, &ts, &ti, &tw), StatusOk);
    int32_t s = 0, i = 0, w = 0;
    ASSERT_EQ(zelsAnalysisFilterGetSize_SBR_RToC_32f32fc(&s, &i, &w), StatusOk);
    // The constant is 320 floats of delay line, 32 bytes of header and 15 bytes of alignment
    // slack: 1280 + 32 + 15 = 1327.
    EXPECT_EQ(s, zel::RoundUp(ts, 16) + 1327);
    EXPECT_EQ(i, ti + 4);
    EXPECT_EQ(w, tw + 4);
    int32_t s2 = 0, i2 = 0, w2 = 0;
    ASSERT_EQ(zelsAnalysisFilterGetSize_SBR_RToC_32f(&s2, &i2, &w2), StatusOk);
    EXPECT_EQ(s2, s);
    EXPECT_EQ(i2, i);
    EXPECT_EQ(w2, w);
    // The real form is built on the inverse DCT, so the transform sizes are fetched again before
    // the same rule is applied to it.
    ASSERT_EQ(zel::DctInverseGetSize(32, 2, &ts, &ti, &tw), StatusOk);
    ASSERT_EQ(zelsAnalysisFilterGetSize_SBR_RToR_32f(&s, &i, &w), StatusOk);
    EXPECT_EQ(s, zel::RoundUp(ts, 16) + 1327);
    EXPECT_EQ(i, ti + 4);
    EXPECT_EQ(w, tw + 4);
    for (auto fn :
         {zelsAnalysisFilterGetSize_SBR_RToC_32f32fc, zelsAnalysisFilterGetSize_SBR_RToR_32f}) {
        // One variable serves as both remaining outputs. If it still holds 77, no size was stored
        // before the null pointer was found.
        int32_t x = 77;
        EXPECT_EQ(fn(nullptr, &x, &x), StatusNullPointer);
        EXPECT_EQ(fn(&x, nullptr, &x), StatusNullPointer);
        EXPECT_EQ(fn(&x, &x, nullptr), StatusNullPointer);
        EXPECT_EQ(x, 77);
    }
}

// Init at every offset 0..15 into a block that ends where the reported size does (overruns show
// under ASan): the record at the 16-byte boundary plus the rounded transform size, its header
// words in place, and the bank computing the bits of a bank built elsewhere. A second Init
// restarts the bank; null arguments are refused.
TEST(SbrFloatAnalysisSetup, PlacementAtEveryOffset) {
    const std::vector<float> w = sbrtest::EvenPrototype();
    const std::vector<float> src = sbrtest::Random(32 * 3, 9);
    for (Form form : kForms) {
        Bank ref(form);
        Rows ra = ref.MakeRows(3), rb = ref.MakeRows(3);
        ASSERT_EQ(ref.Run(src.data(), w.data(), 3, 0, 32, ra, &rb), StatusOk);
        // The transform's own size is needed because it determines how far into the memory the
        // bank record starts.
        int32_t ts = 0, ti = 0, tw = 0;
        if (form == Form::kReal) {
            zel::DctInverseGetSize(32, 2, &ts, &ti, &tw);
        } else {
            zel::ComplexFftGetSize(5, zel::FftNormNone, 2, &ts, &ti, &tw);
        }
        for (int off = 0; off < 16; ++off) {
            SCOPED_TRACE(off);
            Bank bank(form, off);
            uint8_t* r = static_cast<uint8_t*>(bank.m.record);
            // The rounded transform size lies between the aligned start and the record, so the
            // pointer from Init is not the start of the caller's memory.
            EXPECT_EQ(r, zel::AlignUp16(bank.m.mem) + zel::RoundUp(ts, 16));
            const zel::SbrFloatHeader h = bank.m.header();
            EXPECT_EQ(h.delayOffset, 32);
            // Each form has its own header word for its transform. The offset is signed and counts
            // from the record, so it can point back to a transform placed ahead of it.
            const int32_t t = form == Form::kReal ? h.dctInverseOffset : h.splitFftOffset;
            const uint8_t* spec = r + t;
            EXPECT_GE(spec, bank.m.mem);
            EXPECT_EQ(zel::TagAt(spec),
                      form == Form::kReal ? zel::kTagDctInverseSpec : zel::kTagSplitComplexFftSpec);
            // The words of the other transforms keep the caller's bytes.
            EXPECT_EQ(h.complexFftOffset, int32_t(0xA5A5A5A5));
            EXPECT_EQ(h.dctForwardOffset, int32_t(0xA5A5A5A5));
            EXPECT_EQ(h.reserved, int32_t(0xA5A5A5A5));
            Rows a = bank.MakeRows(3), b = bank.MakeRows(3);
            ASSERT_EQ(bank.Run(src.data(), w.data(), 3, 0, 32, a, &b), StatusOk);
            EXPECT_TRUE(SameBits(a, ra, 0, 3));
        }
    }
    // Init again restarts from silence.
    Bank bank(Form::kReal);
    Rows a = bank.MakeRows(3), b = bank.MakeRows(3), first = bank.MakeRows(3);
    // Leaves non-zero samples in the delay line, so the later match with this run is possible only
    // if the second Init clears them.
    ASSERT_EQ(bank.Run(src.data(), w.data(), 3, 0, 32, first), StatusOk);
    bank.m.Init<SbrAnalysisSpecRToR32f>(zelsAnalysisFilterInit_SBR_RToR_32f);
    EXPECT_EQ(bank.m.header().position, 0);
    ASSERT_EQ(bank.Run(src.data(), w.data(), 3, 0, 32, a), StatusOk);
    EXPECT_TRUE(SameBits(a, first, 0, 3));

    SbrAnalysisSpecRToC32fc* spec = nullptr;
    // Sixteen bytes are far less than a bank needs. They suffice because each call below has a
    // null argument and returns before it builds anything.
    uint8_t mem[16], init[16];
    EXPECT_EQ(zelsAnalysisFilterInit_SBR_RToC_32f32fc(nullptr, mem, init), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterInit_SBR_RToC_32f32fc(&spec, nullptr, init), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterInit_SBR_RToC_32f32fc(&spec, mem, nullptr), StatusNullPointer);
    // A refused Init leaves the caller's pointer as it was, so it can still be tested for null.
    EXPECT_EQ(spec, nullptr);
}

}  // namespace
