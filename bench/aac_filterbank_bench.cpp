// The fixed-point AAC filterbank against an MDCT on fftwf (bench/fftw_mdct.h) of the same block
// length: the 16-bit inverse (DCT-IV, windowing, overlap-add, PCM) of a long and an EIGHT_SHORT
// frame, and the out-of-place forward of a long and a short block. The peer neither windows nor
// overlaps: the ratio shows what the fixed-point frame costs over a bare float transform.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/fftw_mdct.h"
#include "bench/paired_timing.h"
#include "bench/random_ints.h"
#include "zelac.h"

namespace {

std::vector<int32_t> RandomInts(int n, int amplitude) {
    return zelbench::RandomInts(n, amplitude, 3);
}

// state.range(0): the window sequence (0 long, 2 eight short).
void AacInverse16VsFftwMdct(benchmark::State& state) {
    const int32_t seq = static_cast<int32_t>(state.range(0));
    const std::vector<int32_t> spectrum = RandomInts(1024, 1 << 20);
    std::vector<int32_t> work(1024), overlap(1024, 0);
    std::vector<int16_t> pcm(1024);
    zelbench::FftwMdct peer(2048, false);
    std::vector<float> src(1024, 0.25f), dst(2048);
    zelbench::TimeAgainstPeer(
        state, 16,
        [&] {
            work = spectrum;
            zelsMDCTInv_AAC_32s16s(work.data(), pcm.data(), overlap.data(), seq, 0, 0, 1);
        },
        [&] { peer.Run(src.data(), dst.data()); });
    benchmark::DoNotOptimize(pcm.data());
}

// state.range(0): block length 2048 (ONLY_LONG) or 256 (one EIGHT_SHORT block).
void AacForwardVsFftwMdct(benchmark::State& state) {
    const int32_t N = static_cast<int32_t>(state.range(0));
    const std::vector<int32_t> x = RandomInts(N, 32767);
    std::vector<int32_t> out(N / 2), work(N);
    zelbench::FftwMdct peer(N, true);
    std::vector<float> src(N, 0.25f), dst(N / 2);
    const int32_t reserved = 0;
    zelbench::TimeAgainstPeer(
        state, 16,
        [&] { zelsMDCTFwd_AAC_32s(x.data(), out.data(), &reserved, N == 256 ? 2 : 0, 1, 0, work.data()); },
        [&] { peer.Run(src.data(), dst.data()); });
    benchmark::DoNotOptimize(out.data());
}

}  // namespace

BENCHMARK(AacInverse16VsFftwMdct)->Arg(0)->Arg(2)->UseManualTime();
BENCHMARK(AacForwardVsFftwMdct)->Arg(2048)->Arg(256)->UseManualTime();
