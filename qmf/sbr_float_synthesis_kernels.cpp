// The 64-band synthesis stages. The complex modulation splits into two cosine transforms of
// type IV and length 64, A = DCT-IV(Xr) and B = DCT-IV(Xi reversed) (which is the sine
// transform of Xi with alternating signs), unfolded as
//   V[2m] = B[2m] - A[2m],          V[2m + 1] = -B[2m + 1] - A[2m + 1],
//   V[127 - 2m] = A[2m] + B[2m],    V[126 - 2m] = A[2m + 1] - B[2m + 1],   m = 0..31.
// Each DCT-IV of x runs through one 32-point FFT: z[n] = (x[2n] + i x[63 - 2n]) e^(-i phi_n),
// phi_n = (4n + 1) pi/256; Z = FFT(z); u[k] = Z[k] e^(-i pi k/64)/64 (the bank's 1/64 taken
// here); y[2k] = Re u[k], y[63 - 2k] = -Im u[k].
#include <xmmintrin.h>

#include <cmath>

#include "qmf/sbr_float_lanes.h"
#include "qmf/sbr_float_synthesis.h"

namespace zel {
namespace {

using namespace qmflanes;

struct SynthesisTwiddles {
    alignas(16) float preC[32];   // cos phi_n
    alignas(16) float preS[32];   // sin phi_n
    alignas(16) float postC[32];  // cos(pi k/64)/64
    alignas(16) float postS[32];  // sin(pi k/64)/64
};

SynthesisTwiddles BuildSynthesisTwiddles() {
    SynthesisTwiddles t;
    const double pi = 3.14159265358979323846;
    for (int n = 0; n < 32; ++n) {
        t.preC[n] = static_cast<float>(std::cos(pi * (4 * n + 1) / 256.0));
        t.preS[n] = static_cast<float>(std::sin(pi * (4 * n + 1) / 256.0));
        t.postC[n] = static_cast<float>(std::cos(pi * n / 64.0) / 64.0);
        t.postS[n] = static_cast<float>(std::sin(pi * n / 64.0) / 64.0);
    }
    return t;
}

// Built once when the library loads.
const SynthesisTwiddles kTwiddles = BuildSynthesisTwiddles();

// Pre-rotation of (a + i b) for n = 4q .. 4q + 3 into interleaved z.
inline void PreRotate(V a, V b, int q, float* z) {
    const V c = _mm_load_ps(kTwiddles.preC + 4 * q);
    const V s = _mm_load_ps(kTwiddles.preS + 4 * q);
    const V zr = _mm_add_ps(_mm_mul_ps(a, c), _mm_mul_ps(b, s));
    const V zi = _mm_sub_ps(_mm_mul_ps(b, c), _mm_mul_ps(a, s));
    _mm_store_ps(z + 8 * q, _mm_unpacklo_ps(zr, zi));
    _mm_store_ps(z + 8 * q + 4, _mm_unpackhi_ps(zr, zi));
}

// Post-rotation of FFT outputs k = 4q .. 4q + 3 (interleaved in z): even[k] = y[2k],
// odd[k] = y[63 - 2k].
inline void PostRotate(const float* z, int q, V& even, V& odd) {
    const V p0 = _mm_load_ps(z + 8 * q);
    const V p1 = _mm_load_ps(z + 8 * q + 4);
    const V zr = Evens(p0, p1);
    const V zi = Odds(p0, p1);
    const V c = _mm_load_ps(kTwiddles.postC + 4 * q);
    const V s = _mm_load_ps(kTwiddles.postS + 4 * q);
    even = _mm_add_ps(_mm_mul_ps(zr, c), _mm_mul_ps(zi, s));
    odd = _mm_sub_ps(_mm_mul_ps(zr, s), _mm_mul_ps(zi, c));
}

// The unfolding above for k = 4q .. 4q + 3, from the post-rotations of A and B:
//   e1 = B[2k] - A[2k] to v[2k],          e2 = A[2k] + B[2k] to v[127 - 2k],
//   o1 = -B[63 - 2k] - A[63 - 2k] to v[63 - 2k],   o2 = A[63 - 2k] - B[63 - 2k] to v[64 + 2k].
struct Unfolded {
    V e1, e2, o1, o2;
};

inline Unfolded UnfoldBlock(const float* zA, const float* zB, int q) {
    V evenA, oddA, evenB, oddB;
    PostRotate(zA, q, evenA, oddA);
    PostRotate(zB, q, evenB, oddB);
    const V sign = _mm_set1_ps(-0.0f);
    return {_mm_sub_ps(evenB, evenA), _mm_add_ps(evenA, evenB),
            _mm_sub_ps(_mm_xor_ps(oddB, sign), oddA), _mm_sub_ps(oddA, oddB)};
}

// Blocks q and 7 - q fill v[8q ..], v[56 - 8q ..], v[64 + 8q ..] and v[120 - 8q ..], eight
// values each: even places from e1 (o2), odd places from the other block's o1 (e2) reversed.
inline void StorePair(const Unfolded& u, const Unfolded& w, int q, float* v) {
    const V wo1 = Reverse(w.o1), we2 = Reverse(w.e2);
    const V uo1 = Reverse(u.o1), ue2 = Reverse(u.e2);
    Store(v + 8 * q, _mm_unpacklo_ps(u.e1, wo1));
    Store(v + 8 * q + 4, _mm_unpackhi_ps(u.e1, wo1));
    Store(v + 56 - 8 * q, _mm_unpacklo_ps(w.e1, uo1));
    Store(v + 60 - 8 * q, _mm_unpackhi_ps(w.e1, uo1));
    Store(v + 64 + 8 * q, _mm_unpacklo_ps(u.o2, we2));
    Store(v + 68 + 8 * q, _mm_unpackhi_ps(u.o2, we2));
    Store(v + 120 - 8 * q, _mm_unpacklo_ps(w.o2, ue2));
    Store(v + 124 - 8 * q, _mm_unpackhi_ps(w.o2, ue2));
}

}  // namespace

namespace {

// The transforms and the unfolding, once za and zb hold the pre-rotated sequences of A and B.
void TransformAndUnfold(const float* za, const float* zb, const ComplexFftSpec* fft, uint8_t* work,
                        float* v) {
    alignas(16) float fa[64], fb[64];
    ComplexFftForward(za, fa, fft, work);
    ComplexFftForward(zb, fb, fft, work);
    for (int q = 0; q < 4; ++q) StorePair(UnfoldBlock(fa, fb, q), UnfoldBlock(fa, fb, 7 - q), q, v);
}

// Complex values 8q, 8q + 2, .., 8q + 6 of interleaved x as (re, im) of four lanes; with
// odd = true values 8q + 1, .., 8q + 7.
template <bool odd>
inline void Alternate(const float* x, int q, V& re, V& im) {
    constexpr int kPick = odd ? _MM_SHUFFLE(3, 2, 3, 2) : _MM_SHUFFLE(1, 0, 1, 0);
    const float* p = x + 16 * q;
    const V a = _mm_shuffle_ps(Load(p), Load(p + 4), kPick);
    const V b = _mm_shuffle_ps(Load(p + 8), Load(p + 12), kPick);
    re = Evens(a, b);
    im = Odds(a, b);
}

}  // namespace

void SbrSynthesisModulateComplex(const float* xr, const float* xi, const ComplexFftSpec* fft,
                                 uint8_t* work, float* v) {
    alignas(16) float za[64], zb[64];
    for (int q = 0; q < 8; ++q) {
        // x[2n] and x[63 - 2n] for n = 4q .. 4q + 3.
        const V re = Evens(Load(xr + 8 * q), Load(xr + 8 * q + 4));
        const V reHigh = Reverse(Odds(Load(xr + 56 - 8 * q), Load(xr + 60 - 8 * q)));
        const V im = Evens(Load(xi + 8 * q), Load(xi + 8 * q + 4));
        const V imHigh = Reverse(Odds(Load(xi + 56 - 8 * q), Load(xi + 60 - 8 * q)));
        PreRotate(re, reHigh, q, za);
        PreRotate(imHigh, im, q, zb);  // the reversed sequence: x'[2n] = Xi[63 - 2n]
    }
    TransformAndUnfold(za, zb, fft, work, v);
}

// The same pre-rotation read straight from the interleaved values.
void SbrSynthesisModulateInterleaved(const float* x, const ComplexFftSpec* fft, uint8_t* work,
                                     float* v) {
    alignas(16) float za[64], zb[64];
    for (int q = 0; q < 8; ++q) {
        V re, im, reHigh, imHigh;
        Alternate<false>(x, q, re, im);             // values 2n
        Alternate<true>(x, 7 - q, reHigh, imHigh);  // values 63 - 2n, in reverse
        PreRotate(re, Reverse(reHigh), q, za);
        PreRotate(Reverse(imHigh), im, q, zb);
    }
    TransformAndUnfold(za, zb, fft, work, v);
}

// The orthonormal DCT-II y of X gives v(32 + m) = y(m) / (32 s(m)), s(0) = 1/8 and
// s(m) = sqrt2/8, and the cosine's symmetries the rest: v(32 - m) = v(32 + m), v(96 + m) =
// -v(96 - m). Four values a store: v[32 ..95] in order, v[0 .. 31] and v[97 .. 127] from
// reversed runs of y (the last store of the second overlaps the one before by one value).
void SbrSynthesisModulateReal(const float* x, const DctForwardSpec* dct, uint8_t* work, float* v) {
    static constexpr float kRoot2By8 = 0.176776695296636881f;
    alignas(16) float y[64];
    DctForward(x, y, dct, work);
    const V k = _mm_set1_ps(kRoot2By8);
    const V sign = _mm_set1_ps(-0.0f);
    Store(v + 32, _mm_mul_ps(_mm_load_ps(y), _mm_setr_ps(0.25f, kRoot2By8, kRoot2By8, kRoot2By8)));
    for (int b = 1; b < 16; ++b) Store(v + 32 + 4 * b, _mm_mul_ps(k, _mm_load_ps(y + 4 * b)));
    // v[i] = v[64 - i] = k y[32 - i], i = 0..31.
    for (int b = 0; b < 8; ++b) Store(v + 4 * b, Reverse(_mm_mul_ps(k, Load(y + 29 - 4 * b))));
    // v[96 + m] = -k y[64 - m], m = 1..31, in runs starting at m = 1, 5, .., 25 and 28.
    for (int m = 1; m < 32; m = (m == 25 ? 28 : m + 4)) {
        Store(v + 96 + m, _mm_xor_ps(Reverse(_mm_mul_ps(k, Load(y + 61 - m))), sign));
    }
}

}  // namespace zel
