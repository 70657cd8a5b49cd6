// Building blocks of the large-order FFT (fft_large.h): the decomposition of a level, the table
// builders, the block copies, the column stages and the bit-reversal pass.
//
// Data layouts: interleaved complex values; QuadSplitComplex groups (four real parts, then four
// imaginary parts, per group of four values); split real and imaginary float arrays.
#ifndef ZELAC_TRANSFORM_FFT_LARGE_INTERNAL_H
#define ZELAC_TRANSFORM_FFT_LARGE_INTERNAL_H

#include <cstdint>

#include "transform/fft_large.h"

namespace zel {

// Rows of up to 2^15 values go to the radix kernels; longer rows form a second level.
constexpr int32_t kLargeFftLeafMaxOrder = 15;

// One level of order o: R = 2^b rows of C = 2^s values; column blocks of Wc = 2^(B - b) columns
// (2^B values) go through the b/2 column stages together.
struct LargeFftShape {
    int32_t rowBits;     // b
    int32_t rowOrder;    // s
    int32_t blockOrder;  // B
    int64_t n;
    int64_t rows;        // R
    int64_t cols;        // C
    int64_t blockCols;   // Wc
};

inline LargeFftShape LargeFftShapeOf(int32_t order) {
    const LargeFftSplit split = LargeFftSplitTables[order - kLargeFftMinOrder];
    LargeFftShape sh{};
    sh.rowBits = split.rowBits;
    sh.rowOrder = order - split.rowBits;
    sh.blockOrder = split.blockOrder;
    sh.n = int64_t{1} << order;
    sh.rows = int64_t{1} << split.rowBits;
    sh.cols = int64_t{1} << sh.rowOrder;
    sh.blockCols = int64_t{1} << (split.blockOrder - split.rowBits);
    return sh;
}

// ---- tables -----------------------------------------------------------------------------------

// BlockBitReversalTable (LargeFftInit passes shift 5): 2^(order - 2 shift) entries
// rev_(order - 2 shift)(i) * 2^shift, the offset in values of the tile that pairs with tile i,
// then directly behind them the BitReversalSwapTable of order 2 shift. Returns that table's end.
int32_t* BuildBitReversalIndexTable(int32_t order, int32_t shift, int32_t* dst);

// The tables of one level from dst (the levels below first): the leaf Radix4TwiddleTable or the
// second level, then this level's ColumnTwiddleTable (4N bytes reserved). Sets the twiddle table,
// level twiddle table level + 1 and the work bytes. Returns the end.
uint8_t* LargeFftInitLevel(FftSpecHeader* spec, int32_t order, const float* sineTable,
                           int32_t sineOrder, int32_t level, uint8_t* dst);

// ColumnTwiddleTable of a level of the order: for every column block c0 = 0, Wc, ... and every
// column stage t of length P = C 4^(t+1), the twiddles of the block values kk < L = Wc 4^t, with
// exponent kappa = (kk div Wc) C + c0 + (kk mod Wc). General stages: groups of 24 floats (cos and
// -sin of kappa, 2 kappa, 3 kappa for four kk); the last stage (P = N): only kk < L/2, groups of
// 16 floats (kappa and 2 kappa). Fills 4N - 8C bytes; returns the end of what it wrote.
float* BuildColumnTwiddles(int32_t order, const float* sineTable, int32_t sineOrder, float* dst);

// ---- block copies -----------------------------------------------------------------------------
// Counts and strides in values (complex values; for the split pair, floats). cols is a positive
// multiple of 8, rows >= 1. The contiguous side is 16-byte aligned; the strided side needs only
// 4-byte alignment, and every row of it has the alignment of the first.

constexpr int32_t kScatterInterleave = 1;

// Row r of cols complex values at src + r stride goes to dst + r cols.
void GatherComplexBlocks(const float* src, float* dst, int32_t stride, int32_t rows, int32_t cols);
// The reverse; mode kScatterInterleave also turns each QuadSplitComplex group into four
// interleaved values, any other mode copies the bytes unchanged.
void ScatterComplexBlocks(float* dst, const float* src, int32_t stride, int32_t rows, int32_t cols,
                          int32_t mode);
// Rows of cols values of re and im (stride in floats) into dst as QuadSplitComplex groups, and
// back.
void GatherSplitBlocks(const float* re, const float* im, float* dst, int32_t stride, int32_t rows,
                       int32_t cols);
void ScatterSplitBlocks(float* re, float* im, const float* src, int32_t stride, int32_t rows,
                        int32_t cols);

// ---- column stages ----------------------------------------------------------------------------

// One column stage in place over a gathered QuadSplitComplex block: radix-4 butterflies of
// values L apart in count sub-blocks of 4L values. count > 1: a general stage with 24-float
// groups; count 1: the last stage, in two radix-2 layers, with 16-float groups for the first half
// of its values (the second half derived from them).
void LargeFftForwardColumnPass(float* block, int32_t l, int32_t count, const float* twiddles);
void LargeFftInverseColumnPass(float* block, int32_t l, int32_t count, const float* twiddles);

// ---- levels and bit reversal ------------------------------------------------------------------

// Rows and column stages of a level below the top (level 1), in place on buf, which holds the
// level's values in bit-reversed order; leaves buf in QuadSplitComplex (interleaved forms) or in
// natural split form.
void ComplexFftForwardLargeLevel(const FftSpecHeader* spec, float* buf, int32_t order,
                                 int32_t level, uint8_t* work);
void ComplexFftInverseLargeLevel(const FftSpecHeader* spec, float* buf, int32_t order,
                                 int32_t level, uint8_t* work);
void SplitComplexFftForwardLargeLevel(const FftSpecHeader* spec, float* re, float* im,
                                      int32_t order, int32_t level, uint8_t* work);

// Puts N = 2^order values of src into o-bit-reversed order in dst (src may equal dst; an
// out-of-place call leaves src unchanged): interleaved complex values, or one float array.
void LargeFftBitReverseComplex(const FftSpecHeader* spec, const float* src, float* dst,
                               int32_t order, uint8_t* work);
void LargeFftBitReverseFloat(const FftSpecHeader* spec, const float* src, float* dst,
                             int32_t order, uint8_t* work);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_FFT_LARGE_INTERNAL_H
