// Codebook size, layout, construction and release.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/zelcore.h"
#include "tests/common/alloc_fault.h"
#include "tests/common/variant.h"
#include "vlc/vq_codebook.h"
#include "zelac.h"

namespace {

// Each test runs once per entry of the variant parameter and drives the codebook through its life:
// GetSize gives the byte count, Init builds a book in a caller's block or InitAlloc obtains one,
// and Free ends it. The expectations fix the size formula, the order in which bad arguments are
// refused, and the layout of the header, row pointers, rows and five scratch arrays inside one
// block. Internal fields are checked through LoadFields, while the allocation counter and the
// fault injector show when memory is requested.
class VQCodeBookTest : public ::testing::TestWithParam<uint32_t> {
protected:
    // gtest builds a new fixture for each test, so this member is constructed with the parameter
    // before the test body makes its first library call.
    zeltest::VariantScope variant_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Variants, VQCodeBookTest,
                         ZELTEST_VARIANTS_OF("zelsVQCodeBookGetSize_32f", "zelsVQCodeBookInit_32f",
                                             "zelsVQCodeBookInitAlloc_32f",
                                             "zelsVQCodeBookFree_32f"));

// The expected size is (16 * length + 336) * height + 1744. For 4 x 8 that is (64 + 336) * 8 +
// 1744 = 4944.
TEST_P(VQCodeBookTest, GetSizeFollowsTheFormulaAndRefusesBadSizes) {
    struct Case {
        int32_t length, height;
        ZelStatus status;
        int32_t size;
    };
    // The last four rows sit on either side of INT32_MAX = 2147483647. At length 1, height 6100800
    // gives 2147483344, and one more row adds 352 and passes the limit. At height 1, length
    // 134217597 gives 2147483632, and the next length adds 16 and lands on 2^31.
    const Case cases[] = {
        {4, 8, StatusOk, 4944},
        {1, 1, StatusOk, 2096},
        {20, 512, StatusOk, (16 * 20 + 336) * 512 + 1744},
        {0, 8, StatusBadSize, -1},
        {4, 0, StatusBadSize, -1},
        {-3, -3, StatusBadSize, -1},
        // Sizes that do not fit an int32 are refused rather than wrapped.
        {1 << 27, 2, StatusBadSize, -1},
        {1, 6100801, StatusBadSize, -1},
        {1, 6100800, StatusOk, 352 * 6100800 + 1744},
        {134217597, 1, StatusOk, 16 * 134217597 + 336 + 1744},
        {134217598, 1, StatusBadSize, -1},
    };
    for (const Case& c : cases) {
        // Starting at -1 lets the refused cases also prove that the output is left unwritten,
        // since their expected size is -1.
        int32_t size = -1;
        EXPECT_EQ(zelsVQCodeBookGetSize_32f(c.length, c.height, &size), c.status)
            << c.length << " x " << c.height;
        EXPECT_EQ(size, c.size) << c.length << " x " << c.height;
    }
    // Both sizes are bad here as well, so the result shows that the null check comes first.
    EXPECT_EQ(zelsVQCodeBookGetSize_32f(0, 0, nullptr), StatusNullPointer);
}

// Huge pairs whose 64-bit size product wraps (to 1744 bytes for the first three) are refused by
// all three entry points: no size reported, nothing written to the caller's block, no allocation.
TEST_P(VQCodeBookTest, HugeSizePairsAreRefusedEverywhere) {
    // The pairs overflow in different ways. In the fourth, 2^34 * (2^30 + 1) wraps to 2^34, still
    // too large for an int32. The fifth gives 2^33 * (2^31 - 1) = 2^64 - 2^33, which turns
    // negative in signed 64-bit arithmetic. The last has 2^32 elements, a count that wraps to 0 in
    // 32 bits.
    const int32_t pairs[][2] = {
        {1073741803, 1073741824},  // (16 L + 336) = 2^34, times 2^30
        {2147483627, 536870912},   // 2^35 times 2^29
        {2147483627, 1610612736},  // 2^35 times 3 * 2^29
        {1073741803, 1073741825},
        {536870891, INT32_MAX},
        {INT32_MAX, INT32_MAX},
        {INT32_MAX, 1},
        {1, INT32_MAX},
        {1 << 16, 1 << 16},
    };
    const float rows[4] = {1, 2, 3, 4};
    alignas(64) uint8_t block[4096];
    // A wrapped size of 1744 would seem to fit this 4096-byte block, so the fill pattern is what
    // reveals an Init that began writing before it refused.
    std::memset(block, 0x5A, sizeof block);
    VQCodeBook* const pMem = reinterpret_cast<VQCodeBook*>(block);
    const int64_t calls = zelcoreTestAllocationCount();
    for (const auto& pair : pairs) {
        const int32_t length = pair[0], height = pair[1];
        int32_t size = -1;
        VQCodeBook* book = nullptr;
        EXPECT_EQ(zelsVQCodeBookGetSize_32f(length, height, &size), StatusBadSize)
            << length << " x " << height;
        EXPECT_EQ(size, -1);
        EXPECT_EQ(zelsVQCodeBookInit_32f(rows, &book, length, height, pMem), StatusBadSize);
        EXPECT_EQ(zelsVQCodeBookInitAlloc_32f(rows, &book, length, height), StatusBadSize);
        EXPECT_EQ(book, nullptr);
    }
    EXPECT_EQ(zelcoreTestAllocationCount(), calls);
    for (uint8_t b : block) ASSERT_EQ(b, 0x5A);
}

// The block starts at the caller's pointer on any byte; rows and arrays are 64-byte aligned and
// everything, scratch included, lies within GetSize bytes of it.
TEST_P(VQCodeBookTest, LayoutFitsTheReportedSizeAtEveryStartOffset) {
    // A row of 16 floats fills exactly 64 bytes, while 17 floats need 68 and spill into a second
    // 64-byte unit. The heights 33 and 64 do the same for the scratch arrays: 132 bytes round up
    // to 192, and 256 stay 256.
    const int32_t shapes[][2] = {{1, 1}, {3, 5}, {4, 8}, {16, 3}, {17, 33}, {40, 64}};
    for (const auto& shape : shapes) {
        const int32_t length = shape[0];
        const int32_t height = shape[1];
        std::vector<float> rows(static_cast<size_t>(length) * height);
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<float>(i) * 0.5f - 7.0f;
        int32_t size = 0;
        ASSERT_EQ(zelsVQCodeBookGetSize_32f(length, height, &size), StatusOk);
        for (int offset : {0, 1, 4, 8, 13, 32, 60, 63}) {
            // Exactly offset + size bytes, so that a sanitizer build flags any write beyond.
            std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(offset + size)]);
            uint8_t* const start = block.get() + offset;
            VQCodeBook* const mem = reinterpret_cast<VQCodeBook*>(start);
            VQCodeBook* book = nullptr;
            ASSERT_EQ(zelsVQCodeBookInit_32f(rows.data(), &book, length, height, mem), StatusOk);
            ASSERT_EQ(book, mem);
            // The book may start on an odd address, where reading members through a struct pointer
            // would be undefined. LoadFields yields a value, so f is a snapshot that later calls
            // don't update.
            const zel::VQCodeBookFields f = zel::LoadFields(book);
            EXPECT_EQ(f.height, height);
            EXPECT_EQ(f.length, length);
            EXPECT_EQ(f.valid, 1);
            EXPECT_EQ(f.allocated, 0);
            const auto addr = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
            EXPECT_EQ(addr(f.rows) % 64, 0u);
            EXPECT_GE(addr(f.rows), addr(start) + sizeof(zel::VQCodeBookFields));
            // Rows are spaced by their byte length rounded up to 64, so each one starts aligned
            // once the first does. Length 17 gives (68 + 63) / 64 * 64 = 128.
            const uintptr_t stride = (4 * static_cast<uintptr_t>(length) + 63) / 64 * 64;
            for (int32_t i = 0; i < height; ++i) {
                EXPECT_EQ(addr(f.rows[i]) % 64, 0u);
                if (i > 0) {
                    EXPECT_EQ(addr(f.rows[i]) - addr(f.rows[i - 1]), stride);
                }
                EXPECT_EQ(std::memcmp(f.rows[i], rows.data() + static_cast<size_t>(i) * length,
                                      4 * static_cast<size_t>(length)),
                          0);
            }
            // The table of height row pointers must end before the first row's data begins.
            EXPECT_GE(addr(f.rows[0]), addr(f.rows + height));
            const uintptr_t scratch = (4 * static_cast<uintptr_t>(height) + 63) / 64 * 64;
            EXPECT_EQ(addr(f.distances), addr(f.rows[height - 1]) + stride);
            EXPECT_EQ(addr(f.signFlags), addr(f.distances) + scratch);
            EXPECT_EQ(addr(zel::CandSignFlags(f)), addr(f.signFlags) + scratch);
            // The factor of two leaves room for the candidate sign flags, which have no field of
            // their own here and are reached through CandSignFlags.
            EXPECT_EQ(addr(f.candDistances), addr(f.signFlags) + 2 * scratch);
            EXPECT_EQ(addr(f.candIndices), addr(f.candDistances) + scratch);
            // The preceding equalities chain the arrays together without gaps, so bounding the end
            // of the last one bounds them all.
            EXPECT_LE(addr(f.candIndices) + scratch, addr(start) + static_cast<uintptr_t>(size));
            EXPECT_EQ(zelsVQCodeBookFree_32f(book), StatusOk);
            // The fields are loaded again because f still holds the values from before Free.
            // Reading them is allowed since the test owns this block, and Free has only to mark
            // the book invalid.
            EXPECT_EQ(zel::LoadFields(book).valid, 0);
        }
    }
}

TEST_P(VQCodeBookTest, InitChecksPointersBeforeSizes) {
    const float rows[4] = {1, 2, 3, 4};
    alignas(64) uint8_t mem[4096];
    VQCodeBook* const pMem = reinterpret_cast<VQCodeBook*>(mem);
    VQCodeBook* book = nullptr;
    // A null source and a zero length are passed together, so StatusNullPointer proves the order.
    // The later calls have one fault each.
    EXPECT_EQ(zelsVQCodeBookInit_32f(nullptr, &book, 0, 2, pMem), StatusNullPointer);
    EXPECT_EQ(zelsVQCodeBookInit_32f(rows, nullptr, 2, 2, pMem), StatusNullPointer);
    EXPECT_EQ(zelsVQCodeBookInit_32f(rows, &book, 2, 2, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsVQCodeBookInit_32f(rows, &book, 0, 2, pMem), StatusBadSize);
    EXPECT_EQ(zelsVQCodeBookInit_32f(rows, &book, 2, -1, pMem), StatusBadSize);
    // None of the refused calls may store a handle, not even those that fail on size after the
    // pointers have passed.
    EXPECT_EQ(book, nullptr);
    EXPECT_EQ(zelsVQCodeBookFree_32f(nullptr), StatusNullPointer);
}

// Order: sizes (before any allocation), then the allocator, then Init's null pointers with the
// block handed back.
TEST_P(VQCodeBookTest, InitAllocChecksSizeThenMemoryThenPointers) {
    const float rows[6] = {1, 2, 3, 4, 5, 6};
    VQCodeBook* book = nullptr;
    const int64_t calls = zelcoreTestAllocationCount();
    // Every argument but the height is bad, and the size error still wins over both null pointers.
    EXPECT_EQ(zelsVQCodeBookInitAlloc_32f(nullptr, nullptr, 0, 3), StatusBadSize);
    EXPECT_EQ(zelcoreTestAllocationCount(), calls);
    {
        // The null source would be an error too, so StatusNoMemory shows that allocation is tried
        // before the pointers are checked. The guard's block ends before the same call is
        // repeated, which then gets as far as StatusNullPointer.
        zeltest::FailAllocation fail(1);
        EXPECT_EQ(zelsVQCodeBookInitAlloc_32f(nullptr, &book, 2, 3), StatusNoMemory);
    }
    EXPECT_EQ(zelsVQCodeBookInitAlloc_32f(nullptr, &book, 2, 3), StatusNullPointer);
    EXPECT_EQ(zelsVQCodeBookInitAlloc_32f(rows, nullptr, 2, 3), StatusNullPointer);
    EXPECT_EQ(book, nullptr);

    ASSERT_EQ(zelsVQCodeBookInitAlloc_32f(rows, &book, 2, 3), StatusOk);
    // The request equals the GetSize formula with nothing added: 368 * 3 + 1744 = 2848 bytes.
    EXPECT_EQ(zelcoreTestLastAllocationSize(), (16 * 2 + 336) * 3 + 1744);
    ASSERT_NE(book, nullptr);
    const zel::VQCodeBookFields f = zel::LoadFields(book);
    EXPECT_EQ(f.allocated, 1);
    EXPECT_EQ(f.valid, 1);
    // Row 2, element 1 is source element 2 * 2 + 1 = 5, the last of the six, so a wrong row step
    // would show here.
    EXPECT_EQ(f.rows[2][1], 6.0f);
    EXPECT_EQ(zelsVQCodeBookFree_32f(book), StatusOk);
}

// The bit pattern is compared because a nearby float would pass a tolerance. Its exponent field is
// 253, giving 2^126 times about 1.1755, which is a finite value.
TEST(VQCodeBookConstants, SentinelIsTheFloat1e38) {
    uint32_t bits = 0;
    std::memcpy(&bits, &zel::kVQNoDistance, sizeof bits);
    EXPECT_EQ(bits, 0x7E967699u);
}

}  // namespace
