// One DTS synthesis call (32 sub-band samples) against the same bank written plainly over fftwf
// with the same windowing, the way an FFTW user writes it: the DCT-IV of 32 points through a
// 16-point complex plan between pre- and post-twiddles (FFTW's REDFT11 has no SIMD codelets), and
// a doubled delay line (each call's 32 values stored twice, 16 slots apart) read linearly instead
// of shifting the history by one slot per call.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "bench/fftw_buffers.h"
#include "bench/paired_timing.h"
#include "bench/sbr_float_analysis_peer.h"
#include "qmf/dts_prototypes.h"
#include "zelac.h"

namespace {

class PlainDtsBank {
public:
    PlainDtsBank() : z_(32) {
        plan_ = fftwf_plan_dft_1d(16, z_.complex(), z_.complex(), FFTW_FORWARD, FFTW_MEASURE);
        const double pi = 3.14159265358979323846;
        for (int n = 0; n < 16; ++n) {
            pre_[n] = std::polar(1.0f, float(-pi * (4 * n + 1) / 128.0));
            post_[n] = std::polar(1.0f, float(-pi * n / 32.0));
        }
        std::memset(memory_, 0, sizeof memory_);
        std::memset(carry_, 0, sizeof carry_);
    }
    ~PlainDtsBank() { fftwf_destroy_plan(plan_); }
    void Run(const float* x, float* y, const float* coef) {
        // D = DCT-IV(x): z[n] = (x[2n] + i x[31 - 2n]) e^(-i pi (4n + 1)/128), Z = FFT16(z),
        // u[k] = Z[k] e^(-i pi k/32), D[2k] = Re u[k], D[31 - 2k] = -Im u[k].
        fftwf_complex* z = z_.complex();
        for (int n = 0; n < 16; ++n) {
            const std::complex<float> v = zelbench::Mul(std::complex<float>(x[2 * n], x[31 - 2 * n]), pre_[n]);
            z[n][0] = v.real();
            z[n][1] = v.imag();
        }
        fftwf_execute(plan_);
        float d[32];
        for (int k = 0; k < 16; ++k) {
            const std::complex<float> u = zelbench::Mul(std::complex<float>(z[k][0], z[k][1]), post_[k]);
            d[2 * k] = u.real();
            d[31 - 2 * k] = -u.imag();
        }
        float* mem = memory_ + 32 * head_;  // slot c (c calls old) at mem + 32 c
        const float s = 0.25f / std::sqrt(2.0f);
        for (int j = 0; j < 16; ++j) {
            mem[j] = mem[512 + j] = s * (d[j] - d[31 - j]);
            mem[16 + j] = mem[528 + j] = -s * (d[j] + d[31 - j]);
        }
        float next[32];
        for (int j = 0; j < 16; ++j) {
            float lo = carry_[j], hi = 0, cLo = 0, cHi = 0;
            for (int c = 0; c < 16; c += 2) {
                const float a = mem[32 * c + j], b = mem[32 * c + 16 + j];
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
        head_ = (head_ + 15) % 16;
    }

private:
    zelbench::FftwFloats z_;
    fftwf_plan plan_;
    std::complex<float> pre_[16], post_[16];
    float memory_[1024];  // 16 slots of 32, twice
    float carry_[32];
    int head_ = 0;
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
