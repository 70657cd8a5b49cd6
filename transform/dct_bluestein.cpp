// DCT of lengths that are neither short nor powers of two: a real DFT of length 2M computed as an
// M-point complex DFT, itself computed by Bluestein's chirp method on complex FFTs of length L.
//
// With A[m] = e^(-i pi m^2/M) and B = DFT_L(b)/L, b[j] = conj A[|j|] around 0 (mod L):
//   DFT_M(z)[k] = A[k] sum_m (z[m] A[m]) conj A[k - m],
// a circular convolution of length L >= 2M - 1: forward FFT, times B, inverse FFT.
#include "transform/complex_fft.h"
#include "transform/dct_paths.h"
#include "vector/float_vector.h"
#include "vector/memory_ops.h"

namespace zel {
namespace {

struct Bluestein {
    int32_t n;
    int32_t m;
    int32_t l;
    const float* a;  // chirp
    const float* b;  // chirp spectrum
    const float* c;  // recombination
    const float* d;  // twiddles
    const ComplexFftSpec* fft;

    explicit Bluestein(const DctSpec* spec)
        : n(spec->length),
          m(spec->length % 2 != 0 ? spec->length : spec->length / 2),
          l(spec->fftLength),
          a(spec->At<float>(spec->chirp)),
          b(spec->At<float>(spec->chirpSpectrum)),
          c(spec->At<float>(spec->recombination)),
          d(spec->At<float>(spec->twiddles)),
          fft(spec->InnerComplex()) {}
};

// Z[m] times A[m] and Z[M .. L-1] cleared by the caller; the rest of the M-point chirp DFT.
ZelStatus ChirpDftFromFirstFft(const Bluestein& s, float* z, uint8_t* fftWork) {
    ZelStatus st = ComplexFftForward(z, z, s.fft, fftWork);
    if (st != StatusOk) return st;
    MultiplyComplexInPlace(s.b, z, s.l);
    st = ComplexFftInverse(z, z, s.fft, fftWork);
    if (st != StatusOk) return st;
    MultiplyComplexInPlace(s.a, z, s.m);
    return StatusOk;
}

// Pack x as z = complex pairs of the reordered v (even N) or of x and N zeros (odd N), times A,
// with Z[M .. L-1] cleared.
void PackForward(const Bluestein& s, const float* x, float* z) {
    if (s.n % 2 == 0) {
        for (int32_t i = 0; i < s.n / 2; ++i) {
            z[i] = x[2 * i];
            z[s.n - 1 - i] = x[2 * i + 1];
        }
        MultiplyComplexInPlace(s.a, z, s.m);
        ZeroVector32(z + 2 * s.m, 2 * (s.l - s.m));
        return;
    }
    const int32_t h = (s.n - 1) / 2;
    MultiplyComplex(s.a, x, z, h);
    z[2 * h] = x[s.n - 1] * s.a[2 * h];
    z[2 * h + 1] = x[s.n - 1] * s.a[2 * h + 1];
    ZeroVector32(z + 2 * h + 2, 2 * s.l - s.n - 1);
}

// The M-point spectrum Z of the packed pairs to the spectrum V of the real sequence of length
// 2M: V[j] = conj Z[M-j] - i C[j] (Z[j] - conj Z[M-j]), (V[0], V[M]) in Z[0].
void SplitForward(const Bluestein& s, float* z) {
    const float z0re = z[0];
    const float z0im = z[1];
    z[0] = z0re + z0im;
    z[1] = z0re - z0im;
    for (int32_t j = 1; 2 * j < s.m; ++j) {
        const float a = z[2 * j], b = z[2 * j + 1];
        const float c = z[2 * (s.m - j)], d = z[2 * (s.m - j) + 1];
        const float cr = s.c[2 * j], ci = s.c[2 * j + 1];
        const float delta = a - c;
        const float sigma = b + d;
        const float alpha = cr * sigma + ci * delta;
        const float beta = ci * sigma - cr * delta;
        z[2 * j] = c + alpha;
        z[2 * j + 1] = beta - d;
        z[2 * (s.m - j)] = a - alpha;
        z[2 * (s.m - j) + 1] = beta - b;
    }
    if (s.m % 2 == 0) z[s.m + 1] = -z[s.m + 1];
}

void TwiddleOut(const Bluestein& s, const float* z, float* y) {
    const float* d = s.d;
    if (s.n % 2 != 0) {
        for (int32_t k = 0; k < s.n; ++k) y[k] = z[2 * k] * d[2 * k] + z[2 * k + 1] * d[2 * k + 1];
        return;
    }
    y[0] = z[0] * d[0];
    y[s.m] = z[1] * d[0];
    for (int32_t k = 1; k < s.m; ++k) {
        const float re = z[2 * k], im = z[2 * k + 1];
        y[k] = re * d[2 * k] + im * d[2 * k + 1];
        y[s.n - k] = re * d[2 * k + 1] - im * d[2 * k];
    }
}

// Z[k] = (x[k] - i x[N-k]) D[k] (even N) or x[k] D[k] (odd N).
void TwiddleIn(const Bluestein& s, const float* x, float* z) {
    const float* d = s.d;
    if (s.n % 2 != 0) {
        for (int32_t k = 0; k < s.n; ++k) {
            z[2 * k] = x[k] * d[2 * k];
            z[2 * k + 1] = x[k] * d[2 * k + 1];
        }
        return;
    }
    z[0] = x[0] * d[0];
    z[1] = x[s.m] * d[0];
    for (int32_t k = 1; k < s.m; ++k) {
        const float a = x[k], b = x[s.n - k];
        z[2 * k] = a * d[2 * k] + b * d[2 * k + 1];
        z[2 * k + 1] = a * d[2 * k + 1] - b * d[2 * k];
    }
}

// The inverse of SplitForward up to a factor 2: Z[M-j] = P + i T, Z[j] = conj(P - i T), with
// P = Z[j] + conj Z[M-j] and T = conj C[j] (Z[j] - conj Z[M-j]).
void MergeInverse(const Bluestein& s, float* z) {
    const float z0re = z[0];
    const float z0im = z[1];
    z[0] = z0re + z0im;
    z[1] = z0re - z0im;
    for (int32_t j = 1; 2 * j < s.m; ++j) {
        const float a = z[2 * j], b = z[2 * j + 1];
        const float c = z[2 * (s.m - j)], d = z[2 * (s.m - j) + 1];
        const float cr = s.c[2 * j], ci = s.c[2 * j + 1];
        const float alpha = (a - c) * cr + (b + d) * ci;
        const float beta = ci * (a - c) - cr * (b + d);
        z[2 * j] = a + c - beta;
        z[2 * j + 1] = alpha - (b - d);
        z[2 * (s.m - j)] = a + c + beta;
        z[2 * (s.m - j) + 1] = alpha + (b - d);
    }
    if (s.m % 2 == 0) {
        z[s.m] = 2.0f * z[s.m];
        z[s.m + 1] = -2.0f * z[s.m + 1];
    }
}

void UnpackInverse(const Bluestein& s, const float* f, float* y) {
    if (s.n % 2 != 0) {
        CopyVector32(f, y, s.n);
        return;
    }
    for (int32_t i = 0; i < s.m; ++i) {
        y[2 * i] = f[i];
        y[2 * i + 1] = f[s.n - 1 - i];
    }
}

}  // namespace

ZelStatus DctForwardBluestein(const DctSpec* spec, const float* src, float* dst, float* work) {
    const Bluestein s(spec);
    uint8_t* fftWork = reinterpret_cast<uint8_t*>(work + 2 * s.l);
    PackForward(s, src, work);
    const ZelStatus st = ChirpDftFromFirstFft(s, work, fftWork);
    if (st != StatusOk) return st;
    SplitForward(s, work);
    TwiddleOut(s, work, dst);
    return StatusOk;
}

ZelStatus DctInverseBluestein(const DctSpec* spec, const float* src, float* dst, float* work) {
    const Bluestein s(spec);
    uint8_t* fftWork = reinterpret_cast<uint8_t*>(work + 2 * s.l);
    TwiddleIn(s, src, work);
    MergeInverse(s, work);
    MultiplyComplexInPlace(s.a, work, s.m);
    ZeroVector32(work + 2 * s.m, 2 * (s.l - s.m));
    const ZelStatus st = ChirpDftFromFirstFft(s, work, fftWork);
    if (st != StatusOk) return st;
    UnpackInverse(s, work, dst);
    return StatusOk;
}

}  // namespace zel
