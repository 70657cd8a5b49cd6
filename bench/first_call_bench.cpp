// First call against second call of the exports that read constant tables, each in a freshly
// loaded copy of libzelac.so: a table built lazily on first use (or a lock taken for it) shows
// as a first call far slower than the second. Every iteration loads the library, times one
// first call and one second call on the same data, and unloads it; `first_ns` and `second_ns`
// are their means and `ratio` their quotient. A fresh mapping also pays page faults on its
// first touch of code and tables, so a small ratio above 1 remains.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <vector>

#include "zelac.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLen = 1024;

struct Inputs {
    std::vector<int16_t> quantised = std::vector<int16_t>(kLen);
    std::vector<float> floats = std::vector<float>(kLen);
    std::vector<int16_t> exponents = std::vector<int16_t>(kLen);
    std::vector<float> outFloats = std::vector<float>(kLen);
    std::vector<int32_t> outInts = std::vector<int32_t>(kLen);
    std::vector<int16_t> outShorts = std::vector<int16_t>(kLen);
    Inputs() {
        for (int i = 0; i < kLen; ++i) {
            quantised[i] = static_cast<int16_t>((i * 37) % 8207 * (i % 2 ? -1 : 1));
            floats[i] = static_cast<float>(i % 200) * 0.75f;
            exponents[i] = static_cast<int16_t>(i % 40 - 20);
        }
    }
};

template <typename Fn>
Fn Lookup(void* lib, const char* name) {
    return reinterpret_cast<Fn>(dlsym(lib, name));
}

// One call of the export `name` through the library handle lib.
using Caller = void (*)(void* lib, const char* name, Inputs& in);

void CallPow43(void* lib, const char* name, Inputs& in) {
    auto fn = Lookup<decltype(&zelsPow43_16s32f)>(lib, name);
    fn(in.quantised.data(), in.outFloats.data(), kLen);
}
void CallPow43Scale(void* lib, const char* name, Inputs& in) {
    auto fn = Lookup<decltype(&zelsPow43Scale_16s32s_Sf)>(lib, name);
    static const int32_t offsets[3] = {0, 512, kLen};
    static const int16_t factors[2] = {3, 9};
    fn(in.quantised.data(), in.outInts.data(), factors, offsets, 0, 2, 1, 0);
}
void CallCalcSF(void* lib, const char* name, Inputs& in) {
    auto fn = Lookup<decltype(&zelsCalcSF_16s32f)>(lib, name);
    fn(in.exponents.data(), 0, in.outFloats.data(), kLen);
}
void CallSpread(void* lib, const char* name, Inputs& in) {
    auto fn = Lookup<decltype(&zelsSpread_16s_Sfs)>(lib, name);
    for (int i = 0; i < 64; ++i) fn(static_cast<int16_t>(i), 20, -2, &in.outShorts[i]);
}
void CallPow34(void* lib, const char* name, Inputs& in) {
    auto fn = Lookup<decltype(&zelsPow34_32f16s)>(lib, name);
    fn(in.floats.data(), in.outShorts.data(), kLen);
}
void CallMakeFloat(void* lib, const char* name, Inputs& in) {
    auto fn = Lookup<decltype(&zelsMakeFloat_16s32f)>(lib, name);
    fn(in.quantised.data(), in.exponents.data(), kLen, in.outFloats.data());
}

void FirstVersusSecond(benchmark::State& state, const char* name, Caller call) {
    Inputs in;
    double first = 0.0, second = 0.0;
    for (auto _ : state) {
        void* lib = dlopen(ZELAC_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr || dlsym(lib, name) == nullptr) {
            state.SkipWithError("cannot load the export");
            break;
        }
        const auto t0 = Clock::now();
        call(lib, name, in);
        const auto t1 = Clock::now();
        call(lib, name, in);
        const auto t2 = Clock::now();
        benchmark::ClobberMemory();
        dlclose(lib);
        const double a = std::chrono::duration<double>(t1 - t0).count();
        first += a;
        second += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_ns"] = first / n * 1e9;
    state.counters["second_ns"] = second / n * 1e9;
    state.counters["ratio"] = first / second;
}

// The load itself: dlopen of a fresh copy of libzelac.so (libzelcore and libstdc++ are already
// in the process), which runs the static initialisers that build the library's tables, then
// dlclose. `cpu_ms` is the process CPU time per load and unload.
void LoadAndUnload(benchmark::State& state) {
    double cpu = 0.0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        const auto t0 = Clock::now();
        void* lib = dlopen(ZELAC_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            state.SkipWithError("cannot load the library");
            break;
        }
        dlclose(lib);
        const auto t1 = Clock::now();
        cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations()) * 1e3;
}

}  // namespace

BENCHMARK(LoadAndUnload)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstVersusSecond, Pow43_16s32f, "zelsPow43_16s32f", CallPow43)
    ->UseManualTime()->Iterations(200);
BENCHMARK_CAPTURE(FirstVersusSecond, Pow43Scale_16s32s_Sf, "zelsPow43Scale_16s32s_Sf",
                  CallPow43Scale)->UseManualTime()->Iterations(200);
BENCHMARK_CAPTURE(FirstVersusSecond, CalcSF_16s32f, "zelsCalcSF_16s32f", CallCalcSF)
    ->UseManualTime()->Iterations(200);
BENCHMARK_CAPTURE(FirstVersusSecond, Spread_16s_Sfs, "zelsSpread_16s_Sfs", CallSpread)
    ->UseManualTime()->Iterations(200);
BENCHMARK_CAPTURE(FirstVersusSecond, Pow34_32f16s, "zelsPow34_32f16s", CallPow34)
    ->UseManualTime()->Iterations(200);
BENCHMARK_CAPTURE(FirstVersusSecond, MakeFloat_16s32f, "zelsMakeFloat_16s32f", CallMakeFloat)
    ->UseManualTime()->Iterations(200);
