// Angles and length rules shared by the MDCT builders (float and 16-bit).
//
// The rotation angles of an N-point MDCT are theta_k = (k + 1/8) 2 pi / N, k = 0 .. N/4 - 1,
// with 2 pi / N the double quotient of 6.283185307179586 and N; their sine and cosine come from
// one double-precision sincos call.
#ifndef ZELAC_TRANSFORM_MDCT_TWIDDLE_H
#define ZELAC_TRANSFORM_MDCT_TWIDDLE_H

#include <cmath>
#include <cstdint>

namespace zel {

inline double MdctTwiddleAngle(int32_t k, int32_t n) { return (k + 0.125) * (6.283185307179586 / n); }

inline void MdctTwiddleSinCos(int32_t k, int32_t n, double* s, double* c) {
    ::sincos(MdctTwiddleAngle(k, n), s, c);
}

// The largest power-of-two length whose record sizes fit an int32.
constexpr int32_t kMaxMdctPowerOfTwoLength = int32_t{1} << 28;

// A power of two from 32 up to kMaxMdctPowerOfTwoLength.
inline bool IsMdctPowerOfTwoLength(int32_t n) {
    return n >= 32 && (n & (n - 1)) == 0 && n <= kMaxMdctPowerOfTwoLength;
}

// log2(N/4) of a power-of-two length: the order of the inner FFT.
inline int32_t MdctFftOrder(int32_t n) {
    int32_t order = 0;
    while ((int32_t{1} << order) < n / 4) ++order;
    return order;
}

}  // namespace zel

#endif  // ZELAC_TRANSFORM_MDCT_TWIDDLE_H
