// The float SBR analysis banks at 32 slots per call against the same analysis written plainly
// over fftwf: the window loop over a circular delay line, then for the complex forms the
// 32-point complex plan between the pre- and post-twiddles, for the real form REDFT01 after
// the fold. Each peer is checked against ours once before timing.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <vector>

#include "bench/paired_timing.h"
#include "bench/sbr_bench_data.h"
#include "bench/sbr_float_analysis_peer.h"
#include "zelac.h"

namespace {

constexpr int kSlots = 32;
const double kPi = 3.14159265358979323846;

using zelbench::Noise;
using zelbench::PlainAnalysis;

enum Form { kInterleaved, kSplit, kReal };

// One library bank with its buffers. The form given to the constructor decides which init call
// sets spec, which cast Run applies and how Band reads the result, so it must not change
// afterwards.
struct OurAnalysis {
    Form form;
    std::vector<uint8_t> mem, init, work;
    void* spec = nullptr;
    std::vector<float> re, im;
    std::vector<float*> reRows, imRows;
    std::vector<zelComplex32f*> cRows;

    // re has room for 32 complex values per slot. The split and real forms use only its first
    // half, and the zeroed im matters to the split form alone.
    explicit OurAnalysis(Form f) : form(f), re(64 * kSlots), im(32 * kSlots) {
        int32_t s, i, w;
        if (f == kReal) {
            zelsAnalysisFilterGetSize_SBR_RToR_32f(&s, &i, &w);
        } else {
            // The interleaved and split forms share this size query.
            zelsAnalysisFilterGetSize_SBR_RToC_32f32fc(&s, &i, &w);
        }
        mem.resize(s);
        init.resize(i);
        work.resize(w);
        if (f == kReal) {
            zelsAnalysisFilterInit_SBR_RToR_32f(reinterpret_cast<SbrAnalysisSpecRToR32f**>(&spec),
                                                mem.data(), init.data());
        } else if (f == kSplit) {
            zelsAnalysisFilterInit_SBR_RToC_32f(reinterpret_cast<SbrAnalysisSpecRToC32f**>(&spec),
                                                mem.data(), init.data());
        } else {
            zelsAnalysisFilterInit_SBR_RToC_32f32fc(
                reinterpret_cast<SbrAnalysisSpecRToC32fc**>(&spec), mem.data(), init.data());
        }
        for (int l = 0; l < kSlots; ++l) {
            // Rows are 64 floats apart when interleaved, otherwise 32: row 2 starts at re[128] or
            // re[64]. All three pointer tables are filled whatever the form, and Run picks those
            // it needs.
            const int width = f == kInterleaved ? 64 : 32;
            reRows.push_back(re.data() + width * l);
            imRows.push_back(im.data() + 32 * l);
            cRows.push_back(reinterpret_cast<zelComplex32f*>(re.data() + 64 * l));
        }
    }
    void Run(const float* src, const float* w) {
        switch (form) {
            case kInterleaved:
                zelsAnalysisFilter_SBR_RToC_32f32fc_D2L(src, cRows.data(), w, kSlots, 0, 32,
                                                        static_cast<SbrAnalysisSpecRToC32fc*>(spec),
                                                        work.data());
                break;
            case kSplit:
                zelsAnalysisFilter_SBR_RToC_32f_D2L(src, reRows.data(), imRows.data(), w, kSlots, 0,
                                                    32, static_cast<SbrAnalysisSpecRToC32f*>(spec),
                                                    work.data());
                break;
            case kReal:
                zelsAnalysisFilter_SBR_RToR_32f_D2L(src, reRows.data(), w, kSlots, 0, 32,
                                                    static_cast<SbrAnalysisSpecRToR32f*>(spec),
                                                    work.data());
                break;
        }
    }
    float Band(int l, int k, bool imag) const {
        // For l = 1, k = 3 the imaginary part is re[64 + 6 + 1] = re[71] when interleaved and
        // im[35] when split.
        if (form == kInterleaved) return re[64 * l + 2 * k + (imag ? 1 : 0)];
        return imag ? im[32 * l + k] : re[32 * l + k];
    }
};

void AnalysisVsFftw(benchmark::State& state, Form form) {
    const std::vector<float> w = zelbench::SbrWindow(true);
    const std::vector<float> src = Noise(32 * kSlots, 3);
    OurAnalysis ours(form);
    PlainAnalysis peer(form == kReal);
    std::vector<float> rows(64 * kSlots);
    // Each side runs exactly once from a fresh state before the comparison. The peer carries its
    // delay line over to the next call, so an extra run on one side would give it a different
    // history and a false mismatch.
    ours.Run(src.data(), w.data());
    peer.Run(src.data(), w.data(), kSlots, rows.data());
    for (int l = 0; l < kSlots; ++l) {
        for (int k = 0; k < 32; ++k) {
            const float pr = form == kReal ? rows[32 * l + k] : rows[64 * l + 2 * k];
            // The real form has no imaginary part; zeros on both sides let the second test pass.
            const float pi = form == kReal ? 0.0f : rows[64 * l + 2 * k + 1];
            const float im = form == kReal ? 0.0f : ours.Band(l, k, true);
            if (std::fabs(ours.Band(l, k, false) - pr) > 1e-4f || std::fabs(im - pi) > 1e-4f) {
                state.SkipWithError("peer and bank disagree");
                return;
            }
        }
    }
    // In the timed calls the peer goes on from the delay line left by the check, and the same 1024
    // samples are fed again.
    zelbench::TimeAgainstPeer(
        state, 64, [&] { ours.Run(src.data(), w.data()); },
        [&] { peer.Run(src.data(), w.data(), kSlots, rows.data()); });
    benchmark::DoNotOptimize(rows.data());
}

// BENCHMARK registers a function that takes only the state, so these wrappers fix the form.
void SbrAnalysisInterleaved(benchmark::State& s) {
    AnalysisVsFftw(s, kInterleaved);
}
void SbrAnalysisSplit(benchmark::State& s) {
    AnalysisVsFftw(s, kSplit);
}
void SbrAnalysisReal(benchmark::State& s) {
    AnalysisVsFftw(s, kReal);
}

}  // namespace

// UseManualTime reports the time handed over through SetIterationTime instead of the benchmark
// library's own clock.
BENCHMARK(SbrAnalysisInterleaved)->UseManualTime();
BENCHMARK(SbrAnalysisSplit)->UseManualTime();
BENCHMARK(SbrAnalysisReal)->UseManualTime();
