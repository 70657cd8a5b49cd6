// The power-law exports at MP3 (576) and AAC (1024) frame sizes, each against a plain libm loop
// computing the same power on the same aligned buffers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zelac.h"

namespace {

// Compares the 3/4 and 4/3 power kernels with libm loops over identical input. Run allocates
// aligned source and destination buffers, fills the source once through the given function, and
// then times a lambda that converts the whole buffer per iteration. The fill functions use fixed
// seeds, so a kernel and its libm counterpart see the same values.
template <typename T>
struct Aligned {
    // The 16 spare elements leave room for data() to move the start forward by up to 15 bytes,
    // even with two-byte elements.
    explicit Aligned(size_t n) : v(n + 16) {}
    // Rounds the address up to a multiple of 16: one ending in 0x08 moves to 0x10, and one already
    // aligned stays put.
    T* data() { return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(v.data()) + 15) & ~uintptr_t(15)); }
    std::vector<T> v;
};

// Spectral-looking inputs: magnitudes spread over many octaves, both signs.
void FillFloats(float* p, int n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> e(-4.0f, 14.0f);
    // Magnitudes run from 1/16 to 16384, and odd indices are negative.
    for (int i = 0; i < n; ++i) p[i] = std::exp2(e(rng)) * (i % 2 ? -1.0f : 1.0f);
}

// Quantised values: mostly small, some zeros, a few large.
void FillQuantised(int16_t* p, int n, int limit) {
    std::mt19937 rng(2);
    std::geometric_distribution<int> g(0.2);
    for (int i = 0; i < n; ++i) {
        // With p = 0.2 about one value in five is zero and the mean is 4; the limit only cuts off
        // the rare long tail.
        const int v = std::min(g(rng), limit);
        p[i] = static_cast<int16_t>(rng() % 2 ? -v : v);
    }
}

template <typename In, typename Out, typename Fill, typename Fn>
void Run(benchmark::State& state, Fill fill, Fn fn) {
    const int n = int(state.range(0));
    Aligned<In> src(n);
    Aligned<Out> dst(n);
    fill(src.data(), n);
    for (auto _ : state) {
        fn(src.data(), dst.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void FloatInputs(float* p, int n) { FillFloats(p, n); }
void QuantisedInputs(int16_t* p, int n) { FillQuantised(p, n, 8206); }
void SpectralInt16(int16_t* p, int n) {
    std::mt19937 rng(3);
    // Keeps the low 16 bits, so the full range including -32768 can occur.
    for (int i = 0; i < n; ++i) p[i] = static_cast<int16_t>(rng());
}

void BM_Pow34_32f(benchmark::State& s) {
    Run<float, float>(s, FloatInputs, [](const float* a, float* b, int n) { zelsPow34_32f(a, b, n); });
}
void BM_Pow34_32f_libm(benchmark::State& s) {
    Run<float, float>(s, FloatInputs, [](const float* a, float* b, int n) {
        for (int i = 0; i < n; ++i) b[i] = std::pow(std::fabs(a[i]), 0.75f);
    });
}
void BM_Pow34_32f16s(benchmark::State& s) {
    Run<float, int16_t>(s, FloatInputs, [](const float* a, int16_t* b, int n) { zelsPow34_32f16s(a, b, n); });
}
void BM_Pow34_32f16s_libm(benchmark::State& s) {
    Run<float, int16_t>(s, FloatInputs, [](const float* a, int16_t* b, int n) {
        // The cap keeps the rounded value within int16_t. These inputs stay at or below 16384,
        // whose power is about 1448, so here it adds its cost without changing a result.
        for (int i = 0; i < n; ++i) b[i] = static_cast<int16_t>(std::lrint(std::fmin(std::pow(std::fabs(a[i]), 0.75f), 31623.0f)));
    });
}
void BM_Pow34_16s_Sfs(benchmark::State& s) {
    Run<int16_t, int16_t>(s, SpectralInt16, [](const int16_t* a, int16_t* b, int n) { zelsPow34_16s_Sfs(a, 0, b, 0, n); });
}
void BM_Pow34_16s_libm(benchmark::State& s) {
    Run<int16_t, int16_t>(s, SpectralInt16, [](const int16_t* a, int16_t* b, int n) {
        // Going to double before fabs makes the magnitude of -32768 representable.
        for (int i = 0; i < n; ++i) b[i] = static_cast<int16_t>(std::lrint(std::pow(std::fabs(double(a[i])), 0.75)));
    });
}
void BM_Pow43_16s32f(benchmark::State& s) {
    Run<int16_t, float>(s, QuantisedInputs, [](const int16_t* a, float* b, int n) { zelsPow43_16s32f(a, b, n); });
}
void BM_Pow43_16s32f_libm(benchmark::State& s) {
    Run<int16_t, float>(s, QuantisedInputs, [](const int16_t* a, float* b, int n) {
        // The power is taken of the magnitude and the sign put back afterwards, so -8 gives -16.
        for (int i = 0; i < n; ++i) b[i] = std::copysign(std::pow(std::fabs(float(a[i])), 4.0f / 3.0f), float(a[i]));
    });
}
// 49 bands of about 12 elements (a long MP3/AAC-like layout), one scale factor each.
void BM_Pow43Scale_16s32s_Sf(benchmark::State& s) {
    Run<int16_t, int32_t>(s, QuantisedInputs, [](const int16_t* a, int32_t* b, int n) {
        static int32_t offsets[50];
        static int16_t sf[49];
        // Integer division spreads the remainder over the bands: for n = 576 the offsets begin 0,
        // 11, 23, 35 and end exactly at 576. The tables depend on n and are refilled in each timed
        // call.
        for (int i = 0; i <= 49; ++i) offsets[i] = i * n / 49;
        for (int i = 0; i < 49; ++i) sf[i] = int16_t(i % 13);
        zelsPow43Scale_16s32s_Sf(a, b, sf, offsets, 0, 49, 1, 0);
    });
}
void BM_Pow43Scale_libm(benchmark::State& s) {
    Run<int16_t, int32_t>(s, QuantisedInputs, [](const int16_t* a, int32_t* b, int n) {
        for (int band = 0; band < 49; ++band) {
            // Same factor pattern as sf above, in quarter-octave steps: band 4 is scaled by 2,
            // band 12 by 8.
            const double f = std::exp2((band % 13) / 4.0);
            for (int i = band * n / 49; i < (band + 1) * n / 49; ++i) {
                // The cast truncates toward zero. The largest case, 8206 to the 4/3 times 8, is
                // about 1.3 million and fits easily.
                b[i] = int32_t(std::copysign(std::pow(std::fabs(double(a[i])), 4.0 / 3.0) * f, double(a[i])));
            }
        }
    });
}

}  // namespace

BENCHMARK(BM_Pow34_32f)->Arg(576)->Arg(1024);
BENCHMARK(BM_Pow34_32f_libm)->Arg(576)->Arg(1024);
BENCHMARK(BM_Pow34_32f16s)->Arg(576)->Arg(1024);
BENCHMARK(BM_Pow34_32f16s_libm)->Arg(576)->Arg(1024);
BENCHMARK(BM_Pow34_16s_Sfs)->Arg(576)->Arg(1024);
BENCHMARK(BM_Pow34_16s_libm)->Arg(576)->Arg(1024);
BENCHMARK(BM_Pow43_16s32f)->Arg(576)->Arg(1024);
BENCHMARK(BM_Pow43_16s32f_libm)->Arg(576)->Arg(1024);
BENCHMARK(BM_Pow43Scale_16s32s_Sf)->Arg(576)->Arg(1024);
BENCHMARK(BM_Pow43Scale_libm)->Arg(576)->Arg(1024);
