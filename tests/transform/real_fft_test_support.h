// Helpers of the real FFT and DCT tests: real FFT records in vector memory and double-precision
// FFTW references for the packed real spectrum.
#ifndef ZELAC_TESTS_TRANSFORM_REAL_FFT_TEST_SUPPORT_H
#define ZELAC_TESTS_TRANSFORM_REAL_FFT_TEST_SUPPORT_H

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "tests/common/reference_dft.h"
#include "transform/real_fft.h"

namespace rffttest {

// A record built by RealFftInit in vector memory; status is RealFftInit's.
struct RealRecord {
    std::vector<uint8_t> specMem;
    std::vector<uint8_t> initMem;
    zel::RealFftSpec* spec = nullptr;
    int32_t workSize = 0;
    ZelStatus status = StatusOk;

    RealRecord(int32_t order, int32_t flag) {
        int32_t s = 0;
        int32_t i = 0;
        EXPECT_EQ(zel::RealFftGetSize(order, flag, 0, &s, &i, &workSize), StatusOk);
        specMem.resize(s);
        initMem.resize(i > 0 ? i : 1);
        status = zel::RealFftInit(&spec, order, flag, 0, specMem.data(), initMem.data());
    }
    RealRecord(const RealRecord&) = delete;
    RealRecord& operator=(const RealRecord&) = delete;
};

// The packed spectrum of x (N = x.size() a power of two) in double, by FFTW's r2c.
inline std::vector<double> ReferencePackedSpectrum(const std::vector<double>& x) {
    const int n = static_cast<int>(x.size());
    if (n == 1) return x;
    std::vector<double> in = x;
    std::vector<std::complex<double>> out(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()),
                                          FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> packed(n);
    packed[0] = out[0].real();
    packed[1] = out[n / 2].real();
    for (int k = 1; k < n / 2; ++k) {
        packed[2 * k] = out[k].real();
        packed[2 * k + 1] = out[k].imag();
    }
    return packed;
}

// sum_k X_k e^(+2 pi i kt/N) over the conjugate-symmetric spectrum that `packed` describes.
inline std::vector<double> ReferenceInverseOfPacked(const std::vector<double>& packed) {
    const int n = static_cast<int>(packed.size());
    if (n == 1) return packed;
    std::vector<std::complex<double>> in(n / 2 + 1);
    in[0] = packed[0];
    in[n / 2] = packed[1];
    for (int k = 1; k < n / 2; ++k) in[k] = {packed[2 * k], packed[2 * k + 1]};
    std::vector<double> out(n);
    fftw_plan plan = fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(in.data()), out.data(),
                                          FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return out;
}

inline std::vector<double> ToDouble(const float* v, size_t n) {
    return std::vector<double>(v, v + n);
}

inline std::vector<double> Scaled(std::vector<double> v, double s) {
    for (auto& x : v) x *= s;
    return v;
}

}  // namespace rffttest

#endif  // ZELAC_TESTS_TRANSFORM_REAL_FFT_TEST_SUPPORT_H
