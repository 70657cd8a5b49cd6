// Forward complex FFTs against fftwf (FFTW_MEASURE plans) on the same aligned data. Each
// iteration times a batch of our transforms and a batch of FFTW's back to back; the reported
// time is that of our batch, the counters give one transform: `zel_ns` ours, `fftw_ns` FFTW's,
// and `ratio` our time over FFTW's.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "transform/complex_fft.h"

namespace {

using Clock = std::chrono::steady_clock;

void ComplexFftForwardVsFftw(benchmark::State& state) {
    const int32_t order = static_cast<int32_t>(state.range(0));
    const int n = 1 << order;
    int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    zel::ComplexFftGetSize(order, zel::FftNormNone, 0, &specBytes, &initBytes, &workBytes);
    std::vector<uint8_t> specMem(specBytes), initMem(initBytes + 1), workMem(workBytes + 1);
    zel::ComplexFftSpec* spec = nullptr;
    if (zel::ComplexFftInit(&spec, order, zel::FftNormNone, 0, specMem.data(), initMem.data()) != StatusOk) {
        state.SkipWithError("ComplexFftInit failed");
        return;
    }
    auto* src = static_cast<float*>(fftwf_malloc(sizeof(float) * 2 * n));
    auto* dst = static_cast<float*>(fftwf_malloc(sizeof(float) * 2 * n));
    fftwf_plan plan = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(src),
                                        reinterpret_cast<fftwf_complex*>(dst), FFTW_FORWARD, FFTW_MEASURE);
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int i = 0; i < 2 * n; ++i) src[i] = dist(gen);

    const int batch = std::max(1, (1 << 16) / n);
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int b = 0; b < batch; ++b) zel::ComplexFftForward(src, dst, spec, workMem.data());
        const auto t1 = Clock::now();
        for (int b = 0; b < batch; ++b) fftwf_execute(plan);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(dst);
        const double a = std::chrono::duration<double>(t1 - t0).count();
        ours += a;
        theirs += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    const double calls = static_cast<double>(state.iterations()) * batch;
    state.counters["zel_ns"] = ours / calls * 1e9;
    state.counters["fftw_ns"] = theirs / calls * 1e9;
    state.counters["ratio"] = ours / theirs;
    fftwf_destroy_plan(plan);
    fftwf_free(src);
    fftwf_free(dst);
}

BENCHMARK(ComplexFftForwardVsFftw)->Arg(6)->Arg(8)->Arg(10)->Arg(12)->Arg(15)->UseManualTime();

}  // namespace
