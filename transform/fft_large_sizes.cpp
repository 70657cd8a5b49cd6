/*
 * Holds the row and block split of each large order and derives from it the bytes for the spec
 * tables and the work buffer. LevelSizes recurses down to the leaf rows and adds up table bytes on
 * the way back, but takes the maximum of the work bytes because the levels share one buffer. The
 * sums must cover what LargeFftInit lays out, so the two change together.
 */
#include <algorithm>

#include "transform/fft_large.h"

namespace zel {

const LargeFftSplit LargeFftSplitTables[15] = {
    {4, 10}, {4, 10}, {4, 10}, {4, 10},  // 16 to 19
    {6, 14}, {6, 14},                    // 20, 21
    {8, 14}, {8, 14}, {8, 14}, {8, 14}, {8, 14}, {8, 14}, {8, 14},  // 22 to 28
    {8, 14}, {8, 14},                    // 29, 30
};

namespace {

struct LevelTerms {
    int64_t spec;
    int64_t work;
};

// Rows of C = 2^s values reach the radix kernels up to s = 15 and go one level deeper above.
LevelTerms LevelSizes(int32_t order) {
    const LargeFftSplit split = LargeFftSplitTables[order - kLargeFftMinOrder];
    const int32_t s = order - split.rowBits;
    const int64_t n = int64_t{1} << order;
    LevelTerms t{};
    if (s <= 15) {
        const int64_t c = int64_t{1} << s;
        // 8c + 8 bytes rounded up to 64: c = 4096 gives 32832.
        t.spec = ((8 * c + 71) & ~int64_t{63}) + 4 * n;
        t.work = (8 * c + 63) & ~int64_t{63};
    } else {
        t = LevelSizes(s);
        t.spec += 4 * n;
    }
    t.work = std::max(t.work, int64_t{8} << split.blockOrder);
    return t;
}

}  // namespace

void LargeFftGetSizeLevel(int32_t order, int32_t* pSpec, int32_t* pInit, int32_t* pWork) {
    const LevelTerms t = LevelSizes(order);
    *pSpec = static_cast<int32_t>(t.spec);
    *pInit = 0;
    *pWork = static_cast<int32_t>(t.work);
}

void LargeFftGetSize(int32_t order, int32_t* pSpec, int32_t* pInit, int32_t* pWork) {
    const int64_t n = int64_t{1} << order;
    LevelTerms t = LevelSizes(order);
    if (order == kLargeFftMinOrder) {
        t.spec += (n + 67) & ~int64_t{63};
    } else {
        // One 4-byte offset per tile of 1024 values, then 257 swap-table entries (1028 bytes) and
        // up to 60 bytes of padding.
        t.spec += 4 * (n / 1024) + 1088;
        t.work = std::max(t.work, int64_t{16384});
    }
    *pSpec = static_cast<int32_t>(t.spec);
    *pInit = 0;
    *pWork = static_cast<int32_t>(t.work);
}

}  // namespace zel
