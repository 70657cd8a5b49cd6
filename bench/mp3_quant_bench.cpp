// The Layer III quantisation search per granule and channel: step estimates, scale factors and
// the global step search on a music-like spectrum (falling envelope, a few peaks).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mp3/quantize.h"
#include "mp3/sfb_tables.h"

namespace {

// Times one full quantiser search for a granule: band steps first, then scale factors, then the
// rate loop, each working on what the call before it left behind. The spectrum is built once from
// a fixed seed, while the side info, work area and scale factors are set up afresh in every
// iteration because the calls take them by non-const pointer. That setup, including the scan for
// band peaks, is part of the measured time.
struct Input {
    std::vector<int32_t> mag = std::vector<int32_t>(576, 0);
    int32_t ratio[36] = {};
};

Input MakeInput(uint32_t seed) {
    Input in;
    std::mt19937 rng(seed);
    for (int i = 0; i < 418; ++i) {
        const int bits = std::max(0, 26 - i / 40 - static_cast<int>(rng() % 5));
        in.mag[i] = bits == 0 ? 0 : static_cast<int32_t>(rng() & ((1u << bits) - 1));
    }
    for (auto& r : in.ratio) r = static_cast<int32_t>(rng() >> (4 + rng() % 12));
    return in;
}

void BM_QuantSearch(benchmark::State& state) {
    const bool shortBlock = state.range(0) != 0;
    const int32_t target = static_cast<int32_t>(state.range(1));
    const Input in = MakeInput(5);
    const int16_t* table = shortBlock ? zel::SfbTableShort_MP3[3] : zel::SfbTableLong_MP3[3];
    const int32_t limit[3] = {shortBlock ? 12 : 21, 12, 12}, scfsi[4] = {};
    const FrameHeader_MP3 h{1, 1, 1, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    std::vector<int32_t> q(576), scratch(576);
    for (auto _ : state) {
        GranuleSideInfo_MP3 g{};
        g.block_type = shortBlock ? 2 : 0;
        g.window_switching_flag = shortBlock;
        zel::GranuleQuantWork_MP3 w{};
        w.targetBits = target;
        w.minBits = target / 2;
        const int entries = shortBlock ? 39 : 22;
        for (int k = 0; k < entries; ++k) {
            const int b = shortBlock ? k / 3 : k;
            const int width = table[b + 1] - table[b];
            // Short bands hold their three windows back to back: entry 4 is band 1, window 1, so
            // it starts one width after 3 * table[1].
            const int first = shortBlock ? 3 * table[b] + (k % 3) * width : table[b];
            w.bandMaxIndex[k] = static_cast<int32_t>(
                std::max_element(in.mag.begin() + first, in.mag.begin() + first + width) - in.mag.begin());
            w.bandAllowed[k] = in.mag[w.bandMaxIndex[k]] >> 8;
        }
        int32_t bandStep[40] = {};
        int8_t sf[40] = {};
        zel::QuantSfbStepMP3(in.mag.data(), bandStep, &g, in.ratio, &w, limit);
        zel::QuantScaleFactorsMP3(bandStep, sf, &h, &g, scfsi, &w, 0, limit);
        benchmark::DoNotOptimize(
            zel::QuantRateLoopMP3(in.mag.data(), q.data(), &g, &w, sf, limit, table, scratch.data()));
    }
}
BENCHMARK(BM_QuantSearch)->Args({0, 300})->Args({0, 1500})->Args({1, 1500});

}  // namespace
