// The fixed-point complex FFT, in place, against an out-of-place fftwf plan (FFTW_MEASURE) of the
// same length, at the sizes of its callers: 32, 64, 128 and 512 points. Repeated calls transform
// their own output; the wrapping integer arithmetic costs the same for any data.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/fftw_buffers.h"
#include "bench/paired_timing.h"
#include "transform/fixed_fft.h"
#include "transform/fixed_fft_tables.h"

namespace {

void FixedComplexFftVsFftw(benchmark::State& state) {
    const int32_t order = static_cast<int32_t>(state.range(0));
    const int n = 1 << order;
    std::vector<int32_t> twiddles(zel::FixedFftTwiddleCount(order) + 1, 0);
    if (order >= 4) zel::BuildFixedFftTwiddleTable(order, zel::FixedTwiddleRounding::AddHalfTruncate, twiddles.data());
    std::vector<uint8_t> bitRev(zel::kFixedFftBitReversalMaxBytes);
    zel::BuildFixedFftBitReversalTable(order, bitRev.data());
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> value(-(1 << 28) / n, (1 << 28) / n);
    std::vector<int32_t> x(2 * n);
    for (int32_t& v : x) v = value(rng);

    zelbench::FftwFloats src(2 * n), dst(2 * n);
    fftwf_plan plan = fftwf_plan_dft_1d(n, src.complex(), dst.complex(), FFTW_FORWARD, FFTW_MEASURE);
    src.Randomize(1);
    zelbench::TimeAgainstPeer(
        state, zelbench::BatchFor(n),
        [&] { zel::FixedComplexFft(x.data(), order, twiddles.data(), bitRev.data()); },
        [&] { fftwf_execute(plan); });
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(dst.get());
    fftwf_destroy_plan(plan);
}

}  // namespace

BENCHMARK(FixedComplexFftVsFftw)->Arg(5)->Arg(6)->Arg(7)->Arg(9)->UseManualTime();
