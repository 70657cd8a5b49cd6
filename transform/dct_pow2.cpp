// Power-of-two DCT through a real FFT of length N.
//
// Forward: v[i] = x[2i], v[N-1-i] = x[2i+1]; V = RealFft(v); then with D[k] = g (-cos th_k +
// i sin th_k), th_k = pi k/2N: y[k] = g Re(e^(-i th_k) V_k), y[N-k] = -g Im(e^(-i th_k) V_k), and
// y[0], y[N/2] from the real bins times 1/sqrt N. The inverse runs the same steps transposed.
#include "transform/dct_paths.h"
#include "transform/real_fft.h"

namespace zel {

namespace {

// The reorder v[i] = x[2i], v[N-1-i] = x[2i+1] and its inverse, two steps per pass.
void Interleave(const float* x, float* v, int32_t n) {
    for (int32_t i = 0; i < n / 2; i += 2) {
        v[i] = x[2 * i];
        v[i + 1] = x[2 * i + 2];
        v[n - 1 - i] = x[2 * i + 1];
        v[n - 2 - i] = x[2 * i + 3];
    }
}

void Deinterleave(const float* v, float* y, int32_t n) {
    for (int32_t i = 0; i < n / 2; i += 2) {
        y[2 * i] = v[i];
        y[2 * i + 2] = v[i + 1];
        y[2 * i + 1] = v[n - 1 - i];
        y[2 * i + 3] = v[n - 2 - i];
    }
}

// From the packed spectrum (R_0, R_(N/2), R_1, I_1, ...) to the DCT-II coefficients.
void DctForwardPostTwiddle(const float* spectrum, float* y, const float* d, int32_t n) {
    y[0] = spectrum[0] * d[0];
    y[n / 2] = spectrum[1] * d[0];
    for (int32_t k = 1; k < n / 2; ++k) {
        const float re = spectrum[2 * k];
        const float im = spectrum[2 * k + 1];
        const float dr = d[2 * k];
        const float di = d[2 * k + 1];
        y[k] = im * di - re * dr;
        y[n - k] = im * dr + re * di;
    }
}

// From the DCT-III input to a packed spectrum: R_k + i I_k = g e^(i th_k) (x[k] - i x[N-k]).
void DctInversePreTwiddle(const float* x, float* spectrum, const float* d, int32_t n) {
    spectrum[0] = x[0] * d[0];
    spectrum[1] = d[0] * x[n / 2];
    for (int32_t k = 1; k < n / 2; ++k) {
        const float a = x[k];
        const float b = x[n - k];
        const float dr = d[2 * k];
        const float di = d[2 * k + 1];
        spectrum[2 * k] = b * di - a * dr;
        spectrum[2 * k + 1] = b * dr + a * di;
    }
}

}  // namespace

ZelStatus DctForwardPow2(const DctSpec* spec, const float* src, float* dst, float* work) {
    const int32_t n = spec->length;
    Interleave(src, work, n);
    uint8_t* fftWork = reinterpret_cast<uint8_t*>(work + n);
    const ZelStatus st = RealFftForward(work, work, spec->InnerReal(), fftWork);
    if (st != StatusOk) return st;
    DctForwardPostTwiddle(work, dst, spec->At<float>(spec->twiddles), n);
    return StatusOk;
}

ZelStatus DctInversePow2(const DctSpec* spec, const float* src, float* dst, float* work) {
    const int32_t n = spec->length;
    DctInversePreTwiddle(src, work, spec->At<float>(spec->twiddles), n);
    uint8_t* fftWork = reinterpret_cast<uint8_t*>(work + n);
    const ZelStatus st = RealFftInverse(work, work, spec->InnerReal(), fftWork);
    if (st != StatusOk) return st;
    Deinterleave(work, dst, n);
    return StatusOk;
}

}  // namespace zel
