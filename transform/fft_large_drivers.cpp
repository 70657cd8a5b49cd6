// The large-order drivers: bit reversal, row transforms, column blocks, level by level.
#include "transform/fft_large_internal.h"
#include "transform/fft_radix.h"
#include "vector/float_vector.h"

namespace zel {
namespace {

// Only two tables exist, so any level other than 0 reads the second. Two are enough: order 30
// splits off 8 row bits and leaves level 1 with order 22, whose rows of 2^14 values go straight to
// the radix kernels.
const float* LevelTwiddles(const FftSpecHeader* spec, int32_t level) {
    return level == 0 ? spec->levelTwiddles1 : spec->levelTwiddles2;
}

template <bool kInverse>
bool Scaled(const FftSpecHeader* spec) {
    return (kInverse ? spec->inverseScaled : spec->forwardScaled) != 0;
}

// The b/2 column stages of one gathered block; the twiddle pointer runs on through the level's
// table from block to block.
template <bool kInverse>
void ColumnStages(float* block, const LargeFftShape& sh, const float*& twiddles) {
    // Order 16 has 16 rows and blocks of 64 columns, so the stages run with l = 64, count = 4 and
    // then l = 256, count = 1. The product 4 l count stays at the block's 1024 values, and count
    // ends exactly on 1 because rowBits is even.
    int64_t l = sh.blockCols;
    for (int64_t count = sh.rows / 4; count >= 1; count /= 4, l *= 4) {
        (kInverse ? LargeFftInverseColumnPass : LargeFftForwardColumnPass)(
            block, static_cast<int32_t>(l), static_cast<int32_t>(count), twiddles);
        // A general stage reads 24 floats for every four of l values, the last stage 16 floats for
        // every four of l / 2. For order 16 that makes 384 + 512 = 896 floats per block.
        twiddles += count > 1 ? 6 * l : 2 * l;
    }
}

// Interleaved level on data in bit-reversed order. Leaf rows come back from the radix kernel in
// QuadSplitComplex and are scaled there, so every value is scaled exactly once; the top level
// (level 0) converts each column block back to interleaved values as it scatters it.
template <bool kInverse>
void InterleavedLevel(const FftSpecHeader* spec, float* data, int32_t order, int32_t level,
                      uint8_t* work) {
    const LargeFftShape sh = LargeFftShapeOf(order);
    float* block = reinterpret_cast<float*>(work);
    for (int64_t r = 0; r < sh.rows; ++r) {
        float* row = data + 2 * r * sh.cols;
        // The deeper level can use the same work buffer, because this level gathers its first
        // block only after all its rows are done.
        if (sh.rowOrder > kLargeFftLeafMaxOrder) {
            (kInverse ? ComplexFftInverseLargeLevel : ComplexFftForwardLargeLevel)(
                spec, row, sh.rowOrder, level + 1, work);
            // The deeper level has already transformed and scaled this row's leaf rows, so falling
            // through would do both again.
            continue;
        }
        (kInverse ? ComplexFftInverseInPlace : ComplexFftForwardInPlace)(
            row, static_cast<int32_t>(sh.cols), spec->twiddleTable, block, 0);
        if (Scaled<kInverse>(spec)) ScaleFloatVector(spec->scale, row, static_cast<int32_t>(2 * sh.cols));
    }
    // The blocks must be visited in ascending c0: BuildColumnTwiddles wrote the table in that
    // order, and ColumnStages advances this pointer through its reference.
    const float* twiddles = LevelTwiddles(spec, level);
    // Below the top the groups stay split, since the level above gathers them unchanged for its
    // own butterflies.
    const int32_t mode = level == 0 ? kScatterInterleave : 0;
    const auto stride = static_cast<int32_t>(sh.cols);
    const auto rows = static_cast<int32_t>(sh.rows);
    const auto cols = static_cast<int32_t>(sh.blockCols);
    for (int64_t c0 = 0; c0 < sh.cols; c0 += sh.blockCols) {
        GatherComplexBlocks(data + 2 * c0, block, stride, rows, cols);
        ColumnStages<kInverse>(block, sh, twiddles);
        ScatterComplexBlocks(data + 2 * c0, block, stride, rows, cols, mode);
    }
}

// Split level: the rows stay in natural split form; QuadSplitComplex exists only in the block.
void SplitLevel(const FftSpecHeader* spec, float* re, float* im, int32_t order, int32_t level,
                uint8_t* work) {
    const LargeFftShape sh = LargeFftShapeOf(order);
    float* block = reinterpret_cast<float*>(work);
    for (int64_t r = 0; r < sh.rows; ++r) {
        float* rowRe = re + r * sh.cols;
        float* rowIm = im + r * sh.cols;
        if (sh.rowOrder > kLargeFftLeafMaxOrder) {
            SplitComplexFftForwardLargeLevel(spec, rowRe, rowIm, sh.rowOrder, level + 1, work);
            continue;
        }
        SplitComplexFftForwardInPlace(rowRe, rowIm, static_cast<int32_t>(sh.cols), spec->twiddleTable,
                                      block);
        // The transform is linear, so a factor applied to the leaf rows carries through to the
        // result and the column stages need none.
        if (Scaled<false>(spec)) {
            ScaleFloatVector(spec->scale, rowRe, static_cast<int32_t>(sh.cols));
            ScaleFloatVector(spec->scale, rowIm, static_cast<int32_t>(sh.cols));
        }
    }
    const float* twiddles = LevelTwiddles(spec, level);
    const auto stride = static_cast<int32_t>(sh.cols);
    const auto rows = static_cast<int32_t>(sh.rows);
    const auto cols = static_cast<int32_t>(sh.blockCols);
    for (int64_t c0 = 0; c0 < sh.cols; c0 += sh.blockCols) {
        GatherSplitBlocks(re + c0, im + c0, block, stride, rows, cols);
        ColumnStages<false>(block, sh, twiddles);
        ScatterSplitBlocks(re + c0, im + c0, block, stride, rows, cols);
    }
}

}  // namespace

void ComplexFftForwardLargeLevel(const FftSpecHeader* spec, float* buf, int32_t order,
                                 int32_t level, uint8_t* work) {
    InterleavedLevel<false>(spec, buf, order, level, work);
}

void ComplexFftInverseLargeLevel(const FftSpecHeader* spec, float* buf, int32_t order,
                                 int32_t level, uint8_t* work) {
    InterleavedLevel<true>(spec, buf, order, level, work);
}

void SplitComplexFftForwardLargeLevel(const FftSpecHeader* spec, float* re, float* im,
                                      int32_t order, int32_t level, uint8_t* work) {
    SplitLevel(spec, re, im, order, level, work);
}

void ComplexFftForwardLarge(const FftSpecHeader* spec, const float* src, float* dst, int32_t order,
                            uint8_t* work) {
    // After the permutation row r holds the source values whose index is rev(r) modulo rows,
    // themselves in bit-reversed order; for order 16, row 1 takes source indices 8, 24, 40 and so
    // on. That is why each row can be handled in place as a smaller transform.
    LargeFftBitReverseComplex(spec, src, dst, order, work);
    InterleavedLevel<false>(spec, dst, order, 0, work);
}

void ComplexFftInverseLarge(const FftSpecHeader* spec, const float* src, float* dst, int32_t order,
                            uint8_t* work) {
    LargeFftBitReverseComplex(spec, src, dst, order, work);
    InterleavedLevel<true>(spec, dst, order, 0, work);
}

void SplitComplexFftForwardLarge(const FftSpecHeader* spec, const float* srcRe, const float* srcIm,
                                 float* dstRe, float* dstIm, int32_t order, uint8_t* work) {
    // The two reversals and the level use work one after another, so one buffer serves all three.
    LargeFftBitReverseFloat(spec, srcRe, dstRe, order, work);
    LargeFftBitReverseFloat(spec, srcIm, dstIm, order, work);
    SplitLevel(spec, dstRe, dstIm, order, 0, work);
}

}  // namespace zel
