// The peer of the MDCT benchmarks: an N-point MDCT on fftwf, with the library's fold, rotations
// and scale conventions (forward 2X, inverse (2/N) y) in plain loops around an FFTW_MEASURE
// complex FFT of N/4 points, in place.
#ifndef ZELAC_BENCH_FFTW_MDCT_H
#define ZELAC_BENCH_FFTW_MDCT_H

#include <fftw3.h>

#include <cmath>
#include <vector>

namespace zelbench {

// Computes an MDCT in either direction through one complex FFT a quarter of its length. Run
// rotates the input into z_, transforms z_ in place, and rotates the result out to dst. The source
// is read completely before dst is written. Since z_ is scratch shared by all the steps, one
// object can serve only one Run at a time.
class FftwMdct {
public:
    FftwMdct(int N, bool forward) : N_(N), M_(N / 4), forward_(forward), sin_(M_), cos_(M_) {
        // The tables are applied both before and after the FFT, so each holds the square root of
        // the total scale. For an inverse with N = 2048, g is 1/32 and the two passes give 1/1024
        // = 2/N.
        const double g = forward ? std::sqrt(2.0) : 1.0 / std::sqrt(N / 2.0);
        for (int k = 0; k < M_; ++k) {
            const double angle = 2.0 * 3.14159265358979323846 * (k + 0.125) / N;
            sin_[k] = static_cast<float>(g * std::sin(angle));
            cos_[k] = static_cast<float>(g * std::cos(angle));
        }
        z_ = static_cast<float*>(fftwf_malloc(sizeof(float) * 2 * M_));
        // Both directions use the forward transform; they differ only in the fold, the scale and
        // the output step.
        plan_ = fftwf_plan_dft_1d(M_, reinterpret_cast<fftwf_complex*>(z_),
                                  reinterpret_cast<fftwf_complex*>(z_), FFTW_FORWARD, FFTW_MEASURE);
    }
    ~FftwMdct() {
        fftwf_destroy_plan(plan_);
        fftwf_free(z_);
    }
    FftwMdct(const FftwMdct&) = delete;
    FftwMdct& operator=(const FftwMdct&) = delete;

    // Forward: N samples into N/2 coefficients; inverse: N/2 coefficients into N samples.
    void Run(const float* src, float* dst) {
        Rotate(src);
        fftwf_execute(plan_);
        if (forward_)
            PostForward(dst);
        else
            PostInverse(dst);
    }

private:
    // Folds N samples to N/2 values, using each sample once. With N = 16 (q = 4), n = 1 gives
    // -x[13] - x[10] and n = 5 gives x[1] - x[6].
    float Fold(const float* x, int n) const {
        const int q = M_;
        return n < q ? -x[3 * q + n] - x[3 * q - 1 - n] : x[n - q] - x[3 * q - 1 - n];
    }

    // Pairs even index 2k with odd index N/2 - 1 - 2k, then multiplies a + ib by g e^(-i angle).
    // For N = 16 the pairs are (0,7), (2,5), (4,3) and (6,1).
    void Rotate(const float* src) {
        const int half = N_ / 2;
        for (int k = 0; k < M_; ++k) {
            const float a = forward_ ? Fold(src, 2 * k) : src[2 * k];
            const float b = forward_ ? Fold(src, half - 1 - 2 * k) : src[half - 1 - 2 * k];
            z_[2 * k] = cos_[k] * a + sin_[k] * b;
            z_[2 * k + 1] = cos_[k] * b - sin_[k] * a;
        }
    }

    void PostForward(float* dst) const {
        const int half = N_ / 2;
        for (int k = 0; k < M_; ++k) {
            const float P = z_[2 * k], Q = z_[2 * k + 1];
            dst[2 * k] = cos_[k] * P + sin_[k] * Q;
            dst[half - 1 - 2 * k] = sin_[k] * P - cos_[k] * Q;
        }
    }

    // The first loop fills just the outer quarters of y. For N = 16, k = 0 to 3 write y[3] and
    // y[12], y[1] and y[14], y[0] and y[15], y[2] and y[13].
    void PostInverse(float* y) const {
        const int q = M_;
        for (int k = 0; k < M_; ++k) {
            const float P = z_[2 * k], Q = z_[2 * k + 1];
            const float re = cos_[k] * P + sin_[k] * Q, im = cos_[k] * Q - sin_[k] * P;
            if (2 * k < q) {
                y[q - 1 - 2 * k] = -im;
                y[3 * q + 2 * k] = -re;
            } else {
                y[2 * k - q] = re;
                y[5 * q - 1 - 2 * k] = im;
            }
        }
        // The middle half mirrors the outer quarters, negated in the first half of y and unchanged
        // in the second, so this must run after they are complete.
        for (int m = 0; m < q; ++m) {
            y[q + m] = -y[q - 1 - m];
            y[3 * q - 1 - m] = y[3 * q + m];
        }
    }

    // M_ has to stay declared before sin_ and cos_, whose initialisers take their size from it.
    int N_, M_;
    bool forward_;
    std::vector<float> sin_, cos_;
    float* z_;
    fftwf_plan plan_;
};

}  // namespace zelbench

#endif  // ZELAC_BENCH_FFTW_MDCT_H
