// In-place fixed-point complex FFT on 32-bit integers, driven by caller-owned constant tables.
//
// FixedComplexFft(x, order, twiddles, bitRevTable): x holds N = 2^order (order 1 to 9)
// interleaved complex values (re, im as int32) and receives X[k] = sum x[n] e^(-2 pi i nk/N) in
// natural order, unscaled. Nothing is checked, allocated or returned. Order 0 (one value) leaves x
// as it is and reads no table. x needs only int32 alignment; the result does not depend on it.
//
// Arithmetic: sums wrap in 32 bits; every twiddle product rounds toward minus infinity, so the
// result carries a small negative bias (within about N/5 units of the exact DFT for inputs of
// magnitude up to 2^29/N). N <= 4 is exact. The caller keeps the sum of |re| + |im| over all
// inputs below 2^29; beyond that values wrap silently. The transform runs on SSE2/SSSE3 vectors
// and gives, for every input, the bits of the butterflies computed one by one in stage order.
//
// FixedFftTwiddleTable of order o (read only for o >= 4): four sub-tables of N/8 - 1 int32 each,
// entry k - 1 for k = 1 .. N/8 - 1: c1 = 2^30 cos(2 pi k/N), c3 = 2^30 cos(6 pi k/N),
// s1 = 2^30 sin(2 pi k/N), s3 = 2^30 sin(6 pi k/N). Rounded or truncated values both serve.
//
// FixedFftBitReversalTable of order o: bytes listing the pairs (a, rev_o(a)) of even indices
// 0 < a < N/2 with rev_o(a) != a, then 0, then every even self-reversed a with 0 < a < N/2 (any
// order), then 0. Order 5: 2, 8, 6, 12, 0, 4, 10, 14, 0; orders 1 and 2: 0, 0.
#ifndef ZELAC_TRANSFORM_FIXED_FFT_H
#define ZELAC_TRANSFORM_FIXED_FFT_H

#include <cstdint>

namespace zel {

void FixedComplexFft(int32_t* x, int32_t order, const int32_t* twiddles, const uint8_t* bitRevTable);

// The split-radix decimation-in-frequency stages alone: position p receives X[rev_o(p)].
void FixedSplitRadixFftCore(int32_t* x, int32_t order, const int32_t* twiddles);

// Exchanges the complex values of x (N = 2^order) into natural order by the byte table.
void FixedFftBitReverse(int32_t* x, int32_t order, const uint8_t* bitRevTable);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_FIXED_FFT_H
