// One DTS synthesis call (32 sub-band samples) against the same bank written plainly over an
// fftwf REDFT11 plan of 32 points (the DCT-IV, times 2) with the same windowing.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench/fftw_buffers.h"
#include "bench/paired_timing.h"
#include "qmf/dts_prototypes.h"
#include "zelac.h"

namespace {

class PlainDtsBank {
public:
    PlainDtsBank() : in_(32), out_(32) {
        plan_ = fftwf_plan_r2r_1d(32, in_.get(), out_.get(), FFTW_REDFT11, FFTW_MEASURE);
        std::memset(memory_, 0, sizeof memory_);
        std::memset(carry_, 0, sizeof carry_);
    }
    ~PlainDtsBank() { fftwf_destroy_plan(plan_); }
    void Run(const float* x, float* y, const float* coef) {
        std::memcpy(in_.get(), x, 32 * sizeof(float));
        fftwf_execute(plan_);
        const float* d = out_.get();  // 2 D(n)
        const float s = 0.125f / std::sqrt(2.0f);
        for (int j = 0; j < 16; ++j) {
            memory_[j] = s * (d[j] - d[31 - j]);
            memory_[16 + j] = -s * (d[j] + d[31 - j]);
        }
        float next[32];
        for (int j = 0; j < 16; ++j) {
            float lo = carry_[j], hi = 0, cLo = 0, cHi = 0;
            for (int c = 0; c < 16; c += 2) {
                const float a = memory_[32 * c + j], b = memory_[32 * c + 16 + j];
                lo += coef[32 * c + j] * a;
                hi += coef[32 * c + 16 + j] * a;
                cLo += coef[32 * c + 32 + j] * b;
                cHi += coef[32 * c + 48 + j] * b;
            }
            y[j] = lo;
            y[31 - j] = carry_[16 + j] - hi;
            next[j] = cLo;
            next[16 + j] = cHi;
        }
        std::memcpy(carry_, next, sizeof next);
        std::memmove(memory_ + 32, memory_, 480 * sizeof(float));
    }

private:
    zelbench::FftwFloats in_, out_;
    fftwf_plan plan_;
    float memory_[512];
    float carry_[32];
};

void DtsSynthesisVsFftw(benchmark::State& state) {
    int32_t size = 0;
    zelsSynthesisFilterGetSize_DTS_32f(&size);
    std::vector<uint8_t> mem(size);
    zelsSynthesisFilterInit_DTS_32f(mem.data());
    auto* bank = reinterpret_cast<DtsSynthesisState*>(mem.data());
    PlainDtsBank peer;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> x(32), y(32), z(32);
    for (float& v : x) v = u(rng);
    const int type = static_cast<int>(state.range(0));
    const float* coef = type ? zel::DtsPrototypePerfect : zel::DtsPrototypeNonPerfect;
    // The peer must compute the same bank.
    double worst = 0;
    for (int t = 0; t < 20; ++t) {
        zelsSynthesisFilter_DTS_32f(x.data(), y.data(), type, bank);
        peer.Run(x.data(), z.data(), coef);
        for (int j = 0; j < 32; ++j) worst = std::max(worst, double(std::fabs(y[j] - z[j])));
    }
    if (worst > 1e-6) state.SkipWithError("peer disagrees");
    zelbench::TimeAgainstPeer(
        state, 256, [&] { zelsSynthesisFilter_DTS_32f(x.data(), y.data(), type, bank); },
        [&] { peer.Run(x.data(), z.data(), coef); });
    benchmark::DoNotOptimize(y.data());
    benchmark::DoNotOptimize(z.data());
}

BENCHMARK(DtsSynthesisVsFftw)->Arg(0)->Arg(1)->UseManualTime();

}  // namespace
