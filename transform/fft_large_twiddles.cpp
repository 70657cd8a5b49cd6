// ColumnTwiddleTable: the twiddles of a level's column stages, block by block, in the order in
// which the column passes read them. Every value is a quarter-wave sine table entry or its
// negation; nothing is computed.
#include "transform/fft_large_internal.h"
#include "transform/fft_tables.h"

namespace zel {
namespace {

// The twiddles of one stage of one block: for kk = 0 to count - 1 in groups of four, and for
// each multiple m = 1 to multiples, four cosines then four negated sines of m kappa(kk).
float* WriteStage(float* out, const LargeFftShape& sh, int64_t c0, int64_t count, int multiples,
                  const float* t, int64_t q, int64_t st) {
    const int32_t colBits = sh.blockOrder - sh.rowBits;
    const int64_t colMask = sh.blockCols - 1;
    for (int64_t kk = 0; kk < count; kk += 4) {
        for (int64_t m = 1; m <= multiples; ++m) {
            for (int64_t r = 0; r < 4; ++r) {
                const int64_t i = kk + r;
                const int64_t kappa = (i >> colBits) * sh.cols + c0 + (i & colMask);
                const TwiddlePair w = FoldTwiddle(t, m * kappa, q, st);
                out[r] = w.cos;
                out[4 + r] = w.negSin;
            }
            out += 8;
        }
    }
    return out;
}

}  // namespace

float* BuildColumnTwiddles(int32_t order, const float* sineTable, int32_t sineOrder, float* dst) {
    const LargeFftShape sh = LargeFftShapeOf(order);
    const int32_t stages = sh.rowBits / 2;
    float* out = dst;
    for (int64_t c0 = 0; c0 < sh.cols; c0 += sh.blockCols) {
        for (int32_t stage = 0; stage < stages; ++stage) {
            const int32_t lengthOrder = sh.rowOrder + 2 * (stage + 1);  // log2 P
            const int64_t q = (int64_t{1} << lengthOrder) / 4;
            const int64_t st = int64_t{1} << (sineOrder - lengthOrder);
            const int64_t l = sh.blockCols << (2 * stage);
            const bool last = stage == stages - 1;
            out = WriteStage(out, sh, c0, last ? l / 2 : l, last ? 2 : 3, sineTable, q, st);
        }
    }
    return out;
}

}  // namespace zel
