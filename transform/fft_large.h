// Large-order complex FFT, orders 16 to 28 (65536 to 268435456 points), cache-blocked.
//
// The N = 2^o values are viewed as R = 2^b rows of C = 2^s values (o = b + s, b and the column
// block order B from LargeFftSplitTables). A driver
//   1. puts the whole array into o-bit-reversed order once, in tiles of 32 x 32 values;
//   2. transforms every row: a C-point sub-problem already in bit-reversed order, run by the
//      in-place radix kernels up to 32768 values, and above that by a second level of this same
//      scheme (orders 24 to 28; no order needs a third);
//   3. runs the remaining b/2 radix-4 stages over column blocks of 2^B values gathered into the
//      work buffer, with twiddles precomputed for every block.
// Between the steps the interleaved drivers keep their data in QuadSplitComplex groups; the top
// level converts back to interleaved values as it writes each column block back.
//
// The drivers take the order as an argument and never read the record's order field (a
// RealFftSpec header, which holds the full real order, runs its half-length FFT through them).
// They check nothing: the callers pass an order of 16 to 28, a header whose tables LargeFftInit
// built for that order, and a 64-byte aligned work buffer of the record's work bytes. src may
// equal dst (each split array independently); the scale is applied when the record's flag of
// the direction is set.
#ifndef ZELAC_TRANSFORM_FFT_LARGE_H
#define ZELAC_TRANSFORM_FFT_LARGE_H

#include <cstdint>

#include "transform/complex_fft.h"

namespace zel {

constexpr int32_t kLargeFftMinOrder = 16;

// Indexed by order - 16 for orders 16 to 30 (29 and 30 repeat 28): the bits split off as rows,
// b, and the order of a column block, B.
struct LargeFftSplit {
    int32_t rowBits;
    int32_t blockOrder;
};
extern const LargeFftSplit LargeFftSplitTables[15];

// Specification, init and work terms of an order 16 to 28 (the init term is always 0).
void LargeFftGetSize(int32_t order, int32_t* pSpec, int32_t* pInit, int32_t* pWork);

// The level terms of a second level (orders 16 to 20).
void LargeFftGetSizeLevel(int32_t order, int32_t* pSpec, int32_t* pInit, int32_t* pWork);

// Writes the tables of the order from dst, the address directly behind the header, which the
// caller has already stored as the header's bit-reversal table. sineTable is a quarter-wave sine
// table of sineOrder >= order; it is only read. Sets the twiddle table, the level twiddle tables
// and the work bytes. Returns the end of the last table (a 64-byte boundary).
uint8_t* LargeFftInit(FftSpecHeader* spec, int32_t order, const float* sineTable,
                      int32_t sineOrder, uint8_t* dst);

// Forward / inverse DFT of N interleaved complex values from src into dst, natural order.
void ComplexFftForwardLarge(const FftSpecHeader* spec, const float* src, float* dst, int32_t order,
                            uint8_t* work);
void ComplexFftInverseLarge(const FftSpecHeader* spec, const float* src, float* dst, int32_t order,
                            uint8_t* work);

// Forward DFT of separate real and imaginary arrays of N floats.
void SplitComplexFftForwardLarge(const FftSpecHeader* spec, const float* srcRe, const float* srcIm,
                                 float* dstRe, float* dstIm, int32_t order, uint8_t* work);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_FFT_LARGE_H
