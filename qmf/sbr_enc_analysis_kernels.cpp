// The encoder bank's modulation. With w(n) = e^(i pi (2n + 1)/256) the even bins are one
// 64-point transform of the pair sums:
//   X(2j) = e^(i pi j/64) conj(F(j)),   F = FFT64(t),  t(m) = u(m) conj w(m) + u(m + 64) conj w(m +
//   64),
// and for real u, X(127 - k) = -conj X(k) gives the odd bins from the rest of F:
//   X(2i + 1) = -e^(-i pi (63 - i)/64) F(63 - i),   i = 0..31.
// The tests hold every band against the direct sum in double precision.
#include <xmmintrin.h>

#include <cmath>

#include "qmf/sbr_enc_analysis.h"
#include "qmf/sbr_float_lanes.h"
#include "qmf/sbr_prototype.h"

namespace zel {
namespace {

using namespace qmflanes;

struct EncTwiddles {
    alignas(16) float preC[128];  // cos(pi (2n + 1)/256)
    alignas(16) float preS[128];  // sin(pi (2n + 1)/256)
    alignas(16) float evenC[32];  // cos(pi j/64)
    alignas(16) float evenS[32];  // sin(pi j/64)
    alignas(16) float oddC[32];   // cos(pi (63 - i)/64)
    alignas(16) float oddS[32];   // sin(pi (63 - i)/64)
};

EncTwiddles BuildEncTwiddles() {
    EncTwiddles t;
    const double pi = 3.14159265358979323846;
    for (int n = 0; n < 128; ++n) {
        t.preC[n] = static_cast<float>(std::cos(pi * (2 * n + 1) / 256.0));
        t.preS[n] = static_cast<float>(std::sin(pi * (2 * n + 1) / 256.0));
    }
    for (int j = 0; j < 32; ++j) {
        t.evenC[j] = static_cast<float>(std::cos(pi * j / 64.0));
        t.evenS[j] = static_cast<float>(std::sin(pi * j / 64.0));
        t.oddC[j] = static_cast<float>(std::cos(pi * (63 - j) / 64.0));
        t.oddS[j] = static_cast<float>(std::sin(pi * (63 - j) / 64.0));
    }
    return t;
}

// Built once when the library loads.
const EncTwiddles kTwiddles = BuildEncTwiddles();

// u(n) for n = 4q .. 4q + 3: the five taps in one pass.
inline V Fold(const float* src, int q) {
    V acc = _mm_setzero_ps();
    for (int j = 0; j < 5; ++j) {
        const V c = _mm_load_ps(SbrQmfPrototype + 128 * j + 4 * q);
        acc = _mm_add_ps(acc, _mm_mul_ps(c, Reverse(Load(src + 636 - 128 * j - 4 * q))));
    }
    return acc;
}

}  // namespace

void SbrEncAnalyzeSlot(const float* src, float* dst, const ComplexFftSpec* fft, uint8_t* work) {
    alignas(16) float t[128], f[128], fr[64], fi[64];
    for (int q = 0; q < 16; ++q) {
        const V lo = Fold(src, q), hi = Fold(src, q + 16);
        const V cl = _mm_load_ps(kTwiddles.preC + 4 * q), sl = _mm_load_ps(kTwiddles.preS + 4 * q);
        const V ch = _mm_load_ps(kTwiddles.preC + 64 + 4 * q);
        const V sh = _mm_load_ps(kTwiddles.preS + 64 + 4 * q);
        const V re = _mm_add_ps(_mm_mul_ps(lo, cl), _mm_mul_ps(hi, ch));
        const V im =
            _mm_sub_ps(_mm_setzero_ps(), _mm_add_ps(_mm_mul_ps(lo, sl), _mm_mul_ps(hi, sh)));
        _mm_store_ps(t + 8 * q, _mm_unpacklo_ps(re, im));
        _mm_store_ps(t + 8 * q + 4, _mm_unpackhi_ps(re, im));
    }
    ComplexFftForward(t, f, fft, work);
    for (int q = 0; q < 16; ++q) {
        const V p0 = _mm_load_ps(f + 8 * q), p1 = _mm_load_ps(f + 8 * q + 4);
        _mm_store_ps(fr + 4 * q, _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_store_ps(fi + 4 * q, _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (int q = 0; q < 8; ++q) {
        const V er = _mm_load_ps(fr + 4 * q), ei = _mm_load_ps(fi + 4 * q);
        const V gr = Reverse(_mm_load_ps(fr + 60 - 4 * q));  // F(63 - i)
        const V gi = Reverse(_mm_load_ps(fi + 60 - 4 * q));
        const V ec = _mm_load_ps(kTwiddles.evenC + 4 * q),
                es = _mm_load_ps(kTwiddles.evenS + 4 * q);
        const V oc = _mm_load_ps(kTwiddles.oddC + 4 * q), os = _mm_load_ps(kTwiddles.oddS + 4 * q);
        // (c + i s) conj(F) and -(c' - i s') G
        const V evenRe = _mm_add_ps(_mm_mul_ps(ec, er), _mm_mul_ps(es, ei));
        const V evenIm = _mm_sub_ps(_mm_mul_ps(es, er), _mm_mul_ps(ec, ei));
        const V oddRe =
            _mm_sub_ps(_mm_setzero_ps(), _mm_add_ps(_mm_mul_ps(oc, gr), _mm_mul_ps(os, gi)));
        const V oddIm = _mm_sub_ps(_mm_mul_ps(os, gr), _mm_mul_ps(oc, gi));
        const V e01 = _mm_unpacklo_ps(evenRe, evenIm), e23 = _mm_unpackhi_ps(evenRe, evenIm);
        const V o01 = _mm_unpacklo_ps(oddRe, oddIm), o23 = _mm_unpackhi_ps(oddRe, oddIm);
        float* out = dst + 16 * q;  // bands 8q .. 8q + 7
        _mm_storeu_ps(out, _mm_movelh_ps(e01, o01));
        _mm_storeu_ps(out + 4, _mm_movehl_ps(o01, e01));
        _mm_storeu_ps(out + 8, _mm_movelh_ps(e23, o23));
        _mm_storeu_ps(out + 12, _mm_movehl_ps(o23, e23));
    }
}

}  // namespace zel
