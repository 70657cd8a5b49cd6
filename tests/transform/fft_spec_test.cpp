// Complex FFT records: sizes, check order, tags after failures, placement, scale, allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/zelcore.h"
#include "frame/record.h"
#include "tests/common/alloc_fault.h"
#include "tests/transform/fft_test_support.h"
#include "transform/complex_fft.h"

namespace {

using zel::ComplexFftSpec;
using zel::FftNormBySqrtN;
using zel::FftNormForwardByN;
using zel::FftNormInverseByN;
using zel::FftNormNone;
using zel::SplitComplexFftSpec;

// Byte counts. The init size is 0 up to order 10, where no init buffer is needed. The work size is
// 0 up to order 5 and 8 * 2^order + 64 for orders 6 to 15, for example 576 at order 6; from order
// 16 on it no longer follows that formula.
struct Sizes {
    int32_t spec, init, work;
};

// The sizes every order must report, whatever the flag and hint.
const Sizes kSizes[29] = {
    {148, 0, 0},         {148, 0, 0},          {148, 0, 0},         {148, 0, 0},
    {148, 0, 0},         {148, 0, 0},          {896, 0, 576},       {1472, 0, 1088},
    {2624, 0, 2112},     {4928, 0, 4160},      {9536, 0, 8256},     {18752, 2176, 16448},
    {37184, 4224, 32832}, {74048, 8320, 65600}, {147776, 16512, 131136},
    {295232, 32896, 262208}, {360768, 65664, 32832}, {591680, 131200, 65600},
    {1182016, 262272, 131136}, {2362688, 524416, 262208}, {4330816, 1048704, 131136},
    {8660288, 2097280, 262208}, {16926016, 4194432, 131136}, {33850688, 8388736, 262208},
    {67470656, 16777344, 131136}, {134939968, 33554560, 131136}, {269878592, 67108992, 131136},
    {539755840, 134217856, 262208}, {1079117120, 268435584, 131136},
};

TEST(ComplexFftGetSize, ReportsTheSizesOfEveryOrder) {
    for (int32_t order = 0; order <= 28; ++order) {
        for (int32_t flag : ffttest::kAllFlags) {
            // Starting from -1 makes an output that was never written visible, even where the
            // expected size is 0.
            int32_t s = -1, i = -1, w = -1;
            // The hint of 7 is arbitrary, because the sizes must not depend on it.
            ASSERT_EQ(zel::ComplexFftGetSize(order, flag, 7, &s, &i, &w), StatusOk) << order;
            EXPECT_EQ(s, kSizes[order].spec) << order;
            EXPECT_EQ(i, kSizes[order].init) << order;
            EXPECT_EQ(w, kSizes[order].work) << order;
        }
    }
}

TEST(ComplexFftGetSize, ChecksOrderPointersFlagThenUpperOrder) {
    struct Case {
        int32_t order, flag;
        bool nullSpec, nullInit, nullWork;
        ZelStatus expected;
    };
    // The order of checks shows in cases with several errors. An order outside 0 to 30 wins over
    // everything, then null pointers, then the flag, and orders 29 and 30 are refused last. So 31
    // with null pointers is a bad order, while 29 with a null pointer is a null pointer error.
    const Case cases[] = {
        {31, 8, true, true, true, StatusBadFftOrder},   {-1, 8, true, true, true, StatusBadFftOrder},
        {29, 8, true, false, false, StatusNullPointer}, {30, 8, false, true, false, StatusNullPointer},
        {30, 8, false, false, true, StatusNullPointer}, {29, 3, false, false, false, StatusBadFftFlag},
        {30, 8, false, false, false, StatusBadFftOrder}, {29, 4, false, false, false, StatusBadFftOrder},
        {5, 0, false, false, false, StatusBadFftFlag},  {5, 3, true, false, false, StatusNullPointer},
    };
    for (const Case& c : cases) {
        int32_t s = -1, i = -1, w = -1;
        EXPECT_EQ(zel::ComplexFftGetSize(c.order, c.flag, 0, c.nullSpec ? nullptr : &s,
                                         c.nullInit ? nullptr : &i, c.nullWork ? nullptr : &w),
                  c.expected)
            << c.order << " " << c.flag;
        // A failed call writes none of the sizes, not even through the pointers that were valid.
        EXPECT_EQ(s, -1);
        EXPECT_EQ(i, -1);
        EXPECT_EQ(w, -1);
    }
}

// Memory of a record's size at a chosen offset from a 64-byte boundary, with guard bytes around.
struct GuardedMemory {
    static constexpr size_t kGuard = 256;
    static constexpr uint8_t kPattern = 0xA5;
    std::vector<uint8_t> raw;
    uint8_t* p;
    size_t size;
    // Rounding up and the offset can each take up to 63 bytes. The extra 64 bytes absorb part of
    // that, so at least 194 guard bytes remain behind the block and at least 256 in front of it.
    GuardedMemory(size_t bytes, size_t offset) : raw(bytes + 2 * kGuard + 64, kPattern), size(bytes) {
        p = zel::AlignUp64(raw.data() + kGuard) + offset;
    }
    bool OutsideUntouched() const {
        // The guard runs from the start of raw to p and from p + size to the end of raw, so it
        // also covers the alignment gap and the offset. With a size of 0 the whole buffer is
        // guard.
        for (const uint8_t* q = raw.data(); q < p; ++q) {
            if (*q != kPattern) return false;
        }
        for (const uint8_t* q = p + size; q < raw.data() + raw.size(); ++q) {
            if (*q != kPattern) return false;
        }
        return true;
    }
};

TEST(ComplexFftInit, PlacesRecordAndTablesInsideTheReportedMemory) {
    for (int32_t order = 0; order <= 15; ++order) {
        for (size_t specOffset : {size_t{0}, size_t{1}, size_t{63}}) {
            // Spec offsets 0, 1 and 63 give init offsets 3, 10 and 60, so the init buffer never
            // starts on a 64-byte boundary and the two blocks are misaligned differently.
            const size_t initOffset = (specOffset * 7 + 3) % 64;
            GuardedMemory spec(kSizes[order].spec, specOffset);
            GuardedMemory init(kSizes[order].init, initOffset);
            ComplexFftSpec* rec = nullptr;
            // Null is passed where the reported init size is 0, which must be accepted.
            ASSERT_EQ(zel::ComplexFftInit(&rec, order, FftNormNone, 0, spec.p,
                                          kSizes[order].init > 0 ? init.p : nullptr),
                      StatusOk);
            // The record starts at the first 64-byte boundary in the caller's memory, so the
            // reported size must include the skipped bytes: 63 of them at offset 1. The pointer to
            // keep is rec, not spec.p.
            EXPECT_EQ(reinterpret_cast<uint8_t*>(rec), zel::AlignUp64(spec.p));
            EXPECT_TRUE(spec.OutsideUntouched()) << order << " " << specOffset;
            EXPECT_TRUE(init.OutsideUntouched()) << order << " " << initOffset;
            // Orders up to 5 use no tables and no work memory, so their pointers stay null. From
            // order 6 the bit-reversal table follows the header directly.
            if (order >= 6) {
                EXPECT_EQ(reinterpret_cast<const uint8_t*>(rec->bitReversalTable),
                          reinterpret_cast<uint8_t*>(rec) + sizeof(zel::FftSpecHeader));
                EXPECT_EQ(reinterpret_cast<uintptr_t>(rec->twiddleTable) % 64, 0u);
                // This is the bare size, 512 at order 6, without the 64 bytes for alignment that
                // the reported work size adds.
                EXPECT_EQ(rec->workBytes, 8 << order);
            } else {
                EXPECT_EQ(rec->bitReversalTable, nullptr);
                EXPECT_EQ(rec->twiddleTable, nullptr);
                EXPECT_EQ(rec->workBytes, 0);
            }
            EXPECT_EQ(rec->forwardSplitTable, nullptr);
            EXPECT_EQ(rec->levelTwiddles1, nullptr);
            EXPECT_EQ(rec->levelTwiddles2, nullptr);
            // The memory belongs to the caller, so freeing the record must not release it.
            EXPECT_EQ(rec->ownsMemory, 0);
        }
    }
}

TEST(ComplexFftInit, StoresFlagsAndScale) {
    for (int32_t order = 0; order <= 15; ++order) {
        const double n = std::ldexp(1.0, order);
        ffttest::Record none(order, FftNormNone), fwd(order, FftNormForwardByN),
            inv(order, FftNormInverseByN), sqrt(order, FftNormBySqrtN);
        // Without normalization the stored scale is 0, not 1, so it is the two scaled flags that
        // tell whether a scale applies.
        EXPECT_EQ(none.spec->scale, 0.0f);
        EXPECT_EQ(none.spec->forwardScaled + none.spec->inverseScaled, 0);
        EXPECT_EQ(fwd.spec->scale, static_cast<float>(1.0 / n));
        EXPECT_EQ(fwd.spec->forwardScaled, 1);
        EXPECT_EQ(fwd.spec->inverseScaled, 0);
        EXPECT_EQ(inv.spec->scale, static_cast<float>(1.0 / n));
        EXPECT_EQ(inv.spec->forwardScaled, 0);
        EXPECT_EQ(inv.spec->inverseScaled, 1);
        // For odd orders the root is irrational, so a relative tolerance of four times 6e-8, about
        // four float rounding steps, replaces the exact comparison.
        EXPECT_NEAR(sqrt.spec->scale, 1.0 / std::sqrt(n), 4 * 6e-8 / std::sqrt(n)) << order;
        EXPECT_EQ(sqrt.spec->forwardScaled + sqrt.spec->inverseScaled, 2);
        EXPECT_EQ(none.spec->order, order);
    }
    ffttest::Record six(6, FftNormForwardByN);
    // 1/64 is a power of two and therefore exact in a float.
    EXPECT_EQ(six.spec->scale, 0.015625f);
}

TEST(ComplexFftInit, ChecksArgumentsBeforeWriting) {
    std::vector<uint8_t> mem(kSizes[6].spec, 0xEE);
    // A marker address that is only compared and never dereferenced; it shows whether a failed
    // call wrote the output pointer.
    ComplexFftSpec* rec = reinterpret_cast<ComplexFftSpec*>(0x1);
    EXPECT_EQ(zel::ComplexFftInit(nullptr, 6, FftNormNone, 0, mem.data(), nullptr), StatusNullPointer);
    EXPECT_EQ(zel::ComplexFftInit(&rec, -1, FftNormNone, 0, mem.data(), nullptr), StatusBadFftOrder);
    EXPECT_EQ(zel::ComplexFftInit(&rec, 29, FftNormNone, 0, mem.data(), nullptr), StatusBadFftOrder);
    EXPECT_EQ(zel::ComplexFftInit(&rec, 6, FftNormNone, 0, nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(rec, reinterpret_cast<ComplexFftSpec*>(0x1));
    // These errors are found before the header is touched, so every byte keeps its fill value.
    for (uint8_t b : mem) ASSERT_EQ(b, 0xEE);
}

TEST(ComplexFftInit, RejectedFlagLeavesTagZeroInAClearedHeader) {
    // Unlike a bad order or a null pointer, a bad flag is found after the header has been cleared
    // and the order and hint stored. The tag is still 0 at that point, so the memory does not pass
    // for a finished record.
    for (int32_t flag : {0, 3, 16, -8}) {
        std::vector<uint8_t> mem(kSizes[6].spec, 0xEE);
        ComplexFftSpec* rec = nullptr;
        EXPECT_EQ(zel::ComplexFftInit(&rec, 6, flag, 77, mem.data(), nullptr), StatusBadFftFlag);
        EXPECT_EQ(rec, nullptr);
        // The call did not set rec, so the header is found by aligning the memory as the init
        // function does.
        const auto* h = reinterpret_cast<const zel::FftSpecHeader*>(zel::AlignUp64(mem.data()));
        EXPECT_EQ(h->tag, 0);
        EXPECT_EQ(h->order, 6);
        EXPECT_EQ(h->hint, 77);
        EXPECT_EQ(h->forwardScaled + h->inverseScaled + h->workBytes, 0);
        EXPECT_EQ(h->scale, 0.0f);
        EXPECT_EQ(h->bitReversalTable, nullptr);
    }
}

TEST(ComplexFftInit, MissingInitBufferFromOrder11LeavesTagFour) {
    // A split record that fails here also shows tag 4, because it is first built as an interleaved
    // record and gets tag 5 only on success. The tag alone therefore does not prove that the
    // tables exist; the returned status does.
    for (bool split : {false, true}) {
        std::vector<uint8_t> mem(kSizes[11].spec, 0);
        ComplexFftSpec* rec = reinterpret_cast<ComplexFftSpec*>(0x1);
        SplitComplexFftSpec* srec = reinterpret_cast<SplitComplexFftSpec*>(0x1);
        const ZelStatus st = split
            ? zel::SplitComplexFftInit(&srec, 11, FftNormBySqrtN, 5, mem.data(), nullptr)
            : zel::ComplexFftInit(&rec, 11, FftNormBySqrtN, 5, mem.data(), nullptr);
        EXPECT_EQ(st, StatusNullPointer);
        EXPECT_EQ(rec, reinterpret_cast<ComplexFftSpec*>(0x1));
        EXPECT_EQ(srec, reinterpret_cast<SplitComplexFftSpec*>(0x1));
        // By the time the missing buffer is noticed, the flags, scale and hint are already stored,
        // but the caller's record pointer is not.
        const auto* h = reinterpret_cast<const zel::FftSpecHeader*>(zel::AlignUp64(mem.data()));
        EXPECT_EQ(h->tag, 4);
        EXPECT_EQ(h->hint, 5);
        EXPECT_EQ(h->forwardScaled + h->inverseScaled, 2);
        EXPECT_GT(h->scale, 0.0f);
    }
    // Order 10 is the largest order whose init size is 0, so the same null buffer succeeds here.
    std::vector<uint8_t> mem(kSizes[10].spec);
    ComplexFftSpec* rec = nullptr;
    EXPECT_EQ(zel::ComplexFftInit(&rec, 10, FftNormNone, 0, mem.data(), nullptr), StatusOk);
}

TEST(SplitComplexFftInit, BuildsTagFiveAndReportsInnerFailures) {
    ffttest::Record split(7, FftNormNone, true);
    EXPECT_EQ(split.split->tag, 5);
    std::vector<uint8_t> mem(kSizes[7].spec);
    SplitComplexFftSpec* rec = nullptr;
    EXPECT_EQ(zel::SplitComplexFftInit(nullptr, 7, FftNormNone, 0, mem.data(), nullptr), StatusNullPointer);
    EXPECT_EQ(zel::SplitComplexFftInit(&rec, 29, FftNormNone, 0, mem.data(), nullptr), StatusBadFftOrder);
    // The flag error comes from the inner build and is passed on unchanged, leaving a header with
    // tag 0.
    EXPECT_EQ(zel::SplitComplexFftInit(&rec, 7, 3, 0, mem.data(), nullptr), StatusBadFftFlag);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(reinterpret_cast<const zel::FftSpecHeader*>(zel::AlignUp64(mem.data()))->tag, 0);
}

TEST(ComplexFftInitAlloc, AllocatesSpecAndTemporaryInitBlocks) {
    for (int32_t order : {0, 5, 6, 10, 11, 15}) {
        // The count is compared as a difference, so allocations made earlier do not matter.
        const int64_t before = zelcoreTestAllocationCount();
        ComplexFftSpec* rec = nullptr;
        ASSERT_EQ(zel::ComplexFftInitAlloc(&rec, order, FftNormInverseByN, 0), StatusOk);
        // The second allocation is the init block, needed from order 11 on.
        EXPECT_EQ(zelcoreTestAllocationCount() - before, order >= 11 ? 2 : 1);
        EXPECT_EQ(rec->tag, 4);
        // Set because the library allocated the block; this separates it from records placed in
        // caller memory.
        EXPECT_EQ(rec->ownsMemory, 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(rec) % 64, 0u);
        EXPECT_EQ(zel::ComplexFftFree(rec), StatusOk);
    }
}

TEST(ComplexFftInitAlloc, ReportsFailuresAndWritesNoRecord) {
    ComplexFftSpec* rec = reinterpret_cast<ComplexFftSpec*>(0x1);
    EXPECT_EQ(zel::ComplexFftInitAlloc(nullptr, 6, FftNormNone, 0), StatusNullPointer);
    EXPECT_EQ(zel::ComplexFftInitAlloc(&rec, 29, FftNormNone, 0), StatusBadFftOrder);
    EXPECT_EQ(zel::ComplexFftInitAlloc(&rec, 6, 0, 0), StatusBadFftFlag);
    {
        // Order 6 makes a single allocation, the record itself, so failing the first one is the
        // only case to try.
        zeltest::FailAllocation fail(1);
        EXPECT_EQ(zel::ComplexFftInitAlloc(&rec, 6, FftNormNone, 0), StatusNoMemory);
    }
    {
        zeltest::FailAllocation fail(2);  // the init block of order 12
        EXPECT_EQ(zel::ComplexFftInitAlloc(&rec, 12, FftNormNone, 0), StatusNoMemory);
    }
    // The marker must survive all the failures above, including the one where the record block had
    // already been allocated.
    EXPECT_EQ(rec, reinterpret_cast<ComplexFftSpec*>(0x1));
}

TEST(ComplexFftFree, RetiresRecordsAndRefusesOthers) {
    EXPECT_EQ(zel::ComplexFftFree(nullptr), StatusNullPointer);
    ffttest::Record split(6, FftNormNone, true);
    // The split record has tag 5 where 4 is required, so the call refuses it and leaves it usable.
    EXPECT_EQ(zel::ComplexFftFree(reinterpret_cast<ComplexFftSpec*>(split.split)), StatusTagMismatch);
    EXPECT_EQ(split.split->tag, 5);
    ffttest::Record own(6, FftNormNone);  // caller memory: only retired
    EXPECT_EQ(zel::ComplexFftFree(own.spec), StatusOk);
    EXPECT_EQ(own.spec->tag, 0);
    // Retiring clears the tag, so a second call is refused. The tag can still be read only because
    // the memory belongs to own and was not released; a record from ComplexFftInitAlloc must not
    // be passed twice.
    EXPECT_EQ(zel::ComplexFftFree(own.spec), StatusTagMismatch);
}

TEST(ComplexFftGetBufSize, ReportsWorkBytesPlusAlignment) {
    for (int32_t order = 0; order <= 15; ++order) {
        ffttest::Record r(order, FftNormNone);
        int32_t size = -1;
        ASSERT_EQ(zel::ComplexFftGetBufSize(r.spec, &size), StatusOk);
        // Order 6 gives 8 * 64 + 64 = 576. Orders up to 5 report 0, without the alignment bytes.
        EXPECT_EQ(size, order <= 5 ? 0 : (8 << order) + 64);
        EXPECT_EQ(size, r.workSize);
    }
    ffttest::Record split(6, FftNormNone, true);
    int32_t size = -1;
    EXPECT_EQ(zel::ComplexFftGetBufSize(nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(zel::ComplexFftGetBufSize(nullptr, &size), StatusNullPointer);
    // The tag is checked before the size is written, so the -1 set above must remain.
    EXPECT_EQ(zel::ComplexFftGetBufSize(reinterpret_cast<ComplexFftSpec*>(split.split), &size),
              StatusTagMismatch);
    EXPECT_EQ(size, -1);
}

}  // namespace
