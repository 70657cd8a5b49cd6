// Kernels of the forward hybrid MDCT, one subband each. Inputs are the subband's 36 samples
// (previous granule, then this one; frequency inversion already applied); every output is the
// exact scaled transform, computed in double and converted once under the caller's rounding mode.
//   long:  X[k]   = 4/9 sum_n win[n] z[n] cos(pi/72 (2n + 19)(2k + 1)),  k < 18
//   short: X_v[k] = 4/3 sum_n sin(pi/12 (n + 1/2)) z[6 + 6v + n] cos(pi/24 (2n + 7)(2k + 1)),
//          k < 6, window v at 6v + k
// Each transform folds its windowed input to a DCT-IV of N = 18 (or 6) values, rotates them into
// N/2 complex values, runs an N/2-point DFT and rotates back.
#ifndef ZELAC_MP3_MDCT_FWD_H
#define ZELAC_MP3_MDCT_FWD_H

#include <cstdint>

namespace zel {

// Windowing, folding and the first rotation of the 36-point transform: 9 complex values.
// window: 0 normal, 1 start, 3 stop.
void Mdct36PrerotateMP3(const int32_t* z, int32_t window, double* re, double* im);

// The 36-point transform of one subband into 18 coefficients.
void Mdct36WindowMP3(const int32_t* z, int32_t* dst, int32_t window);

// The three 12-point transforms of one subband into [3][6] coefficients.
void Mdct12x3WindowMP3(const int32_t* z, int32_t* dst);

// The encoder's alias butterflies at the subband boundaries 1 .. max(k, 2) - 1, in place:
// u = x[18s - 1 - i], d = x[18s + i] become R(u cs_i + d ca_i) and R(d cs_i - u ca_i).
void AliasReduceFwdMP3(int32_t* x, int32_t k);

}  // namespace zel

#endif  // ZELAC_MP3_MDCT_FWD_H
