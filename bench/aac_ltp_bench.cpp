// AAC long-term prediction against an MDCT on fftwf (bench/fftw_mdct.h) of the same length: the
// history update of a long and an EIGHT_SHORT frame (windowed inverse transform, shift, saturating
// add) against a bare 2048-point inverse, and the prediction path of a long frame (predicted
// samples, forward filterbank, reconstruction of all 40 bands) against a bare forward transform.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/fftw_mdct.h"
#include "bench/paired_timing.h"
#include "bench/random_ints.h"
#include "zelac.h"

namespace {

std::vector<int32_t> RandomInts(int n, int amplitude) {
    return zelbench::RandomInts(n, amplitude, 5);
}

// state.range(0): the window sequence (0 long, 2 eight short).
void AacLtpUpdateVsFftwMdct(benchmark::State& state) {
    const int32_t seq = static_cast<int32_t>(state.range(0));
    const std::vector<int32_t> spectrum = RandomInts(1024, 1 << 20);
    std::vector<int32_t> history = RandomInts(3072, 1 << 18), work(6144);
    zelbench::FftwMdct peer(2048, false);
    std::vector<float> src(1024, 0.25f), dst(2048);
    zelbench::TimeAgainstPeer(
        state, 16, [&] { zelsLtpUpdate_AAC_32s(spectrum.data(), history.data(), seq, 0, 1, work.data()); },
        [&] { peer.Run(src.data(), dst.data()); });
    benchmark::DoNotOptimize(history.data());
}

void AacLtpPredictionVsFftwMdct(benchmark::State& state) {
    const std::vector<int32_t> history = RandomInts(3072, 1 << 18);
    std::vector<int32_t> spectrum = RandomInts(1024, 1 << 20), predicted(2048), estimate(1024), work(2048);
    LtpBlock ltp{};
    ltp.ltp_data_present = 1;
    ltp.ltp_lag = 1500;
    ltp.ltp_coef = 9352;
    for (int b = 0; b <= 40; ++b) ltp.long_used[b] = 1;
    zelbench::FftwMdct peer(2048, true);
    std::vector<float> src(2048, 0.25f), dst(1024);
    zelbench::TimeAgainstPeer(
        state, 16,
        [&] {
            zelsLongTermPredict_AAC_32s(history.data(), predicted.data(), &ltp, 0);
            zelsMDCTFwd_AAC_32s(predicted.data(), estimate.data(), work.data(), 0, 1, 0, work.data());
            zelsLongTermReconstruct_AAC_32s(estimate.data(), spectrum.data(), ltp.long_used, 0, 4);
        },
        [&] { peer.Run(src.data(), dst.data()); });
    benchmark::DoNotOptimize(spectrum.data());
}

}  // namespace

BENCHMARK(AacLtpUpdateVsFftwMdct)->Arg(0)->Arg(2)->UseManualTime();
BENCHMARK(AacLtpPredictionVsFftwMdct)->UseManualTime();
