// Window kernels of the fixed-point SBR banks over their circular delay lines. Each output is a
// wrapping sum of high-word products hi(history value, Q30 coefficient).
#ifndef ZELAC_QMF_SBR_FIXED_WINDOWS_H
#define ZELAC_QMF_SBR_FIXED_WINDOWS_H

#include <cstdint>

namespace zel {

// Analysis, 320 delay words: u[n] = sum_{j<5} hi(x[n + 64j], e[n + 64j]), n < 64, with
// x[m] = delay[(m + 32p) mod 320] and e the even prototype coefficients.
void SbrAnalysisWindowFixed(const int32_t* delay, int32_t p, int32_t* u);

// 64-band synthesis, 1280 delay words: out[n] = sum_{i<10} hi(w[64i + n], q[64i + n]), n < 64,
// w[128j + n] = v[256j + n], w[128j + 64 + n] = v[256j + 192 + n], v[m] = delay[(m + 128p) mod
// 1280], q the full prototype.
void SbrSynthesisWindowFixed(const int32_t* delay, int32_t p, int32_t* out);

// Down-sampled synthesis, 640 delay words: out[n] = sum_{i<10} hi(w[32i + n], e[32i + n]), n < 32,
// w[64j + n] = v[128j + n], w[64j + 32 + n] = v[128j + 96 + n], v[m] = delay[(m + 64p) mod 640].
void SbrDownSynthesisWindowFixed(const int32_t* delay, int32_t p, int32_t* out);

}  // namespace zel

#endif  // ZELAC_QMF_SBR_FIXED_WINDOWS_H
