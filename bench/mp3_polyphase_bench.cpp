// The Layer III polyphase syntheses, one step of the decoder: the float object and the fixed-point
// filter, each fed granules of 18 time slots of random subband samples. Counters: TSC ticks per
// output sample (`cycles_per_sample`, the time-stamp counter runs at the nominal clock), the same
// for the fastest batch of 288 calls (`best_cycles_per_sample`, which a loaded machine disturbs
// least) and nanoseconds per call of 32 samples.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <cstdint>
#include <random>
#include <vector>

#include "zelac.h"

namespace {

constexpr int kSlots = 18 * 16;  // 16 granules of input, cycled

template <typename Step>
void TimeSlots(benchmark::State& state, Step&& step) {
    uint64_t ticks = 0, best = UINT64_MAX;
    for (auto _ : state) {
        const uint64_t t0 = __rdtsc();
        for (int s = 0; s < kSlots; ++s) step(s);
        const uint64_t t = __rdtsc() - t0;
        ticks += t;
        best = t < best ? t : best;
    }
    const double calls = static_cast<double>(state.iterations()) * kSlots;
    state.counters["cycles_per_sample"] = static_cast<double>(ticks) / (calls * 32);
    state.counters["best_cycles_per_sample"] = static_cast<double>(best) / (kSlots * 32);
    state.counters["ns_per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(calls) * 32);
}

void FloatSynthesis(benchmark::State& state) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> in(32 * kSlots), out(64);
    for (float& v : in) v = dist(rng);
    const int32_t mode = static_cast<int32_t>(state.range(0));
    SynthesisFilterState_PQMF_MP3_32f* rec = nullptr;
    if (zelsSynthesisFilterInitAlloc_PQMF_MP3_32f(&rec) != StatusOk) {
        state.SkipWithError("no record");
        return;
    }
    TimeSlots(state, [&](int s) {
        zelsSynthesisFilter_PQMF_MP3_32f(&in[32 * s], out.data(), rec, mode);
        benchmark::DoNotOptimize(out.data());
    });
    zelsSynthesisFilterFree_PQMF_MP3_32f(rec);
}

void FixedSynthesis(benchmark::State& state) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int32_t> dist(-(1 << 22), 1 << 22);
    std::vector<int32_t> in(32 * kSlots), vbuf(512, 0);
    for (int32_t& v : in) v = dist(rng);
    std::vector<int16_t> out(64);
    int32_t pos = 0;
    const int32_t mode = static_cast<int32_t>(state.range(0));
    TimeSlots(state, [&](int s) {
        zelsSynthPQMF_MP3_32s16s(&in[32 * s], out.data(), vbuf.data(), &pos, mode);
        benchmark::DoNotOptimize(out.data());
    });
}

BENCHMARK(FloatSynthesis)->ArgName("mode")->Arg(1)->Arg(2);
BENCHMARK(FixedSynthesis)->ArgName("mode")->Arg(1)->Arg(2);

}  // namespace
