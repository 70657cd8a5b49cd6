// Bit-reversal permutations against a plain bit reversal, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/transform/fft_test_support.h"
#include "transform/fft_permute.h"
#include "transform/fft_tables.h"

namespace {

using ffttest::ReverseBits;

// 32-bit words at a byte offset from a 16-byte boundary, holding arbitrary bit patterns (NaNs
// included), so any arithmetic on the moved values would show.
struct Words {
    // The 16 spare words give 64 bytes, enough for the at most 15 bytes lost to rounding up plus
    // the largest offset used here, 12.
    std::vector<uint32_t> raw;
    // Points into raw, so the tests build each object in place and pass it by reference.
    float* p;
    Words(size_t n, size_t offsetBytes) : raw(n + 16) {
        const uintptr_t a = (reinterpret_cast<uintptr_t>(raw.data()) + 15) & ~uintptr_t{15};
        p = reinterpret_cast<float*>(a + offsetBytes);
        // The OR sets all exponent bits and the lowest mantissa bit, which makes every word a NaN;
        // the product varies the sign and the remaining mantissa bits. Arithmetic would set the
        // top mantissa bit of a signaling NaN, so even adding zero would show.
        for (size_t i = 0; i < n; ++i) Set(i, static_cast<uint32_t>(i * 2654435761u) | 0x7F800001u);
    }
    void Set(size_t i, uint32_t v) { std::memcpy(p + i, &v, 4); }
    uint32_t At(size_t i) const {
        uint32_t v;
        std::memcpy(&v, p + i, 4);
        return v;
    }
};

// Output position j holds input element rev(j); elements of `width` words.
void ExpectBitReversed(const Words& in, const Words& out, int order, int width) {
    // With order 4 and width 2, position 1 takes element rev(1) = 8, so output words 2 and 3 must
    // equal input words 16 and 17. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    const int64_t n = int64_t{1} << order;
    for (int64_t j = 0; j < n; ++j) {
        for (int w = 0; w < width; ++w) {
            ASSERT_EQ(out.At(width * j + w), in.At(width * ReverseBits(j, order) + w))
                << "order " << order << " position " << j;
        }
    }
}

std::vector<int32_t> BitReversalTable(int order) {
    // A quarter of 2^order entries, with spare room for the zero that the builder writes after
    // them.
    std::vector<int32_t> t((size_t{1} << (order - 2)) + 32);
    zel::BuildBitReversalTable(order, t.data());
    return t;
}

using InPlaceFn = void (*)(float*, int32_t, const int32_t*);
using CopyFn = void (*)(const float*, float*, int32_t, const int32_t*);

struct QuarterBlockForm {
    InPlaceFn inPlace;
    CopyFn copy;
    int width;
};

TEST(QuarterBlockPermutations, ReverseInPlaceAndCopyAtEveryOffset) {
    const QuarterBlockForm forms[] = {
        {zel::BitReverseComplexInPlace, zel::BitReverseComplexCopy, 2},
        {zel::BitReverseFloatInPlace, zel::BitReverseFloatCopy, 1},
    };
    // Orders 15 to 17 cover both loop orders of the copies (above 32768 complex values, above
    // 65536 floats the destination is filled in order).
    for (const QuarterBlockForm& f : forms) {
        for (int order = 4; order <= 17; ++order) {
            const int64_t words = f.width * (int64_t{1} << order);
            const std::vector<int32_t> table = BitReversalTable(order);
            // The destination offset below is (off + 4) % 12, which maps 0, 4, 8 to 4, 8, 0, so
            // source and destination of a copy never share an alignment.
            for (size_t off : {size_t{0}, size_t{4}, size_t{8}}) {
                // Words fills itself from the index alone, so this second object equals buf before
                // the call and serves as the untouched reference.
                const Words in(words, off);
                Words buf(words, off);
                f.inPlace(buf.p, 1 << order, table.data());
                ExpectBitReversed(in, buf, order, f.width);

                const Words src(words, off);
                Words dst(words, (off + 4) % 12);
                // A new Words already holds the input pattern. Without clearing, positions that
                // reverse to themselves, such as 0, would pass even if the copy skipped them.
                for (int64_t i = 0; i < words; ++i) dst.Set(i, 0);
                f.copy(src.p, dst.p, 1 << order, table.data());
                ExpectBitReversed(in, dst, order, f.width);
                ASSERT_EQ(std::memcmp(src.p, in.p, words * 4), 0) << "source changed";
            }
        }
    }
}

TEST(QuarterBlockPermutations, SixteenValuesReadOnlyTheFirstEntry) {
    // The full table for order 4 would be {0, 4, 2, 6, 0}. With -1 in place of the later entries,
    // a kernel that used one of them would address the wrong values.
    std::vector<int32_t> table = {0, -1, -1, -1, -1};
    const Words in(32, 0);
    Words buf(32, 0);
    zel::BitReverseComplexInPlace(buf.p, 16, table.data());
    ExpectBitReversed(in, buf, 4, 2);
}

std::vector<int32_t> SwapTable(int order) {
    // The builder writes a quarter of 2^order entries plus one; the other 31 leave room for
    // rounding the end up to 64 bytes.
    std::vector<int32_t> t((size_t{1} << order) / 4 + 32, -7);
    int32_t* end = zel::BuildBitReversalSwapTable(order, t.data());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(end) % 64, 0u);
    // The end is the first 64-byte boundary at or after the last entry written, so it lies at most
    // 15 entries beyond it.
    EXPECT_GE(end, t.data() + (size_t{1} << order) / 4 + 1);
    EXPECT_LT(end, t.data() + (size_t{1} << order) / 4 + 17);
    return t;
}

TEST(BuildBitReversalSwapTable, ListsPairsThenSelfReversedIndices) {
    const auto t2 = SwapTable(2);
    EXPECT_EQ(std::vector<int32_t>(t2.begin(), t2.begin() + 2), (std::vector<int32_t>{0, 0}));
    const auto t3 = SwapTable(3);
    EXPECT_EQ(std::vector<int32_t>(t3.begin(), t3.begin() + 3), (std::vector<int32_t>{0, 4, 0}));
    const auto t4 = SwapTable(4);
    EXPECT_EQ(std::vector<int32_t>(t4.begin(), t4.begin() + 5), (std::vector<int32_t>{4, 8, 0, 12, 0}));
    for (int order = 2; order <= 14; ++order) {
        const int bits = order - 2;
        const int64_t m = int64_t{1} << bits;
        std::vector<int32_t> expected;
        std::vector<int32_t> selves;
        // Index 0 reverses to itself but is left out, because 0 serves as the terminator of both
        // lists.
        for (int64_t i = 1; i < m; ++i) {
            const int64_t j = ReverseBits(i, bits);
            if (i < j) {
                expected.push_back(static_cast<int32_t>(4 * i));
                expected.push_back(static_cast<int32_t>(4 * j));
            } else if (i == j) {
                // Inserting at the front puts the self-reversed indices in descending order, as
                // the builder stores them.
                selves.insert(selves.begin(), static_cast<int32_t>(4 * i));
            }
        }
        expected.push_back(0);
        expected.insert(expected.end(), selves.begin(), selves.end());
        expected.push_back(0);
        // The m - 1 nonzero indices each appear once, and the two terminators bring the total to m
        // + 1.
        ASSERT_EQ(static_cast<int64_t>(expected.size()), m + 1);
        const auto t = SwapTable(order);
        EXPECT_EQ(std::vector<int32_t>(t.begin(), t.begin() + m + 1), expected) << order;
    }
    // Order 10 reverses 8 bits. Sixteen of the 256 indices are palindromes, so the other 240 fill
    // entries 0 to 239 as pairs, the first being 1 and 128 times 4. The 15 nonzero palindromes
    // follow the zero, from 255 down to 24.
    const auto t10 = SwapTable(10);
    EXPECT_EQ(t10[0], 4);
    EXPECT_EQ(t10[1], 512);
    EXPECT_EQ(t10[240], 0);
    EXPECT_EQ(t10[241], 4 * 255);
    EXPECT_EQ(t10[255], 4 * 24);
    EXPECT_EQ(t10[256], 0);
    int32_t untouched = 5;
    // Below order 2 the builder writes nothing and returns the pointer it was given.
    EXPECT_EQ(zel::BuildBitReversalSwapTable(1, &untouched), &untouched);
    EXPECT_EQ(untouched, 5);
}

TEST(SwapPermutations, ReverseAtEveryOffset) {
    for (int order = 2; order <= 12; ++order) {
        const auto table = SwapTable(order);
        for (size_t off : {size_t{0}, size_t{4}, size_t{8}, size_t{12}}) {
            const Words in(2 << order, off);
            Words complexBuf(2 << order, off);
            zel::SwapPermuteComplexBlock(complexBuf.p, 1 << order, table.data());
            ExpectBitReversed(in, complexBuf, order, 2);
            Words floatBuf(1 << order, off);
            // floatBuf is half as long as in, yet the comparison holds because the pattern of a
            // word depends only on its index.
            zel::SwapPermuteFloat(floatBuf.p, 1 << order, table.data());
            ExpectBitReversed(in, floatBuf, order, 1);
        }
    }
    const Words in(4, 0);
    Words tiny(4, 0);
    zel::SwapPermuteFloat(tiny.p, 2, nullptr);  // below 4 values: nothing to do, no table read
    // All four words are compared, so the two beyond the length of 2 must stay unchanged as well.
    EXPECT_EQ(std::memcmp(tiny.p, in.p, 16), 0);
}

}  // namespace
