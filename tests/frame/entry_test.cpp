// Variant choice at load, the version query through its export stub, and the allocation wrappers.
#include <gtest/gtest.h>

#include <cstring>

#include "core/zelcore.h"
#include "frame/alloc.h"
#include "frame/entry.h"
#include "tests/common/alloc_fault.h"
#include "tests/common/variant.h"
#include "zelac.h"

namespace {

// One feature mask and the variant index that attaching under it must select.
struct MaskCase {
    uint64_t mask;
    uint32_t variant;
};

class VariantChoice : public ::testing::TestWithParam<MaskCase> {
protected:
    // The mask override is global to the core, so it is cleared after each case to keep it from
    // reaching later tests.
    void TearDown() override { zelcoreTestClearFeatureMask(); }
};

TEST_P(VariantChoice, OnlyTheSsse3AndMovbeBitsDecide) {
    // Attaching overwrites the global index. The checks below are all EXPECTs, so a failed one
    // still lets the last line restore it.
    const uint32_t saved = zelCodeVariantIndex;
    zelcoreTestSetFeatureMask(GetParam().mask);
    EXPECT_EQ(zel::LibraryEntry(nullptr, zel::kProcessAttach, nullptr), 1);
    EXPECT_EQ(zelCodeVariantIndex, GetParam().variant);

    // The query goes through the export, so it shows that dispatch follows the newly chosen index.
    const LibVersionRecord* v = zelacGetLibVersion();
    EXPECT_STREQ(v->targetCode, GetParam().variant ? "j5" : "q5");
    EXPECT_STREQ(v->name, GetParam().variant ? "zelAC Nubo (j5)" : "zelAC SSSE3 (q5)");
    zelCodeVariantIndex = saved;
}

// Both 0x10 and 0x20 must be set: 0x30 gives 1, either alone gives 0. The all-ones mask shows that
// further bits do no harm, and all ones without 0x10 that they cannot replace a required bit.
INSTANTIATE_TEST_SUITE_P(Masks, VariantChoice,
                         ::testing::Values(MaskCase{0, 0}, MaskCase{0x10, 0}, MaskCase{0x20, 0},
                                           MaskCase{0x30, 1}, MaskCase{~uint64_t{0}, 1},
                                           MaskCase{~uint64_t{0x10}, 0}));

TEST(LibraryEntry, OtherReasonsChangeNothing) {
    const uint32_t saved = zelCodeVariantIndex;
    for (uint32_t variant : {0u, 1u}) {
        zelCodeVariantIndex = variant;
        // The mask is picked against the current index: index 1 gets mask 0, which attach would
        // turn into 0, and index 0 gets 0x30, which would give 1. An unwanted selection therefore
        // shows up.
        zelcoreTestSetFeatureMask(variant ? 0 : 0x30);  // would flip the index on attach
        for (int32_t reason : {0, 2, 3}) {
            EXPECT_EQ(zel::LibraryEntry(nullptr, reason, nullptr), 1);
            EXPECT_EQ(zelCodeVariantIndex, variant);
        }
    }
    zelcoreTestClearFeatureMask();
    zelCodeVariantIndex = saved;
}

TEST(VersionQuery, BothRecordsThroughTheExport) {
    const LibVersionRecord* records[2];
    for (uint32_t variant : {0u, 1u}) {
        zeltest::VariantScope scope(variant);
        records[variant] = zelacGetLibVersion();
        EXPECT_EQ(records[variant], zelacGetLibVersion()) << "same address on every call";
        const LibVersionRecord& r = *records[variant];
        EXPECT_EQ(r.major, 7);
        EXPECT_EQ(r.minor, 1);
        EXPECT_EQ(r.update, 0);
        EXPECT_EQ(r.revision, 36264);
        EXPECT_STREQ(r.versionText, "7.1.0 (r36264)");
        EXPECT_STREQ(r.buildDate, "Jul 23 2012");
        // STREQ stops at the first zero, so the fourth byte needs its own check: a two-letter code
        // fills the rest of the field with zeros.
        EXPECT_EQ(r.targetCode[2], 0);
        EXPECT_EQ(r.targetCode[3], 0);
    }
    EXPECT_NE(records[0], records[1]);
    EXPECT_STREQ(records[0]->targetCode, "q5");
    EXPECT_STREQ(records[1]->targetCode, "j5");
    // On char pointers EXPECT_EQ compares addresses, so equal text stored twice would fail here.
    EXPECT_EQ(records[0]->versionText, records[1]->versionText) << "one shared version text";
    EXPECT_EQ(records[0]->buildDate, records[1]->buildDate);
}

TEST(Allocation, SizesBelowOneNeverReachTheCore) {
    // A null result could also come from a failed allocation; the unchanged counter proves that
    // the core was not called.
    const int64_t before = zelcoreTestAllocationCount();
    EXPECT_EQ(zel::AllocBytes(0), nullptr);
    EXPECT_EQ(zel::AllocBytes(-1), nullptr);
    EXPECT_EQ(zel::AllocWords32(0), nullptr);
    // Times four, INT32_MIN wraps to 0 in 32 bits, so the sign has to be tested on the word count.
    EXPECT_EQ(zel::AllocWords32(INT32_MIN), nullptr);
    EXPECT_EQ(zelcoreTestAllocationCount(), before);
}

TEST(Allocation, WordCountsBecomeByteCountsWithoutOverflow) {
    void* p = zel::AllocWords32(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zelcoreTestLastAllocationSize(), 4);
    zel::FreeBlock(p);

    // Created after the first allocation, so that the huge request is the one it fails.
    zeltest::FailAllocation fail(1);  // nothing is really allocated for the huge request
    EXPECT_EQ(zel::AllocWords32(INT32_MAX), nullptr);
    // The size is recorded even for a failed call. The product is 8589934588; 32-bit arithmetic
    // would wrap it to -4.
    EXPECT_EQ(zelcoreTestLastAllocationSize(), int64_t{4} * INT32_MAX);
}

TEST(Allocation, BlocksAre64ByteAligned) {
    // Sizes below, at and above 64, and one past 65536, so alignment cannot come from a round size
    // alone.
    for (int32_t n : {1, 3, 64, 1000, 65537}) {
        void* p = zel::AllocBytes(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        std::memset(p, 0xA5, static_cast<size_t>(n));
        zel::FreeBlock(p);
    }
    // Freeing null has to be accepted.
    zel::FreeBlock(nullptr);
}

TEST(Allocation, InjectedFailureHitsTheKthCall) {
    zeltest::FailAllocation fail(2);
    void* first = zel::AllocBytes(16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(zel::AllocBytes(16), nullptr);
    // The failure strikes once: the call after the failed one succeeds again, so two blocks need
    // freeing.
    void* third = zel::AllocBytes(16);
    EXPECT_NE(third, nullptr);
    zel::FreeBlock(first);
    zel::FreeBlock(third);
}

}  // namespace
