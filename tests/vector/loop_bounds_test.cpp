// The blocked-loop bound at lengths near INT32_MAX, where an int32 `i + n <= len` would overflow.
#include "vector/loop_bounds.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using zel::BlockFits;

// What a kernel's loop shape (blocks of 8, then one of 4, then single elements) covers of
// [start, len), with every index it would touch checked against the length.
struct Walk {
    int64_t covered = 0;
    int32_t blocks8 = 0, blocks4 = 0, singles = 0;
    bool inBounds = true;
};

Walk WalkTail(int32_t start, int32_t len) {
    Walk w;
    int32_t i = start;
    for (; BlockFits(i, 8, len); i += 8) {
        w.inBounds &= int64_t{i} + 7 < len;
        ++w.blocks8;
        w.covered += 8;
    }
    if (BlockFits(i, 4, len)) {
        w.inBounds &= int64_t{i} + 3 < len;
        ++w.blocks4;
        w.covered += 4;
        i += 4;
    }
    for (; i < len; ++i) {
        ++w.singles;
        ++w.covered;
    }
    return w;
}

TEST(LoopBounds, BlocksNearInt32MaxStayInsideTheLength) {
    for (int32_t len : {INT32_MAX, INT32_MAX - 1, INT32_MAX - 3, INT32_MAX - 7, INT32_MAX - 8}) {
        for (int32_t left = 0; left <= 21; ++left) {
            const Walk w = WalkTail(len - left, len);
            EXPECT_TRUE(w.inBounds) << len << " " << left;
            EXPECT_EQ(w.covered, left);
            EXPECT_EQ(w.blocks8, left / 8);
            EXPECT_EQ(w.blocks4, left % 8 / 4);
            EXPECT_EQ(w.singles, left % 4);
        }
    }
}

TEST(LoopBounds, ExactAtTheEdges) {
    struct Case {
        int64_t i, n, len;
        bool fits;
    };
    const Case cases[] = {
        {INT32_MAX - 8, 8, INT32_MAX, true},  {INT32_MAX - 7, 8, INT32_MAX, false},
        {INT32_MAX - 1, 8, INT32_MAX, false}, {INT32_MAX, 1, INT32_MAX, false},
        {INT32_MAX - 1, 1, INT32_MAX, true},  {0, 8, 7, false},
        {0, 4, 4, true},                      {0, 1, 0, false},
        {0, 16, INT32_MAX, true},             {0, 4, -1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(BlockFits(c.i, c.n, c.len), c.fits) << c.i << " " << c.len;
    static_assert(BlockFits(INT32_MAX - 4, 4, INT32_MAX) && !BlockFits(INT32_MAX - 3, 4, INT32_MAX));
}

}  // namespace
