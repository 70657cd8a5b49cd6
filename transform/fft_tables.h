// Tables of the radix FFT: the quarter-wave sine table, the bit-reversal table and the radix-4
// twiddle table, with their builders.
//
// QuarterSineTable of sine order n: 2^n/4 + 1 floats t[i] = sin(2 pi i / 2^n), the last 1.0. A
// reader of a smaller order m steps through it with stride 2^(n-m); cosines are read backwards.
//
// FftBitReversalTable of order o (o >= 2), M = 2^(o-2): M + 1 int32 entries, entry i = 2 rev(i)
// over o-2 bits, then a terminating 0 (the only zero after entry 0).
//
// Radix4TwiddleTable of order o (o >= 4): 2N - 8 floats. For every radix-4 stage after the first
// (L = 16, 64, ... up to 4^floor(o/2)) a block at float L/2 - 8 of L/16 groups of 24 floats:
// cos and -sin of w^k, w^2k, w^3k (w = e^(-2 pi i/L)), four k per vector. Odd orders add a
// radix-2 block at float N - 8: N/8 groups of cos(2 pi k/N) x4, -sin(2 pi k/N) x4.
//
// Each builder writes from dst upward and returns its end rounded up to a 64-byte boundary.
#ifndef ZELAC_TRANSFORM_FFT_TABLES_H
#define ZELAC_TRANSFORM_FFT_TABLES_H

#include <cstdint>

namespace zel {

// sin(2 pi i / 1024), i = 0 to 256, each the double-precision sine rounded to float.
extern const float (&QuarterSineTable1024)[257];
constexpr int32_t kStaticSineOrder = 10;  // the sine order of QuarterSineTable1024

// The quarter-wave sine table a record of the order is built from: QuarterSineTable1024 up to
// order 10; above, one of the record's order built at the first 64-byte boundary of the init
// buffer, or a null table when that buffer is null.
struct RecordSine {
    const float* table;
    int32_t order;
};
RecordSine RecordSineTable(int32_t order, uint8_t* initBuffer);

// Quarter-wave sine table of sine order `order` (N/4 + 1 floats; 1 float, 1.0, below order 2).
float* BuildQuarterSineTable(int32_t order, float* dst);

// The bit reversal of i + 1 over log2 m bits, given j, that of i (m a power of two): the step of
// the bit-reversed counters of the permutation tables.
inline int32_t NextBitReversed(int32_t j, int32_t m) {
    int32_t h = m / 2;
    while (h <= j) {
        j -= h;
        h /= 2;
    }
    return j + h;
}

// FftBitReversalTable of the order; writes nothing and returns dst itself below order 2.
int32_t* BuildBitReversalTable(int32_t order, int32_t* dst);

// cos and -sin of the angle a in units of 2 pi / P (q = P/4, 0 <= a < 3q), read from a sine table
// at stride st by the folding rule of the radix-4 twiddle table: first quadrant up to and
// including q, then the second, then the third. Negation is 0 - t, so a zero is stored as +0.0.
struct TwiddlePair {
    float cos;
    float negSin;
};
inline TwiddlePair FoldTwiddle(const float* t, int64_t a, int64_t q, int64_t st) {
    if (a <= q) return {t[(q - a) * st], 0.0f - t[a * st]};
    if (a <= 2 * q) return {0.0f - t[(a - q) * st], 0.0f - t[(2 * q - a) * st]};
    return {0.0f - t[(3 * q - a) * st], t[(a - 2 * q) * st]};
}

// Radix4TwiddleTable of the order from a quarter-wave sine table of sine order >= order.
// Reserves 8N bytes; writes nothing and returns dst itself for orders up to 3.
float* BuildRadix4Twiddles(int32_t order, const float* sineTable, int32_t sineOrder, float* dst);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_FFT_TABLES_H
