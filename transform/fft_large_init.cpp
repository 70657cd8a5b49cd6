// Tables of the large-order FFT: the block bit-reversal table and the levels' twiddle tables.
#include <algorithm>

#include "transform/fft_large_internal.h"
#include "transform/fft_permute.h"
#include "transform/fft_tables.h"

namespace zel {
namespace {

// Every tile move exchanges 32 x 32 values: 5 index bits at each end stay inside the tile.
constexpr int32_t kTileShift = 5;
constexpr int32_t kTileWorkBytes = 16384;  // two tiles of 32 x 32 complex values

// Bit k moves to bit bits - 1 - k: with 7 bits, 1 becomes 64.
int64_t ReverseBits(int64_t i, int32_t bits) {
    int64_t r = 0;
    for (int32_t k = 0; k < bits; ++k) r |= ((i >> k) & 1) << (bits - 1 - k);
    return r;
}

// Returns a reference so that LargeFftInitLevel can store the pointer through it; the choice must
// agree with LevelTwiddles in the drivers.
const float*& LevelTwiddleField(FftSpecHeader* spec, int32_t level) {
    return level == 0 ? spec->levelTwiddles1 : spec->levelTwiddles2;
}

}  // namespace

// The order must be at least 2 shift. Order 17 with shift 5 gives 128 entries, and entry 1 is 64 *
// 32 = 2048.
int32_t* BuildBitReversalIndexTable(int32_t order, int32_t shift, int32_t* dst) {
    const int32_t bits = order - 2 * shift;
    const int64_t m = int64_t{1} << bits;
    for (int64_t i = 0; i < m; ++i) dst[i] = static_cast<int32_t>(ReverseBits(i, bits) << shift);
    return BuildBitReversalSwapTable(2 * shift, dst + m);
}

uint8_t* LargeFftInitLevel(FftSpecHeader* spec, int32_t order, const float* sineTable,
                           int32_t sineOrder, int32_t level, uint8_t* dst) {
    const LargeFftShape sh = LargeFftShapeOf(order);
    uint8_t* q = nullptr;
    if (sh.rowOrder <= kLargeFftLeafMaxOrder) {
        float* twiddles = reinterpret_cast<float*>(dst);
        spec->twiddleTable = twiddles;
        q = reinterpret_cast<uint8_t*>(BuildRadix4Twiddles(sh.rowOrder, sineTable, sineOrder, twiddles));
        // A plain assignment, not a maximum: the leaf is reached before any level raises the
        // value, so whatever the field held earlier is dropped.
        spec->workBytes = static_cast<int32_t>((8 * sh.cols + 63) & ~int64_t{63});
    } else {
        q = LargeFftInitLevel(spec, sh.rowOrder, sineTable, sineOrder, level + 1, dst);
    }
    float* columns = reinterpret_cast<float*>(q);
    LevelTwiddleField(spec, level) = columns;
    BuildColumnTwiddles(order, sineTable, sineOrder, columns);
    spec->workBytes = std::max(spec->workBytes, int32_t{8} << sh.blockOrder);
    // Steps over the full 4N bytes although the builder fills 8C fewer, because LevelSizes counts
    // 4N for each level.
    return q + 4 * sh.n;
}

uint8_t* LargeFftInit(FftSpecHeader* spec, int32_t order, const float* sineTable,
                      int32_t sineOrder, uint8_t* dst) {
    int32_t* bitRev = reinterpret_cast<int32_t*>(dst);
    int32_t* p = order == kLargeFftMinOrder ? BuildBitReversalTable(order, bitRev)
                                            : BuildBitReversalIndexTable(order, kTileShift, bitRev);
    uint8_t* end = LargeFftInitLevel(spec, order, sineTable, sineOrder, 0, reinterpret_cast<uint8_t*>(p));
    // The tile buffer goes with the tile index table, which the minimum order does not build.
    if (order > kLargeFftMinOrder) spec->workBytes = std::max(spec->workBytes, kTileWorkBytes);
    return end;
}

}  // namespace zel
