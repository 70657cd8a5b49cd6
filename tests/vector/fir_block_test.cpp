// Block FIR filter: the exact summation order, a double-precision FIR, the ring position and the
// argument and tag checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "tests/common/alloc_fault.h"
#include "tests/vector/export_variants.h"
#include "vector/fir_block.h"
#include "zelac.h"

namespace {

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The latest blocks, newest first, with zero blocks before the first call.
using History = std::deque<std::vector<float>>;

// The two outer taps first, then the inner taps from 1 upward, each step rounded to float.
float FilterInOrder(const History& x, const float* taps, int order, int i) {
    if (order == 1) return x[0][i] * taps[0];
    float acc = x[order - 1][i] * taps[order - 1] + x[0][i] * taps[0];
    for (int k = 1; k <= order - 2; ++k) acc = x[k][i] * taps[k] + acc;
    return acc;
}

double FilterInDouble(const History& x, const float* taps, int order, int i, double* magnitude) {
    double sum = 0;
    *magnitude = 0;
    for (int k = 0; k < order; ++k) {
        sum += double(taps[k]) * x[k][i];
        *magnitude += std::fabs(double(taps[k]) * x[k][i]);
    }
    return sum;
}

// order, len, in place, pointer offset in floats (0: all aligned).
using FirCase = std::tuple<uint32_t, int, int, bool, int>;

class FIRBlockFilter : public ::testing::TestWithParam<FirCase> {
private:
    zeltest::VariantScope scope_{std::get<0>(GetParam())};
};

// Many consecutive blocks (the ring wraps several times), new taps on every call: every output
// equals FilterInOrder's summation order bit for bit and the double FIR within float rounding; the
// position advances by one slot per call.
TEST_P(FIRBlockFilter, MatchesSummationOrderAndDoubleFir) {
    const auto [variant, order, len, inPlace, offset] = GetParam();
    (void)variant;
    FIRBlockState_32f* state = nullptr;
    ASSERT_EQ(zelsFIRBlockInitAlloc_32f(&state, order, len), StatusOk);
    std::mt19937 rng(order * 100 + len);
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    History history(order, std::vector<float>(len, 0.0f));
    alignas(16) float src[160], dst[160], taps[80];
    const ZelStatus expectedStatus = offset == 0 ? StatusOk : StatusMisalignedData;
    const int calls = 3 * order + 5;
    for (int n = 1; n <= calls; ++n) {
        float* s = src + offset;
        float* d = inPlace ? s : dst + 2 * offset;
        float* t = taps + offset;
        for (int k = 0; k < order; ++k) t[k] = dist(rng);
        std::vector<float> block(len);
        for (float& v : block) v = dist(rng);
        std::memcpy(s, block.data(), len * sizeof(float));
        history.push_front(block);
        history.pop_back();
        ASSERT_EQ(zelsFIRBlockOne_32f(s, d, state, t), expectedStatus);
        for (int i = 0; i < len; ++i) {
            ASSERT_EQ(Bits(d[i]), Bits(FilterInOrder(history, t, order, i))) << "call " << n << " i " << i;
            double magnitude;
            const double exact = FilterInDouble(history, t, order, i, &magnitude);
            ASSERT_NEAR(d[i], exact, magnitude * order * 0x1p-23) << "call " << n << " i " << i;
        }
        const int expectedPosition = order <= 2 ? 0 : n % (order - 1);
        ASSERT_EQ(state->position, expectedPosition) << "call " << n;
    }
    EXPECT_EQ(zelsFIRBlockFree_32f(state), StatusOk);
}

INSTANTIATE_TEST_SUITE_P(Orders, FIRBlockFilter,
                         ::testing::Combine(ZELTEST_VARIANTS_OF("zelsFIRBlockInitAlloc_32f",
                                                                "zelsFIRBlockOne_32f",
                                                                "zelsFIRBlockFree_32f"),
                                            ::testing::Values(1, 2, 3, 17, 64),
                                            ::testing::Values(1, 5, 17, 36), ::testing::Bool(),
                                            ::testing::Values(0, 1)));

class FIRBlock : public zeltest::UnderVariant {};

TEST_P(FIRBlock, PositionsAndPaddedLength) {
    const struct {
        int order, len;
        int16_t paddedLen;
        std::vector<int16_t> positions;
    } cases[] = {
        {5, 1, 4, {1, 2, 3, 0, 1, 2}},
        {3, 4, 4, {1, 0, 1}},
        {2, 5, 8, {0, 0, 0}},
        {1, 17, 20, {0, 0}},
    };
    for (const auto& c : cases) {
        FIRBlockState_32f* state = nullptr;
        ASSERT_EQ(zelsFIRBlockInitAlloc_32f(&state, c.order, c.len), StatusOk);
        EXPECT_EQ(state->order, c.order);
        EXPECT_EQ(state->len, c.len);
        EXPECT_EQ(state->paddedLen, c.paddedLen);
        EXPECT_EQ(state->position, 0);
        EXPECT_EQ(state->tag, 58);
        std::vector<float> block(c.len, 1.0f), taps(c.order, 0.5f);
        for (int16_t expected : c.positions) {
            ASSERT_GE(zelsFIRBlockOne_32f(block.data(), block.data(), state, taps.data()), StatusOk);
            EXPECT_EQ(state->position, expected) << "order " << c.order;
        }
        EXPECT_EQ(zelsFIRBlockFree_32f(state), StatusOk);
    }
}

// The zero history takes part in the sums: an infinite oldest tap makes NaN until real blocks
// fill the ring.
TEST_P(FIRBlock, ZeroHistoryTakesPart) {
    const int order = 4, len = 6;
    FIRBlockState_32f* state = nullptr;
    ASSERT_EQ(zelsFIRBlockInitAlloc_32f(&state, order, len), StatusOk);
    const float taps[order] = {1.0f, 0.5f, 0.25f, std::numeric_limits<float>::infinity()};
    std::vector<float> block(len, 1.0f), out(len);
    for (int n = 1; n <= order + 1; ++n) {
        ASSERT_GE(zelsFIRBlockOne_32f(block.data(), out.data(), state, taps), StatusOk);
        for (float v : out) EXPECT_EQ(std::isnan(v), n < order) << "call " << n;
    }
    EXPECT_EQ(zelsFIRBlockFree_32f(state), StatusOk);
}

// Sizes that do not fit the record's 16-bit fields or a 32-bit byte count are refused.
TEST_P(FIRBlock, InitAllocChecks) {
    FIRBlockState_32f* const untouched = reinterpret_cast<FIRBlockState_32f*>(0x1234);
    const struct {
        int order, len;
        ZelStatus expected;
    } cases[] = {
        {0, 4, StatusBadFirParameter},     {4, 0, StatusBadFirParameter},
        {-1, -1, StatusBadFirParameter},   {32768, 4, StatusBadFirParameter},
        {4, 32768, StatusBadFirParameter}, {INT32_MAX, INT32_MAX, StatusBadFirParameter},
        {16387, 32764, StatusBadFirParameter},  // 2^29 floats or more
        {2, 32765, StatusNoMemory},        {1, 32767, StatusNoMemory},  // padded length wraps
    };
    for (const auto& c : cases) {
        FIRBlockState_32f* state = untouched;
        EXPECT_EQ(zelsFIRBlockInitAlloc_32f(&state, c.order, c.len), c.expected) << c.order << " " << c.len;
        EXPECT_EQ(state, untouched);
    }
    EXPECT_EQ(zelsFIRBlockInitAlloc_32f(nullptr, 0, 0), StatusNullPointer);
    for (int failing : {1, 2}) {  // the record, then the history
        FIRBlockState_32f* state = untouched;
        zeltest::FailAllocation fail(failing);
        EXPECT_EQ(zelsFIRBlockInitAlloc_32f(&state, 3, 8), StatusNoMemory) << failing;
        EXPECT_EQ(state, untouched);
    }
}

// Pointers first, then the tag, then the stored sizes and position; a refused call writes nothing
// and leaves the record as it was.
TEST_P(FIRBlock, FilterAndFreeChecks) {
    FIRBlockState_32f* good = nullptr;
    ASSERT_EQ(zelsFIRBlockInitAlloc_32f(&good, 3, 4), StatusOk);
    float src[4] = {1, 2, 3, 4}, dst[4] = {9, 9, 9, 9}, taps[3] = {1, 1, 1};
    FIRBlockState_32f wrongTag = *good;
    wrongTag.tag = 57;
    wrongTag.order = 0;
    EXPECT_EQ(zelsFIRBlockOne_32f(nullptr, dst, &wrongTag, taps), StatusNullPointer);
    EXPECT_EQ(zelsFIRBlockOne_32f(src, nullptr, &wrongTag, taps), StatusNullPointer);
    EXPECT_EQ(zelsFIRBlockOne_32f(src, dst, nullptr, taps), StatusNullPointer);
    EXPECT_EQ(zelsFIRBlockOne_32f(src, dst, &wrongTag, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsFIRBlockOne_32f(src, dst, &wrongTag, taps), StatusTagMismatch);

    const struct {
        int16_t order, len, position;
    } bad[] = {{0, 4, 0}, {3, 0, 0}, {-2, 4, 0}, {3, -4, 0}, {3, 4, -1}, {3, 4, 3}};
    for (const auto& b : bad) {
        FIRBlockState_32f record = *good;
        record.order = b.order;
        record.len = b.len;
        record.position = b.position;
        const FIRBlockState_32f before = record;
        EXPECT_EQ(zelsFIRBlockOne_32f(src, dst, &record, taps), StatusBadFirParameter);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    }
    for (float v : dst) EXPECT_EQ(v, 9.0f);

    // Position order - 1 passes the check: the next slot is taken modulo the ring.
    good->position = 2;
    EXPECT_GE(zelsFIRBlockOne_32f(src, dst, good, taps), StatusOk);
    EXPECT_EQ(good->position, 1);

    EXPECT_EQ(zelsFIRBlockFree_32f(nullptr), StatusNullPointer);
    FIRBlockState_32f fake = *good;
    fake.history = reinterpret_cast<float*>(0x10);  // would crash if released
    fake.tag = 0;
    EXPECT_EQ(zelsFIRBlockFree_32f(&fake), StatusTagMismatch);
    EXPECT_EQ(zelsFIRBlockFree_32f(good), StatusOk);
}

INSTANTIATE_TEST_SUITE_P(Variants, FIRBlock,
                         ZELTEST_VARIANTS_OF("zelsFIRBlockInitAlloc_32f", "zelsFIRBlockOne_32f",
                                             "zelsFIRBlockFree_32f"));

}  // namespace
