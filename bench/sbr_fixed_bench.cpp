// The fixed-point SBR banks, one slot per call, against the float banks written plainly over
// fftwf (bench/sbr_float_*_peer.h) on one slot of the same samples: analysis with kx 32,
// 64-band and down-sampled synthesis.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/paired_timing.h"
#include "bench/sbr_bench_data.h"
#include "bench/sbr_float_analysis_peer.h"
#include "bench/sbr_float_synthesis_peer.h"
#include "zelac.h"

namespace {

constexpr int kBatch = 256;

// The same seed gives the same sequence on a given standard library. Both -bound and bound can
// occur, so bound must not be negative.
std::vector<int32_t> Ints(int n, int32_t bound, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> d(-bound, bound);
    std::vector<int32_t> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

using zelbench::SbrWindow;

void FixedAnalysisVsFftw(benchmark::State& state) {
    const bool hq = state.range(0) == 1;
    int32_t size = 0;
    zelsAnalysisFilterGetSize_SBRHQ_32s32sc(&size);
    std::vector<uint8_t> mem(size);
    (hq ? zelsAnalysisFilterInit_SBRHQ_32s32sc : zelsAnalysisFilterInit_SBRLP_32s)(mem.data());
    // Values stay within 2^29, a quarter of the 32-bit range, which leaves two bits of headroom.
    // The peer gets the same numbers converted to float, without rescaling.
    const std::vector<int32_t> src = Ints(32, 1 << 29, 1);
    const std::vector<float> fsrc(src.begin(), src.end()), w = SbrWindow(true);
    std::vector<int32_t> out(64);
    std::vector<float> rows(64);
    // The peer keeps its 320-sample delay line between calls, so after ten calls with this one
    // slot of 32 samples the line is full of repeats of it.
    zelbench::PlainAnalysis peer(!hq);
    zelbench::TimeAgainstPeer(
        state, kBatch,
        [&] {
            // mem is plain bytes, so the cast must name the state type of the form that was
            // initialised above.
            if (hq) {
                zelsAnalysisFilter_SBRHQ_32s32sc(
                    src.data(), reinterpret_cast<zelComplex32s*>(out.data()), 32,
                    reinterpret_cast<SbrAnalysisStateHq32s*>(mem.data()));
            } else {
                zelsAnalysisFilter_SBRLP_32s(src.data(), out.data(), 32,
                                             reinterpret_cast<SbrAnalysisStateLp32s*>(mem.data()));
            }
        },
        [&] { peer.Run(fsrc.data(), w.data(), 1, rows.data()); });
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(rows.data());
}

// range(0): 0 64-band HQ, 1 64-band LP, 2 down-sampled HQ, 3 down-sampled LP.
void FixedSynthesisVsFftw(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    // The upper bit picks the rate and the lower bit the form, so kind 3 is down-sampled and real.
    const bool down = kind >= 2, complex = kind % 2 == 0;
    const int bands = down ? 32 : 64;
    int32_t size = 0;
    (down ? zelsSynthesisDownFilterGetSize_SBRHQ_32sc32s
          : zelsSynthesisFilterGetSize_SBRHQ_32sc32s)(&size);
    std::vector<uint8_t> mem(size);
    // The order must follow kind, as must the cases of the switch below; otherwise a state would
    // be set up for one bank and run by another.
    ZelStatus (*init[4])(uint8_t*) = {
        zelsSynthesisFilterInit_SBRHQ_32sc32s, zelsSynthesisFilterInit_SBRLP_32s,
        zelsSynthesisDownFilterInit_SBRHQ_32sc32s, zelsSynthesisDownFilterInit_SBRLP_32s};
    init[kind](mem.data());
    const std::vector<int32_t> src = Ints(2 * bands, 1 << 27, 2);
    std::vector<float> re(bands), im(bands);
    for (int k = 0; k < bands; ++k) {
        // Both sides must see the same bands: complex band k = 3 is src[6] and src[7], real band 3
        // is src[3]. The imaginary row is filled in either case, and the peer ignores it in real
        // form.
        re[k] = static_cast<float>(complex ? src[2 * k] : src[k]);
        im[k] = static_cast<float>(src[2 * k + 1]);
    }
    // The peer takes its slot count from the number of rows, so one entry here means one slot per
    // call.
    const std::vector<const float*> reRows{re.data()}, imRows{im.data()};
    const std::vector<float> w = SbrWindow(down);
    std::vector<int32_t> out(bands);
    std::vector<float> fout(bands);
    zelbench::PlainSynthesis peer(down, !complex);
    auto* h = mem.data();
    zelbench::TimeAgainstPeer(
        state, kBatch,
        [&] {
            const auto* c = reinterpret_cast<const zelComplex32s*>(src.data());
            switch (kind) {
                case 0:
                    zelsSynthesisFilter_SBRHQ_32sc32s(c, out.data(),
                                                      reinterpret_cast<SbrSynthesisStateHq32s*>(h));
                    break;
                case 1:
                    zelsSynthesisFilter_SBRLP_32s(src.data(), out.data(),
                                                  reinterpret_cast<SbrSynthesisStateLp32s*>(h));
                    break;
                case 2:
                    zelsSynthesisDownFilter_SBRHQ_32sc32s(
                        c, out.data(), reinterpret_cast<SbrDownSynthesisStateHq32s*>(h));
                    break;
                default:
                    zelsSynthesisDownFilter_SBRLP_32s(
                        src.data(), out.data(), reinterpret_cast<SbrDownSynthesisStateLp32s*>(h));
                    break;
            }
        },
        [&] { peer.Run(reRows, imRows, w.data(), fout.data()); });
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(fout.data());
}

// Argument 1 runs the HQ form and 0 the LP form.
BENCHMARK(FixedAnalysisVsFftw)->Arg(1)->Arg(0)->UseManualTime();
// DenseRange includes both ends, so kinds 0 to 3 all run.
BENCHMARK(FixedSynthesisVsFftw)->DenseRange(0, 3)->UseManualTime();

}  // namespace
