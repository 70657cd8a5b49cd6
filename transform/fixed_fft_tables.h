// Builders of the constant tables that FixedComplexFft reads (formats in transform/fixed_fft.h),
// for callers that generate their tables at start-up instead of typing them in.
#ifndef ZELAC_TRANSFORM_FIXED_FFT_TABLES_H
#define ZELAC_TRANSFORM_FIXED_FFT_TABLES_H

#include <cstdint>

namespace zel {

// Entries of the FixedFftTwiddleTable of an order: 4 (N/8 - 1), 0 for orders up to 3.
constexpr int32_t FixedFftTwiddleCount(int32_t order) {
    return order <= 3 ? 0 : 4 * ((int32_t{1} << order) / 8 - 1);
}

// How an entry 2^30 x (x the double-precision cosine or sine) becomes an integer.
enum class FixedTwiddleRounding {
    TruncateTowardZero,  // (int)(2^30 x)
    AddHalfTruncate,     // (int)(2^30 x + 0.5): to nearest for positive x, halves up
};

// Writes the FixedFftTwiddleTable of the order (4 to 9).
void BuildFixedFftTwiddleTable(int32_t order, FixedTwiddleRounding rounding, int32_t* dst);

// The longest FixedFftBitReversalTable (order 9).
constexpr int32_t kFixedFftBitReversalMaxBytes = 129;

// Writes the FixedFftBitReversalTable of the order (1 to 9), pairs and self-reversed indices in
// ascending order; returns the number of bytes written.
int32_t BuildFixedFftBitReversalTable(int32_t order, uint8_t* dst);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_FIXED_FFT_TABLES_H
