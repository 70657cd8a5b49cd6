// Stereo Join (both variants) and stereo interleaving at MP3 and AAC frame sizes, each against a
// plain C++ loop on the same aligned buffers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "frame/export_impls.h"

namespace {

// Measures float-to-int16 stereo joining, interleaving and deinterleaving, kernel and plain loop
// in separate benchmarks. Rows owns the aligned channel buffers and an interleaved copy of the
// same samples, all filled before timing starts. Each benchmark hands its work as a lambda to
// Frames, which runs the timed loop and counts throughput. Deinterleaving writes back into the
// rows the values they already hold, so the data stays the same from one iteration to the next.
template <typename T>
struct Rows {
    explicit Rows(int32_t len) : len(len) {
        std::mt19937 rng(7);
        for (int c = 0; c < 2; ++c) {
            // The byte count is rounded up to a multiple of 64 because aligned_alloc may require a
            // size that is a multiple of the alignment.
            row[c] =
                static_cast<T*>(std::aligned_alloc(64, (sizeof(T) * size_t(len) + 63) / 64 * 64));
            // For int16_t the divisor T(1.7) becomes 1, leaving values from -30000 to 29999. For
            // float it stays 1.7, which gives fractions within about 17647 either way, so the Join
            // inputs need rounding but never saturate.
            for (int32_t i = 0; i < len; ++i) row[c][i] = T(int(rng() % 60000) - 30000) / T(1.7);
        }
        out = static_cast<T*>(std::aligned_alloc(64, (2 * sizeof(T) * size_t(len) + 63) / 64 * 64));
        interleaved =
            static_cast<T*>(std::aligned_alloc(64, (2 * sizeof(T) * size_t(len) + 63) / 64 * 64));
        for (int32_t i = 0; i < 2 * len; ++i) interleaved[i] = row[i % 2][i / 2];
    }
    ~Rows() {
        std::free(row[0]);
        std::free(row[1]);
        std::free(out);
        std::free(interleaved);
    }
    int32_t len;
    T* row[2];
    T* out;
    T* interleaved;
};

template <typename Fn>
void Frames(benchmark::State& state, Fn fn) {
    for (auto _ : state) {
        fn();
        // Makes the compiler assume the output is read, so the stores cannot be dropped.
        benchmark::ClobberMemory();
    }
    // An item is one sample per channel: a stereo frame of length 1152 counts as 1152, not 2304.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Plain reference of the Join conversion: round to nearest even, saturate, NaN gives 0.
int16_t PlainSample(float x) {
    // Only NaN differs from itself; it has to leave here, since lrintf has no defined result for
    // it.
    if (!(x == x)) return 0;
    if (x >= 32767.0f) return 32767;
    if (x <= -32768.0f) return -32768;
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. The two limits above keep the
    // result within int16_t.
    return int16_t(std::lrintf(x));
}

template <decltype(::zelsJoin_32f16s_D2L)* Join>
void BM_JoinStereo(benchmark::State& state) {
    Rows<float> r(int32_t(state.range(0)));
    std::vector<int16_t> dst(2 * size_t(r.len));
    const float* rows[2] = {r.row[0], r.row[1]};
    Frames(state, [&] { Join(rows, 2, r.len, dst.data()); });
}

void BM_JoinStereoPlain(benchmark::State& state) {
    Rows<float> r(int32_t(state.range(0)));
    std::vector<int16_t> dst(2 * size_t(r.len));
    Frames(state, [&] {
        for (int32_t i = 0; i < r.len; ++i) {
            dst[2 * size_t(i)] = PlainSample(r.row[0][i]);
            dst[2 * size_t(i) + 1] = PlainSample(r.row[1][i]);
        }
    });
}

template <typename T, bool kKernel>
void BM_InterleaveStereo(benchmark::State& state) {
    Rows<T> r(int32_t(state.range(0)));
    const T* rows[2] = {r.row[0], r.row[1]};
    Frames(state, [&] {
        // The branches must be constexpr: the discarded ones are not instantiated, so float rows
        // are never passed to the 16-bit kernel.
        if constexpr (!kKernel) {
            for (int32_t i = 0; i < r.len; ++i) {
                r.out[2 * i] = r.row[0][i];
                r.out[2 * i + 1] = r.row[1][i];
            }
        } else if constexpr (sizeof(T) == 2) {
            zel::zelsInterleave_16s(rows, 2, r.len, r.out);
        } else {
            zel::zelsInterleave_32f(rows, 2, r.len, r.out);
        }
    });
}

template <typename T, bool kKernel>
void BM_DeinterleaveStereo(benchmark::State& state) {
    Rows<T> r(int32_t(state.range(0)));
    T* rows[2] = {r.row[0], r.row[1]};
    Frames(state, [&] {
        if constexpr (!kKernel) {
            for (int32_t i = 0; i < r.len; ++i) {
                r.row[0][i] = r.interleaved[2 * i];
                r.row[1][i] = r.interleaved[2 * i + 1];
            }
        } else if constexpr (sizeof(T) == 2) {
            zel::zelsDeinterleave_16s(r.interleaved, 2, r.len, rows);
        } else {
            zel::zelsDeinterleave_32f(r.interleaved, 2, r.len, rows);
        }
    });
}

// Starts without an arrow because each use writes "->PCM_SIZES".
#define PCM_SIZES Arg(1152)->Arg(2048)

BENCHMARK(BM_JoinStereo<zel::q5::zelsJoin_32f16s_D2L>)->Name("JoinStereo/q5")->PCM_SIZES;
BENCHMARK(BM_JoinStereo<zel::j5::zelsJoin_32f16s_D2L>)->Name("JoinStereo/j5")->PCM_SIZES;
BENCHMARK(BM_JoinStereoPlain)->Name("JoinStereo/plain")->PCM_SIZES;
BENCHMARK(BM_InterleaveStereo<int16_t, true>)->Name("Interleave16s/kernel")->PCM_SIZES;
BENCHMARK(BM_InterleaveStereo<int16_t, false>)->Name("Interleave16s/plain")->PCM_SIZES;
BENCHMARK(BM_InterleaveStereo<float, true>)->Name("Interleave32f/kernel")->PCM_SIZES;
BENCHMARK(BM_InterleaveStereo<float, false>)->Name("Interleave32f/plain")->PCM_SIZES;
BENCHMARK(BM_DeinterleaveStereo<int16_t, true>)->Name("Deinterleave16s/kernel")->PCM_SIZES;
BENCHMARK(BM_DeinterleaveStereo<int16_t, false>)->Name("Deinterleave16s/plain")->PCM_SIZES;
BENCHMARK(BM_DeinterleaveStereo<float, true>)->Name("Deinterleave32f/kernel")->PCM_SIZES;
BENCHMARK(BM_DeinterleaveStereo<float, false>)->Name("Deinterleave32f/plain")->PCM_SIZES;

}  // namespace
