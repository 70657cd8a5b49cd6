// The float SBR synthesis banks at 32 slots per call against the same banks written plainly
// over fftwf with the same windowing: REDFT11 and RODFT11 of 64 points for the 64-band complex
// form, a 64-point complex plan for the down-sampled complex form, REDFT10 for the real forms.
// Each peer is checked against ours once before timing.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <vector>

#include "bench/paired_timing.h"
#include "bench/sbr_bench_data.h"
#include "bench/sbr_float_synthesis_peer.h"
#include "zelac.h"

namespace {

constexpr int kSlots = 32;
const double kPi = 3.14159265358979323846;

enum Form { kInterleaved, kSplit, kReal };

using zelbench::Noise;

using zelbench::PlainSynthesis;

// One library synthesis bank with its buffers. The pair of down and form selects one of six spec
// types, stored untyped in spec; the constructor and Run must choose by the same pair, since the
// cast in Run is unchecked.
struct OurSynthesis {
    bool down;
    Form form;
    std::vector<uint8_t> mem, init, work;
    void* spec = nullptr;

    OurSynthesis(bool d, Form f) : down(d), form(f) {
        int32_t s, i, w;
        // The interleaved form uses the split form's size query, so two queries per rate serve
        // three forms.
        if (f == kReal) {
            (d ? zelsSynthesisDownFilterGetSize_SBR_RToR_32f
               : zelsSynthesisFilterGetSize_SBR_RToR_32f)(&s, &i, &w);
        } else {
            (d ? zelsSynthesisDownFilterGetSize_SBR_CToR_32f
               : zelsSynthesisFilterGetSize_SBR_CToR_32f)(&s, &i, &w);
        }
        mem.resize(s);
        init.resize(i);
        work.resize(w);
        uint8_t* m = mem.data();
        uint8_t* in = init.data();
        if (d) {
            // The three tests exclude each other, so exactly one init call runs and sets spec.
            if (f == kInterleaved)
                zelsSynthesisDownFilterInit_SBR_CToR_32fc32f(
                    reinterpret_cast<SbrDownSynthesisSpecCToR32fc**>(&spec), m, in);
            if (f == kSplit)
                zelsSynthesisDownFilterInit_SBR_CToR_32f(
                    reinterpret_cast<SbrDownSynthesisSpecCToR32f**>(&spec), m, in);
            if (f == kReal)
                zelsSynthesisDownFilterInit_SBR_RToR_32f(
                    reinterpret_cast<SbrDownSynthesisSpecRToR32f**>(&spec), m, in);
        } else {
            if (f == kInterleaved)
                zelsSynthesisFilterInit_SBR_CToR_32fc32f(
                    reinterpret_cast<SbrSynthesisSpecCToR32fc**>(&spec), m, in);
            if (f == kSplit)
                zelsSynthesisFilterInit_SBR_CToR_32f(
                    reinterpret_cast<SbrSynthesisSpecCToR32f**>(&spec), m, in);
            if (f == kReal)
                zelsSynthesisFilterInit_SBR_RToR_32f(
                    reinterpret_cast<SbrSynthesisSpecRToR32f**>(&spec), m, in);
        }
    }
    // All three layouts are passed in, and the form decides which is used: il alone, re with im,
    // or re alone. out holds the slots one after the other, 32 or 64 samples each.
    void Run(const zelComplex32f** il, const float** re, const float** im, const float* w,
             float* out) {
        uint8_t* wk = work.data();
        if (down) {
            if (form == kInterleaved)
                zelsSynthesisDownFilter_SBR_CToR_32fc32f_D2L(
                    il, out, w, kSlots, static_cast<SbrDownSynthesisSpecCToR32fc*>(spec), wk);
            if (form == kSplit)
                zelsSynthesisDownFilter_SBR_CToR_32f_D2L(
                    re, im, out, w, kSlots, static_cast<SbrDownSynthesisSpecCToR32f*>(spec), wk);
            if (form == kReal)
                zelsSynthesisDownFilter_SBR_RToR_32f_D2L(
                    re, out, w, kSlots, static_cast<SbrDownSynthesisSpecRToR32f*>(spec), wk);
        } else {
            if (form == kInterleaved)
                zelsSynthesisFilter_SBR_CToR_32fc32f_D2L(
                    il, out, w, kSlots, static_cast<SbrSynthesisSpecCToR32fc*>(spec), wk);
            if (form == kSplit)
                zelsSynthesisFilter_SBR_CToR_32f_D2L(
                    re, im, out, w, kSlots, static_cast<SbrSynthesisSpecCToR32f*>(spec), wk);
            if (form == kReal)
                zelsSynthesisFilter_SBR_RToR_32f_D2L(
                    re, out, w, kSlots, static_cast<SbrSynthesisSpecRToR32f*>(spec), wk);
        }
    }
};

// Handles one rate and form: it lays out the same bands both split and interleaved, compares the
// two banks once, then times them.
void SynthesisVsFftw(benchmark::State& state, bool down, Form form) {
    const int bands = down ? 32 : 64;
    const std::vector<float> w = zelbench::SbrWindow(down);
    const std::vector<float> re = Noise(bands * kSlots, 5), im = Noise(bands * kSlots, 6);
    std::vector<float> il(2 * bands * kSlots);
    // These tables point into re, im and il, so those vectors must keep their size and outlive the
    // timed calls.
    std::vector<const float*> reRows, imRows;
    std::vector<const zelComplex32f*> ilRows;
    for (int l = 0; l < kSlots; ++l) {
        for (int k = 0; k < bands; ++k) {
            // The interleaved copy holds the same values as the split rows, so both complex forms
            // are fed the same signal. With 32 bands, l = 1 and k = 2 go to il[68] and il[69].
            il[2 * (bands * l + k)] = re[bands * l + k];
            il[2 * (bands * l + k) + 1] = im[bands * l + k];
        }
        reRows.push_back(re.data() + bands * l);
        imRows.push_back(im.data() + bands * l);
        ilRows.push_back(reinterpret_cast<const zelComplex32f*>(il.data() + 2 * bands * l));
    }
    OurSynthesis ours(down, form);
    // The real peer ignores the imaginary rows, so Run can be given them whatever the form.
    PlainSynthesis peer(down, form == kReal);
    std::vector<float> a(bands * kSlots), b(bands * kSlots);
    // The comparison needs both banks fresh: the peer keeps its delay line between calls, so both
    // sides must have processed the same slots. Here that is 32 slots each, giving 2048 samples
    // for 64 bands or 1024 when down-sampled.
    ours.Run(ilRows.data(), reRows.data(), imRows.data(), w.data(), a.data());
    peer.Run(reRows, imRows, w.data(), b.data());
    for (int i = 0; i < bands * kSlots; ++i) {
        if (std::fabs(a[i] - b[i]) > 1e-5f) {
            state.SkipWithError("peer and bank disagree");
            return;
        }
    }
    // The timed calls repeat the checked input, with the peer's delay line already filled by the
    // check, and write over a and b each time.
    zelbench::TimeAgainstPeer(
        state, 64,
        [&] { ours.Run(ilRows.data(), reRows.data(), imRows.data(), w.data(), a.data()); },
        [&] { peer.Run(reRows, imRows, w.data(), b.data()); });
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
}

void SbrSynthesisInterleaved(benchmark::State& s) {
    SynthesisVsFftw(s, false, kInterleaved);
}
void SbrSynthesisSplit(benchmark::State& s) {
    SynthesisVsFftw(s, false, kSplit);
}
void SbrSynthesisReal(benchmark::State& s) {
    SynthesisVsFftw(s, false, kReal);
}
// Passing true halves the bands to 32 and with them the output samples per slot.
void SbrDownSynthesisInterleaved(benchmark::State& s) {
    SynthesisVsFftw(s, true, kInterleaved);
}
void SbrDownSynthesisSplit(benchmark::State& s) {
    SynthesisVsFftw(s, true, kSplit);
}
void SbrDownSynthesisReal(benchmark::State& s) {
    SynthesisVsFftw(s, true, kReal);
}

}  // namespace

// Six registrations cover the two rates times the three forms.
BENCHMARK(SbrSynthesisInterleaved)->UseManualTime();
BENCHMARK(SbrSynthesisSplit)->UseManualTime();
BENCHMARK(SbrSynthesisReal)->UseManualTime();
BENCHMARK(SbrDownSynthesisInterleaved)->UseManualTime();
BENCHMARK(SbrDownSynthesisSplit)->UseManualTime();
BENCHMARK(SbrDownSynthesisReal)->UseManualTime();
