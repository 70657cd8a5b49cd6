// The Layer III inverse hybrid filterbank per granule and channel (alias reduction, transforms,
// overlap-add, frequency inversion) against its plain scalar form (tests/mp3/mp3_imdct_plain.h),
// on decoder-sized spectra: long, short and mixed blocks over all 32 subbands, and a long block
// whose bound stops at subband 24 (a 16 kHz low-pass) after a full granule.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/paired_timing.h"
#include "bench/random_ints.h"
#include "tests/mp3/mp3_imdct_plain.h"
#include "zelac.h"

namespace {

struct Channel {
    std::vector<int32_t> xr, y = std::vector<int32_t>(576), overlap = std::vector<int32_t>(576, 0);
    int32_t prev = 32;
};

// The alias reduction works in place, so the spectrum drifts from call to call; its magnitude
// stays (the butterflies are rotations), and so does the work.
void BM_Mp3HybridInverse(benchmark::State& state) {
    const int32_t blockType = static_cast<int32_t>(state.range(0)), mixed = static_cast<int32_t>(state.range(1));
    const int32_t bound = static_cast<int32_t>(state.range(2));
    Channel ours, plain;
    ours.xr = plain.xr = zelbench::RandomInts(576, 1 << 24, 47);
    zelbench::TimeAgainstPeer(
        state, 64,
        [&] {
            zelsMDCTInv_MP3_32s(ours.xr.data(), ours.y.data(), ours.overlap.data(), bound, &ours.prev, blockType,
                                mixed);
            ours.prev = 32;
            benchmark::DoNotOptimize(ours.y.data());
        },
        [&] {
            zeltest::PlainGranule(plain.xr.data(), plain.y.data(), plain.overlap.data(), bound, &plain.prev,
                                  blockType, mixed);
            plain.prev = 32;
            benchmark::DoNotOptimize(plain.y.data());
        });
}

}  // namespace

BENCHMARK(BM_Mp3HybridInverse)
    ->ArgNames({"block", "mixed", "bound"})
    ->Args({0, 0, 576})
    ->Args({2, 0, 576})
    ->Args({2, 1, 576})
    ->Args({0, 0, 418})
    ->UseManualTime();
