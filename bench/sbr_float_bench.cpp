// The float SBR analysis banks at 32 slots per call against the same analysis written plainly
// over fftwf: the window loop over a circular delay line, then for the complex forms the
// 32-point complex plan between the pre- and post-twiddles, for the real form REDFT01 after
// the fold. Each peer is checked against ours once before timing.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <vector>

#include "bench/paired_timing.h"
#include "qmf/sbr_prototype.h"
#include "zelac.h"

namespace {

constexpr int kSlots = 32;
const double kPi = 3.14159265358979323846;

std::vector<float> Noise(int n, unsigned seed) {
    std::vector<float> v(n);
    unsigned s = seed;
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        x = static_cast<float>(static_cast<int>(s >> 8) - (1 << 23)) / float(1 << 23);
    }
    return v;
}

std::vector<float> EvenWindow() {
    std::vector<float> w(320);
    for (int i = 0; i < 320; ++i) w[i] = zel::SbrQmfPrototype[2 * i];
    return w;
}

// The plain analysis: delay line, fold, and the modulation through fftwf.
class PlainAnalysis {
public:
    explicit PlainAnalysis(bool real) : real_(real) {
        in_ = fftwf_alloc_complex(32);
        out_ = fftwf_alloc_complex(32);
        rin_ = fftwf_alloc_real(32);
        rout_ = fftwf_alloc_real(32);
        plan_ = real ? fftwf_plan_r2r_1d(32, rin_, rout_, FFTW_REDFT01, FFTW_MEASURE)
                     : fftwf_plan_dft_1d(32, in_, out_, FFTW_FORWARD, FFTW_MEASURE);
        for (int n = 0; n < 32; ++n) {
            pre_[n] = {float(-std::cos(kPi * (4 * n + 1) / 256.0)),
                       float(std::sin(kPi * (4 * n + 1) / 256.0))};
        }
        for (int m = 0; m < 16; ++m) {
            even_[m] = std::polar(2.0f, float(-kPi * m / 64.0));
            odd_[m] = std::polar(2.0f, float(-kPi * (m + 1) / 64.0));
        }
    }
    ~PlainAnalysis() {
        fftwf_destroy_plan(plan_);
        fftwf_free(in_);
        fftwf_free(out_);
        fftwf_free(rin_);
        fftwf_free(rout_);
    }
    // Slots into rows of 32 complex values (interleaved) or 32 reals.
    void Run(const float* src, const float* w, int slots, float* rows) {
        for (int l = 0; l < slots; ++l) {
            for (int i = 0; i < 32; ++i) delay_[pos_ + i] = src[32 * l + 31 - i];
            float u[65];
            for (int n = 0; n < 64; ++n) {
                float acc = 0.0f;
                for (int j = 0; j < 5; ++j) {
                    int d = pos_ + n + 64 * j;
                    if (d >= 320) d -= 320;
                    if (d >= 320) d -= 320;
                    acc += w[n + 64 * j] * delay_[d];
                }
                u[n] = acc;
            }
            u[64] = -u[0];
            if (real_) {
                rin_[0] = 2.0f * u[48];
                for (int m = 1; m < 16; ++m) rin_[m] = u[48 - m] + u[48 + m];
                for (int m = 16; m < 32; ++m) rin_[m] = u[48 - m] - u[m - 16];
                fftwf_execute(plan_);
                for (int k = 0; k < 32; ++k) rows[32 * l + k] = rout_[k];
            } else {
                // x[n] = im[n] + i re[n] of the pre-twiddled pair, forward plan.
                for (int n = 0; n < 32; ++n) {
                    const float a = pre_[n].real(), b = pre_[n].imag();
                    in_[n][1] = b * u[64 - n] - a * u[32 - n];
                    in_[n][0] = a * u[64 - n] + b * u[32 - n];
                }
                fftwf_execute(plan_);
                float* row = rows + 64 * l;
                for (int m = 0; m < 16; ++m) {
                    const std::complex<float> z(out_[m][0], out_[m][1]);
                    const std::complex<float> y(out_[31 - m][0], out_[31 - m][1]);
                    const std::complex<float> e = even_[m] * z;
                    const std::complex<float> o = odd_[m] * std::conj(y);
                    row[4 * m] = e.real();
                    row[4 * m + 1] = e.imag();
                    row[4 * m + 2] = o.real();
                    row[4 * m + 3] = o.imag();
                }
            }
            pos_ = pos_ == 0 ? 288 : pos_ - 32;
        }
    }

private:
    bool real_;
    fftwf_complex *in_, *out_;
    float *rin_, *rout_;
    fftwf_plan plan_;
    std::complex<float> pre_[32], even_[16], odd_[16];
    float delay_[320] = {};
    int pos_ = 0;
};

enum Form { kInterleaved, kSplit, kReal };

struct OurAnalysis {
    Form form;
    std::vector<uint8_t> mem, init, work;
    void* spec = nullptr;
    std::vector<float> re, im;
    std::vector<float*> reRows, imRows;
    std::vector<zelComplex32f*> cRows;

    explicit OurAnalysis(Form f) : form(f), re(64 * kSlots), im(32 * kSlots) {
        int32_t s, i, w;
        if (f == kReal) {
            zelsAnalysisFilterGetSize_SBR_RToR_32f(&s, &i, &w);
        } else {
            zelsAnalysisFilterGetSize_SBR_RToC_32f32fc(&s, &i, &w);
        }
        mem.resize(s);
        init.resize(i);
        work.resize(w);
        if (f == kReal) {
            zelsAnalysisFilterInit_SBR_RToR_32f(reinterpret_cast<SbrAnalysisSpecRToR32f**>(&spec),
                                                mem.data(), init.data());
        } else if (f == kSplit) {
            zelsAnalysisFilterInit_SBR_RToC_32f(reinterpret_cast<SbrAnalysisSpecRToC32f**>(&spec),
                                                mem.data(), init.data());
        } else {
            zelsAnalysisFilterInit_SBR_RToC_32f32fc(
                reinterpret_cast<SbrAnalysisSpecRToC32fc**>(&spec), mem.data(), init.data());
        }
        for (int l = 0; l < kSlots; ++l) {
            const int width = f == kInterleaved ? 64 : 32;
            reRows.push_back(re.data() + width * l);
            imRows.push_back(im.data() + 32 * l);
            cRows.push_back(reinterpret_cast<zelComplex32f*>(re.data() + 64 * l));
        }
    }
    void Run(const float* src, const float* w) {
        switch (form) {
            case kInterleaved:
                zelsAnalysisFilter_SBR_RToC_32f32fc_D2L(src, cRows.data(), w, kSlots, 0, 32,
                                                        static_cast<SbrAnalysisSpecRToC32fc*>(spec),
                                                        work.data());
                break;
            case kSplit:
                zelsAnalysisFilter_SBR_RToC_32f_D2L(src, reRows.data(), imRows.data(), w, kSlots, 0,
                                                    32, static_cast<SbrAnalysisSpecRToC32f*>(spec),
                                                    work.data());
                break;
            case kReal:
                zelsAnalysisFilter_SBR_RToR_32f_D2L(src, reRows.data(), w, kSlots, 0, 32,
                                                    static_cast<SbrAnalysisSpecRToR32f*>(spec),
                                                    work.data());
                break;
        }
    }
    float Band(int l, int k, bool imag) const {
        if (form == kInterleaved) return re[64 * l + 2 * k + (imag ? 1 : 0)];
        return imag ? im[32 * l + k] : re[32 * l + k];
    }
};

void AnalysisVsFftw(benchmark::State& state, Form form) {
    const std::vector<float> w = EvenWindow();
    const std::vector<float> src = Noise(32 * kSlots, 3);
    OurAnalysis ours(form);
    PlainAnalysis peer(form == kReal);
    std::vector<float> rows(64 * kSlots);
    ours.Run(src.data(), w.data());
    peer.Run(src.data(), w.data(), kSlots, rows.data());
    for (int l = 0; l < kSlots; ++l) {
        for (int k = 0; k < 32; ++k) {
            const float pr = form == kReal ? rows[32 * l + k] : rows[64 * l + 2 * k];
            const float pi = form == kReal ? 0.0f : rows[64 * l + 2 * k + 1];
            const float im = form == kReal ? 0.0f : ours.Band(l, k, true);
            if (std::fabs(ours.Band(l, k, false) - pr) > 1e-4f || std::fabs(im - pi) > 1e-4f) {
                state.SkipWithError("peer and bank disagree");
                return;
            }
        }
    }
    zelbench::TimeAgainstPeer(
        state, 64, [&] { ours.Run(src.data(), w.data()); },
        [&] { peer.Run(src.data(), w.data(), kSlots, rows.data()); });
    benchmark::DoNotOptimize(rows.data());
}

void SbrAnalysisInterleaved(benchmark::State& s) {
    AnalysisVsFftw(s, kInterleaved);
}
void SbrAnalysisSplit(benchmark::State& s) {
    AnalysisVsFftw(s, kSplit);
}
void SbrAnalysisReal(benchmark::State& s) {
    AnalysisVsFftw(s, kReal);
}

}  // namespace

BENCHMARK(SbrAnalysisInterleaved)->UseManualTime();
BENCHMARK(SbrAnalysisSplit)->UseManualTime();
BENCHMARK(SbrAnalysisReal)->UseManualTime();
