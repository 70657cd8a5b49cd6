// Stages of the float SBR synthesis banks, shared by their three input forms.
//
// 64-band bank, slot of 64 bands X(k) into 128 new delay values and 64 output samples:
//   complex  v(n) = 1/64 sum_k Re(X(k) e^(i pi (k + 1/2)(2n - 255)/128)), n = 0..127
//   real     v(n) = 1/32 sum_k X(k) cos(pi (k + 1/2)(2n - 64)/128)
//   window   out(k) = sum_j c(128j + k) v(256j + k) + c(128j + 64 + k) v(256j + 192 + k)
// Down-sampled bank, 32 bands into 64 new values and 32 samples:
//   complex  v(n) = 1/64 sum_k Re(X(k) e^(i pi (k + 1/2)(2n - 127.5)/64)), n = 0..63
//   real     v(n) = 1/32 sum_k X(k) cos(pi (k + 1/2)(2n - 32)/64)
//   window   out(k) = sum_j c(64j + k) v(128j + k) + c(64j + 32 + k) v(128j + 96 + k)
// v(m) is delay[(p + m) mod length], p the position at the start of the slot, where the new
// values are stored.
#ifndef ZELAC_QMF_SBR_FLOAT_SYNTHESIS_H
#define ZELAC_QMF_SBR_FLOAT_SYNTHESIS_H

#include <cstdint>

#include "transform/complex_fft.h"
#include "transform/dct.h"

namespace zel {

constexpr int32_t kSbrSynthesisDelay = 1280;
constexpr int32_t kSbrDownSynthesisDelay = 640;

// 64-band complex modulation of separate real and imaginary rows (64 floats each, any
// alignment) into v[0..127].
void SbrSynthesisModulateComplex(const float* xr, const float* xi, const ComplexFftSpec* fft,
                                 uint8_t* work, float* v);
// The same from 64 interleaved complex values.
void SbrSynthesisModulateInterleaved(const float* x, const ComplexFftSpec* fft, uint8_t* work,
                                     float* v);
// 64-band real modulation into v[0..127], v[96] (always zero) left as it is.
void SbrSynthesisModulateReal(const float* x, const DctForwardSpec* dct, uint8_t* work, float* v);
void SbrSynthesisWindow(const float* delay, int32_t p, const float* window, float* out);

// Down-sampled complex modulation of 32 interleaved complex values, or of split rows (re, im),
// into v[0..63].
void SbrDownModulateInterleaved(const float* x, const ComplexFftSpec* fft, uint8_t* work, float* v);
void SbrDownModulateComplex(const float* xr, const float* xi, const ComplexFftSpec* fft,
                            uint8_t* work, float* v);
// Down-sampled real modulation into v[0..63], v[48] (always zero) left as it is.
void SbrDownModulateReal(const float* x, const DctForwardSpec* dct, uint8_t* work, float* v);
void SbrDownWindow(const float* delay, int32_t p, const float* window, float* out);

}  // namespace zel

#endif  // ZELAC_QMF_SBR_FLOAT_SYNTHESIS_H
