// The float SBR analysis bank written plainly over fftwf (the peer of the library's float and
// fixed-point analysis banks), the way an FFTW user writes it: a doubled delay line (each sample
// stored twice, 320 apart) so that the window loop reads one linear stretch with no wrap test and
// vectorises, then for the complex form the 32-point complex plan between the pre- and
// post-twiddles, for the real form the DCT-III (REDFT01) after the fold, through a 16-point
// complex plan (bench/fftw_fast_dct.h).
#ifndef ZELAC_BENCH_SBR_FLOAT_ANALYSIS_PEER_H
#define ZELAC_BENCH_SBR_FLOAT_ANALYSIS_PEER_H

#include <fftw3.h>

#include <cmath>
#include <complex>

#include "bench/fftw_fast_dct.h"

namespace zelbench {

inline constexpr double kPeerPi = 3.14159265358979323846;

// The plain analysis: delay line, fold, and the modulation through fftwf.
class PlainAnalysis {
public:
    explicit PlainAnalysis(bool real) : real_(real) {
        in_ = fftwf_alloc_complex(32);
        out_ = fftwf_alloc_complex(32);
        plan_ = fftwf_plan_dft_1d(32, in_, out_, FFTW_FORWARD, FFTW_MEASURE);
        for (int n = 0; n < 32; ++n) {
            pre_[n] = {float(-std::cos(kPeerPi * (4 * n + 1) / 256.0)),
                       float(std::sin(kPeerPi * (4 * n + 1) / 256.0))};
        }
        for (int m = 0; m < 16; ++m) {
            even_[m] = std::polar(2.0f, float(-kPeerPi * m / 64.0));
            odd_[m] = std::polar(2.0f, float(-kPeerPi * (m + 1) / 64.0));
        }
    }
    ~PlainAnalysis() {
        fftwf_destroy_plan(plan_);
        fftwf_free(in_);
        fftwf_free(out_);
    }
    // Slots into rows of 32 complex values (interleaved) or 32 reals.
    void Run(const float* src, const float* w, int slots, float* rows) {
        for (int l = 0; l < slots; ++l) {
            for (int i = 0; i < 32; ++i) {
                delay_[pos_ + i] = delay_[pos_ + 320 + i] = src[32 * l + 31 - i];
            }
            float u[65] = {};
            const float* d = delay_ + pos_;
            for (int j = 0; j < 5; ++j) {
                for (int n = 0; n < 64; ++n) u[n] += w[n + 64 * j] * d[n + 64 * j];
            }
            u[64] = -u[0];
            if (real_) {
                rin_[0] = 2.0f * u[48];
                for (int m = 1; m < 16; ++m) rin_[m] = u[48 - m] + u[48 + m];
                for (int m = 16; m < 32; ++m) rin_[m] = u[48 - m] - u[m - 16];
                dct_.Run(rin_, rows + 32 * l);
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
                    const std::complex<float> e = Mul(even_[m], z);
                    const std::complex<float> o = Mul(odd_[m], std::conj(y));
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
    float rin_[32];
    fftwf_plan plan_;
    FastDct dct_{32, true};
    std::complex<float> pre_[32], even_[16], odd_[16];
    float delay_[640] = {};  // two copies of the 320-sample line
    int pos_ = 0;
};

}  // namespace zelbench

#endif  // ZELAC_BENCH_SBR_FLOAT_ANALYSIS_PEER_H
