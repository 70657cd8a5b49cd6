// The float SBR synthesis banks written plainly over fftwf with the library's windowing (the
// peer of the float and fixed-point synthesis banks), the way an FFTW user writes them: a doubled
// delay line (each modulated block stored twice, one line length apart) so that the window loop
// reads linearly with no wrap test and vectorises; for the 64-band complex form the cosine and
// sine transforms of type IV (64 points) each through a 32-point complex FFT (FFTW's REDFT11 and
// RODFT11 have no SIMD codelets), both in one plan of two transforms; a 64-point complex plan for
// the down-sampled complex form; the DCT-II (REDFT10) for the real forms through a complex plan
// of half its size (bench/fftw_fast_dct.h).
#ifndef ZELAC_BENCH_SBR_FLOAT_SYNTHESIS_PEER_H
#define ZELAC_BENCH_SBR_FLOAT_SYNTHESIS_PEER_H

#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <memory>
#include <vector>

#include "bench/sbr_float_analysis_peer.h"

namespace zelbench {

class PlainSynthesis {
public:
    PlainSynthesis(bool down, bool real)
        : down_(down), real_(real), bands_(down ? 32 : 64), len_(down ? 640 : 1280),
          delay_(2 * len_, 0.0f) {
        c_ = fftwf_alloc_complex(64);
        if (real) {
            dct_ = std::make_unique<FastDct>(bands_, false);
        } else if (!down) {
            // Two 32-point transforms: z[0..31] for the cosine part, z[32..63] for the sine part.
            int n32 = 32;
            p1_ = fftwf_plan_many_dft(1, &n32, 2, c_, nullptr, 1, 32, c_, nullptr, 1, 32,
                                      FFTW_FORWARD, FFTW_MEASURE);
            for (int n = 0; n < 32; ++n) {
                pre_[n] = std::polar(1.0f, float(-kPeerPi * (4 * n + 1) / 256.0));
                post_[n] = std::polar(1.0f / 64.0f, float(-kPeerPi * n / 64.0));
            }
        } else {
            p1_ = fftwf_plan_dft_1d(64, c_, c_, FFTW_BACKWARD, FFTW_MEASURE);
            for (int k = 0; k < 32; ++k) tw1_[k] = std::polar(1.0f, float(-kPeerPi * 127.5 * k / 64.0));
            for (int n = 0; n < 64; ++n) {
                tw2_[n] = std::polar(1.0f / 64.0f, float(kPeerPi * (2 * n - 127.5) / 128.0));
            }
        }
    }
    ~PlainSynthesis() {
        if (p1_ != nullptr) fftwf_destroy_plan(p1_);
        fftwf_free(c_);
    }
    // Slot l's bands in re[l] and im[l], one slot per row.
    void Run(const std::vector<const float*>& re, const std::vector<const float*>& im,
             const float* w, float* out) {
        const int block = 2 * bands_;
        const int slots = static_cast<int>(re.size());
        for (int l = 0; l < slots; ++l) {
            float* v = delay_.data() + pos_;
            Modulate(re[l], im[l], v);
            std::copy(v, v + block, v + len_);
            if (bands_ == 64) {
                Window<64>(v, w, out + 64 * l);
            } else {
                Window<32>(v, w, out + 32 * l);
            }
            pos_ -= block;
            if (pos_ < 0) pos_ += len_;
        }
    }

private:
    // The window over the linear stretch at v, with the band count known to the compiler and a
    // local sum (which aliases nothing), so that the loops vectorise.
    template <int B>
    static void Window(const float* v, const float* w, float* out) {
        float o[B] = {};
        for (int j = 0; j < 5; ++j) {
            const float* d0 = v + 4 * B * j;
            const float* d1 = d0 + 3 * B;
            const float* w0 = w + 2 * B * j;
            const float* w1 = w0 + B;
            for (int k = 0; k < B; ++k) o[k] += w0[k] * d0[k] + w1[k] * d1[k];
        }
        std::copy(o, o + B, out);
    }

    void Modulate(const float* re, const float* im, float* v) {
        if (real_) {
            dct_->Run(re, ya_);
            const int h = bands_ / 2, q = 3 * h;  // v(h + m) = Y(m)/64
            for (int m = 0; m < bands_; ++m) v[h + m] = ya_[m] / 64.0f;
            for (int m = 1; m <= h; ++m) v[h - m] = v[h + m];
            for (int m = 1; m < h; ++m) v[q + m] = -v[q - m];
            v[q] = 0.0f;
        } else if (!down_) {
            // A = DCT-IV(re), B = DCT-IV(im reversed), so that the sine transform of im is
            // (-1)^n B[n]. Each: z[n] = (x[2n] + i x[63 - 2n]) e^(-i pi (4n + 1)/256), FFT,
            // u[k] = Z[k] e^(-i pi k/64), y[2k] = Re u[k], y[63 - 2k] = -Im u[k].
            for (int n = 0; n < 32; ++n) {
                const std::complex<float> za = Mul(std::complex<float>(re[2 * n], re[63 - 2 * n]), pre_[n]);
                const std::complex<float> zb = Mul(std::complex<float>(im[63 - 2 * n], im[2 * n]), pre_[n]);
                c_[n][0] = za.real();
                c_[n][1] = za.imag();
                c_[32 + n][0] = zb.real();
                c_[32 + n][1] = zb.imag();
            }
            fftwf_execute(p1_);
            float a[64], b[64];  // A/64, B/64
            for (int k = 0; k < 32; ++k) {
                const std::complex<float> ua = Mul(std::complex<float>(c_[k][0], c_[k][1]), post_[k]);
                const std::complex<float> ub = Mul(std::complex<float>(c_[32 + k][0], c_[32 + k][1]), post_[k]);
                a[2 * k] = ua.real();
                a[63 - 2 * k] = -ua.imag();
                b[2 * k] = ub.real();
                b[63 - 2 * k] = -ub.imag();
            }
            // v[n] = (S[n] - C[n])/64 and v[127 - n] = (C[n] + S[n])/64, n < 64, with C the cosine
            // and S the sine transform (C = A, S[n] = (-1)^n B[n]).
            for (int n = 0; n < 64; ++n) {
                const float sn = (n & 1) ? -b[n] : b[n];
                v[n] = sn - a[n];
                v[127 - n] = a[n] + sn;
            }
        } else {
            for (int k = 0; k < 32; ++k) {
                const std::complex<float> x = Mul(std::complex<float>(re[k], im[k]), tw1_[k]);
                c_[k][0] = x.real();
                c_[k][1] = x.imag();
            }
            for (int k = 32; k < 64; ++k) c_[k][0] = c_[k][1] = 0.0f;
            fftwf_execute(p1_);
            for (int n = 0; n < 64; ++n) {
                v[n] = Mul(std::complex<float>(c_[n][0], c_[n][1]), tw2_[n]).real();
            }
        }
    }

    bool down_, real_;
    int bands_;
    int len_;
    std::vector<float> delay_;  // two copies of the len_-sample line
    int pos_ = 0;
    float ya_[64];
    fftwf_complex* c_;
    fftwf_plan p1_ = nullptr;
    std::unique_ptr<FastDct> dct_;
    std::complex<float> tw1_[32], tw2_[64], pre_[32], post_[32];
};

}  // namespace zelbench

#endif  // ZELAC_BENCH_SBR_FLOAT_SYNTHESIS_PEER_H
