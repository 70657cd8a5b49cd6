// The float SBR synthesis banks (64-band and down-sampled, each in three forms) against their
// closed formulas in double precision, against each other, through the analysis bank, and
// their argument checks, placement and state.
#include <gtest/gtest.h>

#include <algorithm>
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

using sbrtest::Form;
using sbrtest::kForms;
const double kPi = 3.14159265358979323846;

// Band rows of a run: slot l's real and imaginary parts (the imaginary parts unused by the real
// form), the interleaved copy, and the row pointer tables of each form.
struct Bands {
    // The row pointers point into this object's own vectors, so a copied Bands would still refer
    // to the rows of its source. The tests build each one in place and pass it by reference.
    int bands;
    std::vector<std::vector<float>> re, im, il;
    std::vector<const float*> reRows, imRows;
    std::vector<const zelComplex32f*> ilRows;
    // Each row has its own seed, 2l for the real part and 2l + 1 for the imaginary part on top of
    // `seed`. Random draws in order, so a 32-band and a 64-band set with the same seed agree in
    // bands 0..31; the down-sampled comparison depends on this. The default zeroFrom lies above
    // the band counts used, so nothing is cleared, while 0 clears whole rows.
    Bands(int bands_, int slots, uint32_t seed, int zeroFrom = 1 << 30) : bands(bands_) {
        for (int l = 0; l < slots; ++l) {
            re.push_back(sbrtest::Random(bands, seed + 2 * l));
            im.push_back(sbrtest::Random(bands, seed + 2 * l + 1));
            for (int k = zeroFrom; k < bands; ++k) re[l][k] = im[l][k] = 0.0f;
        }
        // The interleaved copy is made after the clearing above, so that all forms see the same
        // zeros.
        for (int l = 0; l < slots; ++l) {
            il.emplace_back(2 * bands);
            for (int k = 0; k < bands; ++k) {
                il[l][2 * k] = re[l][k];
                il[l][2 * k + 1] = im[l][k];
            }
        }
        // Pointers are taken only once every row exists and no further push_back can move the row
        // vectors.
        for (int l = 0; l < slots; ++l) {
            reRows.push_back(re[l].data());
            imRows.push_back(im[l].data());
            ilRows.push_back(reinterpret_cast<const zelComplex32f*>(il[l].data()));
        }
    }
};

// The standard's synthesis in double: v holds the history, newest block first.
struct SynthesisModel {
    bool down;
    Form form;
    std::vector<double> v;
    // Ten blocks of history, 10 * 128 = 1280 values or 10 * 64 = 640, start at zero as the bank's
    // line does after Init.
    SynthesisModel(bool down_, Form form_) : down(down_), form(form_), v(down_ ? 640 : 1280) {}

    // Slot must be called for consecutive slots, since each call shifts the history that the next
    // one reads. It writes n samples to `out`.
    void Slot(const Bands& b, int l, const std::vector<float>& c, double* out) {
        const int block = down ? 64 : 128, n = down ? 32 : 64;
        // The ranges overlap and the data moves towards the end, so the copy has to run from the
        // back. The oldest block drops off, and v[0 .. block - 1] is free for this slot.
        std::copy_backward(v.begin(), v.end() - block, v.end());
        for (int i = 0; i < block; ++i) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) {
                if (form == Form::kReal) {
                    // The down-sampled phase is the full bank's phase at every second index: with
                    // i = 2m, (4m - 64) / 128 = (2m - 32) / 64. At i = 96 (48 when down-sampled)
                    // the phase is 1 and cos(pi (k + 0.5)) is 0 for every k, which is why the real
                    // forms can leave that value unstored.
                    const double phase = down ? (2 * i - 32) / 64.0 : (2 * i - 64) / 128.0;
                    s += b.re[l][k] * std::cos(kPi * (k + 0.5) * phase) / 32.0;
                } else {
                    // The same relation holds here: i = 2m turns (2i - 255) / 128 into (2m -
                    // 127.5) / 64. The complex sum is scaled by 1/64 where the real one has 1/32,
                    // in both bank sizes.
                    const double phase = down ? (2 * i - 127.5) / 64.0 : (2 * i - 255) / 128.0;
                    const std::complex<double> x(b.re[l][k], b.im[l][k]);
                    s += (x * std::polar(1.0, kPi * (k + 0.5) * phase)).real() / 64.0;
                }
            }
            v[i] = s;
        }
        // Each j spans two blocks of history and takes the first half of the newer one and the
        // second half of the older one. For 64 bands and j = 1 that is v[256 + k] with c[128 + k],
        // and v[448 + k] with c[192 + k]. The last indices reached are c[639] and v[1279], or
        // c[319] and v[639] when down-sampled.
        for (int k = 0; k < n; ++k) {
            double s = 0.0;
            for (int j = 0; j < 5; ++j) {
                s += c[2 * n * j + k] * v[4 * n * j + k] +
                     c[2 * n * j + n + k] * v[4 * n * j + 3 * n + k];
            }
            out[k] = s;
        }
    }
};

// Puts the six banks behind one interface, so that a test can loop over size and form. It owns the
// bank's memory through BankMemory, which forbids copying, so a SynBank can't be copied either.
struct SynBank {
    bool down;
    Form form;
    BankMemory m;

    // Interleaved and split banks share the split form's size function here; SizeRule checks that
    // the two complex names report the same sizes.
    static sbrtest::GetSizeFn SizeFn(bool down, Form f) {
        if (down) {
            return f == Form::kReal ? zelsSynthesisDownFilterGetSize_SBR_RToR_32f
                                    : zelsSynthesisDownFilterGetSize_SBR_CToR_32f;
        }
        return f == Form::kReal ? zelsSynthesisFilterGetSize_SBR_RToR_32f
                                : zelsSynthesisFilterGetSize_SBR_CToR_32f;
    }
    SynBank(bool down_, Form f, int memOffset = 0)
        : down(down_), form(f), m(SizeFn(down_, f), memOffset) {
        // Without this call m.record stays null, and position() and Run would have no record to
        // work on.
        Init();
    }
    // The spec type has to be spelled out, because Init can't deduce it from the function passed.
    // A type that doesn't belong to the function fails to compile, since the address of the spec
    // pointer would have the wrong type.
    void Init() {
        if (down) {
            switch (form) {
                case Form::kInterleaved:
                    m.Init<SbrDownSynthesisSpecCToR32fc>(
                        zelsSynthesisDownFilterInit_SBR_CToR_32fc32f);
                    break;
                case Form::kSplit:
                    m.Init<SbrDownSynthesisSpecCToR32f>(zelsSynthesisDownFilterInit_SBR_CToR_32f);
                    break;
                case Form::kReal:
                    m.Init<SbrDownSynthesisSpecRToR32f>(zelsSynthesisDownFilterInit_SBR_RToR_32f);
                    break;
            }
        } else {
            switch (form) {
                case Form::kInterleaved:
                    m.Init<SbrSynthesisSpecCToR32fc>(zelsSynthesisFilterInit_SBR_CToR_32fc32f);
                    break;
                case Form::kSplit:
                    m.Init<SbrSynthesisSpecCToR32f>(zelsSynthesisFilterInit_SBR_CToR_32f);
                    break;
                case Form::kReal:
                    m.Init<SbrSynthesisSpecRToR32f>(zelsSynthesisFilterInit_SBR_RToR_32f);
                    break;
            }
        }
    }
    int samples() const { return down ? 32 : 64; }
    // The header is read again from the record on each call, so this is the current index, in
    // floats, at which the next slot will be stored in the delay line.
    int position() const { return m.header().position; }

    // Slots first .. first + n - 1 of the bands (rows given from `first` on).
    ZelStatus Run(const Bands& b, int first, int n, float* out, const float* w,
                  uint8_t* work = nullptr) {
        // The casts drop only the constness of the pointer tables, which the run functions take as
        // plain `const float**`. `out` isn't advanced by `first`: the caller passes the address
        // for the first slot of this call.
        return RunRows(const_cast<const zelComplex32f**>(b.ilRows.data()) + first,
                       const_cast<const float**>(b.reRows.data()) + first,
                       const_cast<const float**>(b.imRows.data()) + first, out, w, n, work);
    }
    // Only the tables of the bank's own form are handed on, so the others may be null or hold
    // unrelated data. A null `work` selects the buffer sized by GetSize, which means a null work
    // argument can't be tested through here; Call passes its arguments unchanged.
    ZelStatus RunRows(const zelComplex32f** il, const float** re, const float** im, float* out,
                      const float* w, int n, uint8_t* work = nullptr) {
        if (work == nullptr) work = m.work.data();
        void* r = m.record;
        if (down) {
            switch (form) {
                case Form::kInterleaved:
                    return zelsSynthesisDownFilter_SBR_CToR_32fc32f_D2L(
                        il, out, w, n, static_cast<SbrDownSynthesisSpecCToR32fc*>(r), work);
                case Form::kSplit:
                    return zelsSynthesisDownFilter_SBR_CToR_32f_D2L(
                        re, im, out, w, n, static_cast<SbrDownSynthesisSpecCToR32f*>(r), work);
                case Form::kReal:
                    return zelsSynthesisDownFilter_SBR_RToR_32f_D2L(
                        re, out, w, n, static_cast<SbrDownSynthesisSpecRToR32f*>(r), work);
            }
        }
        switch (form) {
            case Form::kInterleaved:
                return zelsSynthesisFilter_SBR_CToR_32fc32f_D2L(
                    il, out, w, n, static_cast<SbrSynthesisSpecCToR32fc*>(r), work);
            case Form::kSplit:
                return zelsSynthesisFilter_SBR_CToR_32f_D2L(
                    re, im, out, w, n, static_cast<SbrSynthesisSpecCToR32f*>(r), work);
            case Form::kReal:
                return zelsSynthesisFilter_SBR_RToR_32f_D2L(
                    re, out, w, n, static_cast<SbrSynthesisSpecRToR32f*>(r), work);
        }
        return StatusOk;
    }
};

// The window has to match the bank size: the down-sampled bank reads 320 taps, the 64-band bank
// 640.
std::vector<float> WindowFor(bool down) {
    return down ? sbrtest::EvenPrototype() : sbrtest::FullPrototype();
}

struct Case {
    bool down;
    Form form;
};
// The 64-band banks come first, then the down-sampled ones, each in the order of kForms.
std::vector<Case> AllBanks() {
    std::vector<Case> c;
    for (bool down : {false, true}) {
        for (Form f : kForms) c.push_back({down, f});
    }
    return c;
}
// The form appears as its enum value: 0 interleaved, 1 split, 2 real.
std::string Name(const Case& c) {
    return std::string(c.down ? "down " : "64-band ") + std::to_string(static_cast<int>(c.form));
}

// The exports behind SynBank.
#define FLOAT_SYNTHESIS_EXPORTS                                                                    \
    "zelsSynthesisFilterGetSize_SBR_CToR_32fc32f", "zelsSynthesisFilterGetSize_SBR_CToR_32f",      \
        "zelsSynthesisFilterGetSize_SBR_RToR_32f", "zelsSynthesisFilterInit_SBR_CToR_32fc32f",     \
        "zelsSynthesisFilterInit_SBR_CToR_32f", "zelsSynthesisFilterInit_SBR_RToR_32f",            \
        "zelsSynthesisFilter_SBR_CToR_32fc32f_D2L", "zelsSynthesisFilter_SBR_CToR_32f_D2L",        \
        "zelsSynthesisFilter_SBR_RToR_32f_D2L", "zelsSynthesisDownFilterGetSize_SBR_CToR_32fc32f", \
        "zelsSynthesisDownFilterGetSize_SBR_CToR_32f",                                             \
        "zelsSynthesisDownFilterGetSize_SBR_RToR_32f",                                             \
        "zelsSynthesisDownFilterInit_SBR_CToR_32fc32f",                                            \
        "zelsSynthesisDownFilterInit_SBR_CToR_32f", "zelsSynthesisDownFilterInit_SBR_RToR_32f",    \
        "zelsSynthesisDownFilter_SBR_CToR_32fc32f_D2L",                                            \
        "zelsSynthesisDownFilter_SBR_CToR_32f_D2L", "zelsSynthesisDownFilter_SBR_RToR_32f_D2L"

class SbrFloatSynthesis : public ::testing::TestWithParam<uint32_t> {
protected:
    // As a fixture member, the scope is entered before the test body starts and left after it
    // ends, so the banks a test builds are both initialised and run inside it.
    zeltest::VariantScope variant{GetParam()};
};

// The delay line holds ten slots, so 40 slots take it through four full turns.
constexpr int kSlots = 40;

// 40 slots of random bands as one call and as calls of 1, 3 and 7 slots (the same bits), every
// sample within 1e-6 (measured 6.3e-7) of the output's RMS of the formula.
TEST_P(SbrFloatSynthesis, MatchesFormulaInOneCallAndInPieces) {
    for (const Case& c : AllBanks()) {
        SCOPED_TRACE(Name(c));
        const std::vector<float> w = WindowFor(c.down);
        // Two banks are needed because the delay line carries over between calls: each must see
        // the whole sequence of slots exactly once.
        SynBank whole(c.down, c.form), pieces(c.down, c.form);
        const int n = whole.samples();
        const Bands b(n, kSlots, 21);
        std::vector<float> out(n * kSlots + 4, 77.0f), out2(n * kSlots + 4, 77.0f);
        ASSERT_EQ(whole.Run(b, 0, kSlots, out.data(), w.data()), StatusOk);
        int done = 0;
        for (int i = 0; done < kSlots; ++i) {
            // The counts cycle through 1, 3 and 7, which makes 33 slots after three rounds. Then
            // come 1 and 3, and the last call is cut from 7 to the 3 slots that remain.
            const int cnt = std::min(kSlots - done, (int[]){1, 3, 7}[i % 3]);
            ASSERT_EQ(pieces.Run(b, done, cnt, out2.data() + n * done, w.data()), StatusOk);
            done += cnt;
        }
        // The compare includes the four guard floats behind the samples. Together with the next
        // check it shows that neither bank wrote to the float just past its output.
        EXPECT_EQ(std::memcmp(out.data(), out2.data(), out.size() * sizeof(float)), 0);
        EXPECT_EQ(out[n * kSlots], 77.0f);

        SynthesisModel model(c.down, c.form);
        std::vector<double> ref(n * kSlots);
        // The model keeps its own history, so it has to be fed every slot from 0 in order, even
        // though it is compared only afterwards.
        for (int l = 0; l < kSlots; ++l) model.Slot(b, l, w, ref.data() + n * l);
        double maxErr = 0.0;
        for (int i = 0; i < n * kSlots; ++i) maxErr = std::max(maxErr, std::abs(out[i] - ref[i]));
        const double rms = sbrtest::Rms(ref);
        EXPECT_LT(maxErr, 1e-6 * rms) << "max error " << maxErr << " rms " << rms;
    }
}

// Split and interleaved rows give the same bits; unaligned rows, window, output and work
// buffer give the bits of the aligned run; where the banks have two implementations, both agree.
TEST_P(SbrFloatSynthesis, FormsPathsAndDistinctVariantsAgree) {
    // Only the synthesis exports matter here, as this test runs no analysis bank.
    const bool variantsCanDiffer = zeltest::VariantsCanDiffer({FLOAT_SYNTHESIS_EXPORTS});
    for (bool down : {false, true}) {
        SCOPED_TRACE(down);
        const std::vector<float> w = WindowFor(down);
        const int n = down ? 32 : 64;
        const Bands b(n, 12, 5);
        std::vector<float> il(n * 12), sp(n * 12);
        SynBank a(down, Form::kInterleaved), s(down, Form::kSplit);
        ASSERT_EQ(a.Run(b, 0, 12, il.data(), w.data()), StatusOk);
        ASSERT_EQ(s.Run(b, 0, 12, sp.data(), w.data()), StatusOk);
        // Compared as bytes, so even a zero of the other sign counts as a difference.
        EXPECT_EQ(std::memcmp(il.data(), sp.data(), il.size() * sizeof(float)), 0);
        for (Form f : kForms) {
            SynBank aligned(down, f), shifted(down, f);
            std::vector<float> ref(n * 12);
            ASSERT_EQ(aligned.Run(b, 0, 12, ref.data(), w.data()), StatusOk);
            // Rows one float off their 16-byte boundary.
            std::vector<sbrtest::Shifted> re, im, ilv;
            std::vector<const float*> reRows, imRows;
            std::vector<const zelComplex32f*> ilRows;
            for (int l = 0; l < 12; ++l) {
                re.emplace_back(b.re[l], 1);
                im.emplace_back(b.im[l], 3);
                ilv.emplace_back(b.il[l], 1);
            }
            for (int l = 0; l < 12; ++l) {
                reRows.push_back(re[l].data);
                imRows.push_back(im[l].data);
                ilRows.push_back(reinterpret_cast<const zelComplex32f*>(ilv[l].data));
            }
            // The offsets differ on purpose between the buffers: one float for the real rows,
            // interleaved rows and window, three for the imaginary rows and the output. No buffer
            // of this run is on a 16-byte boundary.
            sbrtest::Shifted sw(w, 1), so(std::vector<float>(n * 12), 3);
            // One spare byte lets the buffer start at an odd address and still have the full size
            // that GetSize reported.
            std::vector<uint8_t> work(shifted.m.work.size() + 1);
            ASSERT_EQ(shifted.RunRows(ilRows.data(), reRows.data(), imRows.data(), so.data, sw.data,
                                      12, work.data() + 1),
                      StatusOk);
            EXPECT_EQ(std::memcmp(ref.data(), so.data, ref.size() * sizeof(float)), 0);

            if (!variantsCanDiffer) continue;
            // The variants are numbered 0 and 1, so this picks the one the fixture didn't. The
            // bank is built after the scope is entered, so that its Init as well as its run belong
            // to the other variant; `ref` comes from the fixture's variant.
            zeltest::VariantScope other(1 - GetParam());
            SynBank again(down, f);
            std::vector<float> out(n * 12);
            ASSERT_EQ(again.Run(b, 0, 12, out.data(), w.data()), StatusOk);
            EXPECT_EQ(std::memcmp(ref.data(), out.data(), ref.size() * sizeof(float)), 0);
        }
    }
}

// After Init the first slot's values lie at delay[0 ..] and only they reach the output, so
// sample k is exactly c(k) v(k); the position is 1152 (576) after one slot and 0 after ten.
// The real forms never store v(96) (v(48)), which keeps Init's zero. Silence gives silence.
TEST_P(SbrFloatSynthesis, DelayLinePositionAndFirstSlot) {
    for (const Case& c : AllBanks()) {
        SCOPED_TRACE(Name(c));
        const std::vector<float> w = WindowFor(c.down);
        SynBank bank(c.down, c.form);
        const int n = bank.samples();
        const Bands b(n, 10, 9);
        std::vector<float> out(n * 10);
        EXPECT_EQ(bank.position(), 0);
        ASSERT_EQ(bank.Run(b, 0, 1, out.data(), w.data()), StatusOk);
        EXPECT_EQ(bank.position(), c.down ? 576 : 1152);
        // A slot is stored at the position found on entry, here 0, and only then does the position
        // step back by one block, from 0 round to 1280 - 128 = 1152. The other nine taps of each
        // sample still meet zeros. The slot's upper half, delay[n .. 2n - 1], first contributes
        // one slot later.
        for (int k = 0; k < n; ++k) ASSERT_EQ(out[k], w[k] * bank.m.delay()[k]) << k;
        // Ten slots of 128 values make up the 1280 of the line, so the position is back at 0 and
        // each block has been written once.
        ASSERT_EQ(bank.Run(b, 1, 9, out.data() + n, w.data()), StatusOk);
        EXPECT_EQ(bank.position(), 0);
        if (c.form == Form::kReal) {
            const int zero = c.down ? 48 : 96, block = 2 * n;
            for (int s = 0; s < 10; ++s) {
                // The word is compared by its bits, so a computed cosine that left a tiny residue
                // or a negative zero would fail here, where a tolerance would let it pass.
                EXPECT_EQ(zel::TagAt(bank.m.delay() + s * block + zero), 0u) << s;
            }
        }
        SynBank quiet(c.down, c.form);
        // zeroFrom = 0 clears all the bands. `out` still holds samples of the random run above, so
        // the zeros expected below must have been written by this call.
        const Bands zeros(n, 4, 1, 0);
        ASSERT_EQ(quiet.Run(zeros, 0, 4, out.data(), w.data()), StatusOk);
        for (int i = 0; i < 4 * n; ++i) ASSERT_EQ(out[i], 0.0f);
    }
}

// Each slot's output is the window over the bank's own delay line summed in float in a fixed
// order (for each sample from zero: c v0 then c v1 for j = 0..4), bit for bit, at every position
// of a full turn of the line and past it, so across each wrap of the ten runs read.
TEST_P(SbrFloatSynthesis, WindowSumsTheLineInOrder) {
    for (const Case& c : AllBanks()) {
        SCOPED_TRACE(Name(c));
        const std::vector<float> w = WindowFor(c.down);
        SynBank bank(c.down, c.form);
        // The line is 20 n floats long: ten blocks of 2 n.
        const int n = bank.samples(), len = 20 * n;
        const Bands b(n, 23, 13);
        std::vector<float> out(n);
        for (int l = 0; l < 23; ++l) {
            // The position must be read before the run, because the run stores its slot there and
            // then moves on. The line itself is read after the run, when it holds the new slot.
            const int p = bank.position();
            ASSERT_EQ(bank.Run(b, l, 1, out.data(), w.data()), StatusOk);
            const float* d = bank.m.delay();
            for (int k = 0; k < n; ++k) {
                float s = 0.0f;
                for (int j = 0; j < 5; ++j) {
                    // The index wraps at the end of the line. In the second slot p is 1152 for 64
                    // bands: the first run read starts at 1152, and the second at (1152 + 192) %
                    // 1280 = 64, the upper half of the slot stored before.
                    s += w[2 * n * j + k] * d[(p + 4 * n * j + k) % len];
                    s += w[2 * n * j + n + k] * d[(p + 4 * n * j + 3 * n + k) % len];
                }
                // Float addition isn't associative, so summing the ten products in another order,
                // or fusing a multiply with an add, could change the last bit and fail this check.
                ASSERT_EQ(std::memcmp(&s, &out[k], sizeof s), 0) << l << " " << k;
            }
        }
    }
}

// The down-sampled bank on the even taps equals the 64-band bank at even samples when bands
// 32..63 are zero: two independent routes (a 64-point inverse FFT against two DCT-IVs; DCT-II
// of 32 against DCT-II of 64).
TEST_P(SbrFloatSynthesis, DownSampledIsEvenSamplesOfFullBank) {
    const std::vector<float> full = sbrtest::FullPrototype(), even = sbrtest::EvenPrototype();
    for (Form f : kForms) {
        SCOPED_TRACE(static_cast<int>(f));
        // The shared seed 31 gives both sets the same values in bands 0..31, and the last argument
        // clears bands 32..63 of the wide one.
        const Bands wide(64, 20, 31, 32);
        const Bands narrow(32, 20, 31);
        SynBank a(false, f), d(true, f);
        std::vector<float> o64(64 * 20), o32(32 * 20);
        ASSERT_EQ(a.Run(wide, 0, 20, o64.data(), full.data()), StatusOk);
        ASSERT_EQ(d.Run(narrow, 0, 20, o32.data(), even.data()), StatusOk);
        std::vector<double> ref(o32.begin(), o32.end());
        // The tolerance scales with the level of the output. Exact equality can't be asked for,
        // since the two transforms round differently.
        const double tol = 1e-6 * sbrtest::Rms(ref);
        // Slot l starts at 32 l in one output and 64 l in the other, so sample 2i is the partner
        // of i across slot borders too.
        for (int i = 0; i < 32 * 20; ++i) ASSERT_NEAR(o32[i], o64[2 * i], tol) << i;
    }
}

// Analysis into the down-sampled synthesis, complex into complex and real into real, gives
// the input back delayed by 289 samples at unit gain (found by cross-correlation and least
// squares on white noise), 59.7 dB above the error.
TEST_P(SbrFloatSynthesis, ReconstructsThroughAnalysis) {
    const std::vector<float> w = sbrtest::EvenPrototype();
    constexpr int kRun = 200;
    const std::vector<float> x = sbrtest::Random(32 * kRun, 99);
    for (Form f : {Form::kSplit, Form::kReal}) {
        SCOPED_TRACE(static_cast<int>(f));
        BankMemory am(f == Form::kReal ? zelsAnalysisFilterGetSize_SBR_RToR_32f
                                       : zelsAnalysisFilterGetSize_SBR_RToC_32f);
        // In the real form nothing writes to `im`, and it keeps its fill value. This does no harm,
        // because a real synthesis run isn't given the imaginary rows.
        sbrtest::Rows re(kRun, 32), im(kRun, 32);
        if (f == Form::kReal) {
            auto* s = am.Init<SbrAnalysisSpecRToR32f>(zelsAnalysisFilterInit_SBR_RToR_32f);
            ASSERT_EQ(zelsAnalysisFilter_SBR_RToR_32f_D2L(x.data(), re.data(), w.data(), kRun, 0,
                                                          32, s, am.work.data()),
                      StatusOk);
        } else {
            auto* s = am.Init<SbrAnalysisSpecRToC32f>(zelsAnalysisFilterInit_SBR_RToC_32f);
            ASSERT_EQ(zelsAnalysisFilter_SBR_RToC_32f_D2L(x.data(), re.data(), im.data(), w.data(),
                                                          kRun, 0, 32, s, am.work.data()),
                      StatusOk);
        }
        SynBank syn(true, f);
        std::vector<const float*> reRows(re.data(), re.data() + kRun),
            imRows(im.data(), im.data() + kRun);
        std::vector<float> y(32 * kRun);
        // The interleaved table may be null, as the loop covers only the split and real forms.
        ASSERT_EQ(syn.RunRows(nullptr, reRows.data(), imRows.data(), y.data(), w.data(), kRun),
                  StatusOk);
        // Delay by the peak of the cross-correlation, gain by least squares after it.
        const int skip = 704;  // past the filters' start, and every lag below it
        int best = 0;
        double bestC = 0.0;
        // White noise makes the peak stand out: uniform values in -1..1 have variance 1/3, so at
        // unit gain the right lag sums to about 5696 / 3 = 1900, while a wrong one typically stays
        // around sqrt(5696) / 3 = 25. Comparing magnitudes also finds an inverted signal, which
        // the gain check would then reject.
        for (int d = 0; d < 700; ++d) {
            double cc = 0.0;
            for (int i = skip; i < 32 * kRun; ++i) cc += double(y[i]) * x[i - d];
            if (std::abs(cc) > std::abs(bestC)) {
                bestC = cc;
                best = d;
            }
        }
        double xy = 0.0, xx = 0.0;
        for (int i = skip; i < 32 * kRun; ++i) {
            xy += double(y[i]) * x[i - best];
            xx += double(x[i - best]) * x[i - best];
        }
        // This g minimises the squared error, so a pure level difference shows in the gain check
        // and doesn't lower the signal-to-error ratio.
        const double g = xy / xx;
        double sig = 0.0, err = 0.0;
        for (int i = skip; i < 32 * kRun; ++i) {
            const double e = y[i] - g * x[i - best];
            sig += g * g * double(x[i - best]) * x[i - best];
            err += e * e;
        }
        const double snr = 10.0 * std::log10(sig / err);
        EXPECT_EQ(best, 289);
        EXPECT_NEAR(g, 1.0, 1e-4);
        // 58 dB means an error of about 1/794 of the signal's amplitude.
        EXPECT_GT(snr, 58.0);  // measured 59.67 dB in both forms
    }
}

// The analysis exports are listed as well because ReconstructsThroughAnalysis runs them under the
// same variant.
INSTANTIATE_TEST_SUITE_P(Variants, SbrFloatSynthesis,
                         ZELTEST_VARIANTS_OF(FLOAT_SYNTHESIS_EXPORTS,
                                             "zelsAnalysisFilterGetSize_SBR_RToR_32f",
                                             "zelsAnalysisFilterGetSize_SBR_RToC_32f",
                                             "zelsAnalysisFilterInit_SBR_RToR_32f",
                                             "zelsAnalysisFilterInit_SBR_RToC_32f",
                                             "zelsAnalysisFilter_SBR_RToR_32f_D2L",
                                             "zelsAnalysisFilter_SBR_RToC_32f_D2L"));

// Raw arguments of a run call of any bank; `src` is the interleaved, real-part or real rows.
struct RunArgs {
    void* spec;
    const float* w;
    const void* src;
    const float** im;
    float* dst;
    uint8_t* work;
    int n;
};

// Unlike SynBank::RunRows this replaces nothing, so null pointers and foreign records arrive at
// the bank as given.
ZelStatus Call(const Case& c, const RunArgs& a) {
    // Both views of the same pointer are formed, but only the one that fits the form is passed on.
    // `src` must therefore hold the table type of that form.
    auto** il = static_cast<const zelComplex32f**>(const_cast<void*>(a.src));
    auto** re = static_cast<const float**>(const_cast<void*>(a.src));
    if (c.down) {
        switch (c.form) {
            case Form::kInterleaved:
                return zelsSynthesisDownFilter_SBR_CToR_32fc32f_D2L(
                    il, a.dst, a.w, a.n, static_cast<SbrDownSynthesisSpecCToR32fc*>(a.spec),
                    a.work);
            case Form::kSplit:
                return zelsSynthesisDownFilter_SBR_CToR_32f_D2L(
                    re, a.im, a.dst, a.w, a.n, static_cast<SbrDownSynthesisSpecCToR32f*>(a.spec),
                    a.work);
            case Form::kReal:
                return zelsSynthesisDownFilter_SBR_RToR_32f_D2L(
                    re, a.dst, a.w, a.n, static_cast<SbrDownSynthesisSpecRToR32f*>(a.spec), a.work);
        }
    }
    switch (c.form) {
        case Form::kInterleaved:
            return zelsSynthesisFilter_SBR_CToR_32fc32f_D2L(
                il, a.dst, a.w, a.n, static_cast<SbrSynthesisSpecCToR32fc*>(a.spec), a.work);
        case Form::kSplit:
            return zelsSynthesisFilter_SBR_CToR_32f_D2L(
                re, a.im, a.dst, a.w, a.n, static_cast<SbrSynthesisSpecCToR32f*>(a.spec), a.work);
        case Form::kReal:
            return zelsSynthesisFilter_SBR_RToR_32f_D2L(
                re, a.dst, a.w, a.n, static_cast<SbrSynthesisSpecRToR32f*>(a.spec), a.work);
    }
    return StatusOk;
}

// The checks of each bank in its form's order, each case having every later argument wrong
// too; a foreign record (the analysis bank's, and a neighbour's) is refused before any row is
// read (null rows); numLoop 0 and -1 succeed. No failing call changes the record or the output.
TEST(SbrFloatSynthesisSetup, ChecksInOrderChangeNothing) {
    BankMemory analysis(zelsAnalysisFilterGetSize_SBR_RToR_32f);
    analysis.Init<SbrAnalysisSpecRToR32f>(zelsAnalysisFilterInit_SBR_RToR_32f);
    for (const Case& c : AllBanks()) {
        SCOPED_TRACE(Name(c));
        // `other` is a valid, initialised record of the same form but the other size, so it can
        // only be refused for its kind.
        SynBank bank(c.down, c.form), other(!c.down, c.form);
        const std::vector<float> w = WindowFor(c.down);
        // Rows of 64 bands are long enough for both bank sizes.
        const Bands b(64, 2, 3);
        std::vector<float> out(128, 55.0f);
        const void* rows = c.form == Form::kInterleaved ? static_cast<const void*>(b.ilRows.data())
                                                        : static_cast<const void*>(b.reRows.data());
        const float** im = const_cast<const float**>(b.imRows.data());
        void* r = bank.m.record;
        uint8_t* wk = bank.m.work.data();
        // Taken before the first call, so that it can show a change made by any of the cases
        // below.
        const std::vector<uint8_t> before = bank.m.Snapshot();
        std::vector<std::pair<RunArgs, ZelStatus>> cases;
        const ZelStatus np = StatusNullPointer, tm = StatusTagMismatch;
        // The split form is expected to check the work buffer before the record, so its
        // foreign-record cases supply one. The other forms check it last: there it stays null and
        // the mismatch must still be reported. All null checks return the same status, so the
        // order shows only where a null argument meets a foreign record.
        if (c.form == Form::kSplit) {
            cases = {{{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1}, np},
                     {{r, nullptr, nullptr, nullptr, nullptr, nullptr, 1}, np},
                     {{r, w.data(), nullptr, nullptr, nullptr, nullptr, 1}, np},
                     {{analysis.record, w.data(), nullptr, nullptr, nullptr, wk, 1}, tm},
                     {{other.m.record, w.data(), nullptr, nullptr, nullptr, wk, 1}, tm},
                     {{r, w.data(), nullptr, nullptr, nullptr, wk, 1}, np},
                     {{r, w.data(), rows, nullptr, nullptr, wk, 1}, np},
                     {{r, w.data(), rows, im, nullptr, wk, 1}, np}};
        } else {
            // `im` is set throughout because Call doesn't pass it on for these forms.
            cases = {{{nullptr, nullptr, nullptr, im, nullptr, nullptr, 1}, np},
                     {{r, nullptr, nullptr, im, nullptr, nullptr, 1}, np},
                     {{analysis.record, w.data(), nullptr, im, nullptr, nullptr, 1}, tm},
                     {{other.m.record, w.data(), nullptr, im, nullptr, nullptr, 1}, tm},
                     {{r, w.data(), nullptr, im, nullptr, nullptr, 1}, np},
                     {{r, w.data(), rows, im, nullptr, nullptr, 1}, np},
                     {{r, w.data(), rows, im, out.data(), nullptr, 1}, np}};
        }
        // All arguments are valid here, so the success comes from the count alone. These two calls
        // are also covered by the checks for an unchanged record and output.
        cases.push_back({{r, w.data(), rows, im, out.data(), wk, 0}, StatusOk});
        cases.push_back({{r, w.data(), rows, im, out.data(), wk, -1}, StatusOk});
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(Call(c, cases[i].first), cases[i].second) << i;
        }
        EXPECT_EQ(bank.m.Snapshot(), before);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 55.0f; }));
    }
}

// GetSize: the rounded transform size plus 5167 (complex), 5183 (real) or 2607 (down-sampled),
// the transform's init and work sizes plus 4; the two complex names of each bank agree; null
// pointers are refused.
TEST(SbrFloatSynthesisSetup, SizeRule) {
    struct Row {
        sbrtest::GetSizeFn fn;
        int kind;  // 0 complex FFT, 1 DCT
        int32_t order_or_len, hint, extra;
    };
    // 5167 is the 32 bytes in front of the delay line, 1280 floats of 4 bytes, and 15 more, the
    // most that aligning to 16 can skip. In the same way 2607 is 32 + 640 * 4 + 15. The real
    // 64-band form has 16 bytes more, which make room for the one value Init clears behind the
    // line.
    const Row rows[] = {
        {zelsSynthesisFilterGetSize_SBR_CToR_32f, 0, 5, 2, 5167},
        {zelsSynthesisFilterGetSize_SBR_CToR_32fc32f, 0, 5, 2, 5167},
        {zelsSynthesisFilterGetSize_SBR_RToR_32f, 1, 64, 1, 5183},
        {zelsSynthesisDownFilterGetSize_SBR_CToR_32f, 0, 6, 2, 2607},
        {zelsSynthesisDownFilterGetSize_SBR_CToR_32fc32f, 0, 6, 2, 2607},
        {zelsSynthesisDownFilterGetSize_SBR_RToR_32f, 1, 32, 1, 2607},
    };
    for (const Row& r : rows) {
        int32_t ts = 0, ti = 0, tw = 0, s = 0, i = 0, w = 0;
        if (r.kind == 0) {
            ASSERT_EQ(
                zel::ComplexFftGetSize(r.order_or_len, zel::FftNormNone, r.hint, &ts, &ti, &tw),
                StatusOk);
        } else {
            ASSERT_EQ(zel::DctGetSize(r.order_or_len, r.hint, &ts, &ti, &tw), StatusOk);
        }
        ASSERT_EQ(r.fn(&s, &i, &w), StatusOk);
        EXPECT_EQ(s, zel::RoundUp(ts, 16) + r.extra);
        EXPECT_EQ(i, ti + 4);
        EXPECT_EQ(w, tw + 4);
        // One variable stands in for both valid outputs. It must still be 77 after the three
        // calls, so a refused call may not write the other sizes first.
        int32_t x = 77;
        EXPECT_EQ(r.fn(nullptr, &x, &x), StatusNullPointer);
        EXPECT_EQ(r.fn(&x, nullptr, &x), StatusNullPointer);
        EXPECT_EQ(r.fn(&x, &x, nullptr), StatusNullPointer);
        EXPECT_EQ(x, 77);
    }
}

// Init at every offset 0..15 into a block that ends where the reported size does (overruns
// show under ASan): the record behind the rounded transform size, the transform's offset in its
// word, the delay line cleared (the real 64-band form one value further, and no more), and the
// bits of a bank built elsewhere. Null arguments are refused.
TEST(SbrFloatSynthesisSetup, PlacementAtEveryOffset) {
    for (const Case& c : AllBanks()) {
        SCOPED_TRACE(Name(c));
        const std::vector<float> w = WindowFor(c.down);
        SynBank ref(c.down, c.form);
        const int n = ref.samples();
        const Bands b(n, 3, 17);
        std::vector<float> want(3 * n), got(3 * n);
        ASSERT_EQ(ref.Run(b, 0, 3, want.data(), w.data()), StatusOk);
        const int line = c.down ? 640 : 1280;
        // The real 64-band form clears one float more than the 1280 that hold its ten slots.
        const int cleared = (!c.down && c.form == Form::kReal) ? 1281 : line;
        for (int off = 0; off < 16; ++off) {
            SCOPED_TRACE(off);
            SynBank bank(c.down, c.form, off);
            const uint8_t* r = static_cast<const uint8_t*>(bank.m.record);
            const zel::SbrFloatHeader h = bank.m.header();
            // Offsets count from the record. The transform lies in front of it, so t is negative.
            const int32_t t = c.form == Form::kReal ? h.dctForwardOffset : h.complexFftOffset;
            EXPECT_EQ(zel::TagAt(r + t),
                      c.form == Form::kReal ? zel::kTagDctForwardSpec : zel::kTagComplexFftSpec);
            EXPECT_EQ(r + t, zel::AlignUp64(zel::AlignUp16(bank.m.mem)));
            // These two fields still show the 0xA5 fill of BankMemory, which means Init leaves the
            // offsets of transforms the bank doesn't use unwritten.
            EXPECT_EQ(h.splitFftOffset, int32_t(0xA5A5A5A5));
            EXPECT_EQ(h.dctInverseOffset, int32_t(0xA5A5A5A5));
            EXPECT_EQ(h.delayOffset, 32);
            // This has to come before the run below, which stores its slots in the line.
            for (int i = 0; i < cleared; ++i) ASSERT_EQ(zel::TagAt(bank.m.delay() + i), 0u) << i;
            if (cleared == 1281) {
                // Only this form has room for a look past the cleared part. In the others the line
                // can end exactly where the block does (5167 - 32 - 5120 - 15 = 0), and reading
                // one more float would leave the allocation.
                EXPECT_EQ(zel::TagAt(bank.m.delay() + 1281), 0xA5A5A5A5u);
            }
            ASSERT_EQ(bank.Run(b, 0, 3, got.data(), w.data()), StatusOk);
            EXPECT_EQ(got, want);
        }
    }
    SbrSynthesisSpecCToR32fc* spec = nullptr;
    // 16 bytes are far too few for a bank, so these calls rely on the null checks coming before
    // anything is written to either buffer.
    uint8_t mem[16], init[16];
    EXPECT_EQ(zelsSynthesisFilterInit_SBR_CToR_32fc32f(nullptr, mem, init), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisDownFilterInit_SBR_RToR_32f(nullptr, mem, init), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilterInit_SBR_CToR_32fc32f(&spec, nullptr, init), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilterInit_SBR_CToR_32fc32f(&spec, mem, nullptr), StatusNullPointer);
    // A refused Init must leave the caller's spec pointer as it was.
    EXPECT_EQ(spec, nullptr);
}

}  // namespace
