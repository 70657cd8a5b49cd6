// The complex modulation, derived from the equation: with u[64] = -u[0] and, for n = 0..31,
// a = -cos(pi (4n + 1)/256), b = sin(pi (4n + 1)/256),
//   re[n] = b u[64 - n] - a u[32 - n],   im[n] = a u[64 - n] + b u[32 - n],
// the forward FFT Z of the sequence im[n] + i re[n] (real and imaginary parts exchanged, which
// turns it into the inverse-direction transform of re + i im) gives
//   X[2m]     = 2 e^(-i pi m/64) Z[m]
//   X[2m + 1] = 2 e^(-i pi (m + 1)/64) conj(Z[31 - m]),   m = 0..15.
// The tests hold every band against the direct sum in double precision.
#include <xmmintrin.h>

#include <cmath>

#include "qmf/sbr_float_analysis.h"
#include "qmf/sbr_float_lanes.h"

namespace zel {
namespace {

using namespace qmflanes;

struct AnalysisTwiddles {
    alignas(16) float preA[32];
    alignas(16) float preB[32];
    alignas(16) float evenC[16];  // 2 cos(pi m/64)
    alignas(16) float evenS[16];  // 2 sin(pi m/64)
    alignas(16) float oddC[16];   // 2 cos(pi (m + 1)/64)
    alignas(16) float oddS[16];   // 2 sin(pi (m + 1)/64)
};

AnalysisTwiddles BuildAnalysisTwiddles() {
    AnalysisTwiddles t;
    const double pi = 3.14159265358979323846;
    for (int n = 0; n < 32; ++n) {
        t.preA[n] = static_cast<float>(-std::cos(pi * (4 * n + 1) / 256.0));
        t.preB[n] = static_cast<float>(std::sin(pi * (4 * n + 1) / 256.0));
    }
    for (int m = 0; m < 16; ++m) {
        t.evenC[m] = static_cast<float>(2.0 * std::cos(pi * m / 64.0));
        t.evenS[m] = static_cast<float>(2.0 * std::sin(pi * m / 64.0));
        t.oddC[m] = static_cast<float>(2.0 * std::cos(pi * (m + 1) / 64.0));
        t.oddS[m] = static_cast<float>(2.0 * std::sin(pi * (m + 1) / 64.0));
    }
    return t;
}

// Built once when the library loads.
const AnalysisTwiddles kTwiddles = BuildAnalysisTwiddles();

}  // namespace

void SbrAnalysisStore(const float* src, float* delay, int32_t p) {
    for (int q = 0; q < 8; ++q) Store(delay + p + 4 * q, Reverse(Load(src + 28 - 4 * q)));
}

void SbrAnalysisFold(const float* delay, int32_t p, const float* window, float* u) {
    for (int h = 0; h < 2; ++h) {
        V acc[8];
        for (int j = 0; j < 5; ++j) {
            const float* d = delay + (p + 32 * h + 64 * j) % kSbrAnalysisDelay;
            const float* w = window + 32 * h + 64 * j;
            for (int v = 0; v < 8; ++v) {
                const V prod = _mm_mul_ps(Load(w + 4 * v), Load(d + 4 * v));
                acc[v] = j == 0 ? prod : _mm_add_ps(acc[v], prod);
            }
        }
        for (int v = 0; v < 8; ++v) Store(u + 32 * h + 4 * v, acc[v]);
    }
}

void SbrAnalysisModulateComplex(float* u, const SplitComplexFftSpec* fft, uint8_t* work, float* re,
                                float* im) {
    u[64] = -u[0];
    alignas(16) float tr[32], ti[32], zr[32], zi[32];
    for (int q = 0; q < 8; ++q) {
        const V hi = Reverse(Load(u + 61 - 4 * q));  // u[64 - n], n = 4q .. 4q + 3
        const V lo = Reverse(Load(u + 29 - 4 * q));  // u[32 - n]
        const V a = _mm_load_ps(kTwiddles.preA + 4 * q);
        const V b = _mm_load_ps(kTwiddles.preB + 4 * q);
        _mm_store_ps(tr + 4 * q, _mm_sub_ps(_mm_mul_ps(b, hi), _mm_mul_ps(a, lo)));
        _mm_store_ps(ti + 4 * q, _mm_add_ps(_mm_mul_ps(a, hi), _mm_mul_ps(b, lo)));
    }
    SplitComplexFftForward(ti, tr, zr, zi, fft, work);
    for (int q = 0; q < 4; ++q) {
        const V er = _mm_load_ps(zr + 4 * q);
        const V ei = _mm_load_ps(zi + 4 * q);
        const V orr = Reverse(_mm_load_ps(zr + 28 - 4 * q));  // Z[31 - m]
        const V ori = Reverse(_mm_load_ps(zi + 28 - 4 * q));
        const V ec = _mm_load_ps(kTwiddles.evenC + 4 * q);
        const V es = _mm_load_ps(kTwiddles.evenS + 4 * q);
        const V oc = _mm_load_ps(kTwiddles.oddC + 4 * q);
        const V os = _mm_load_ps(kTwiddles.oddS + 4 * q);
        const V evenRe = _mm_add_ps(_mm_mul_ps(ec, er), _mm_mul_ps(es, ei));
        const V evenIm = _mm_sub_ps(_mm_mul_ps(ec, ei), _mm_mul_ps(es, er));
        const V oddRe = _mm_sub_ps(_mm_mul_ps(oc, orr), _mm_mul_ps(os, ori));
        const V oddIm =
            _mm_sub_ps(_mm_setzero_ps(), _mm_add_ps(_mm_mul_ps(oc, ori), _mm_mul_ps(os, orr)));
        Store(re + 8 * q, _mm_unpacklo_ps(evenRe, oddRe));
        Store(re + 8 * q + 4, _mm_unpackhi_ps(evenRe, oddRe));
        Store(im + 8 * q, _mm_unpacklo_ps(evenIm, oddIm));
        Store(im + 8 * q + 4, _mm_unpackhi_ps(evenIm, oddIm));
    }
}

// t[0] = 8 sqrt2 u[48], t[m] = 8 (u[48 - m] + u[48 + m]) for m = 1..15 and
// t[m] = 8 (u[48 - m] - u[m - 16]) for m = 16..31: the orthonormal DCT-III of t is X, its factors
// sqrt(1/32) and sqrt(2/32) turning 8 sqrt2 and 8 into the equation's 2.
void SbrAnalysisModulateReal(const float* u, const DctInverseSpec* dct, uint8_t* work, float* x) {
    static constexpr float kEightRoot2 = 11.3137084989847604f;
    alignas(16) float t[32];
    t[0] = kEightRoot2 * u[48];
    for (int m = 1; m < 16; ++m) t[m] = 8.0f * (u[48 - m] + u[48 + m]);
    for (int m = 16; m < 32; ++m) t[m] = 8.0f * (u[48 - m] - u[m - 16]);
    DctInverse(t, x, dct, work);
}

}  // namespace zel
