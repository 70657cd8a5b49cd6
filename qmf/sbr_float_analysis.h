// Stages of the float SBR analysis banks (32 bands per slot of 32 samples), shared by the three
// exported forms.
//
//   fold      u[n] = sum_j w[n + 64 j] delay[(p + n + 64 j) mod 320], n = 0..63
//   complex   X[k] = 2 sum_n u[n] e^(i pi (k + 1/2)(2n - 1/2)/64), k = 0..31
//   real      X[k] = 2 sum_n u[n] cos(pi (k + 1/2)(2n - 96)/64)
#ifndef ZELAC_QMF_SBR_FLOAT_ANALYSIS_H
#define ZELAC_QMF_SBR_FLOAT_ANALYSIS_H

#include <cstdint>

#include "transform/complex_fft.h"
#include "transform/dct.h"

namespace zel {

constexpr int32_t kSbrAnalysisDelay = 320;

// One slot into the delay line at p (a multiple of 32 below 320): delay[p + i] = src[31 - i].
void SbrAnalysisStore(const float* src, float* delay, int32_t p);

// The fold above into u[0..63]; u must hold 68 floats (u[64] is the modulation's extension).
void SbrAnalysisFold(const float* delay, int32_t p, const float* window, float* u);

// Complex modulation through one 32-point split FFT: band k in (re[k], im[k]).
void SbrAnalysisModulateComplex(float* u, const SplitComplexFftSpec* fft, uint8_t* work,
                                float* re, float* im);

// Real modulation through one orthonormal DCT-III of 32.
void SbrAnalysisModulateReal(const float* u, const DctInverseSpec* dct, uint8_t* work, float* x);

}  // namespace zel

#endif  // ZELAC_QMF_SBR_FLOAT_ANALYSIS_H
