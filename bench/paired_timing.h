// Times our kernel and a peer's on the same data in one benchmark: each iteration runs a batch of
// ours, then a batch of theirs. The reported (manual) time is that of our batch; the counters give
// the time of one call of ours (`ours_ns`) and of the peer's (`peer_ns`), and their ratio.
#ifndef ZELAC_BENCH_PAIRED_TIMING_H
#define ZELAC_BENCH_PAIRED_TIMING_H

#include <benchmark/benchmark.h>

#include <chrono>

namespace zelbench {

template <typename Ours, typename Peer>
void TimeAgainstPeer(benchmark::State& state, int batch, Ours&& ours, Peer&& peer) {
    using Clock = std::chrono::steady_clock;
    double oursTotal = 0.0, peerTotal = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int b = 0; b < batch; ++b) ours();
        const auto t1 = Clock::now();
        for (int b = 0; b < batch; ++b) peer();
        const auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        oursTotal += a;
        peerTotal += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    const double calls = static_cast<double>(state.iterations()) * batch;
    state.counters["ours_ns"] = oursTotal / calls * 1e9;
    state.counters["peer_ns"] = peerTotal / calls * 1e9;
    state.counters["ratio"] = oursTotal / peerTotal;
}

}  // namespace zelbench

#endif  // ZELAC_BENCH_PAIRED_TIMING_H
