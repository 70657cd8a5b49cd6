// The 16-bit forward MDCT (zelsMDCTFwd_16s_Sfs) at 256 and 2048 points against the float forward
// MDCT (zelsMDCTFwd_32f) on the same samples, and against a float MDCT built on fftwf (fold and
// rotations in plain loops around an FFTW_MEASURE plan of N/4 points). Each iteration times a
// batch of each back to back; the reported time is ours, `float_mdct_ns` and `fftw_mdct_ns` the
// peers', `ratio_float` and `ratio_fftw` our time over theirs. Where the float MDCT is not built
// yet its columns are left out.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zelac.h"

namespace {

using Clock = std::chrono::steady_clock;

// Float MDCT of N samples on an fftwf plan: fold and pre-rotate into N/4 complex values,
// transform, post-rotate into N/2 coefficients.
class FftwMdct {
public:
    explicit FftwMdct(int n) : n_(n), m_(n / 4), cs_(2 * m_) {
        z_ = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * m_));
        plan_ = fftwf_plan_dft_1d(m_, z_, z_, FFTW_FORWARD, FFTW_MEASURE);
        for (int k = 0; k < m_; ++k) {
            const double theta = 2 * M_PI * (k + 0.125) / n;
            cs_[2 * k] = static_cast<float>(std::sqrt(2.0) * std::cos(theta));
            cs_[2 * k + 1] = static_cast<float>(std::sqrt(2.0) * std::sin(theta));
        }
    }
    ~FftwMdct() {
        fftwf_destroy_plan(plan_);
        fftwf_free(z_);
    }
    void Run(const float* x, float* y) {
        const int n = n_;
        for (int k = 0; k < m_; ++k) {
            const int i = 2 * k, j = n / 2 - 1 - 2 * k;
            const float a =
                i < n / 4 ? -x[3 * n / 4 + i] - x[3 * n / 4 - 1 - i] : x[i - n / 4] - x[3 * n / 4 - 1 - i];
            const float b =
                j < n / 4 ? -x[3 * n / 4 + j] - x[3 * n / 4 - 1 - j] : x[j - n / 4] - x[3 * n / 4 - 1 - j];
            const float c = cs_[2 * k], s = cs_[2 * k + 1];
            z_[k][0] = c * a + s * b;
            z_[k][1] = c * b - s * a;
        }
        fftwf_execute(plan_);
        for (int k = 0; k < m_; ++k) {
            const float c = cs_[2 * k], s = cs_[2 * k + 1], p = z_[k][0], q = z_[k][1];
            y[2 * k] = c * p + s * q;
            y[n / 2 - 1 - 2 * k] = s * p - c * q;
        }
    }

private:
    int n_, m_;
    std::vector<float> cs_;
    fftwf_complex* z_;
    fftwf_plan plan_;
};

template <typename F>
double Seconds(int batch, F f) {
    const auto t0 = Clock::now();
    for (int b = 0; b < batch; ++b) f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void Mdct16Forward(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    MdctForwardSpec16s* spec16 = nullptr;
    if (zelsMDCTFwdInitAlloc_16s(&spec16, n) != StatusOk) {
        state.SkipWithError("zelsMDCTFwdInitAlloc_16s failed");
        return;
    }
    int32_t work16 = 0;
    zelsMDCTFwdGetBufSize_16s(spec16, &work16);
    MdctForwardSpec32f* spec32 = nullptr;
    const bool haveFloat = zelsMDCTFwdInitAlloc_32f(&spec32, n) == StatusOk;
    int32_t work32 = 0;
    if (haveFloat) zelsMDCTFwdGetBufSize_32f(spec32, &work32);
    std::vector<uint8_t> buffer16(work16), buffer32(work32 + 1);

    std::mt19937 gen(1);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    std::vector<int16_t> x16(n), y16(n / 2);
    std::vector<float> x32(n), y32(n / 2);
    for (int32_t i = 0; i < n; ++i) x32[i] = x16[i] = static_cast<int16_t>(dist(gen));
    FftwMdct fftw(n);

    const int batch = std::max(1, (1 << 16) / n);
    double ours = 0, floats = 0, theirs = 0;
    for (auto _ : state) {
        const double a =
            Seconds(batch, [&] { zelsMDCTFwd_16s_Sfs(x16.data(), y16.data(), spec16, 10, buffer16.data()); });
        if (haveFloat)
            floats +=
                Seconds(batch, [&] { zelsMDCTFwd_32f(x32.data(), y32.data(), spec32, buffer32.data()); });
        theirs += Seconds(batch, [&] { fftw.Run(x32.data(), y32.data()); });
        benchmark::DoNotOptimize(y16.data());
        benchmark::DoNotOptimize(y32.data());
        ours += a;
        state.SetIterationTime(a / batch);
    }
    const double calls = static_cast<double>(state.iterations()) * batch;
    if (haveFloat) {
        state.counters["float_mdct_ns"] = floats / calls * 1e9;
        state.counters["ratio_float"] = ours / floats;
        zelsMDCTFwdFree_32f(spec32);
    }
    state.counters["fftw_mdct_ns"] = theirs / calls * 1e9;
    state.counters["ratio_fftw"] = ours / theirs;
    zelsMDCTFwdFree_16s(spec16);
}

// Manual time per call; a fixed iteration count, since each iteration runs whole batches.
BENCHMARK(Mdct16Forward)->Arg(256)->Arg(2048)->UseManualTime()->Iterations(400);

}  // namespace
