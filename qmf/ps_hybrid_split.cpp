// The complex filters g_q(m) = g(m) e^(i theta_q (m - 6)), theta_q = pi (2q + 1)/Q, evaluated from
// the prototype's symmetry. With j = m - 6, a_j = x(n - 6 - j) and b_j = x(n - 6 + j):
//   y_q = g(6) x(n - 6) + sum_{j=1..6} cos(theta_q j) S_j + i sin(theta_q j) D_j,
//   S_j = g(6 - j) (a_j + b_j),  D_j = g(6 - j) (a_j - b_j).
// Band Q - 1 - q has theta = 2 pi - theta_q: the same cosines and negated sines, so with
// A = g(6) x(n - 6) + sum cos S and B = sum sin D, y_q = A + iB and y_(Q-1-q) = A - iB.
#include "qmf/ps_hybrid_split.h"

#include <cmath>

#include "qmf/ps_hybrid_prototypes.h"

namespace zel {
namespace {

struct PsRotations {
    float cos4[2][6], sin4[2][6];
    float cos8[4][6], sin8[4][6];
    float cos12[6][6], sin12[6][6];
};

template <int Q>
void FillRotations(float (&c)[Q / 2][6], float (&s)[Q / 2][6]) {
    const double pi = 3.14159265358979323846;
    for (int q = 0; q < Q / 2; ++q) {
        for (int j = 1; j <= 6; ++j) {
            const int k = ((2 * q + 1) * j) % (2 * Q);  // angle pi k / Q, reduced to one turn
            c[q][j - 1] = static_cast<float>(std::cos(pi * k / Q));
            s[q][j - 1] = static_cast<float>(std::sin(pi * k / Q));
        }
    }
}

PsRotations BuildRotations() {
    PsRotations r{};
    FillRotations<4>(r.cos4, r.sin4);
    FillRotations<8>(r.cos8, r.sin8);
    FillRotations<12>(r.cos12, r.sin12);
    return r;
}

// Built once when the library loads.
const PsRotations kRotations = BuildRotations();

template <int Q>
void SplitComplex(const float* w, const float* g, const float (&c)[Q / 2][6],
                  const float (&s)[Q / 2][6], float* dst) {
    float sr[6], si[6], dr[6], di[6];
    for (int j = 1; j <= 6; ++j) {
        const float ar = w[2 * (6 - j)], ai = w[2 * (6 - j) + 1];
        const float br = w[2 * (6 + j)], bi = w[2 * (6 + j) + 1];
        const float h = g[6 - j];
        sr[j - 1] = h * (ar + br);
        si[j - 1] = h * (ai + bi);
        dr[j - 1] = h * (ar - br);
        di[j - 1] = h * (ai - bi);
    }
    const float cr = g[6] * w[12], ci = g[6] * w[13];
    for (int q = 0; q < Q / 2; ++q) {
        float aRe = cr, aIm = ci, bRe = 0.0f, bIm = 0.0f;
        for (int j = 0; j < 6; ++j) {
            aRe += c[q][j] * sr[j];
            aIm += c[q][j] * si[j];
            bRe += s[q][j] * dr[j];
            bIm += s[q][j] * di[j];
        }
        const int p = Q - 1 - q;
        dst[2 * q] = aRe - bIm;
        dst[2 * q + 1] = aIm + bRe;
        dst[2 * p] = aRe + bIm;
        dst[2 * p + 1] = aIm - bRe;
    }
}

}  // namespace

void PsHybridSplit2(const float* w, float* dst) {
    const float* g = PsHybridPrototypes[0];
    for (int part = 0; part < 2; ++part) {
        const float* x = w + part;
        const float odd = g[1] * (x[2] + x[22]) + g[3] * (x[6] + x[18]) + g[5] * (x[10] + x[14]);
        const float centre = g[6] * x[12];
        dst[part] = centre + odd;
        dst[2 + part] = centre - odd;
    }
}

void PsHybridSplit4(const float* w, float* dst) {
    SplitComplex<4>(w, PsHybridPrototypes[1], kRotations.cos4, kRotations.sin4, dst);
}

void PsHybridSplit8(const float* w, float* dst, bool bands34) {
    SplitComplex<8>(w, PsHybridPrototypes[bands34 ? 3 : 2], kRotations.cos8, kRotations.sin8, dst);
}

void PsHybridSplit12(const float* w, float* dst) {
    SplitComplex<12>(w, PsHybridPrototypes[4], kRotations.cos12, kRotations.sin12, dst);
}

}  // namespace zel
