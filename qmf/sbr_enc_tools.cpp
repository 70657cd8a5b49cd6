// SBR encoder tools: transient detection on 64 slot energies and the tonality-to-noise ratio
// of the two halves of 32 complex samples of one band. Single precision throughout, every sum
// in the order written.
#include <cmath>
#include <initializer_list>

#include "frame/export_impls.h"
#include "qmf/sbr_enc_stats.h"

namespace zel {
namespace {

constexpr float kMinThreshold = 128000.0f;

// The predicted share of the energy of one half, turned into a ratio g / (1 + 2^-20 - g).
float HalfRatio(const float* x, float* energy) {
    float phi[10];
    TnrCovariance(x, phi);
    const float phi00 = phi[0], phi11 = phi[1], r01 = phi[2], i01 = phi[3], r02 = phi[4],
                i02 = phi[5], r12 = phi[6], i12 = phi[7], det = phi[9];
    *energy = phi00;
    float a0r = 0.0f, a0i = 0.0f, a1r = 0.0f, a1i = 0.0f;
    if (det * det > 0.0f) {
        // alpha1 = (phi01 phi12 - phi02 phi11) / det
        a1r = ((r01 * r12 - i01 * i12) - r02 * phi11) / det;
        a1i = ((r01 * i12 + i01 * r12) - i02 * phi11) / det;
        if (phi11 * phi11 > 0.0f) {
            // alpha0 = -(phi01 + alpha1 conj(phi12)) / phi11
            a0r = -(r01 + (a1r * r12 + a1i * i12)) / phi11;
            a0i = -(i01 + (a1i * r12 - a1r * i12)) / phi11;
        }
    }
    if (!(phi00 * phi00 > 0.0f)) return 0.0f;
    const float g = -((a0r * r01 + a0i * i01) + (a1r * r02 + a1i * i02)) / phi00;
    if (std::fabs(1.0f - g) > 1e-6f) return g / ((1.0f + 1.0f / 1048576.0f) - g);
    return 1e6f;
}

}  // namespace

ZelStatus zelsDetectTransient_SBR_32f(const float* pEnergy, float* pThreshold, float* pTransient) {
    if (pEnergy == nullptr || pThreshold == nullptr || pTransient == nullptr) {
        return StatusNullPointer;
    }
    float sd = 0.0f;
    StdDev32f(pEnergy + 16, 48, &sd, 1);
    float thr = 0.34f * sd + 0.66f * *pThreshold;
    if (!(thr >= kMinThreshold)) thr = kMinThreshold;
    *pThreshold = thr;
    const float r = 1.0f / thr;
    // m[s] = M(s): the mean of the aligned pair of slots that holds slot s, for s = 12..63.
    float m[64];
    for (int s = 12; s < 64; s += 2) m[s] = m[s + 1] = (pEnergy[s] + pEnergy[s + 1]) * 0.5f;
    for (int t = 16; t <= 60; ++t) {
        const float d1 = m[t + 1] - m[t - 1];
        const float d2 = d1 + m[t + 2] - m[t - 2];
        const float d3 = d2 + m[t + 3] - m[t - 3];
        for (float d : {d1, d2, d3}) {
            if (d > thr) pTransient[t] += d * r - 1.0f;
        }
    }
    return StatusOk;
}

ZelStatus zelsEstimateTNR_SBR_32f(const zelComplex32f* pSrc, float* pTnr0, float* pTnr1,
                                  float* pMeanEnergy) {
    if (pSrc == nullptr || pTnr0 == nullptr || pTnr1 == nullptr || pMeanEnergy == nullptr) {
        return StatusNullPointer;
    }
    const float* x = reinterpret_cast<const float*>(pSrc);
    float e0 = 0.0f, e1 = 0.0f;
    *pTnr0 = HalfRatio(x, &e0);
    *pTnr1 = HalfRatio(x + 32, &e1);
    *pMeanEnergy = (e0 + e1) * 0.5f;
    return StatusOk;
}

}  // namespace zel
