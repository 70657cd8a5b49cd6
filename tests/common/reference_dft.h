// Reference transforms for the FFT-based tests: FFTW's double-precision complex DFT, and the
// relative L2 error of a single-precision result against it.
//
//   auto ref = zeltest::ReferenceDft(x, n, -1);        // forward, x = n interleaved floats pairs
//   double e = zeltest::RelativeL2Error(y, ref);       // y = our 2n floats
#ifndef ZELAC_TESTS_COMMON_REFERENCE_DFT_H
#define ZELAC_TESTS_COMMON_REFERENCE_DFT_H

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace zeltest {

using ComplexVector = std::vector<std::complex<double>>;

// y[k] = scale * sum_n x[n] e^(sign 2 pi i nk/N) in double precision (sign -1 forward, +1 inverse).
inline ComplexVector ReferenceDft(const ComplexVector& x, int sign, double scale = 1.0) {
    const int n = static_cast<int>(x.size());
    ComplexVector y(x.size());
    if (n == 0) return y;
    ComplexVector in = x;
    fftw_plan plan = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(in.data()),
                                      reinterpret_cast<fftw_complex*>(y.data()),
                                      sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    for (auto& v : y) v *= scale;
    return y;
}

// The same from n interleaved single-precision values.
inline ComplexVector ReferenceDft(const float* interleaved, int64_t n, int sign, double scale = 1.0) {
    ComplexVector x(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) x[i] = {interleaved[2 * i], interleaved[2 * i + 1]};
    return ReferenceDft(x, sign, scale);
}

// The same from separate real and imaginary arrays.
inline ComplexVector ReferenceDft(const float* re, const float* im, int64_t n, int sign,
                                  double scale = 1.0) {
    ComplexVector x(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) x[i] = {re[i], im[i]};
    return ReferenceDft(x, sign, scale);
}

// ||got - ref|| / ||ref|| (0 when both are zero).
inline double RelativeL2Error(const ComplexVector& got, const ComplexVector& ref) {
    double num = 0.0;
    double den = 0.0;
    for (size_t i = 0; i < ref.size(); ++i) {
        num += std::norm(got[i] - ref[i]);
        den += std::norm(ref[i]);
    }
    if (den == 0.0) return num == 0.0 ? 0.0 : INFINITY;
    return std::sqrt(num / den);
}

inline double RelativeL2Error(const float* interleaved, const ComplexVector& ref) {
    ComplexVector got(ref.size());
    for (size_t i = 0; i < ref.size(); ++i) got[i] = {interleaved[2 * i], interleaved[2 * i + 1]};
    return RelativeL2Error(got, ref);
}

inline double RelativeL2Error(const float* re, const float* im, const ComplexVector& ref) {
    ComplexVector got(ref.size());
    for (size_t i = 0; i < ref.size(); ++i) got[i] = {re[i], im[i]};
    return RelativeL2Error(got, ref);
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_REFERENCE_DFT_H
