// The float SBR synthesis banks written plainly over fftwf with the library's windowing (the
// peer of the float and fixed-point synthesis banks): REDFT11 and RODFT11 of 64 points for the
// 64-band complex form, a 64-point complex plan for the down-sampled complex form, REDFT10 for
// the real forms.
#ifndef ZELAC_BENCH_SBR_FLOAT_SYNTHESIS_PEER_H
#define ZELAC_BENCH_SBR_FLOAT_SYNTHESIS_PEER_H

#include <fftw3.h>

#include <complex>
#include <vector>

#include "bench/sbr_float_analysis_peer.h"

namespace zelbench {

class PlainSynthesis {
public:
    PlainSynthesis(bool down, bool real)
        : down_(down), real_(real), bands_(down ? 32 : 64), delay_(down ? 640 : 1280, 0.0f) {
        a_ = fftwf_alloc_real(64);
        b_ = fftwf_alloc_real(64);
        ya_ = fftwf_alloc_real(64);
        yb_ = fftwf_alloc_real(64);
        c_ = fftwf_alloc_complex(64);
        if (real) {
            p1_ = fftwf_plan_r2r_1d(bands_, a_, ya_, FFTW_REDFT10, FFTW_MEASURE);
        } else if (!down) {
            p1_ = fftwf_plan_r2r_1d(64, a_, ya_, FFTW_REDFT11, FFTW_MEASURE);
            p2_ = fftwf_plan_r2r_1d(64, b_, yb_, FFTW_RODFT11, FFTW_MEASURE);
        } else {
            p1_ = fftwf_plan_dft_1d(64, c_, c_, FFTW_BACKWARD, FFTW_MEASURE);
            for (int k = 0; k < 32; ++k) tw1_[k] = std::polar(1.0f, float(-kPeerPi * 127.5 * k / 64.0));
            for (int n = 0; n < 64; ++n) {
                tw2_[n] = std::polar(1.0f / 64.0f, float(kPeerPi * (2 * n - 127.5) / 128.0));
            }
        }
    }
    ~PlainSynthesis() {
        fftwf_destroy_plan(p1_);
        if (p2_ != nullptr) fftwf_destroy_plan(p2_);
        fftwf_free(a_);
        fftwf_free(b_);
        fftwf_free(ya_);
        fftwf_free(yb_);
        fftwf_free(c_);
    }
    // Slot l's bands in re[l] and im[l], one slot per row.
    void Run(const std::vector<const float*>& re, const std::vector<const float*>& im,
             const float* w, float* out) {
        const int block = 2 * bands_, len = static_cast<int>(delay_.size());
        const int slots = static_cast<int>(re.size());
        for (int l = 0; l < slots; ++l) {
            float* v = delay_.data() + pos_;
            Modulate(re[l], im[l], v);
            for (int k = 0; k < bands_; ++k) {
                float acc = 0.0f;
                for (int j = 0; j < 5; ++j) {
                    int d0 = pos_ + 2 * block * j + k, d1 = d0 + 3 * bands_;
                    if (d0 >= len) d0 -= len;
                    if (d1 >= len) d1 -= len;
                    acc += w[block * j + k] * delay_[d0] + w[block * j + bands_ + k] * delay_[d1];
                }
                out[bands_ * l + k] = acc;
            }
            pos_ -= block;
            if (pos_ < 0) pos_ += len;
        }
    }

private:
    void Modulate(const float* re, const float* im, float* v) {
        if (real_) {
            for (int k = 0; k < bands_; ++k) a_[k] = re[k];
            fftwf_execute(p1_);
            const int h = bands_ / 2, q = 3 * h;  // v(h + m) = Y(m)/64
            for (int m = 0; m < bands_; ++m) v[h + m] = ya_[m] / 64.0f;
            for (int m = 1; m <= h; ++m) v[h - m] = v[h + m];
            for (int m = 1; m < h; ++m) v[q + m] = -v[q - m];
            v[q] = 0.0f;
        } else if (!down_) {
            for (int k = 0; k < 64; ++k) {
                a_[k] = re[k];
                b_[k] = im[k];
            }
            fftwf_execute(p1_);
            fftwf_execute(p2_);
            for (int n = 0; n < 64; ++n) v[n] = (yb_[n] - ya_[n]) / 128.0f;
            for (int n = 64; n < 128; ++n) v[n] = (ya_[127 - n] + yb_[127 - n]) / 128.0f;
        } else {
            for (int k = 0; k < 32; ++k) {
                const std::complex<float> x = std::complex<float>(re[k], im[k]) * tw1_[k];
                c_[k][0] = x.real();
                c_[k][1] = x.imag();
            }
            for (int k = 32; k < 64; ++k) c_[k][0] = c_[k][1] = 0.0f;
            fftwf_execute(p1_);
            for (int n = 0; n < 64; ++n) {
                v[n] = (std::complex<float>(c_[n][0], c_[n][1]) * tw2_[n]).real();
            }
        }
    }

    bool down_, real_;
    int bands_;
    std::vector<float> delay_;
    int pos_ = 0;
    float *a_, *b_, *ya_, *yb_;
    fftwf_complex* c_;
    fftwf_plan p1_ = nullptr, p2_ = nullptr;
    std::complex<float> tw1_[32], tw2_[64];
};

}  // namespace zelbench

#endif  // ZELAC_BENCH_SBR_FLOAT_SYNTHESIS_PEER_H
