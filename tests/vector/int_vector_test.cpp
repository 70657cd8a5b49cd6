/*
 * Compares the 32-bit vector sum with scale factor and the arithmetic right shift with slow
 * references that work in wider types. The alignment tests copy inputs into guarded buffers, take
 * a snapshot, patch the reference results into it and compare the whole arena after the call. As
 * both operations work in place, the operand must be written before the snapshot, and the inputs
 * are kept elsewhere for the reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/vector/guard_bands.h"
#include "vector/int_vector.h"

namespace {

using zeltest::bands::GuardBandBuffer;
using i128 = __int128;

constexpr int32_t MAX = INT32_MAX;
constexpr int32_t MIN = INT32_MIN;

// (a + b) * 2^-sf in exact 128-bit arithmetic, rounded to nearest with ties to even, saturated.
int32_t ReferenceScaledSum(int32_t a, int32_t b, int32_t sf) {
    const i128 s = i128(a) + b;
    i128 v;
    if (sf > 0) {
        if (sf >= 64) {
            v = 0;  // |s| < 2^33: the scaled sum is far below one half
        } else {
            const i128 d = i128(1) << sf;
            // Division truncates toward zero, so a negative remainder is moved into 0..d-1 before
            // the tie test. For s = -3 and sf = 1, q = -1 and r = -1 become q = -2 and r = 1, a
            // tie with q even, so the result stays -2; s = 3 gives q = 1 and r = 1, a tie with q
            // odd, so it goes up to 2.
            i128 q = s / d, r = s - q * d;
            if (r < 0) q -= 1, r += d;  // floor
            if (2 * r > d || (2 * r == d && (q & 1) != 0)) q += 1;
            v = q;
        }
    } else {
        // Widened first, since -sf overflows 32 bits for INT32_MIN.
        const int64_t up = -int64_t(sf);
        // A zero sum stays 0 at any scale. From 40 up, any other sum is out of the 32-bit range,
        // so 2^80 with the sign of s stands in and no huge shift is evaluated.
        v = (s == 0) ? 0 : (up >= 40 ? (s > 0 ? i128(1) << 80 : -(i128(1) << 80)) : s * (i128(1) << up));
    }
    return int32_t(v > MAX ? i128(MAX) : (v < MIN ? i128(MIN) : v));
}

std::vector<int32_t> SpecialValues() {
    std::vector<int32_t> v = {0, 1, -1, 2, -2, 3, -3, 5, -5, 6, -6, 7, MAX, MIN, MAX - 1, MIN + 1, MAX - 2};
    for (int k = 4; k <= 30; k += 2) {
        const int32_t p = int32_t(1) << k;
        v.insert(v.end(), {p, -p, p - 1, -p + 1, p + 1});
    }
    return v;
}

// Operand pairs: all pairs of special values, random pairs, and for every scale factor 1..32 sums
// lying exactly on, just below and just above a rounding tie.
void OperandPairs(std::vector<int32_t>& a, std::vector<int32_t>& b) {
    const std::vector<int32_t> sp = SpecialValues();
    for (int32_t x : sp) {
        for (int32_t y : sp) a.push_back(x), b.push_back(y);
    }
    std::mt19937 rng(99);
    for (int i = 0; i < 3000; ++i) a.push_back(int32_t(rng())), b.push_back(int32_t(rng()));
    for (int sf = 1; sf <= 32; ++sf) {
        for (int i = 0; i < 24; ++i) {
            // Odd i keeps m within -32..31; even i adds a random part below 2^(33 - sf), which
            // spreads the ties over the range of possible sums.
            const int64_t m = int64_t(rng() % 64) - 32 + (i % 2 ? 0 : int64_t(rng()) % (int64_t(1) << (33 - sf)));
            // The sum (m + 1/2) * 2^sf. With sf = 2 and m = 1 the three sums 5, 6 and 7 stand for
            // 1.25, 1.5 and 1.75, which round to 1, 2 and 2.
            const int64_t tie = (2 * m + 1) * (int64_t(1) << (sf - 1));
            for (int64_t s : {tie - 1, tie, tie + 1}) {
                // Beyond these bounds no two int32_t values add up to s; within them both parts, s
                // / 2 and s - s / 2, fit.
                if (s < 2 * int64_t(MIN) || s > 2 * int64_t(MAX)) continue;
                const int64_t x = s / 2;
                a.push_back(int32_t(x)), b.push_back(int32_t(s - x));
            }
        }
    }
}

std::vector<int32_t> ScaleFactors() {
    std::vector<int32_t> sfs = {MIN, MIN + 1, -100000, -64, -33, 33, 34, 63, 64, 1000, MAX};
    for (int32_t sf = -32; sf <= 32; ++sf) sfs.push_back(sf);
    return sfs;
}

TEST(AddVector32Sfs, MatchesExactArithmeticForEveryScaleFactorRange) {
    std::vector<int32_t> a, b;
    OperandPairs(a, b);
    const size_t n = a.size();
    GuardBandBuffer src(4 * n + 16, 64, 1), dst(4 * n + 16, 64, 2);
    for (int32_t sf : ScaleFactors()) {
        // Byte offsets: source and destination differ in alignment in each round, and at most one
        // of the two is on a 4-byte boundary.
        for (int off = 0; off < 4; ++off) {
            const size_t len = n - size_t(off);  // the offset also varies the tail length
            std::memcpy(src.data() + off, a.data(), 4 * len);
            std::memcpy(dst.data() + 3 - off, b.data(), 4 * len);
            // Taken after b is in place, so bytes left from earlier rounds are part of the image
            // and no restore is needed.
            std::vector<uint8_t> expected = dst.Snapshot();
            for (size_t i = 0; i < len; ++i) {
                const int32_t r = ReferenceScaledSum(a[i], b[i], sf);
                std::memcpy(&expected[dst.guard() + size_t(3 - off) + 4 * i], &r, 4);
            }
            ASSERT_EQ(zel::AddVector32Sfs(reinterpret_cast<int32_t*>(src.data() + off),
                                          reinterpret_cast<int32_t*>(dst.data() + 3 - off), int32_t(len), sf),
                      StatusOk);
            // Only a mismatch walks the elements: the first wrong value is reported with its
            // operands, and if all values are right the difference lies outside the vector.
            if (!dst.Equals(expected)) {
                for (size_t i = 0; i < len; ++i) {
                    int32_t got;
                    std::memcpy(&got, dst.data() + 3 - off + 4 * i, 4);
                    ASSERT_EQ(got, ReferenceScaledSum(a[i], b[i], sf))
                        << "sf " << sf << " a " << a[i] << " b " << b[i] << " offset " << off;
                }
                FAIL() << "bytes outside the vector changed, sf " << sf;
            }
        }
    }
}

TEST(AddVector32Sfs, SourceEqualToDestinationDoubles) {
    std::vector<int32_t> a, b;
    OperandPairs(a, b);
    for (int32_t sf : ScaleFactors()) {
        std::vector<int32_t> x = a;
        ASSERT_EQ(zel::AddVector32Sfs(x.data(), x.data(), int32_t(x.size()), sf), StatusOk);
        for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], ReferenceScaledSum(a[i], a[i], sf)) << "sf " << sf << " a " << a[i];
    }
}

// Worked cases, each with the other operand as given.
TEST(AddVector32Sfs, RoundingAndSaturationCases) {
    struct Case {
        int32_t a, b, sf, expected;
    };
    // Sums at scale 32 lie around one half: 2^31 / 2^32 is a tie and gives the even 0, 2^31 + 1
    // gives 1, and MIN + MIN is exactly -1. At -31 a sum of 1 is already 2^31 and saturates to
    // MAX, while 1 - 1 stays 0.
    const Case cases[] = {
        {MAX, 1, 0, MAX},         {MIN, -1, 0, MIN},        {3, 0, 1, 2},         {1, 0, 1, 0},
        {-1, 0, 1, 0},            {-3, 0, 1, -2},           {MAX, MAX, 1, MAX},   {MIN, MIN, 1, MIN},
        {2, 0, 2, 0},             {6, 0, 2, 2},             {10, 0, 2, 2},        {14, 0, 2, 4},
        {-2, 0, 2, 0},            {-6, 0, 2, -2},           {MIN, MIN, 32, -1},   {MAX, 1, 32, 0},
        {MAX, 2, 32, 1},          {MIN, 0, 32, 0},          {MIN, -1, 32, -1},    {MIN, MIN, 33, 0},
        {MAX, MAX, MAX, 0},       {1 << 30, 0, -1, MAX},    {-(1 << 30), 0, -1, MIN}, {(1 << 30) - 1, 0, -1, MAX - 1},
        {1, 0, -30, 1 << 30},     {2, 0, -30, MAX},         {-2, 0, -30, MIN},    {1, 0, -31, MAX},
        {-1, 0, -31, MIN},        {1, -1, -31, 0},          {1, 0, MIN, MAX},     {MIN, MIN, -31, MIN},
    };
    for (const Case& c : cases) {
        int32_t x = c.b;
        ASSERT_EQ(zel::AddVector32Sfs(&c.a, &x, 1, c.sf), StatusOk);
        EXPECT_EQ(x, c.expected) << c.a << " + " << c.b << " at scale factor " << c.sf;
    }
}

TEST(AddVector32Sfs, ArgumentChecks) {
    int32_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    // Each call with a null pointer also has a bad length, which fixes the order of the two
    // checks.
    EXPECT_EQ(zel::AddVector32Sfs(nullptr, b, 0, 0), StatusNullPointer);
    EXPECT_EQ(zel::AddVector32Sfs(a, nullptr, -1, 0), StatusNullPointer);
    EXPECT_EQ(zel::AddVector32Sfs(a, b, 0, 0), StatusBadSize);
    EXPECT_EQ(zel::AddVector32Sfs(a, b, -4, 40), StatusBadSize);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(b[3], 8);
}

int32_t ReferenceShift(int32_t x, int32_t shift) {
    if (shift >= 32) return x < 0 ? -1 : 0;
    // Flooring differs from truncation for negatives: -3 shifted by 1 is floor(-1.5) = -2, not -1.
    return int32_t(std::floor(static_cast<long double>(x) / std::ldexp(1.0L, shift)));
}

TEST(ShiftRightVector32, FloorsForEveryCountAtAnyAlignment) {
    std::vector<int32_t> values = SpecialValues();
    std::mt19937 rng(5);
    for (int i = 0; i < 200; ++i) values.push_back(int32_t(rng()));
    const size_t n = values.size();
    GuardBandBuffer buf(4 * n + 16);
    std::vector<int32_t> shifts = {MAX, 1000, 40};
    for (int32_t s = 0; s <= 33; ++s) shifts.push_back(s);
    for (int32_t shift : shifts) {
        for (int off = 0; off < 4; ++off) {
            for (size_t len : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(7), n - size_t(off)}) {
                std::memcpy(buf.data() + off, values.data(), 4 * len);
                std::vector<uint8_t> expected = buf.Snapshot();
                for (size_t i = 0; i < len; ++i) {
                    const int32_t r = ReferenceShift(values[i], shift);
                    std::memcpy(&expected[buf.guard() + size_t(off) + 4 * i], &r, 4);
                }
                ASSERT_EQ(zel::ShiftRightVector32(shift, reinterpret_cast<int32_t*>(buf.data() + off), int32_t(len)),
                          StatusOk);
                ASSERT_TRUE(buf.Equals(expected)) << "shift " << shift << " offset " << off << " len " << len;
            }
        }
    }
    // The unchecked kernel gives the same for every count it may be given.
    for (int32_t shift : shifts) {
        std::vector<int32_t> x = values;
        zel::ShiftRightInPlace32s(shift, x.data(), int32_t(n));
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(x[i], ReferenceShift(values[i], shift)) << "kernel, shift " << shift;
    }
}

TEST(ShiftRightVector32, ArgumentChecksInOrder) {
    int32_t x[3] = {5, -1, -3};
    EXPECT_EQ(zel::ShiftRightVector32(-1, nullptr, 3), StatusNullPointer);
    EXPECT_EQ(zel::ShiftRightVector32(-1, x, 0), StatusBadSize);
    EXPECT_EQ(zel::ShiftRightVector32(-1, x, 3), StatusBadShift);
    // A shift by 0 changes nothing, so the checks after it also show that the rejected calls left
    // x alone.
    EXPECT_EQ(zel::ShiftRightVector32(0, x, 3), StatusOk);
    EXPECT_EQ(x[0], 5);
    EXPECT_EQ(x[1], -1);
    EXPECT_EQ(x[2], -3);
    EXPECT_EQ(zel::ShiftRightVector32(1, x, 3), StatusOk);
    EXPECT_EQ(x[0], 2);
    EXPECT_EQ(x[1], -1);
    EXPECT_EQ(x[2], -2);
}

}  // namespace
