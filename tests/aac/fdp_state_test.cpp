// Frequency-domain prediction records: sizes with the 64-bit size rule, layout, construction
// in caller and allocated memory, release, the three resets with their guards, and the
// reciprocal tables against exact rational arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "aac/fdp_record.h"
#include "aac/fdp_tables.h"
#include "core/zelcore.h"
#include "tests/aac/fdp_test_support.h"
#include "tests/common/alloc_fault.h"
#include "tests/common/variant.h"
#include "zelac.h"

namespace {

using namespace zeltest;

class FdpState : public testing::TestWithParam<uint32_t> {
protected:
    VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, FdpState,
                         ZELTEST_VARIANTS_OF("zelsFDPGetSize_32f", "zelsFDPInit_32f",
                                             "zelsFDPInitAlloc_32f", "zelsFDPFree_32f",
                                             "zelsFDPReset_32f", "zelsFDPResetGroup_32f",
                                             "zelsFDPResetSfb_32f", "zelsFDPFwd_32f"));

// 6 A + 128 with A = 4 len rounded up to 64, computed in 64 bits: the last len whose block
// fits an int32 and the first that does not (its 32-bit sum would wrap to a small block).
TEST_P(FdpState, SizesAndTheirLimit) {
    struct Row {
        int32_t len;
        ZelStatus status;
        int32_t size;
    };
    const Row rows[] = {
        {1, StatusOk, 512},          {1024, StatusOk, 24704},       {16, StatusOk, 512},
        {17, StatusOk, 896},         {89478464, StatusOk, 2147483264}, {89478465, StatusBadSize, -1},
        {INT32_MAX, StatusBadSize, -1}, {0, StatusBadSize, -1},       {-5, StatusBadSize, -1},
    };
    for (const Row& r : rows) {
        int32_t size = -1;
        EXPECT_EQ(zelsFDPGetSize_32f(r.len, &size), r.status) << r.len;
        EXPECT_EQ(size, r.size) << r.len;
    }
    EXPECT_EQ(zelsFDPGetSize_32f(0, nullptr), StatusNullPointer);

    // Init and InitAlloc refuse the same lengths before touching memory.
    std::vector<uint8_t> mem(64, kSentinel);
    FDPState_32f* s = nullptr;
    EXPECT_EQ(zelsFDPInit_32f(&s, 89478465, mem.data()), StatusBadSize);
    EXPECT_EQ(mem, std::vector<uint8_t>(64, kSentinel));
    const int64_t allocations = zelcoreTestAllocationCount();
    EXPECT_EQ(zelsFDPInitAlloc_32f(&s, 89478465), StatusBadSize);
    EXPECT_EQ(zelsFDPInitAlloc_32f(&s, 0), StatusBadSize);
    EXPECT_EQ(zelcoreTestAllocationCount(), allocations);
    EXPECT_EQ(s, nullptr);
}

// The header: array offsets 64 + j A, len at byte 24, tag 59 at 28, owns-memory flag at 32; the
// record sits at the caller's pointer, whatever its alignment, with every line reset.
TEST_P(FdpState, InitBuildsTheHeaderAndResetsEveryLine) {
    for (int32_t offset : {0, 1, 6}) {
        FdpRecord r(40, offset);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(r.get());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, uintptr_t(offset));
        for (int j = 0; j < 6; ++j) EXPECT_EQ(zel::TagAt(p, 4 * j), uint32_t(64 + j * 192)) << j;
        EXPECT_EQ(zel::TagAt(p, 24), 40u);
        EXPECT_EQ(zel::TagAt(p, 28), 59u);
        EXPECT_EQ(zel::TagAt(p, 32), 0u);
        for (int j = 0; j < 6; ++j) {
            const float reset = j == zel::kFdpVar0 || j == zel::kFdpVar1 ? 1.0f : 0.0f;
            EXPECT_EQ(r.Array(j), std::vector<float>(40, reset)) << j;
        }
        EXPECT_TRUE(r.TailIntact());
    }
    FDPState_32f* s = nullptr;
    std::vector<uint8_t> mem(512);
    EXPECT_EQ(zelsFDPInit_32f(nullptr, 1, mem.data()), StatusNullPointer);
    EXPECT_EQ(zelsFDPInit_32f(&s, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsFDPInit_32f(&s, 0, mem.data()), StatusBadSize);
}

// Free clears the tag; a caller's block stays the caller's (rebuildable), a second Free is -17.
TEST_P(FdpState, FreeClearsTheTagAndReleasesOnlyItsOwnBlock) {
    FdpRecord r(8);
    const int64_t allocations = zelcoreTestAllocationCount();
    EXPECT_EQ(zelsFDPFree_32f(r.get()), StatusOk);
    EXPECT_EQ(zel::TagAt(r.get(), 28), 0u);
    EXPECT_EQ(zelsFDPFree_32f(r.get()), StatusTagMismatch);
    EXPECT_EQ(zelsFDPReset_32f(r.get()), StatusTagMismatch);
    FDPState_32f* again = nullptr;
    EXPECT_EQ(zelsFDPInit_32f(&again, 8, reinterpret_cast<uint8_t*>(r.get())), StatusOk);
    EXPECT_EQ(again, r.get());
    EXPECT_EQ(zelsFDPFree_32f(nullptr), StatusNullPointer);

    FDPState_32f* owned = nullptr;
    ASSERT_EQ(zelsFDPInitAlloc_32f(&owned, 1024), StatusOk);
    EXPECT_EQ(zelcoreTestAllocationCount(), allocations + 1);
    EXPECT_EQ(zelcoreTestLastAllocationSize(), 24704);
    EXPECT_EQ(zel::TagAt(owned, 32), 1u);
    std::vector<float> x(1024, 1.0f), y(1024);
    EXPECT_EQ(zelsFDPFwd_32f(x.data(), y.data(), owned), StatusOk);
    EXPECT_EQ(zelsFDPFree_32f(owned), StatusOk);  // the sanitizer build sees the block released
}

// A failed allocation is -9 with *ppState untouched; a null ppState is found after the
// allocation, which is released again (the leak check of the sanitizer build would see it).
TEST_P(FdpState, InitAllocFailures) {
    FDPState_32f* s = reinterpret_cast<FDPState_32f*>(uintptr_t{0x40});
    {
        FailAllocation fail(1);
        EXPECT_EQ(zelsFDPInitAlloc_32f(&s, 100), StatusNoMemory);
    }
    EXPECT_EQ(s, reinterpret_cast<FDPState_32f*>(uintptr_t{0x40}));
    const int64_t allocations = zelcoreTestAllocationCount();
    EXPECT_EQ(zelsFDPInitAlloc_32f(nullptr, 100), StatusNullPointer);
    EXPECT_EQ(zelcoreTestAllocationCount(), allocations + 1);
}

// Resets: all lines; the lines of flagged bands, clipped to the record; every step-th line from
// start, in 64 bits so that a large step ends the run instead of wrapping to a negative line.
TEST_P(FdpState, ResetsTouchExactlyTheirLines) {
    const int32_t len = 1024;
    const auto trained = [&]() {
        auto r = std::make_unique<FdpRecord>(len);
        std::vector<float> x(len), y(len);
        for (int32_t i = 0; i < len; ++i) x[i] = 500.0f + i;
        for (int f = 0; f < 3; ++f) EXPECT_EQ(zelsFDPFwd_32f(x.data(), y.data(), r->get()), StatusOk);
        return r;
    };
    // Which lines hold the reset state.
    const auto resetLines = [&](const FdpRecord& r) {
        std::vector<int32_t> lines;
        const std::vector<float> v0 = r.Array(zel::kFdpVar0), c0 = r.Array(zel::kFdpCor0);
        for (int32_t i = 0; i < len; ++i)
            if (v0[i] == 1.0f && c0[i] == 0.0f) lines.push_back(i);
        return lines;
    };
    std::vector<int32_t> group;
    for (int32_t i = 29; i < len; i += 30) group.push_back(i);

    auto r = trained();
    ASSERT_TRUE(resetLines(*r).empty());
    EXPECT_EQ(zelsFDPResetGroup_32f(29, 30, r->get()), StatusOk);
    EXPECT_EQ(resetLines(*r), group);
    EXPECT_EQ(group.back(), 1019);

    struct GroupRow {
        int32_t start, step;
        ZelStatus status;
        std::vector<int32_t> lines;
    };
    const GroupRow rows[] = {
        {1024, 1, StatusOk, {}},          {INT32_MAX, 1, StatusOk, {}},
        {5, INT32_MAX, StatusOk, {5}},    {1000, 2147480000, StatusOk, {1000}},
        {0, 0, StatusBadStep, {}},        {3, -2, StatusBadStep, {}},
        {-1, 0, StatusBadSize, {}},
    };
    for (const GroupRow& g : rows) {
        r = trained();
        EXPECT_EQ(zelsFDPResetGroup_32f(g.start, g.step, r->get()), g.status) << g.start << " " << g.step;
        EXPECT_EQ(resetLines(*r), g.lines) << g.start << " " << g.step;
        EXPECT_TRUE(r->TailIntact());
    }
    EXPECT_EQ(zelsFDPResetGroup_32f(0, 1, nullptr), StatusNullPointer);

    r = trained();
    const int32_t bands[] = {-50, 2, 4, 1020, 1030, 5000};
    const uint8_t flags[] = {1, 0, 0, 1, 1};
    EXPECT_EQ(zelsFDPResetSfb_32f(bands, 5, flags, r->get()), StatusOk);
    EXPECT_EQ(resetLines(*r), (std::vector<int32_t>{0, 1, 1020, 1021, 1022, 1023}));
    EXPECT_TRUE(r->TailIntact());
    const int32_t reversed[] = {10, 5};
    const uint8_t one[] = {1};
    r = trained();
    EXPECT_EQ(zelsFDPResetSfb_32f(reversed, 1, one, r->get()), StatusOk);
    EXPECT_TRUE(resetLines(*r).empty());
    EXPECT_EQ(zelsFDPResetSfb_32f(bands, 0, flags, r->get()), StatusBadSize);
    EXPECT_EQ(zelsFDPResetSfb_32f(bands, 1, flags, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsFDPResetSfb_32f(nullptr, 1, flags, r->get()), StatusNullPointer);
    EXPECT_EQ(zelsFDPResetSfb_32f(bands, 1, nullptr, r->get()), StatusNullPointer);

    r = trained();
    EXPECT_EQ(zelsFDPReset_32f(r->get()), StatusOk);
    EXPECT_EQ(resetLines(*r).size(), size_t(len));
    EXPECT_EQ(zelsFDPReset_32f(nullptr), StatusNullPointer);

    std::vector<uint8_t> foreign(512, 0);
    FDPState_32f* bad = reinterpret_cast<FDPState_32f*>(foreign.data());
    EXPECT_EQ(zelsFDPReset_32f(bad), StatusTagMismatch);
    EXPECT_EQ(zelsFDPResetSfb_32f(bands, 1, flags, bad), StatusTagMismatch);
    EXPECT_EQ(zelsFDPResetGroup_32f(0, 1, bad), StatusTagMismatch);
}

// Mantissa entry m is the float q 2^-k with q 8 significant bits that lies nearest 122 / (128 + m),
// ties away from zero: |q (128 + m) - 122 2^k| <= (128 + m) / 2 in exact integers, a tie only
// with the larger q. Exponent entries are 2^(127 - e) for e = 128..254, zero elsewhere.
TEST(FdpTables, ReciprocalsFollowTheirRules) {
    for (int32_t m = 0; m < 128; ++m) {
        const float v = zel::FdpRecipMantissa[m];
        int exponent = 0;
        const double frac = std::frexp(double(v), &exponent);  // v = frac 2^exponent, frac in [0.5, 1)
        const int64_t q = static_cast<int64_t>(std::ldexp(frac, 8));
        ASSERT_EQ(double(q), std::ldexp(frac, 8)) << m;  // 8 significant bits
        const int64_t d = 128 + m, k = 8 - exponent;  // v = q 2^-k
        const int64_t twice = 2 * (q * d - (int64_t{122} << k));  // 2 (q d - 122 2^k)
        ASSERT_LE(std::llabs(twice), d) << m;
        if (std::llabs(twice) == d) {
            ASSERT_GT(twice, 0) << m;
        }
    }
    EXPECT_EQ(zel::FdpRecipMantissa[0], 0.953125f);
    EXPECT_EQ(zel::FdpRecipMantissa[127], 0.478515625f);
    for (int32_t e = 0; e < 256; ++e) {
        const float expect = e >= 128 && e <= 254 ? std::ldexp(1.0f, 127 - e) : 0.0f;
        ASSERT_EQ(zel::FdpRecipExponent[e], expect) << e;
    }
}

}  // namespace
