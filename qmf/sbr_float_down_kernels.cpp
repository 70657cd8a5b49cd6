// The down-sampled synthesis stages. Complex: with A(k) = e^(-i pi 127.5 k/64) and
// B(n) = e^(i pi (2n - 127.5)/128)/64, v(n) = Re(B(n) IFFT64(X A)(n)), the upper 32 inputs of
// the 64-point inverse transform being zero. Real: one orthonormal DCT-II of 32 and the
// cosine's symmetries.
#include <cmath>

#include "qmf/sbr_float_synthesis.h"
#include "vector/float_vector.h"

namespace zel {
namespace {

struct DownTwiddles {
    alignas(16) float a[64];   // A(k), k = 0..31, interleaved
    alignas(16) float b[128];  // B(n), n = 0..63, interleaved
};

DownTwiddles BuildDownTwiddles() {
    DownTwiddles t;
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < 32; ++k) {
        t.a[2 * k] = static_cast<float>(std::cos(pi * 127.5 * k / 64.0));
        t.a[2 * k + 1] = static_cast<float>(-std::sin(pi * 127.5 * k / 64.0));
    }
    for (int n = 0; n < 64; ++n) {
        t.b[2 * n] = static_cast<float>(std::cos(pi * (2 * n - 127.5) / 128.0) / 64.0);
        t.b[2 * n + 1] = static_cast<float>(std::sin(pi * (2 * n - 127.5) / 128.0) / 64.0);
    }
    return t;
}

// Built once when the library loads.
const DownTwiddles kTwiddles = BuildDownTwiddles();

// buf holds X A in its lower half; the statuses cannot be failures with these arguments.
void FinishComplex(float* buf, const ComplexFftSpec* fft, uint8_t* work, float* v) {
    ZeroComplexVector(buf + 64, 32);
    ComplexFftInverse(buf, buf, fft, work);
    MultiplyComplexInPlace(kTwiddles.b, buf, 64);
    alignas(16) float imag[64];
    ComplexToRealImag(buf, v, imag, 64);
}

}  // namespace

void SbrDownModulateInterleaved(const float* x, const ComplexFftSpec* fft, uint8_t* work,
                                float* v) {
    alignas(16) float buf[128];
    MultiplyComplex(x, kTwiddles.a, buf, 32);
    FinishComplex(buf, fft, work, v);
}

void SbrDownModulateComplex(const float* xr, const float* xi, const ComplexFftSpec* fft,
                            uint8_t* work, float* v) {
    alignas(16) float buf[128];
    RealImagToComplex(xr, xi, buf, 32);
    MultiplyComplexInPlace(kTwiddles.a, buf, 32);
    FinishComplex(buf, fft, work, v);
}

// v(16 + m) = y(m) / (32 s(m)), s(0) = 1/(4 sqrt2), s(m) = 1/4; v(16 - m) = v(16 + m),
// v(48 + m) = -v(48 - m).
void SbrDownModulateReal(const float* x, const DctForwardSpec* dct, uint8_t* work, float* v) {
    static constexpr float kRoot2By8 = 0.176776695296636881f;
    alignas(16) float y[32];
    DctForward(x, y, dct, work);
    v[16] = kRoot2By8 * y[0];
    for (int m = 1; m < 32; ++m) v[16 + m] = y[m] * 0.125f;
    for (int m = 1; m <= 16; ++m) v[16 - m] = v[16 + m];
    for (int m = 1; m < 16; ++m) v[48 + m] = -v[48 - m];
}

}  // namespace zel
