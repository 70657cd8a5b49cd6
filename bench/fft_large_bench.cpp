// Large-order complex FFTs (65536 and 1048576 points) against fftwf with FFTW_MEASURE plans on
// the same 64-byte aligned data, out of place. Each iteration times one of our transforms and one
// of FFTW's back to back; the reported time is ours, `fftw_ns` FFTW's and `ratio` ours over
// FFTW's.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "transform/complex_fft.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs our transform and an FFTW plan alternately in one benchmark loop and adds up the seconds of
// each. Setup initialises our spec, plans FFTW and only then fills src; after the loop the two
// totals become the counters. Both transforms read src and write dst, so each result is
// overwritten by the next call.
template <bool kInverse>
void LargeFftVsFftw(benchmark::State& state) {
    const int32_t order = static_cast<int32_t>(state.range(0));
    const int n = 1 << order;
    int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    zel::ComplexFftGetSize(order, zel::FftNormNone, 0, &specBytes, &initBytes, &workBytes);
    std::vector<uint8_t> specMem(specBytes), initMem(initBytes), workMem(workBytes);
    zel::ComplexFftSpec* spec = nullptr;
    // Failing here returns before the fftwf_malloc calls, so nothing is left to free by hand.
    if (zel::ComplexFftInit(&spec, order, zel::FftNormNone, 0, specMem.data(), initMem.data()) != StatusOk) {
        state.SkipWithError("ComplexFftInit failed");
        return;
    }
    // Each point is a real and an imaginary float side by side, which makes 8 MiB per buffer at
    // order 20.
    auto* src = static_cast<float*>(fftwf_malloc(sizeof(float) * 2 * n));
    auto* dst = static_cast<float*>(fftwf_malloc(sizeof(float) * 2 * n));
    fftwf_plan plan = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(src),
                                        reinterpret_cast<fftwf_complex*>(dst),
                                        kInverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_MEASURE);
    // Filled after planning, because FFTW_MEASURE runs trial transforms that overwrite both
    // arrays. The fixed seed gives the same input on each run.
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int i = 0; i < 2 * n; ++i) src[i] = dist(gen);

    const auto transform = kInverse ? zel::ComplexFftInverse : zel::ComplexFftForward;
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        transform(src, dst, spec, workMem.data());
        // One reading both ends our interval and starts FFTW's, so no other work falls between the
        // two.
        const auto t1 = Clock::now();
        fftwf_execute(plan);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(dst);
        const double a = std::chrono::duration<double>(t1 - t0).count();
        ours += a;
        theirs += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    const double calls = static_cast<double>(state.iterations());
    state.counters["fftw_ns"] = theirs / calls * 1e9;
    // Both totals cover the same iterations, so the call count cancels out: 3 ms against 2 ms
    // gives 1.5.
    state.counters["ratio"] = ours / theirs;
    fftwf_destroy_plan(plan);
    fftwf_free(src);
    fftwf_free(dst);
}

void LargeFftForwardVsFftw(benchmark::State& state) { LargeFftVsFftw<false>(state); }
void LargeFftInverseVsFftw(benchmark::State& state) { LargeFftVsFftw<true>(state); }

// The argument is the order, so 16 means 65536 points and 20 means 1048576.
BENCHMARK(LargeFftForwardVsFftw)->Arg(16)->Arg(20)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(LargeFftInverseVsFftw)->Arg(16)->Arg(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
