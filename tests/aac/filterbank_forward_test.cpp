// Forward AAC filterbank: both forms against the double-precision MDCT for every sequence and
// shape pair, the in-place form's leftover block, and the argument checks.
#include <gtest/gtest.h>

#include <vector>

#include "aac/filterbank_core.h"
#include "aac/filterbank_window.h"
#include "tests/aac/filterbank_test_support.h"
#include "tests/common/variant.h"
#include "zelac.h"

namespace {

using namespace zeltest;

class AacForward : public testing::TestWithParam<uint32_t> {
protected:
    // Held as a member, so it is built from the parameter before a test body starts and destroyed
    // after that body ends.
    VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, AacForward,
                         ZELTEST_VARIANTS_OF("zelsMDCTFwd_AAC_32s", "zelsMDCTFwd_AAC_32s_I"));

struct Case {
    int32_t sequence, shape, prevShape;
};
// The nesting gives 4 x 2 x 2 = 16 cases with the previous shape changing fastest: {0,0,0},
// {0,0,1}, {0,1,0} and so on.
std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (int32_t seq = 0; seq < 4; ++seq)
        for (int32_t shape = 0; shape < 2; ++shape)
            for (int32_t prev = 0; prev < 2; ++prev) cases.push_back({seq, shape, prev});
    return cases;
}

// A full-scale 16-bit tone with a little noise, windowed and transformed: the out-of-place
// result lies within 1000 of 2 sum z cos(...) (coefficients reach about 2^24), the in-place one
// within 2 of that value / 4096 (long) or / 512 (short).
TEST_P(AacForward, BothFormsMatchTheDoubleMdct) {
    for (const Case& c : AllCases()) {
        SCOPED_TRACE(testing::Message() << "sequence " << c.sequence << " shape " << c.shape << " prev "
                                        << c.prevShape);
        // N counts input samples, and the transform yields N / 2 coefficients: 1024 for the long
        // sequences, 128 for the single short block that one call handles.
        const int32_t N = c.sequence == kEightShort ? 256 : 2048;
        const std::vector<int32_t> x = Tone(N, 32767.0, N == 2048 ? 40.3 : 5.1, 0.0, 7 + c.sequence);
        const std::vector<double> ref = DoubleMdct(Multiply(ToDouble(x), WindowOf(c.sequence, c.shape, c.prevShape)));

        // The fill value is about 1.4 * 2^30, far above coefficients near 2^24, so an output
        // element left unwritten breaks the bound of 1000 instead of passing as a small error.
        std::vector<int32_t> out(N / 2, 0x55555555), work(N, 0x55555555);
        // Only the address matters here: the argument checks reject a null pointer in this
        // position.
        const int32_t reserved = 0;
        ASSERT_EQ(zelsMDCTFwd_AAC_32s(x.data(), out.data(), &reserved, c.sequence, c.shape, c.prevShape,
                                      work.data()),
                  StatusOk);
        EXPECT_LE(MaxAbsDiff(out, ref), 1000.0);

        // The in-place form demands a length of 2048 for the short sequence too, so the buffer
        // keeps that size and only its first N elements receive the block.
        std::vector<int32_t> io(2048, 0x55555555);
        std::copy(x.begin(), x.end(), io.begin());
        ASSERT_EQ(zelsMDCTFwd_AAC_32s_I(io.data(), c.sequence, c.shape, c.prevShape, 2048), StatusOk);
        // The factor 1 / (2N) is 1/4096 for N = 2048 and 1/512 for N = 256. A long coefficient of
        // 2^24 therefore becomes 4096, and the tolerance of 2 equals 8192 units at the
        // out-of-place scale.
        EXPECT_LE(MaxAbsDiff(io, ref, 1.0 / (2 * N)), 2.0);
    }
}

// Random full-range 16-bit blocks (the largest windowed sums) keep the same bounds.
TEST_P(AacForward, RandomFullScaleBlocks) {
    // The engine is created once outside both loops, so the six blocks differ from each other,
    // while the fixed seed repeats the same blocks for each variant.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> sample(-32768, 32767);
    for (int32_t seq : {kOnlyLong, kEightShort}) {
        const int32_t N = seq == kEightShort ? 256 : 2048;
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<int32_t> x(N);
            for (auto& v : x) v = sample(rng);
            const std::vector<double> ref = DoubleMdct(Multiply(ToDouble(x), WindowOf(seq, 1, 0)));
            std::vector<int32_t> out(N / 2), work(N);
            // The loop counter's address serves as the non-null reserved argument.
            ASSERT_EQ(zelsMDCTFwd_AAC_32s(x.data(), out.data(), &trial, seq, 1, 0, work.data()), StatusOk);
            EXPECT_LE(MaxAbsDiff(out, ref), 1000.0);
            std::vector<int32_t> io(2048);
            std::copy(x.begin(), x.end(), io.begin());
            ASSERT_EQ(zelsMDCTFwd_AAC_32s_I(io.data(), seq, 1, 0, 2048), StatusOk);
            EXPECT_LE(MaxAbsDiff(io, ref, 1.0 / (2 * N)), 2.0);
        }
    }
}

// Above the coefficients the in-place form leaves the windowed block: hi(x, w) on table parts,
// x >> 1 on flat parts, 0 on zero parts; a short block leaves elements 256..2047 untouched.
TEST_P(AacForward, InPlaceKeepsTheWindowedUpperHalf) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int32_t> sample(-(1 << 20), 1 << 20);
    for (int32_t seq : {kOnlyLong, kLongStart, kLongStop, kEightShort}) {
        std::vector<int32_t> io(2048);
        for (auto& v : io) v = sample(rng) | 1;  // odd: x >> 1 differs from x / 2 for negatives
        // The call below replaces the samples, and the expected values need the originals, so they
        // are saved first.
        const std::vector<int32_t> in = io;
        ASSERT_EQ(zelsMDCTFwd_AAC_32s_I(io.data(), seq, 0, 1, 2048), StatusOk);
        const int32_t N = seq == kEightShort ? 256 : 2048;
        const std::vector<double> w = WindowOf(seq, 0, 1);
        for (int32_t t = N / 2; t < N; ++t) {
            // Turns the window value back into a Q31 integer. The type is 64 bits wide because w =
            // 1.0 gives 2^31, one more than int32_t holds, and because the product with a sample
            // of about 2^20 needs some 51 bits.
            const int64_t table = static_cast<int64_t>(std::llround(w[t] * 2147483648.0));
            // Shifting a Q31 product by 32 instead of 31 halves the windowed sample and rounds
            // down. With x = 5 and w = 0.5 this is (5 * 2^30) >> 32 = 1. The flat case agrees with
            // that rule: x = -5 gives -3, where a division by 2 would give -2.
            const int32_t expect = w[t] == 1.0   ? in[t] >> 1
                                   : w[t] == 0.0 ? 0
                                                 : static_cast<int32_t>((in[t] * table) >> 32);
            ASSERT_EQ(io[t], expect) << "t " << t;
        }
        // Runs for the short block only; with N = 2048 the range is empty.
        for (int32_t t = N; t < 2048; ++t) ASSERT_EQ(io[t], in[t]);
    }
}

TEST_P(AacForward, ArgumentChecksInOrder) {
    std::vector<int32_t> a(2048), b(1024), w(2048);
    const int32_t r = 0;
    struct Row {
        const int32_t* src;
        int32_t* dst;
        const void* reserved;
        int32_t* work;
        int32_t seq, shape, prev;
        ZelStatus expect;
    };
    // Several rows break more than one rule, so the expected status also fixes the order of the
    // checks: null pointers, then sequence, then shape. The values 4 and -1 lie just outside
    // sequences 0..3, as 2 and -1 do for shapes 0..1.
    const Row rows[] = {
        {nullptr, b.data(), &r, w.data(), 9, 9, 9, StatusNullPointer},
        {a.data(), nullptr, &r, w.data(), 0, 0, 0, StatusNullPointer},
        {a.data(), b.data(), nullptr, w.data(), 0, 0, 0, StatusNullPointer},
        {a.data(), b.data(), &r, nullptr, 0, 0, 0, StatusNullPointer},
        {a.data(), b.data(), &r, w.data(), 4, 9, 9, StatusAacBadWindowSequence},
        {a.data(), b.data(), &r, w.data(), -1, 0, 0, StatusAacBadWindowSequence},
        {a.data(), b.data(), &r, w.data(), 3, 2, 0, StatusAacBadWindowShape},
        {a.data(), b.data(), &r, w.data(), 3, 0, -1, StatusAacBadWindowShape},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(zelsMDCTFwd_AAC_32s(row.src, row.dst, row.reserved, row.seq, row.shape, row.prev, row.work),
                  row.expect);
    }
    // The first three calls also pass a length of 0, yet expect another status, which places the
    // length check last.
    EXPECT_EQ(zelsMDCTFwd_AAC_32s_I(nullptr, 9, 9, 9, 0), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwd_AAC_32s_I(a.data(), 4, 9, 9, 0), StatusAacBadWindowSequence);
    EXPECT_EQ(zelsMDCTFwd_AAC_32s_I(a.data(), 0, 0, 2, 0), StatusAacBadWindowShape);
    EXPECT_EQ(zelsMDCTFwd_AAC_32s_I(a.data(), 2, 0, 0, 1024), StatusBadSize);  // 2048 even for short
    const std::vector<int32_t> untouched = a;
    EXPECT_EQ(zelsMDCTFwd_AAC_32s_I(a.data(), 0, 0, 0, 256), StatusBadSize);
    EXPECT_EQ(a, untouched);
}

}  // namespace

namespace {

// The window halves that long-term prediction reuses: hi(wrap(2x), w), which is
// floor(x w / 2^31) while |x| < 2^30; x = 2^30 doubles to -2^31 (3 where floor(2^30 (-7) / 2^31)
// would be -4).
TEST(AacWindowHalves, RisingAndFallingReadTheTableBothWays) {
    const int32_t table[4] = {1 << 30, INT32_MAX, 12345, -7};
    const int32_t x[4] = {3, -(1 << 29) - 1, (1 << 30) - 1, 1 << 30};
    std::vector<int32_t> rising(4), falling(4);
    // Rising pairs x[n] with table[n]; falling pairs x[n] with table[3 - n].
    zel::AacWindowRising(x, table, rising.data(), 4);
    zel::AacWindowFalling(x, table, falling.data(), 4);
    // First element: 2 * 3 * 2^30 / 2^32 = 1.5, floored to 1. Last element: 2^30 doubles and wraps
    // to -2^31, and -2^31 * -7 / 2^32 = 3.5, floored to 3.
    EXPECT_EQ(rising, (std::vector<int32_t>{1, -536870913, 6172, 3}));
    // First element: 6 * -7 / 2^32 is a tiny negative number, and the floor makes it -1, not 0.
    EXPECT_EQ(falling, (std::vector<int32_t>{-1, -3087, 1073741822, -536870912}));
}

}  // namespace

namespace {

// Every windowing rule, four lanes at a time with one-at-a-time tails, against the 64-bit
// formulas: full-range samples and window values (both signs, the extremes), segments of odd
// lengths, in place and out of place at every pointer offset.
TEST(AacApplyWindow, EveryRuleMatchesTheProductFormulas) {
    using zel::AacWindowPart;
    using zel::AacWindowRule;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::vector<int32_t> table(64);
    for (auto& v : table) v = any(rng);
    // These two entries meet the extreme samples placed at t = 0 and t = 1 below, so the largest
    // product, 2^62, does occur.
    table[0] = INT32_MIN;
    table[1] = INT32_MAX;
    // The half-open segments adjoin and cover 0..89. Their lengths 23, 7, 3 and 57 are not
    // multiples of four, so each one ends in a tail, and the segment of 3 is nothing but tail.
    const zel::AacWindowShape shape{{{0, 23, AacWindowPart::Table, table.data(), false},
                                     {23, 30, AacWindowPart::Flat, nullptr, false},
                                     {30, 33, AacWindowPart::Zero, nullptr, false},
                                     {33, 90, AacWindowPart::Table, table.data() + 3, true}},
                                    4};
    // Returns -1 as the mark of a flat part and 0 for a zero part. The falling segment reads its
    // table backwards: t = 33 takes table[59] and t = 89 takes table[3].
    auto windowAt = [&](int32_t t) -> int64_t {
        for (const auto& g : shape.segment) {
            if (t < g.begin || t >= g.end) continue;
            if (g.part != AacWindowPart::Table) return g.part == AacWindowPart::Flat ? -1 : 0;
            return g.falling ? g.table[g.end - 1 - t] : g.table[t - g.begin];
        }
        return 0;
    };
    const int64_t two32 = int64_t{1} << 32;
    for (AacWindowRule rule : {AacWindowRule::ForwardPlain, AacWindowRule::ForwardHalved,
                               AacWindowRule::InverseOutput}) {
        for (int32_t offset = 0; offset < 4; ++offset) {
            // The largest offset, 3, plus the last index, 89, reaches element 92, so 94 elements
            // hold each shifted run.
            std::vector<int32_t> x(94), out(94, 0x5A5A5A5A);
            for (auto& v : x) v = any(rng);
            x[offset] = INT32_MIN;
            x[offset + 1] = INT32_MAX;
            x[offset + 40] = INT32_MIN;
            std::vector<int32_t> inPlace = x;
            zel::AacApplyWindow(x.data() + offset, out.data() + offset, shape, rule);
            zel::AacApplyWindow(inPlace.data() + offset, inPlace.data() + offset, shape, rule);
            for (int32_t t = 0; t < 90; ++t) {
                const int64_t v = x[offset + t];
                const int64_t w = windowAt(t);
                int64_t expect;
                if (w == -1) {  // flat
                    expect = rule == AacWindowRule::ForwardHalved ? v >> 1 : v;
                } else if (rule == AacWindowRule::ForwardPlain) {
                    // The doubling goes through uint32_t because it has to wrap at 32 bits:
                    // INT32_MIN becomes 0 and INT32_MAX becomes -2.
                    const int64_t doubled = static_cast<int32_t>(static_cast<uint32_t>(v) << 1);
                    expect = (doubled * w) >> 32;
                } else if (rule == AacWindowRule::InverseOutput) {
                    // Keeps the low 32 bits instead of saturating. INT32_MIN times INT32_MIN is
                    // 2^62, the shift gives 2^31, and that wraps to INT32_MIN.
                    expect = static_cast<int32_t>(static_cast<uint64_t>((v * w) >> 31) % two32);
                } else {
                    expect = (v * w) >> 32;
                }
                ASSERT_EQ(out[offset + t], expect) << int(rule) << " t " << t << " offset " << offset;
                ASSERT_EQ(inPlace[offset + t], expect) << int(rule) << " t " << t;
            }
        }
    }
}

// The unfolding against its per-sample rule, for quarter lengths with and without a tail.
TEST(AacUnfold, EverySampleFromItsSource) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    // A quarter of the 2n outputs is n / 2, here 4, 6, 64 and 512; n = 12 is the one whose quarter
    // is not a multiple of four.
    for (int32_t n : {8, 12, 128, 1024}) {
        std::vector<int32_t> x(n), y(2 * n);
        for (auto& v : x) v = any(rng);
        // INT32_MIN has no positive counterpart, so a negated copy must wrap back to INT32_MIN;
        // the unsigned subtraction in the check expresses this without signed overflow.
        x[0] = INT32_MIN;
        x[n - 1] = INT32_MIN;
        zel::AacUnfold(x.data(), y.data(), n);
        for (int32_t t = 0; t < 2 * n; ++t) {
            const zel::AacUnfoldSource src = zel::AacUnfoldAt(t, n);
            const int32_t v = x[src.index];
            ASSERT_EQ(y[t], src.negated ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v)
                << n << " " << t;
        }
    }
}

}  // namespace
