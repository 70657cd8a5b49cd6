// FFT tables against their closed formulas: sine tables, bit reversal, radix-4 twiddles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/record.h"
#include "tests/transform/fft_test_support.h"
#include "transform/fft_tables.h"

namespace {

// Comparing bits tells +0 from -0, which compare equal as floats.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

using ffttest::ReverseBits;

// Sines and twiddles lie between -1 and 1, so this value can only mean that an element was not
// written.
constexpr float kSentinel = -12345.0f;

// 64-byte-aligned floats filled with a sentinel.
struct AlignedFloats {
    // Rounding up to 64 bytes skips at most 15 floats, so more than n remain usable from p.
    std::vector<float> raw;
    float* p;
    explicit AlignedFloats(size_t n) : raw(n + 32, kSentinel) { p = zel::AlignUp64(raw.data()); }
};

TEST(QuarterSineTable1024, HoldsTheRoundedDoubleSine) {
    // 257 entries cover angles from 0 to a quarter turn with both ends included.
    for (int i = 0; i <= 256; ++i) {
        EXPECT_EQ(zel::QuarterSineTable1024[i], static_cast<float>(std::sin(2.0 * M_PI * i / 1024)))
            << i;
    }
    EXPECT_EQ(Bits(zel::QuarterSineTable1024[0]), 0u);
    EXPECT_EQ(zel::QuarterSineTable1024[256], 1.0f);
}

TEST(BuildQuarterSineTable, CopiesTheStaticTableUpToOrder10) {
    for (int order = 0; order <= 10; ++order) {
        const int64_t q = (int64_t{1} << order) / 4;
        AlignedFloats t(q + 64);
        float* end = zel::BuildQuarterSineTable(order, t.p);
        EXPECT_EQ(end, zel::AlignUp64(t.p + q + 1)) << order;
        for (int64_t k = 0; k < q; ++k) {
            // A smaller order takes every 2^(10 - order)-th static entry: at order 8, entry k
            // comes from 4k. Orders 0 and 1 have q = 0, so only the final 1.0 is written.
            ASSERT_EQ(Bits(t.p[k]), Bits(zel::QuarterSineTable1024[k << (10 - order)])) << order;
        }
        EXPECT_EQ(t.p[q], 1.0f);
        // The returned end is rounded up to 64 bytes, but the padding before it is not written.
        EXPECT_EQ(t.p[q + 1], kSentinel);
    }
}

TEST(BuildQuarterSineTable, ComputesSinesThenCosinesFromOrder11) {
    for (int order = 11; order <= 16; ++order) {
        const int64_t n = int64_t{1} << order;
        const int64_t q = n / 4;
        AlignedFloats t(q + 64);
        EXPECT_EQ(zel::BuildQuarterSineTable(order, t.p), zel::AlignUp64(t.p + q + 1));
        const double step = 6.283185307179586 / n;
        for (int64_t k = 0; k <= q; ++k) {
            // This repeats the builder's split at an eighth of a turn, since the exact comparison
            // needs the same double operations. At order 11 sines run to k = 256 and cosines from
            // 257, so k = 512 is cos(0), exactly 1.
            const double v = k <= n / 8 ? std::sin(k * step) : std::cos((q - k) * step);
            ASSERT_EQ(t.p[k], static_cast<float>(v)) << order << " " << k;
            // A second, independent check against the plain sine, allowing about one float step
            // just below 1.
            ASSERT_NEAR(t.p[k], std::sin(2 * M_PI * k / n), 6e-8);
        }
        EXPECT_EQ(t.p[q], 1.0f);
    }
}

TEST(BuildBitReversalTable, HoldsTwiceTheReversedIndexAndATerminator) {
    for (int order = 2; order <= 16; ++order) {
        const int64_t m = int64_t{1} << (order - 2);
        AlignedFloats mem(m + 64);
        auto* t = reinterpret_cast<int32_t*>(mem.p);
        int32_t* end = zel::BuildBitReversalTable(order, t);
        EXPECT_EQ(end, zel::AlignUp64(t + m + 1));
        // Entries are doubled because a complex value takes two floats. At order 6 the index has 4
        // bits, so entry 1 is 2 * 8 = 16.
        for (int64_t i = 0; i < m; ++i) ASSERT_EQ(t[i], 2 * ReverseBits(i, order - 2)) << order;
        EXPECT_EQ(t[m], 0);
    }
    const int32_t order6[17] = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 0};
    int32_t t[32];
    zel::BuildBitReversalTable(6, t);
    EXPECT_EQ(std::memcmp(t, order6, sizeof order6), 0);
    // These orders have no entries, so not even the terminator is written.
    for (int order : {0, 1}) {
        int32_t one = 99;
        EXPECT_EQ(zel::BuildBitReversalTable(order, &one), &one);
        EXPECT_EQ(one, 99);
    }
}

// Twiddle (cos, -sin) at float offset `at` of the table for angle index a of length len.
void ExpectTwiddle(const float* t, int64_t at, int64_t a, int64_t len) {
    const double angle = 2 * M_PI * a / len;
    // Twiddles are stored in groups of eight floats, four cosines followed by their four negated
    // sines, which puts the sine part 4 floats after its cosine.
    ASSERT_NEAR(t[at], std::cos(angle), 6e-8) << "len " << len << " a " << a;
    ASSERT_NEAR(t[at + 4], -std::sin(angle), 6e-8) << "len " << len << " a " << a;
}

TEST(BuildRadix4Twiddles, LaysOutEveryStageAndTheRadix2Block) {
    for (int order = 4; order <= 15; ++order) {
        const int64_t n = int64_t{1} << order;
        const ffttest::SineTable sine(order);
        AlignedFloats t(2 * n + 64);
        EXPECT_EQ(zel::BuildRadix4Twiddles(order, sine.table, sine.order, t.p),
                  zel::AlignUp64(t.p + 2 * n));
        int64_t len = 16;
        // Even orders are covered by radix-4 stages up to n. Odd orders stop at n / 2 and add one
        // radix-2 block: order 7 has stages 16 and 64, then the block for 128.
        for (; len <= (order % 2 == 0 ? n : n / 2); len *= 4) {
            // A stage of length len takes 1.5 * len floats, so the stages before it add up to len
            // / 2 - 8: 0 for 16, 24 for 64, 120 for 256.
            const float* block = t.p + len / 2 - 8;
            for (int64_t k = 0; k < len / 4; ++k) {
                // Four values of k share 24 floats, eight for each multiple m. For k = 5 and m = 2
                // the cosine is at 24 + 8 + 1 = 33 and the sine part at 37.
                for (int64_t m = 1; m <= 3; ++m) ExpectTwiddle(block, 6 * (k & ~3) + 8 * (m - 1) + (k & 3), m * k, len);
            }
        }
        if (order % 2 != 0) {
            for (int64_t k = 0; k < n / 2; ++k) ExpectTwiddle(t.p + n - 8, 2 * (k & ~3) + (k & 3), k, n);
        }
        // Negating a sine of +0 would give -0, whereas 0 - 0 gives +0, so a builder that changes
        // signs by plain negation fails here.
        for (int64_t i = 0; i < 2 * n - 8; ++i) ASSERT_NE(Bits(t.p[i]), 0x80000000u) << "-0 at " << i;
        // Exactly 2n - 8 floats are written, although the returned end leaves room for 2n.
        EXPECT_EQ(t.p[2 * n - 8], kSentinel);
        EXPECT_EQ(t.p[0], 1.0f);
        EXPECT_EQ(Bits(t.p[4]), 0u);
    }
    for (int order : {2, 3}) {
        float one = kSentinel;
        EXPECT_EQ(zel::BuildRadix4Twiddles(order, zel::QuarterSineTable1024, 10, &one), &one);
        EXPECT_EQ(one, kSentinel);
    }
}

TEST(BuildRadix4Twiddles, FoldsQuadrantBoundariesToTheLowerRule) {
    AlignedFloats t(64);
    zel::BuildRadix4Twiddles(4, zel::QuarterSineTable1024, 10, t.p);
    const float* s = zel::QuarterSineTable1024;  // stride 64 for angles of 2 pi / 16
    // k = 2, m = 2: angle 4 = q takes the first rule: cos +0.0, -sin -1.
    EXPECT_EQ(Bits(t.p[8 + 2]), 0u);
    EXPECT_EQ(t.p[12 + 2], -1.0f);
    // k = 3, m = 3: angle 9 > 2q takes the third rule: cos = 0 - t[3], -sin = t[1].
    EXPECT_EQ(Bits(t.p[16 + 3]), Bits(0.0f - s[3 * 64]));
    EXPECT_EQ(Bits(t.p[20 + 3]), Bits(s[64]));
    EXPECT_EQ(t.p[24], kSentinel);  // order 4 writes exactly 24 floats
}

TEST(BuildRadix4Twiddles, UsesOnlyTheEntriesAtItsStride) {
    // Order 7 from the sine table of order 13 equals order 7 from a table of order 7 that holds
    // the same entries.
    std::vector<float> fine(2048 + 64), coarse(32 + 1);
    zel::BuildQuarterSineTable(13, fine.data());
    // The order 7 table needs 33 entries, and 8192 / 128 = 64 is the stride between them in the
    // fine one. Picking them from fine keeps both sources equal bit for bit, which a separately
    // built table might not be.
    for (int i = 0; i <= 32; ++i) coarse[i] = fine[i * 64];
    AlignedFloats a(256 + 64), b(256 + 64);
    zel::BuildRadix4Twiddles(7, fine.data(), 13, a.p);
    zel::BuildRadix4Twiddles(7, coarse.data(), 7, b.p);
    // The builder writes 248 of these 256 floats; the last eight hold the sentinel in both tables.
    EXPECT_EQ(std::memcmp(a.p, b.p, 256 * sizeof(float)), 0);
}

}  // namespace
