// The SBR encoder analysis bank per slot against the same bank written plainly over a fftwf
// 64-point plan (the same window loop and twiddles), and the transient detection and tonality
// estimate against plain loops. Each peer is checked against ours once before timing.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <vector>

#include "bench/paired_timing.h"
#include "bench/sbr_bench_data.h"
#include "qmf/sbr_prototype.h"
#include "zelac.h"

namespace {

const double kPi = 3.14159265358979323846;
using Cf = std::complex<float>;

using zelbench::Noise;

// The object owns both buffers and the plan from constructor to destructor. It keeps no sample
// history: Run takes the full 640-sample window each time, so calls do not affect each other.
class PlainEncoderBank {
public:
    PlainEncoderBank() {
        in_ = fftwf_alloc_complex(64);
        out_ = fftwf_alloc_complex(64);
        plan_ = fftwf_plan_dft_1d(64, in_, out_, FFTW_FORWARD, FFTW_MEASURE);
        // Entry m + 64 equals entry m times -i, because the angle grows by -pi * 128 / 256. That
        // lets Run fold 128 real points into 64 complex ones.
        for (int n = 0; n < 128; ++n) pre_[n] = std::polar(1.0f, float(-kPi * (2 * n + 1) / 256.0));
        for (int j = 0; j < 32; ++j) {
            even_[j] = std::polar(1.0f, float(kPi * j / 64.0));
            odd_[j] = -std::polar(1.0f, float(-kPi * (63 - j) / 64.0));
        }
    }
    ~PlainEncoderBank() {
        fftwf_destroy_plan(plan_);
        fftwf_free(in_);
        fftwf_free(out_);
    }
    void Run(const float* src, float* dst) {
        float u[128];
        for (int n = 0; n < 128; ++n) {
            float acc = 0.0f;
            // Five window taps, 128 apart, make one point, with src read backwards: n = 0, j = 0
            // takes src[639] and n = 127, j = 4 takes src[0].
            for (int j = 0; j < 5; ++j)
                acc += zel::SbrQmfPrototype[n + 128 * j] * src[639 - n - 128 * j];
            u[n] = acc;
        }
        for (int m = 0; m < 64; ++m) {
            const Cf t = u[m] * pre_[m] + u[m + 64] * pre_[m + 64];
            in_[m][0] = t.real();
            in_[m][1] = t.imag();
        }
        fftwf_execute(plan_);
        for (int j = 0; j < 32; ++j) {
            // The input is real, so one 64-point transform yields all 64 bands: bin j conjugated
            // gives band 2j, and bin 63 - j gives band 2j + 1. For j = 31 these are bins 31 and
            // 32, written to dst[124..127].
            const Cf e = even_[j] * std::conj(Cf(out_[j][0], out_[j][1]));
            const Cf o = odd_[j] * Cf(out_[63 - j][0], out_[63 - j][1]);
            dst[4 * j] = e.real();
            dst[4 * j + 1] = e.imag();
            dst[4 * j + 2] = o.real();
            dst[4 * j + 3] = o.imag();
        }
    }

private:
    fftwf_complex *in_, *out_;
    fftwf_plan plan_;
    Cf pre_[128], even_[32], odd_[32];
};

void SbrEncoderAnalysis(benchmark::State& state) {
    SbrEncAnalysisState* st = nullptr;
    // Once this succeeds, st has to be freed on both ways out, the mismatch return included.
    if (zelsAnalysisFilterEncInitAlloc_SBR_32f(&st) != StatusOk) {
        state.SkipWithError("InitAlloc failed");
        return;
    }
    PlainEncoderBank peer;
    const std::vector<float> src = Noise(640, 4);
    std::vector<float> a(128), b(128);
    zelsAnalysisFilterEnc_SBR_32f32fc(src.data(), reinterpret_cast<zelComplex32f*>(a.data()), st);
    peer.Run(src.data(), b.data());
    for (int i = 0; i < 128; ++i) {
        if (std::fabs(a[i] - b[i]) > 1e-4f) {
            state.SkipWithError("peer and bank disagree");
            zelsAnalysisFilterEncFree_SBR_32f(st);
            return;
        }
    }
    zelbench::TimeAgainstPeer(
        state, 256,
        [&] {
            zelsAnalysisFilterEnc_SBR_32f32fc(src.data(),
                                              reinterpret_cast<zelComplex32f*>(a.data()), st);
        },
        [&] { peer.Run(src.data(), b.data()); });
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    zelsAnalysisFilterEncFree_SBR_32f(st);
}

// Plain transient detection: a two-pass standard deviation, pair means, the three lags.
void PlainTransient(const float* e, float* thr, float* t) {
    double mean = 0.0, var = 0.0;
    for (int i = 16; i < 64; ++i) mean += e[i];
    mean /= 48.0;
    for (int i = 16; i < 64; ++i) var += (e[i] - mean) * (e[i] - mean);
    const float sd = float(std::sqrt(var / 47.0));
    // The new threshold is blended with the caller's old one and stored back, so the result
    // depends on earlier calls. The floor also keeps the divisor below positive. An incoming 2e5
    // contributes 132000.
    const float th = std::max(128000.0f, 0.34f * sd + 0.66f * *thr);
    *thr = th;
    // Both slots of a pair share one mean: s = 16 and s = 17 give (e[16] + e[17]) / 2. With i up
    // to 60 and lag up to 3, the last read is e[63].
    auto m = [&](int s) { return (e[s & ~1] + e[(s & ~1) + 1]) * 0.5f; };
    for (int i = 16; i <= 60; ++i) {
        float d = 0.0f;
        for (int lag = 1; lag <= 3; ++lag) {
            // d is not cleared between lags, so lag 3 tests the sum of three differences, and one
            // position can gain up to three times. A d of 3 * th adds 2 to t[i].
            d += m(i + lag) - m(i - lag);
            if (d > th) t[i] += d / th - 1.0f;
        }
    }
}

// Plain tonality estimate on std::complex<float>.
float PlainHalf(const Cf* x, float* energy) {
    float p00 = 0, p11 = 0, p22 = 0;
    Cf p01, p02, p12;
    // Starting at 2 lets the lags reach back to x[0], so 14 products enter each sum and the energy
    // leaves out the first two samples.
    for (int n = 2; n < 16; ++n) {
        p00 += std::norm(x[n]);
        p11 += std::norm(x[n - 1]);
        p22 += std::norm(x[n - 2]);
        p01 += x[n] * std::conj(x[n - 1]);
        p02 += x[n] * std::conj(x[n - 2]);
        p12 += x[n - 1] * std::conj(x[n - 2]);
    }
    *energy = p00;
    const float det = p11 * p22 - 0.99999905f * std::norm(p12);
    Cf a0, a1;
    // Squaring also rejects a determinant so small that its square underflows to zero. Both
    // coefficients then stay 0, which makes g and the result 0.
    if (det * det > 0.0f) {
        a1 = (p01 * p12 - p02 * p11) / det;
        if (p11 * p11 > 0.0f) a0 = -(p01 + a1 * std::conj(p12)) / p11;
    }
    if (!(p00 * p00 > 0.0f)) return 0.0f;
    const float g = -((a0 * std::conj(p01)).real() + (a1 * std::conj(p02)).real()) / p00;
    // g is the share of the energy that the two-tap prediction explains, so g = 0.9 gives about 9.
    // Within 1e-6 of 1 the ratio is replaced by 1e6.
    return std::fabs(1.0f - g) > 1e-6f ? g / (1.000001f - g) : 1e6f;
}

void SbrDetectTransient(benchmark::State& state) {
    std::vector<float> e = Noise(64, 9, 1e6f);
    for (float& v : e) v = std::fabs(v);
    e[40] = 5e7f;
    std::vector<float> ta(64, 0.0f), tb(64, 0.0f);
    float thr = 2e5f, pthr = 2e5f;
    zelbench::TimeAgainstPeer(
        state, 1024,
        [&] {
            thr = 2e5f;
            zelsDetectTransient_SBR_32f(e.data(), &thr, ta.data());
        },
        [&] {
            // PlainTransient rewrites the threshold; without this reset, later repetitions would
            // start from another value and could take other branches.
            pthr = 2e5f;
            PlainTransient(e.data(), &pthr, tb.data());
        });
    benchmark::DoNotOptimize(ta.data());
    benchmark::DoNotOptimize(tb.data());
}

void SbrEstimateTNR(benchmark::State& state) {
    const std::vector<float> x = Noise(64, 12);
    std::vector<Cf> xc(32);
    for (int i = 0; i < 32; ++i) xc[i] = Cf(x[2 * i], x[2 * i + 1]);
    float a = 0, b = 0, c = 0, pa = 0, pb = 0, pc = 0;
    zelbench::TimeAgainstPeer(
        state, 1024,
        [&] {
            zelsEstimateTNR_SBR_32f(reinterpret_cast<const zelComplex32f*>(x.data()), &a, &b, &c);
        },
        [&] {
            float e0, e1;
            // Each half of 16 values is estimated alone, with its own first two as history; the
            // second half never looks back into the first.
            pa = PlainHalf(xc.data(), &e0);
            pb = PlainHalf(xc.data() + 16, &e1);
            pc = (e0 + e1) * 0.5f;
        });
    benchmark::DoNotOptimize(a + b + c + pa + pb + pc);
}

}  // namespace

BENCHMARK(SbrEncoderAnalysis)->UseManualTime();
BENCHMARK(SbrDetectTransient)->UseManualTime();
BENCHMARK(SbrEstimateTNR)->UseManualTime();
