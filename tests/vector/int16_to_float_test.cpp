/*
 * Runs the conversion over the whole 16-bit domain for values, over short lengths and byte offsets
 * for stray writes, and against a page fence for stray reads. The write test predicts the entire
 * destination arena and compares it in one go, so a wrong value and a stray byte fail alike. The
 * read test relies on a fault instead of a comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/vector/guard_bands.h"
#include "vector/int16_to_float.h"

namespace {

using zeltest::bands::FencedPages;
using zeltest::bands::GuardBandBuffer;

TEST(Int16ToFloat, EveryInputIsExact) {
    std::vector<int16_t> src(65536);
    for (int v = -32768; v <= 32767; ++v) src[size_t(v + 32768)] = int16_t(v);
    std::vector<float> dst(65536, -7.0f);
    zel::Int16ToFloat(src.data(), dst.data(), 65536);
    for (int v = -32768; v <= 32767; ++v) ASSERT_EQ(double(dst[size_t(v + 32768)]), double(v)) << v;
    // ASSERT_EQ treats -0.0 and 0.0 as equal, so the sign of the result for input 0, at index
    // 32768, is checked through its bits.
    uint32_t zeroBits;
    std::memcpy(&zeroBits, &dst[32768], 4);
    EXPECT_EQ(zeroBits, 0u) << "0 gives +0.0";
}

// Every length up to 100 at every destination offset (odd ones included) and an even or odd
// source: exact values, and nothing outside dst[0..len-1] changes.
TEST(Int16ToFloat, WritesExactlyItsRangeAtAnyAlignment) {
    std::vector<int16_t> values(100);
    for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t((i * 7919 + 13) * 2654435761u >> 16);
    values[0] = -32768, values[1] = 32767, values[2] = -1, values[3] = 0;
    GuardBandBuffer src(2 * 100 + 16, 64, 3), dst(4 * 100 + 16, 64, 4);
    const auto clean = dst.Snapshot();
    for (int so : {0, 1, 2, 7}) {
        std::memcpy(src.data() + so, values.data(), 200);
        for (int dof = 0; dof < 16; ++dof) {
            for (int32_t len = 1; len <= 100; ++len) {
                std::vector<uint8_t> expected = clean;
                for (size_t i = 0; i < size_t(len); ++i) {
                    const float f = float(values[i]);
                    std::memcpy(&expected[dst.guard() + size_t(dof) + 4 * i], &f, 4);
                }
                zel::Int16ToFloat(reinterpret_cast<const int16_t*>(src.data() + so),
                                  reinterpret_cast<float*>(dst.data() + dof), len);
                ASSERT_TRUE(dst.Equals(expected)) << "src+" << so << " dst+" << dof << " len " << len;
                // Put the filler back: the next call converts the same values with one more
                // element, and results left from this call would hide elements it fails to write.
                dst.Restore(clean);
            }
        }
    }
}

// A short vector whose destination needs a lead-in reads nothing past its last element: the
// source ends right before an inaccessible page.
TEST(Int16ToFloat, ShortVectorsReadOnlyTheirElements) {
    FencedPages pages;
    alignas(16) float dst[64];
    for (int32_t len = 1; len <= 40; ++len) {
        int16_t* src = reinterpret_cast<int16_t*>(pages.end()) - len;
        for (int32_t i = 0; i < len; ++i) src[i] = int16_t(100 * i - 1000);
        // dst is 16-byte aligned, so these starts lie 0, 4, 8 and 12 bytes past a boundary.
        for (int dof = 0; dof < 4; ++dof) {
            zel::Int16ToFloat(src, dst + dof, len);
            for (int32_t i = 0; i < len; ++i) ASSERT_EQ(dst[dof + i], float(100 * i - 1000)) << len;
        }
    }
}

}  // namespace
