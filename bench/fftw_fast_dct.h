// The DCT-II and DCT-III that FFTW's REDFT10 and REDFT01 compute, the way an FFTW user writes them
// for speed: through an N/2-point complex plan (FFTW's r2r kinds have no SIMD codelets, its
// complex plans do). DCT-II: v[n] = x[2n], v[N-1-n] = x[2n+1]; the real DFT V of v from the
// complex FFT of z[m] = v[2m] + i v[2m+1]; w[k] = e^(-i pi k/2N) 2 V[k]; y[k] = Re w[k],
// y[N-k] = -Im w[k]. DCT-III backwards: V[k] = e^(i pi k/2N)(X[k] - i X[N-k]); the real inverse
// DFT v of V from one inverse complex FFT; y[2m] = v[m], y[2m+1] = v[N-1-m].
#ifndef ZELAC_BENCH_FFTW_FAST_DCT_H
#define ZELAC_BENCH_FFTW_FAST_DCT_H

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <vector>

namespace zelbench {

// a b written out: std::complex's operator* checks its result for NaN and may call __mulsc3.
inline std::complex<float> Mul(std::complex<float> a, std::complex<float> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

class FastDct {
public:
    // n a multiple of 4, at most 128; inverse: the DCT-III (REDFT01), else the DCT-II (REDFT10).
    // The twiddles before and after the plan are plain scalar loops.
    FastDct(int n, bool inverse) : n_(n), h_(n / 2), inverse_(inverse), twA_(h_ + 1), twB_(h_ + 1) {
        z_ = fftwf_alloc_complex(h_);
        plan_ = fftwf_plan_dft_1d(h_, z_, z_, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_MEASURE);
        const double pi = 3.14159265358979323846;
        const double s = inverse ? 1.0 : -1.0;
        for (int k = 0; k <= h_; ++k) {
            twA_[k] = std::polar(1.0f, float(s * 2 * pi * k / n));   // e^(-+2 pi i k/N)
            twB_[k] = std::polar(1.0f, float(s * pi * k / (2 * n)));  // e^(-+ pi i k/2N)
        }
    }
    ~FastDct() {
        fftwf_destroy_plan(plan_);
        fftwf_free(z_);
    }
    FastDct(const FastDct&) = delete;
    FastDct& operator=(const FastDct&) = delete;

    void Run(const float* x, float* y) {
        if (inverse_) {
            Dct3(x, y);
        } else {
            Dct2(x, y);
        }
    }

private:
    using C = std::complex<float>;

    // Members copied to locals: the stores through y could otherwise alias them.
    void Dct2(const float* x, float* y) {
        const int n = n_, h = h_;
        fftwf_complex* z = z_;
        const C* ta = twA_.data();
        const C* tb = twB_.data();
        for (int m = 0; m < h / 2; ++m) {  // z[m] = v[2m] + i v[2m + 1]
            z[m][0] = x[4 * m];
            z[m][1] = x[4 * m + 2];
            z[h / 2 + m][0] = x[n - 4 * m - 1];
            z[h / 2 + m][1] = x[n - 4 * m - 3];
        }
        fftwf_execute(plan_);
        for (int k = 0; k <= h; ++k) {
            const int i = k == h ? 0 : k, j = k == 0 ? 0 : h - k;
            const float ar = z[i][0], ai = z[i][1], br = z[j][0], bi = -z[j][1];
            const float dr = ai - bi, di = br - ar;  // -i (a - b)
            const float tr = ta[k].real(), ti = ta[k].imag();
            const float vr = ar + br + tr * dr - ti * di, vi = ai + bi + tr * di + ti * dr;
            const float ur = tb[k].real(), ui = tb[k].imag();
            y[k] = ur * vr - ui * vi;
            if (k > 0 && k < h) y[n - k] = -(ur * vi + ui * vr);
        }
    }

    void Dct3(const float* x, float* y) {
        const int n = n_, h = h_;
        fftwf_complex* z = z_;
        const C* ta = twA_.data();
        const C* tb = twB_.data();
        float vr[65], vi[65];
        for (int k = 0; k <= h; ++k) {
            const float xr = x[k], xi = k == 0 ? 0.0f : -x[n - k];
            vr[k] = tb[k].real() * xr - tb[k].imag() * xi;
            vi[k] = tb[k].real() * xi + tb[k].imag() * xr;
        }
        for (int k = 0; k < h; ++k) {
            const float ar = vr[k], ai = vi[k], br = vr[h - k], bi = -vi[h - k];
            const float dr = ar - br, di = ai - bi;
            const float tr = ta[k].real(), ti = ta[k].imag();
            const float er = dr * tr - di * ti, ei = dr * ti + di * tr;
            z[k][0] = ar + br - ei;  // (a + b) + i (a - b) e^(2 pi i k/N)
            z[k][1] = ai + bi + er;
        }
        fftwf_execute(plan_);
        const float* r = &z[0][0];  // v[0..N-1]
        for (int m = 0; m < h; ++m) {
            y[2 * m] = r[m];
            y[2 * m + 1] = r[n - 1 - m];
        }
    }

    int n_, h_;
    bool inverse_;
    std::vector<C> twA_, twB_;
    fftwf_complex* z_;
    fftwf_plan plan_;
};

}  // namespace zelbench

#endif  // ZELAC_BENCH_FFTW_FAST_DCT_H
