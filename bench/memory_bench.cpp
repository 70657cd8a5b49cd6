// Fill and copy kernels against the C library's memset/memcpy/memmove on the same buffers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vector/memory_kernels.h"

namespace {

// 64-byte aligned buffer, touched once so page faults stay out of the timing.
struct Buffer {
    // aligned_alloc wants a size that is a multiple of the alignment. The expression rounds n + 64
    // up to a multiple of 64, so n = 64 gives 191 / 64 * 64 = 128 and n = 100 gives 192. The n +
    // 64 bytes set below therefore fit.
    explicit Buffer(size_t n) : p(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 127) / 64 * 64))) {
        std::memset(p, 1, n + 64);
    }
    ~Buffer() { std::free(p); }
    uint8_t* p;
};

// The product needs 64 bits: at 8 MiB per iteration, 256 iterations already reach 2^31. A copy
// counts its n bytes once, not once for the read and again for the write.
void SetBytes(benchmark::State& state, int64_t n) {
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

template <typename Fn>
void RunFill(benchmark::State& state, Fn fn) {
    const int32_t n = int32_t(state.range(0));
    Buffer dst{size_t(n)};
    for (auto _ : state) {
        fn(dst.p, n);
        // Makes the compiler treat the written memory as observed, so it cannot drop the stores of
        // one iteration because the next overwrites them.
        benchmark::ClobberMemory();
    }
    SetBytes(state, n);
}

template <typename Fn>
void RunCopy(benchmark::State& state, Fn fn) {
    const int32_t n = int32_t(state.range(0));
    // Two separate allocations never overlap, so the move and alias-aware kernels are timed on
    // disjoint buffers only.
    Buffer src{size_t(n)}, dst{size_t(n)};
    for (auto _ : state) {
        fn(src.p, dst.p, n);
        benchmark::ClobberMemory();
    }
    SetBytes(state, n);
}

void BM_ZeroBytes(benchmark::State& s) { RunFill(s, [](uint8_t* d, int32_t n) { zel::ZeroBytes(d, n); }); }
void BM_memset_zero(benchmark::State& s) {
    RunFill(s, [](uint8_t* d, int32_t n) { benchmark::DoNotOptimize(std::memset(d, 0, size_t(n))); });
}
void BM_FillBytes(benchmark::State& s) { RunFill(s, [](uint8_t* d, int32_t n) { zel::FillBytes(2, d, n); }); }
void BM_memset_fill(benchmark::State& s) {
    RunFill(s, [](uint8_t* d, int32_t n) { benchmark::DoNotOptimize(std::memset(d, 2, size_t(n))); });
}
// The count is in 32-bit elements: n = 64 bytes becomes 16. The registered sizes are multiples of
// 4, so the byte rate stays exact.
void BM_Fill32(benchmark::State& s) { RunFill(s, [](uint8_t* d, int32_t n) { zel::Fill32(0, d, n / 4); }); }
void BM_CopyBytes(benchmark::State& s) {
    RunCopy(s, [](const uint8_t* a, uint8_t* b, int32_t n) { zel::CopyBytes(a, b, n); });
}
void BM_CopyBytesAliasAware(benchmark::State& s) {
    RunCopy(s, [](const uint8_t* a, uint8_t* b, int32_t n) { zel::CopyBytesAliasAware(a, b, n); });
}
void BM_memcpy(benchmark::State& s) {
    RunCopy(s, [](const uint8_t* a, uint8_t* b, int32_t n) { benchmark::DoNotOptimize(std::memcpy(b, a, size_t(n))); });
}
void BM_MoveBytes(benchmark::State& s) {
    RunCopy(s, [](const uint8_t* a, uint8_t* b, int32_t n) { zel::MoveBytes(a, b, n); });
}
void BM_memmove(benchmark::State& s) {
    RunCopy(s, [](const uint8_t* a, uint8_t* b, int32_t n) { benchmark::DoNotOptimize(std::memmove(b, a, size_t(n))); });
}

// Expands to chained calls after BENCHMARK(...), giving each kernel and its C library counterpart
// the same sizes. The largest, 8 MiB, fits the int32_t lengths used above.
#define ZEL_MEMORY_SIZES ->Arg(64)->Arg(4096)->Arg(256 * 1024)->Arg(8 * 1024 * 1024)
BENCHMARK(BM_ZeroBytes) ZEL_MEMORY_SIZES;
BENCHMARK(BM_memset_zero) ZEL_MEMORY_SIZES;
BENCHMARK(BM_FillBytes) ZEL_MEMORY_SIZES;
BENCHMARK(BM_memset_fill) ZEL_MEMORY_SIZES;
BENCHMARK(BM_Fill32) ZEL_MEMORY_SIZES;
BENCHMARK(BM_CopyBytes) ZEL_MEMORY_SIZES;
BENCHMARK(BM_CopyBytesAliasAware) ZEL_MEMORY_SIZES;
BENCHMARK(BM_memcpy) ZEL_MEMORY_SIZES;
BENCHMARK(BM_MoveBytes) ZEL_MEMORY_SIZES;
BENCHMARK(BM_memmove) ZEL_MEMORY_SIZES;

}  // namespace
