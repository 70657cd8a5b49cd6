// The table-sweep stream: libmpg123 takes every frame, and the library's readers give back every
// granule's values.
#include <gtest/gtest.h>

#include "tests/common/mp3_table_sweep.h"
#include "tests/common/mpg123_frames.h"
#include "tests/mp3/mp3_granule_walk.h"

namespace {

// Decodes a generated stream granule by granule and compares the 576 values with those it was
// built from, two records per frame. n pairs the walk with the expected list, so both must run in
// the same order, and the final count catches a walk that ends early.
TEST(Mp3TableSweep, FramesParseAndDecodeBack) {
    const zeltest::Mp3SweepStream s = zeltest::MakeMp3TableSweep();
    const size_t frames = s.granules.size() / 2;
    ASSERT_GE(frames, 10u);
    EXPECT_GE(zeltest::Mpg123Frames(s.bytes).size() + 1, frames);
    size_t n = 0;
    int8_t sf[40];
    zeltest::ForEachMp3Granule(s.bytes, [&](zeltest::Mp3Granule& q) {
        ASSERT_LT(n, s.granules.size());
        const zeltest::Mp3SweepGranule& expect = s.granules[n++];
        uint8_t* p = q.md->data() + q.bit / 8;
        int32_t off = static_cast<int32_t>(q.bit % 8);
        ASSERT_EQ(zelsUnpackScaleFactors_MP3_1u8s(&p, &off, sf, q.g, q.scfsi, q.h, q.gr, q.ch), StatusOk);
        int32_t is[576], bound;
        // The scale-factor call has moved p and off to the first Huffman bit, so it must come
        // first.
        ASSERT_EQ(zelsHuffmanDecode_MP3_1u32s(&p, &off, is, &bound, q.g, q.h, q.g->part2_3_length), StatusOk);
        EXPECT_EQ(std::vector<int32_t>(is, is + 576), expect.values) << "granule " << n - 1;
    });
    EXPECT_EQ(n, s.granules.size());
}

}  // namespace
