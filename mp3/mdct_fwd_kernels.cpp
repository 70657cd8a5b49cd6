// The forward hybrid MDCT's kernels and their constant pool, built at load time from the window
// and butterfly rules.
#include <algorithm>
#include <cmath>

#include "mp3/hybrid_window_rules.h"
#include "mp3/mdct_fwd.h"
#include "mp3/round_under_mode.h"

namespace zel {
namespace {

// Rotation factors of a DCT-IV of N points through an N/2-point DFT: before the DFT
// e^(-i pi (4n + 1) / 4N), after it sqrt 2 e^(-i pi k / N) (the sqrt 2 completes the output
// gain that the windows carry as 2 sqrt 2 / 9 and 2 sqrt 2 / 3).
template <int N>
struct Rotations {
    double preCos[N / 2], preSin[N / 2], postCos[N / 2], postSin[N / 2];
};

struct MdctFwdPool {
    double longWindow[4][36];  // by block type; row 2 unused
    double shortWindow[12];
    Rotations<18> long18;
    Rotations<6> short6;
    double dft9Cos[5], dft9Sin[5];  // e^(-2 pi i e / 9) = cos - i sin, e = 0..4
    double cs[8], ca[8];
};

template <int N>
Rotations<N> BuildRotations() {
    Rotations<N> r{};
    for (int n = 0; n < N / 2; ++n) {
        r.preCos[n] = std::cos(kHybridPi * (4 * n + 1) / (4 * N));
        r.preSin[n] = std::sin(kHybridPi * (4 * n + 1) / (4 * N));
        r.postCos[n] = std::sqrt(2.0) * std::cos(kHybridPi * n / N);
        r.postSin[n] = std::sqrt(2.0) * std::sin(kHybridPi * n / N);
    }
    return r;
}

MdctFwdPool BuildPool() {
    MdctFwdPool p{};
    const double longGain = 2 * std::sqrt(2.0) / 9, shortGain = 2 * std::sqrt(2.0) / 3;
    for (int type = 0; type < 4; ++type)
        for (int n = 0; n < 36; ++n) p.longWindow[type][n] = longGain * LongWindowValue(type, n);
    for (int n = 0; n < 12; ++n) p.shortWindow[n] = shortGain * ShortWindowValue(n);
    p.long18 = BuildRotations<18>();
    p.short6 = BuildRotations<6>();
    for (int e = 0; e < 5; ++e) {
        p.dft9Cos[e] = std::cos(2 * kHybridPi * e / 9);
        p.dft9Sin[e] = std::sin(2 * kHybridPi * e / 9);
    }
    for (int i = 0; i < 8; ++i) {
        p.cs[i] = AliasCs(i);
        p.ca[i] = AliasCa(i);
    }
    return p;
}

const MdctFwdPool Pool = BuildPool();

constexpr double kHalfRoot3 = 0.8660254037844386;

// In place, the 3-point DFT of (re, im)[0], [stride], [2 stride].
inline void Dft3(double* re, double* im, int stride) {
    const double tr = re[stride] + re[2 * stride], ti = im[stride] + im[2 * stride];
    const double sr = re[stride] - re[2 * stride], si = im[stride] - im[2 * stride];
    const double mr = re[0] - 0.5 * tr, mi = im[0] - 0.5 * ti;
    re[0] += tr;
    im[0] += ti;
    re[stride] = mr + kHalfRoot3 * si;
    im[stride] = mi - kHalfRoot3 * sr;
    re[2 * stride] = mr - kHalfRoot3 * si;
    im[2 * stride] = mi + kHalfRoot3 * sr;
}

// V[k] = sum_n v[n] e^(-2 pi i n k / 9) as 3 x 3: n = 3 n1 + n2, k = k1 + 3 k2.
void Dft9(const double* re, const double* im, double* outRe, double* outIm) {
    double ar[9], ai[9];  // [n2][k1] at 3 n2 + k1
    for (int n2 = 0; n2 < 3; ++n2) {
        for (int n1 = 0; n1 < 3; ++n1) {
            ar[3 * n2 + n1] = re[3 * n1 + n2];
            ai[3 * n2 + n1] = im[3 * n1 + n2];
        }
        Dft3(ar + 3 * n2, ai + 3 * n2, 1);
    }
    for (int n2 = 1; n2 < 3; ++n2)
        for (int k1 = 1; k1 < 3; ++k1) {
            const int e = n2 * k1;
            const double c = Pool.dft9Cos[e], s = Pool.dft9Sin[e];
            const double r = ar[3 * n2 + k1], i = ai[3 * n2 + k1];
            ar[3 * n2 + k1] = r * c + i * s;
            ai[3 * n2 + k1] = i * c - r * s;
        }
    for (int k1 = 0; k1 < 3; ++k1) {
        Dft3(ar + k1, ai + k1, 3);
        for (int k2 = 0; k2 < 3; ++k2) {
            outRe[k1 + 3 * k2] = ar[k1 + 3 * k2];
            outIm[k1 + 3 * k2] = ai[k1 + 3 * k2];
        }
    }
}

// Folds 2N windowed samples into the DCT-IV input u and rotates it into N/2 complex values.
template <int N>
void FoldRotate(const double* x, const Rotations<N>& rot, double* re, double* im) {
    constexpr int h = N / 2;
    double u[N];
    for (int n = 0; n < h; ++n) {
        u[n] = -x[3 * h - 1 - n] - x[3 * h + n];
        u[h + n] = x[n] - x[2 * h - 1 - n];
    }
    for (int n = 0; n < N / 2; ++n) {
        const double a = u[2 * n], b = u[N - 1 - 2 * n];
        re[n] = a * rot.preCos[n] + b * rot.preSin[n];
        im[n] = b * rot.preCos[n] - a * rot.preSin[n];
    }
}

// Rotates the DFT back and converts: dst[2k] = Re W[k], dst[N - 1 - 2k] = -Im W[k].
template <int N>
void RotateOut(const double* re, const double* im, const Rotations<N>& rot, int32_t* dst) {
    for (int k = 0; k < N / 2; ++k) {
        const double wr = re[k] * rot.postCos[k] + im[k] * rot.postSin[k];
        const double wi = im[k] * rot.postCos[k] - re[k] * rot.postSin[k];
        dst[2 * k] = RoundSaturateUnderMode(wr);
        dst[N - 1 - 2 * k] = RoundSaturateUnderMode(-wi);
    }
}

}  // namespace

void Mdct36PrerotateMP3(const int32_t* z, int32_t window, double* re, double* im) {
    const double* win = Pool.longWindow[window];
    double x[36];
    for (int n = 0; n < 36; ++n) x[n] = win[n] * z[n];
    FoldRotate<18>(x, Pool.long18, re, im);
}

void Mdct36WindowMP3(const int32_t* z, int32_t* dst, int32_t window) {
    double re[9], im[9], vr[9], vi[9];
    Mdct36PrerotateMP3(z, window, re, im);
    Dft9(re, im, vr, vi);
    RotateOut<18>(vr, vi, Pool.long18, dst);
}

void Mdct12x3WindowMP3(const int32_t* z, int32_t* dst) {
    for (int v = 0; v < 3; ++v) {
        double x[12], re[3], im[3];
        for (int n = 0; n < 12; ++n) x[n] = Pool.shortWindow[n] * z[6 + 6 * v + n];
        FoldRotate<6>(x, Pool.short6, re, im);
        Dft3(re, im, 1);
        RotateOut<6>(re, im, Pool.short6, dst + 6 * v);
    }
}

void AliasReduceFwdMP3(int32_t* x, int32_t k) {
    const int32_t last = std::max(k, 2) - 1;
    for (int32_t s = 1; s <= last; ++s)
        for (int i = 0; i < 8; ++i) {
            const double u = x[18 * s - 1 - i], d = x[18 * s + i];
            x[18 * s - 1 - i] = RoundSaturateUnderMode(u * Pool.cs[i] + d * Pool.ca[i]);
            x[18 * s + i] = RoundSaturateUnderMode(d * Pool.cs[i] - u * Pool.ca[i]);
        }
}

}  // namespace zel
