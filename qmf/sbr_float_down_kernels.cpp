// The down-sampled synthesis stages. Complex: with A(k) = e^(-i pi 127.5 k/64) and
// B(n) = e^(i pi (2n - 127.5)/128)/64, v(n) = Re(B(n) IFFT64(X A)(n)), the upper 32 inputs of
// the 64-point inverse transform being zero. Real: one orthonormal DCT-II of 32 and the
// cosine's symmetries.
#include <cmath>

#include "qmf/sbr_float_lanes.h"
#include "qmf/sbr_float_synthesis.h"
#include "vector/float_vector.h"

namespace zel {
namespace {

using namespace qmflanes;

struct DownTwiddles {
    alignas(16) float a[64];   // A(k), k = 0..31, interleaved
    alignas(16) float ar[32];  // the same split: Re A(k)
    alignas(16) float ai[32];  // Im A(k)
    alignas(16) float br[64];  // Re B(n), n = 0..63
    alignas(16) float bi[64];  // Im B(n)
};

DownTwiddles BuildDownTwiddles() {
    DownTwiddles t;
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < 32; ++k) {
        t.a[2 * k] = static_cast<float>(std::cos(pi * 127.5 * k / 64.0));
        t.a[2 * k + 1] = static_cast<float>(-std::sin(pi * 127.5 * k / 64.0));
        t.ar[k] = t.a[2 * k];
        t.ai[k] = t.a[2 * k + 1];
    }
    for (int n = 0; n < 64; ++n) {
        t.br[n] = static_cast<float>(std::cos(pi * (2 * n - 127.5) / 128.0) / 64.0);
        t.bi[n] = static_cast<float>(std::sin(pi * (2 * n - 127.5) / 128.0) / 64.0);
    }
    return t;
}

// Built once when the library loads.
const DownTwiddles kTwiddles = BuildDownTwiddles();

// buf holds X A in its lower half; the statuses cannot be failures with these arguments. Only
// the real part of B times the transform is kept: v = Re B Re y - Im B Im y, four at a time.
void FinishComplex(float* buf, const ComplexFftSpec* fft, uint8_t* work, float* v) {
    ZeroComplexVector(buf + 64, 32);
    ComplexFftInverse(buf, buf, fft, work);
    for (int q = 0; q < 16; ++q) {
        const V p0 = _mm_load_ps(buf + 8 * q);
        const V p1 = _mm_load_ps(buf + 8 * q + 4);
        const V re = _mm_mul_ps(_mm_load_ps(kTwiddles.br + 4 * q), Evens(p0, p1));
        const V im = _mm_mul_ps(_mm_load_ps(kTwiddles.bi + 4 * q), Odds(p0, p1));
        Store(v + 4 * q, _mm_sub_ps(re, im));
    }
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
    // X A = (xr Re A - xi Im A) + i (xi Re A + xr Im A), interleaved into buf.
    alignas(16) float buf[128];
    for (int q = 0; q < 8; ++q) {
        const V r = Load(xr + 4 * q), i = Load(xi + 4 * q);
        const V c = _mm_load_ps(kTwiddles.ar + 4 * q), s = _mm_load_ps(kTwiddles.ai + 4 * q);
        const V zr = _mm_sub_ps(_mm_mul_ps(r, c), _mm_mul_ps(i, s));
        const V zi = _mm_add_ps(_mm_mul_ps(i, c), _mm_mul_ps(r, s));
        _mm_store_ps(buf + 8 * q, _mm_unpacklo_ps(zr, zi));
        _mm_store_ps(buf + 8 * q + 4, _mm_unpackhi_ps(zr, zi));
    }
    FinishComplex(buf, fft, work, v);
}

// v(16 + m) = y(m) / (32 s(m)), s(0) = 1/(4 sqrt2), s(m) = 1/4; v(16 - m) = v(16 + m),
// v(48 + m) = -v(48 - m). Four values a store: v[16 .. 47] in order, v[0 .. 15] and
// v[49 .. 63] from reversed runs of y (the last store of the second overlaps the one before by
// one value).
void SbrDownModulateReal(const float* x, const DctForwardSpec* dct, uint8_t* work, float* v) {
    static constexpr float kRoot2By8 = 0.176776695296636881f;
    alignas(16) float y[32];
    DctForward(x, y, dct, work);
    const V k = _mm_set1_ps(0.125f);
    const V sign = _mm_set1_ps(-0.0f);
    Store(v + 16, _mm_mul_ps(_mm_load_ps(y), _mm_setr_ps(kRoot2By8, 0.125f, 0.125f, 0.125f)));
    for (int b = 1; b < 8; ++b) Store(v + 16 + 4 * b, _mm_mul_ps(_mm_load_ps(y + 4 * b), k));
    // v[i] = v[32 - i] = y[16 - i] / 8, i = 0..15.
    for (int b = 0; b < 4; ++b) Store(v + 4 * b, Reverse(_mm_mul_ps(Load(y + 13 - 4 * b), k)));
    // v[48 + m] = -y[32 - m] / 8, m = 1..15, in runs starting at m = 1, 5, 9 and 12.
    for (int m = 1; m < 16; m = (m == 9 ? 12 : m + 4)) {
        Store(v + 48 + m, _mm_xor_ps(Reverse(_mm_mul_ps(Load(y + 29 - m), k)), sign));
    }
}

}  // namespace zel
