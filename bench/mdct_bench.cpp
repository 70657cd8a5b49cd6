// Float MDCT exports against an MDCT built on fftwf: the same fold and rotations around an
// FFTW_MEASURE complex FFT of N/4 points, on the same data.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/paired_timing.h"
#include "zelac.h"

namespace {

// The peer: a straightforward MDCT of N points over fftwf.
class FftwMdct {
public:
    FftwMdct(int N, bool forward) : N_(N), M_(N / 4), forward_(forward), sin_(M_), cos_(M_) {
        const double g = forward ? std::sqrt(2.0) : 1.0 / std::sqrt(N / 2.0);
        for (int k = 0; k < M_; ++k) {
            const double angle = 2.0 * 3.14159265358979323846 * (k + 0.125) / N;
            sin_[k] = static_cast<float>(g * std::sin(angle));
            cos_[k] = static_cast<float>(g * std::cos(angle));
        }
        z_ = static_cast<float*>(fftwf_malloc(sizeof(float) * 2 * M_));
        plan_ = fftwf_plan_dft_1d(M_, reinterpret_cast<fftwf_complex*>(z_),
                                  reinterpret_cast<fftwf_complex*>(z_), FFTW_FORWARD, FFTW_MEASURE);
    }
    ~FftwMdct() {
        fftwf_destroy_plan(plan_);
        fftwf_free(z_);
    }

    void Run(const float* src, float* dst) {
        const int q = M_, half = N_ / 2;
        for (int k = 0; k < M_; ++k) {
            float a, b;
            if (forward_) {
                const int n0 = 2 * k, n1 = half - 1 - 2 * k;
                a = n0 < q ? -src[3 * q + n0] - src[3 * q - 1 - n0] : src[n0 - q] - src[3 * q - 1 - n0];
                b = n1 < q ? -src[3 * q + n1] - src[3 * q - 1 - n1] : src[n1 - q] - src[3 * q - 1 - n1];
            } else {
                a = src[2 * k];
                b = src[half - 1 - 2 * k];
            }
            z_[2 * k] = cos_[k] * a + sin_[k] * b;
            z_[2 * k + 1] = cos_[k] * b - sin_[k] * a;
        }
        fftwf_execute(plan_);
        for (int k = 0; k < M_; ++k) {
            const float P = z_[2 * k], Q = z_[2 * k + 1];
            if (forward_) {
                dst[2 * k] = cos_[k] * P + sin_[k] * Q;
                dst[half - 1 - 2 * k] = sin_[k] * P - cos_[k] * Q;
            } else {
                const float re = cos_[k] * P + sin_[k] * Q, im = cos_[k] * Q - sin_[k] * P;
                if (2 * k < q) {
                    dst[q - 1 - 2 * k] = -im;
                    dst[3 * q + 2 * k] = -re;
                } else {
                    dst[2 * k - q] = re;
                    dst[5 * q - 1 - 2 * k] = im;
                }
            }
        }
        if (!forward_) {
            for (int m = 0; m < q; ++m) {
                dst[q + m] = -dst[q - 1 - m];
                dst[3 * q - 1 - m] = dst[3 * q + m];
            }
        }
    }

private:
    int N_, M_;
    bool forward_;
    std::vector<float> sin_, cos_;
    float* z_;
    fftwf_plan plan_;
};

void MdctVsFftw(benchmark::State& state, bool forward) {
    const int32_t N = static_cast<int32_t>(state.range(0));
    std::vector<float> src(N), dst(N);
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (float& v : src) v = dist(gen);

    MdctForwardSpec32f* fwd = nullptr;
    MdctInverseSpec32f* inv = nullptr;
    if ((forward ? zelsMDCTFwdInitAlloc_32f(&fwd, N) : zelsMDCTInvInitAlloc_32f(&inv, N)) != StatusOk) {
        state.SkipWithError("MDCT InitAlloc failed");
        return;
    }
    int32_t bufSize = 0;
    if (forward)
        zelsMDCTFwdGetBufSize_32f(fwd, &bufSize);
    else
        zelsMDCTInvGetBufSize_32f(inv, &bufSize);
    std::vector<uint8_t> buffer(bufSize);
    FftwMdct peer(N, forward);

    zelbench::TimeAgainstPeer(
        state, std::max(1, 65536 / N),
        [&] {
            if (forward)
                zelsMDCTFwd_32f(src.data(), dst.data(), fwd, buffer.data());
            else
                zelsMDCTInv_32f(src.data(), dst.data(), inv, buffer.data());
            benchmark::DoNotOptimize(dst.data());
        },
        [&] {
            peer.Run(src.data(), dst.data());
            benchmark::DoNotOptimize(dst.data());
        });
    if (forward)
        zelsMDCTFwdFree_32f(fwd);
    else
        zelsMDCTInvFree_32f(inv);
}

void MdctForwardVsFftw(benchmark::State& state) { MdctVsFftw(state, true); }
void MdctInverseVsFftw(benchmark::State& state) { MdctVsFftw(state, false); }

BENCHMARK(MdctForwardVsFftw)->Arg(36)->Arg(256)->Arg(2048)->UseManualTime();
BENCHMARK(MdctInverseVsFftw)->Arg(36)->Arg(256)->Arg(2048)->UseManualTime();

}  // namespace
