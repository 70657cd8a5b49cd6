// Building blocks of the fixed-point AAC filterbank, shared by its exports and by long-term
// prediction: windowing, the DCT-IV cores and the IMDCT unfolding.
//
// Notation: hi(a, b) = floor(a b / 2^32), mul31(a, b) = floor(a b / 2^31); sums wrap in 32 bits.
#ifndef ZELAC_AAC_FILTERBANK_CORE_H
#define ZELAC_AAC_FILTERBANK_CORE_H

#include <cstdint>

#include "aac/aac_window_sequences.h"

namespace zel {

// The tables of one DCT-IV size: n = 1024 (FFT order 9) or n = 128 (order 6).
struct AacDctIvTables {
    int32_t n;
    int32_t order;
    const int32_t* twiddles;     // n/2 pairs (C_i, S_i), Q30
    const int32_t* fftTwiddles;  // FixedFftTwiddleTable of n/2 points
    const uint8_t* fftBitRev;    // FixedFftBitReversalTable of n/2 points
};
const AacDctIvTables& AacDctIvLong();
const AacDctIvTables& AacDctIvShort();

// out[t] = hi(wrap(2 x[t]), table[t]), and with table[L - 1 - t] for the falling half.
void AacWindowRising(const int32_t* x, const int32_t* table, int32_t* out, int32_t L);
void AacWindowFalling(const int32_t* x, const int32_t* table, int32_t* out, int32_t L);

// Smallest s >= 0 with (sum of |v[i]|) >> s <= 2^29 - 1, over count values.
int32_t AacBlockExponent(const int32_t* v, int32_t count);

// Forward DCT-IV cores on a windowed block z of 2n values, writing n coefficients to out (which
// may equal z: z is read completely before out is written).
//   Plain: 2 sum z cos(...) on the scale of z, no rescaling (the standard's MDCT of z).
//   Block floating point: z the block windowed by the in-place rule (tables as hi(x, w), flat
//   parts x >> 1); the result is the plain one of the full-scale block divided by 2N.
void AacMdctFixed(const int32_t* z, int32_t* out, const AacDctIvTables& t);
void AacMdctBlockFloat(const int32_t* z, int32_t* out, const AacDctIvTables& t);

// Inverse DCT-IV with block floating point, in place on t.n lines; with the unfolding below it
// gives the standard's IMDCT (2/N) sum X cos(...).
void AacDctIvFixed(int32_t* x, const AacDctIvTables& t);
// The inverse core without block exponent (post-twiddle keeps the high word): 1/16 sum X cos(...)
// after unfolding; wraps once the pre-twiddled values reach the fixed FFT's headroom.
void AacDctIvPlain(int32_t* x, const AacDctIvTables& t);

// Source of unfolded sample t (0 <= t < 2n) in the core's n outputs: y[t] = x[index], negated
// when `negated`.
struct AacUnfoldSource {
    int32_t index;
    bool negated;
};
inline AacUnfoldSource AacUnfoldAt(int32_t t, int32_t n) {
    const int32_t h = n / 2;
    if (t < h) return {t, false};
    if (t < n) return {n - 1 - t, true};
    const int32_t u = t - n;
    if (u < h) return {h + u, false};
    return {3 * h - 1 - u, false};
}
// y[0..2n - 1] from the core's x[0..n - 1] (y must not overlap x); negation wraps.
void AacUnfold(const int32_t* x, int32_t* y, int32_t n);

// AacDctIvFixed on x[0..N/2 - 1] followed by the unfolding into x[0..N - 1] (N = 2 t.n).
void AacImdctFixed(int32_t* x, const AacDctIvTables& t);

}  // namespace zel

#endif  // ZELAC_AAC_FILTERBANK_CORE_H
