// Real FFT records and transforms against FFTW's double-precision r2c / c2r.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/zelcore.h"
#include "frame/record.h"
#include "zelac.h"
#include "tests/common/alloc_fault.h"
#include "tests/transform/fft_test_support.h"
#include "tests/transform/real_fft_test_support.h"
#include "transform/real_fft.h"

namespace {

using ffttest::Floats;
using ffttest::RandomFloats;
using rffttest::RealRecord;

// Checks the real FFT from start to end: asking for byte counts, building a record in caller
// memory, then transforming with it. The size and build tests pin the order of the argument checks
// and what a failed call leaves behind. The transform tests get their records from RealRecord,
// which does the first two steps, and compare accuracy, placement and allocation at orders 0 to
// 20. Needs change with the order: split tables start at 5, work memory at 7, the init buffer at
// 11 and two-level split tables at 18.
struct SizeCase {
    int32_t order;
    int32_t spec;
    int32_t init;
    int32_t work;
};

TEST(RealFftGetSize, ReportsTheTabulatedSizes) {
    // The nonzero work sizes are 4N + 64 bytes: order 10 gives 4096 + 64 = 4160. The nonzero init
    // sizes are N/4 + 1 floats rounded up to 64 bytes, plus 64: order 11 gives 513 * 4 = 2052,
    // then 2112, then 2176. From order 5 to 6 the spec grows by 128 bytes, as its two split tables
    // go from 16 to 32 floats each.
    const SizeCase cases[] = {
        {0, 148, 0, 0},         {4, 148, 0, 0},           {5, 320, 0, 0},
        {6, 448, 0, 0},         {7, 1408, 0, 576},        {10, 9024, 0, 4160},
        {11, 17728, 2176, 8256}, {16, 557376, 65664, 262208},
    };
    for (const SizeCase& c : cases) {
        int32_t s = -1, i = -1, w = -1;
        ASSERT_EQ(zel::RealFftGetSize(c.order, zel::FftNormNone, 7, &s, &i, &w), StatusOk);
        EXPECT_EQ(s, c.spec) << "order " << c.order;
        EXPECT_EQ(i, c.init) << "order " << c.order;
        EXPECT_EQ(w, c.work) << "order " << c.order;
    }
    // The split tables switch to the two-level form at order 18.
    int32_t s17 = 0, s18 = 0, i = 0, w = 0;
    ASSERT_EQ(zel::RealFftGetSize(17, zel::FftNormNone, 0, &s17, &i, &w), StatusOk);
    ASSERT_EQ(zel::RealFftGetSize(18, zel::FftNormNone, 0, &s18, &i, &w), StatusOk);
    // Each split table takes 65536 floats at order 17 but 2176 at order 18, which outweighs the
    // growth of the rest of the record.
    EXPECT_LT(s18, s17);
    // Order 29 is the largest one accepted. The sign check would catch a spec size that wrapped to
    // a negative value.
    for (int32_t order = 19; order <= 29; ++order) {
        EXPECT_EQ(zel::RealFftGetSize(order, zel::FftNormBySqrtN, 0, &s18, &i, &w), StatusOk);
        EXPECT_GT(s18, 0);
    }
}

TEST(RealFftGetSize, ChecksOrderPointersFlagThenUpperOrder) {
    int32_t s = -1, i = -1, w = -1;
    // Several arguments are bad at once, so the status tells which check comes first. Order 31 is
    // reported ahead of the null pointers. Order 30 passes that first check, gives way to a null
    // pointer and then to a bad flag, and is rejected once everything else is valid.
    EXPECT_EQ(zel::RealFftGetSize(31, zel::FftNormNone, 0, nullptr, nullptr, nullptr),
              StatusBadFftOrder);
    EXPECT_EQ(zel::RealFftGetSize(-1, 3, 0, nullptr, nullptr, nullptr), StatusBadFftOrder);
    EXPECT_EQ(zel::RealFftGetSize(30, zel::FftNormNone, 0, &s, nullptr, &w), StatusNullPointer);
    EXPECT_EQ(zel::RealFftGetSize(30, 3, 0, &s, &i, &w), StatusBadFftFlag);
    EXPECT_EQ(zel::RealFftGetSize(30, zel::FftNormNone, 0, &s, &i, &w), StatusBadFftOrder);
    EXPECT_EQ(zel::RealFftGetSize(5, 0, 0, &s, &i, &w), StatusBadFftFlag);
    EXPECT_EQ(zel::RealFftGetSize(5, zel::FftNormNone, 0, nullptr, &i, &w), StatusNullPointer);
    EXPECT_EQ(zel::RealFftGetSize(5, zel::FftNormNone, 0, &s, &i, nullptr), StatusNullPointer);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(w, -1);
}

TEST(RealFftInit, RejectsArgumentsInOrderAndWritesThePointerOnlyOnSuccess) {
    // The nonzero fill makes the cleared header below observable, and 20000 bytes are enough for
    // the 17728 of order 11.
    std::vector<uint8_t> mem(20000, 0xAB);
    zel::RealFftSpec* out = reinterpret_cast<zel::RealFftSpec*>(&mem[1]);
    zel::RealFftSpec* const sentinel = out;
    EXPECT_EQ(zel::RealFftInit(nullptr, 31, 3, 0, nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(zel::RealFftInit(&out, 30, zel::FftNormNone, 0, mem.data(), nullptr),
              StatusBadFftOrder);
    EXPECT_EQ(zel::RealFftInit(&out, 5, zel::FftNormNone, 0, nullptr, nullptr), StatusNullPointer);

    // A rejected flag leaves a cleared header with tag 0, the order and the hint.
    EXPECT_EQ(zel::RealFftInit(&out, 5, 3, 77, mem.data(), nullptr), StatusBadFftFlag);
    // The header lies at the first 64-byte boundary of the caller's memory, so the test can find
    // it there although the failed call did not set out.
    const auto* header = reinterpret_cast<const zel::RealFftSpec*>(zel::AlignUp64(mem.data()));
    EXPECT_EQ(header->tag, 0);
    EXPECT_EQ(header->order, 5);
    EXPECT_EQ(header->hint, 77);
    EXPECT_EQ(header->forwardSplitTable, nullptr);

    // From order 11 the sine table needs the init buffer; the header already reads tag 6.
    EXPECT_EQ(zel::RealFftInit(&out, 11, zel::FftNormNone, 0, mem.data(), nullptr),
              StatusNullPointer);
    EXPECT_EQ(header->tag, 6);
    EXPECT_EQ(out, sentinel);
    // Order 10 needs no init buffer, so null is accepted. This first success is what moves out
    // from its old value to the aligned header.
    EXPECT_EQ(zel::RealFftInit(&out, 10, zel::FftNormBySqrtN, 0, mem.data(), nullptr), StatusOk);
    EXPECT_EQ(out, header);
}

TEST(RealFftInit, FillsTheHeaderFieldsForEveryFlag) {
    struct Case {
        int32_t flag;
        int32_t forward;
        int32_t inverse;
    };
    const Case cases[] = {{zel::FftNormNone, 0, 0},
                          {zel::FftNormForwardByN, 1, 0},
                          {zel::FftNormInverseByN, 0, 1},
                          {zel::FftNormBySqrtN, 1, 1}};
    // The orders cover one case each: 3 has neither split tables nor work memory, 5 adds the split
    // tables, 9 adds work memory and 12 also needs the init buffer.
    for (int32_t order : {3, 5, 9, 12}) {
        for (const Case& c : cases) {
            RealRecord r(order, c.flag);
            ASSERT_EQ(r.status, StatusOk);
            const double n = std::ldexp(1.0, order);
            EXPECT_EQ(r.spec->tag, 6);
            EXPECT_EQ(r.spec->order, order);
            EXPECT_EQ(r.spec->forwardScaled, c.forward);
            EXPECT_EQ(r.spec->inverseScaled, c.inverse);
            // The record keeps the bare 4N bytes, 2048 at order 9, without the extra 64 that a
            // caller is asked for.
            EXPECT_EQ(r.spec->workBytes, order >= 7 ? 4 << order : 0);
            // Without scaling both the expected value and the tolerance are 0, so the field must
            // be exactly zero.
            const double expected = c.flag == zel::FftNormNone     ? 0.0
                                    : c.flag == zel::FftNormBySqrtN ? 1 / std::sqrt(n)
                                                                    : 1 / n;
            // 1/N is exact; 1/sqrt N comes from the estimate and one Newton step.
            EXPECT_NEAR(r.spec->scale, expected, 3e-7 * expected);
            if (order >= 5) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(r.spec->forwardSplitTable) % 64, 0u);
                // The inverse table starts right after the N/2 floats of the forward table. At
                // order 5 that is 16 floats, 64 bytes, so it is aligned too.
                EXPECT_EQ(r.spec->inverseSplitTable - r.spec->forwardSplitTable, 1 << (order - 1));
            }
        }
    }
}

// The build stays within the reported bytes for the worst placements of both buffers.
TEST(RealFftInit, WritesNothingOutsideTheReportedBytes) {
    constexpr uint8_t kFill = 0x5C;
    for (int32_t order = 0; order <= 20; ++order) {
        int32_t s = 0, i = 0, w = 0;
        ASSERT_EQ(zel::RealFftGetSize(order, zel::FftNormInverseByN, 0, &s, &i, &w), StatusOk);
        // Offset 1 loses 63 bytes to alignment and pushes the build furthest towards the end of
        // the buffer, while offset 63 loses a single byte.
        for (size_t offset : {size_t{1}, size_t{63}}) {
            // At most 190 of the 256 guard bytes lie in front: 64, up to 63 for alignment and up
            // to 63 of offset. At least 66 remain behind the reported bytes.
            std::vector<uint8_t> spec(s + 256, kFill);
            std::vector<uint8_t> init(i + 256, kFill);
            uint8_t* specAt = zel::AlignUp64(spec.data() + 64) + offset;
            uint8_t* initAt = zel::AlignUp64(init.data() + 64) + offset;
            zel::RealFftSpec* out = nullptr;
            ASSERT_EQ(zel::RealFftInit(&out, order, zel::FftNormInverseByN, 0, specAt,
                                       i > 0 ? initAt : nullptr),
                      StatusOk);
            for (uint8_t* p = spec.data(); p < specAt; ++p) ASSERT_EQ(*p, kFill) << order;
            for (uint8_t* p = specAt + s; p < spec.data() + spec.size(); ++p) {
                ASSERT_EQ(*p, kFill) << "order " << order << " offset " << offset;
            }
            for (uint8_t* p = init.data(); p < initAt; ++p) ASSERT_EQ(*p, kFill) << order;
            for (uint8_t* p = initAt + i; p < init.data() + init.size(); ++p) {
                ASSERT_EQ(*p, kFill) << order;
            }
        }
    }
}

TEST(RealFftTransforms, CheckRecordTagThenDataPointers) {
    RealRecord r(6, zel::FftNormNone);
    ASSERT_EQ(r.status, StatusOk);
    std::vector<float> x(64, 1.0f);
    std::vector<float> y(64, 7.0f);
    for (auto* fn : {zel::RealFftForward, zel::RealFftInverse}) {
        EXPECT_EQ(fn(x.data(), y.data(), nullptr, nullptr), StatusNullPointer);
        EXPECT_EQ(fn(nullptr, y.data(), r.spec, nullptr), StatusNullPointer);
        EXPECT_EQ(fn(x.data(), nullptr, r.spec, nullptr), StatusNullPointer);
        // A complex FFT record carries a different tag. Both data pointers are null here, yet the
        // tag mismatch is reported, so the tag is checked before them.
        ffttest::Record complex(6, zel::FftNormNone);
        const auto* foreign = reinterpret_cast<const zel::RealFftSpec*>(complex.spec);
        EXPECT_EQ(fn(nullptr, nullptr, foreign, nullptr), StatusTagMismatch);
    }
    EXPECT_EQ(y, std::vector<float>(64, 7.0f));
}

class RealFftOrder : public ::testing::TestWithParam<int32_t> {};

// Forward against r2c and inverse against c2r under every flag, and the round trip.
TEST_P(RealFftOrder, MatchesFftwUnderEveryFlag) {
    const int32_t order = GetParam();
    const size_t n = size_t{1} << order;
    const double bound = 2 * ffttest::ErrorBound(order);
    const std::vector<float> x = RandomFloats(n, 100 + order);
    const std::vector<double> xd(x.begin(), x.end());
    const std::vector<double> spectrum = rffttest::ReferencePackedSpectrum(xd);
    for (int32_t flag : ffttest::kAllFlags) {
        RealRecord r(order, flag);
        ASSERT_EQ(r.status, StatusOk);
        // The extra byte keeps data() from being null when the work size is 0.
        std::vector<uint8_t> work(r.workSize + 1);
        std::vector<float> y(n);
        ASSERT_EQ(zel::RealFftForward(x.data(), y.data(), r.spec, work.data()), StatusOk);
        const double fs = ffttest::ReferenceScale(flag, order, true);
        EXPECT_LT(ffttest::RelativeError(y.data(), rffttest::Scaled(spectrum, fs)), bound)
            << "forward, flag " << flag;

        // The inverse of the exact spectrum of our own output.
        const std::vector<double> inverseRef =
            rffttest::ReferenceInverseOfPacked(rffttest::ToDouble(y.data(), n));
        std::vector<float> z(n);
        // The reference inverse starts from the same rounded y, so this measures the error of the
        // inverse alone.
        ASSERT_EQ(zel::RealFftInverse(y.data(), z.data(), r.spec, work.data()), StatusOk);
        const double is = ffttest::ReferenceScale(flag, order, false);
        EXPECT_LT(ffttest::RelativeError(z.data(), rffttest::Scaled(inverseRef, is)), bound)
            << "inverse, flag " << flag;
        // The product of the factors is N without scaling and 1 under the other flags, for example
        // 1/N * 1 * N. The errors of two passes add up, so the bound is doubled.
        EXPECT_LT(ffttest::RelativeError(z.data(), rffttest::Scaled(xd, fs * is * n)), 2 * bound)
            << "round trip, flag " << flag;
    }
}

// In place, out of place and every float misalignment give the same bits; sources stay intact.
TEST_P(RealFftOrder, PlacementDoesNotChangeTheBits) {
    const int32_t order = GetParam();
    const size_t n = size_t{1} << order;
    // This flag scales in both directions, so each function runs its scaled path.
    RealRecord r(order, zel::FftNormBySqrtN);
    ASSERT_EQ(r.status, StatusOk);
    const std::vector<float> x = RandomFloats(n, 7 + order);
    for (auto* fn : {zel::RealFftForward, zel::RealFftInverse}) {
        Floats src(n, 0), dst(n, 0);
        src.Fill(x);
        ASSERT_EQ(fn(src.data(), dst.data(), r.spec, nullptr), StatusOk);
        const std::vector<float> expected = dst.Copy();
        EXPECT_EQ(src.Copy(), x);
        for (size_t offset : {4, 8, 12}) {
            // The destination offset is 12 for a source at 4 and 4 for a source at 12, so the two
            // are also tried with different misalignments.
            Floats s2(n, offset), d2(n, 16 - offset), inPlace(n, offset);
            s2.Fill(x);
            inPlace.Fill(x);
            // After the shift by 3 exactly the reported bytes remain, so that size has to be
            // enough for a misaligned work buffer too.
            std::vector<uint8_t> work(r.workSize + 3);
            ASSERT_EQ(fn(s2.data(), d2.data(), r.spec, work.data() + 3), StatusOk);
            ASSERT_EQ(fn(inPlace.data(), inPlace.data(), r.spec, nullptr), StatusOk);
            EXPECT_EQ(d2.Copy(), expected) << "offset " << offset;
            EXPECT_EQ(inPlace.Copy(), expected) << "in place, offset " << offset;
            EXPECT_EQ(s2.Copy(), x);
        }
    }
}

// A null work buffer allocates exactly the record's work bytes, from order 7 only; a failed
// allocation is reported before the destination is touched.
TEST_P(RealFftOrder, AllocatesTheWorkBytesOnlyWithoutACallerBuffer) {
    const int32_t order = GetParam();
    const size_t n = size_t{1} << order;
    RealRecord r(order, zel::FftNormNone);
    ASSERT_EQ(r.status, StatusOk);
    const std::vector<float> x = RandomFloats(n, 3);
    std::vector<float> y(n, 9.0f);
    std::vector<uint8_t> work(r.workSize + 1);
    for (auto* fn : {zel::RealFftForward, zel::RealFftInverse}) {
        // The count is read again for each direction, because the calls of the previous one have
        // already raised it.
        const int64_t before = zelcoreTestAllocationCount();
        ASSERT_EQ(fn(x.data(), y.data(), r.spec, work.data()), StatusOk);
        EXPECT_EQ(zelcoreTestAllocationCount(), before);
        ASSERT_EQ(fn(x.data(), y.data(), r.spec, nullptr), StatusOk);
        if (order < 7) {
            EXPECT_EQ(zelcoreTestAllocationCount(), before);
            continue;
        }
        EXPECT_EQ(zelcoreTestAllocationCount(), before + 1);
        EXPECT_EQ(zelcoreTestLastAllocationSize(), r.spec->workBytes);
        std::fill(y.begin(), y.end(), 9.0f);
        zeltest::FailAllocation fail(1);
        EXPECT_EQ(fn(x.data(), y.data(), r.spec, nullptr), StatusNoMemory);
        EXPECT_EQ(y, std::vector<float>(n, 9.0f));
    }
}

// Range leaves out its end value, so the last order is 20.
INSTANTIATE_TEST_SUITE_P(Orders0To20, RealFftOrder, ::testing::Range(0, 21));

}  // namespace
