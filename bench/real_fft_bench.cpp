// The real FFT against fftwf r2c and the orthonormal DCT against fftwf REDFT10 / REDFT01 and
// against the same DCTs on a half-size complex fftwf plan (bench/fftw_fast_dct.h: FFTW's r2r
// kinds have no SIMD codelets), all FFTW_MEASURE plans on the same aligned data. Counters:
// ours_ns, peer_ns and ratio, our time over the peer's (the peers are unnormalised; the scaling
// is not timed for them).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/fftw_buffers.h"
#include "bench/fftw_fast_dct.h"
#include "bench/paired_timing.h"
#include "transform/complex_fft.h"
#include "transform/dct.h"
#include "transform/real_fft.h"

namespace {

using zelbench::FftwFloats;

// Times the library's real FFT and its forward and inverse DCT against FFTW on a shared source
// buffer. Each benchmark asks for the buffer sizes, initialises a spec in memory it owns, creates
// the FFTW plan, and only then fills the source and starts timing. All setup lies outside the
// measured batches, and a failed initialisation skips the run before a plan exists.
int BatchFor(int n) { return zelbench::BatchFor(n, 1 << 15); }

void RealFftForwardVsFftw(benchmark::State& state) {
    const int32_t order = static_cast<int32_t>(state.range(0));
    // The argument is the base-2 logarithm of the length: 8 means 256 points and 11 means 2048.
    const int n = 1 << order;
    int32_t s = 0, i = 0, w = 0;
    zel::RealFftGetSize(order, zel::FftNormNone, 0, &s, &i, &w);
    // The extra byte keeps a buffer non-empty, with a usable data() pointer, when the reported
    // size is 0.
    std::vector<uint8_t> specMem(s), initMem(i + 1), workMem(w + 1);
    zel::RealFftSpec* spec = nullptr;
    if (zel::RealFftInit(&spec, order, zel::FftNormNone, 0, specMem.data(), initMem.data()) !=
        StatusOk) {
        state.SkipWithError("RealFftInit failed");
        return;
    }
    FftwFloats src(n), dst(n), fftwOut(n);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, src.get(), fftwOut.complex(),
                                            FFTW_MEASURE | FFTW_PRESERVE_INPUT);
    // Has to follow planning: FFTW_MEASURE runs trial transforms and overwrites the arrays.
    src.Randomize(1);
    zelbench::TimeAgainstPeer(
        state, BatchFor(n), [&] { zel::RealFftForward(src.get(), dst.get(), spec, workMem.data()); },
        [&] { fftwf_execute(plan); });
    benchmark::DoNotOptimize(dst.get());
    fftwf_destroy_plan(plan);
}

// kForward selects the direction on both sides; kComplexPlanPeer selects the peer, either FFTW's
// own r2r plan or FastDct.
template <bool kForward, bool kComplexPlanPeer>
void DctVsFftw(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    int32_t s = 0, i = 0, w = 0;
    zel::DctGetSize(n, 0, &s, &i, &w);
    std::vector<uint8_t> specMem(s), initMem(i + 1), workMem(w + 1);
    // Just one of the two is initialised, according to kForward; the other stays null and is never
    // passed to a transform.
    zel::DctForwardSpec* fwd = nullptr;
    zel::DctInverseSpec* inv = nullptr;
    const ZelStatus st = kForward ? zel::DctForwardInit(&fwd, n, 0, specMem.data(), initMem.data())
                                  : zel::DctInverseInit(&inv, n, 0, specMem.data(), initMem.data());
    if (st != StatusOk) {
        state.SkipWithError("DCT init failed");
        return;
    }
    FftwFloats src(n), dst(n), fftwOut(n);
    // REDFT10 is the DCT-II and REDFT01 the DCT-III, its inverse up to scaling. The plan is made
    // and destroyed even when FastDct is the timed peer.
    fftwf_plan plan = fftwf_plan_r2r_1d(n, src.get(), fftwOut.get(), kForward ? FFTW_REDFT10 : FFTW_REDFT01,
                                        FFTW_MEASURE | FFTW_PRESERVE_INPUT);
    zelbench::FastDct fast(n, !kForward);
    src.Randomize(2);
    uint8_t* work = workMem.data();
    zelbench::TimeAgainstPeer(
        state, BatchFor(n),
        [&] {
            // Resolved at compile time, so no direction test is added to the timed calls.
            if constexpr (kForward) zel::DctForward(src.get(), dst.get(), fwd, work);
            else zel::DctInverse(src.get(), dst.get(), inv, work);
        },
        [&] {
            if constexpr (kComplexPlanPeer) fast.Run(src.get(), fftwOut.get());
            else fftwf_execute(plan);
        });
    benchmark::DoNotOptimize(dst.get());
    benchmark::DoNotOptimize(fftwOut.get());
    fftwf_destroy_plan(plan);
}

// These arguments are orders, while those of the DCT benchmarks below are lengths.
BENCHMARK(RealFftForwardVsFftw)->Arg(8)->Arg(11)->UseManualTime();
BENCHMARK_TEMPLATE(DctVsFftw, true, false)
    ->Name("DctForwardVsFftwRedft10")->Arg(32)->Arg(64)->UseManualTime();
BENCHMARK_TEMPLATE(DctVsFftw, false, false)
    ->Name("DctInverseVsFftwRedft01")->Arg(32)->Arg(64)->UseManualTime();
BENCHMARK_TEMPLATE(DctVsFftw, true, true)
    ->Name("DctForwardVsComplexPlan")->Arg(32)->Arg(64)->UseManualTime();
BENCHMARK_TEMPLATE(DctVsFftw, false, true)
    ->Name("DctInverseVsComplexPlan")->Arg(32)->Arg(64)->UseManualTime();

}  // namespace
