// Complex FFTs against fftwf (FFTW_MEASURE plans) on the same aligned data, out of place:
// 64 to 32768 points forward, and the large orders (65536 and 1048576 points) both ways.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdint>
#include <vector>

#include "bench/fftw_buffers.h"
#include "bench/paired_timing.h"
#include "transform/complex_fft.h"

namespace {

// Sets up both transforms for 2^order points, then hands TimeAgainstPeer one closure that runs
// ours and one that runs the FFTW plan. Both closures read the same src and write the same dst.
// The direction is a template argument, which the two plain functions below fix so that BENCHMARK
// can register them.
template <bool kInverse>
void ComplexFftVsFftw(benchmark::State& state) {
    const int32_t order = static_cast<int32_t>(state.range(0));
    const int n = 1 << order;
    int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    zel::ComplexFftGetSize(order, zel::FftNormNone, 0, &specBytes, &initBytes, &workBytes);
    // The extra byte keeps data() pointing at real storage if a reported size is 0.
    std::vector<uint8_t> specMem(specBytes), initMem(initBytes + 1), workMem(workBytes + 1);
    zel::ComplexFftSpec* spec = nullptr;
    if (zel::ComplexFftInit(&spec, order, zel::FftNormNone, 0, specMem.data(), initMem.data()) != StatusOk) {
        state.SkipWithError("ComplexFftInit failed");
        return;
    }
    zelbench::FftwFloats src(2 * n), dst(2 * n);
    fftwf_plan plan = fftwf_plan_dft_1d(n, src.complex(), dst.complex(),
                                        kInverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_MEASURE);
    // Has to follow planning, which overwrites the values the constructor put in src.
    src.Randomize(1);
    const auto transform = kInverse ? zel::ComplexFftInverse : zel::ComplexFftForward;
    // BatchFor divides 65536 by n: 1024 calls per batch at 64 points, 2 at 32768, and 1 from 65536
    // points up.
    zelbench::TimeAgainstPeer(
        state, zelbench::BatchFor(n),
        [&] { transform(src.get(), dst.get(), spec, workMem.data()); },
        [&] { fftwf_execute(plan); });
    benchmark::DoNotOptimize(dst.get());
    fftwf_destroy_plan(plan);
}

void ComplexFftForwardVsFftw(benchmark::State& state) { ComplexFftVsFftw<false>(state); }
void ComplexFftInverseVsFftw(benchmark::State& state) { ComplexFftVsFftw<true>(state); }

BENCHMARK(ComplexFftForwardVsFftw)->Arg(6)->Arg(8)->Arg(10)->Arg(12)->Arg(15)->UseManualTime();
BENCHMARK(ComplexFftForwardVsFftw)->Arg(16)->Arg(20)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ComplexFftInverseVsFftw)->Arg(16)->Arg(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
