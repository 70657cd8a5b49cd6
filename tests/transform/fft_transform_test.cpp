// Complex FFT entry points, orders 0 to 15: results against FFTW's double DFT under every flag,
// and the identities of layout, placement and work buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/zelcore.h"
#include "frame/record.h"
#include "tests/common/alloc_fault.h"
#include "tests/common/reference_dft.h"
#include "tests/transform/fft_test_support.h"
#include "transform/complex_fft.h"

namespace {

using ffttest::Floats;
using ffttest::Record;
using zel::FftNormNone;

// Runs forward, inverse and split forward transforms through one dispatcher, RunOp, so that the
// parameterised cases can loop over the three operations on one interleaved layout. A case first
// builds a Record for its order and flag, a split one where the split form is called, then
// compares the output with a reference DFT, with known values or with another run of the same
// transform. Accuracy is judged by a bound that grows with the order, while layout, placement and
// work buffer choices must not change the result at all. The closing cases cover the order of the
// argument checks and the round trip through both directions.
bool SameBits(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// Failure messages print these as integers: 0 forward, 1 inverse, 2 split forward.
enum class Op { kForward, kInverse, kSplitForward };

// Runs one transform of the record (split records for kSplitForward) from src into dst, both
// interleaved; the split form goes through separate arrays at the same offsets.
ZelStatus RunOp(Op op, const Record& r, const float* src, float* dst, int32_t n, uint8_t* work,
              size_t offset = 0) {
    if (op == Op::kForward) return zel::ComplexFftForward(src, dst, r.spec, work);
    if (op == Op::kInverse) return zel::ComplexFftInverse(src, dst, r.spec, work);
    // The outputs are fresh arrays as well, so a split run made here is out of place even when src
    // and dst are the same. Split runs in place need a direct call, as in the mixed placement
    // test.
    Floats re(n, offset), im(n, offset), ore(n, offset), oim(n, offset);
    for (int32_t i = 0; i < n; ++i) {
        // With n = 2 the source {a, b, c, d} becomes re = {a, c} and im = {b, d}.
        re[i] = src[2 * i];
        im[i] = src[2 * i + 1];
    }
    const ZelStatus st = zel::SplitComplexFftForward(re.data(), im.data(), ore.data(), oim.data(),
                                                     r.split, work);
    // The copy back happens whatever the status was, so callers must check the returned status
    // before they read dst.
    for (int32_t i = 0; i < n; ++i) {
        dst[2 * i] = ore[i];
        dst[2 * i + 1] = oim[i];
    }
    return st;
}

// The parameter is the order, so a case with order p works on 2^p complex points held in 2 * 2^p
// floats.
class FftOrder : public ::testing::TestWithParam<int32_t> {};

TEST_P(FftOrder, MatchesDoublePrecisionDftUnderEveryFlag) {
    const int32_t order = GetParam();
    const int32_t n = 1 << order;
    // The seed depends on the order alone, so a failing order can be rerun with the same data.
    const std::vector<float> x = ffttest::RandomFloats(2 * n, 100 + order);
    for (int32_t flag : ffttest::kAllFlags) {
        // The flag is passed only when a record is built, not to the transform, so both records
        // are rebuilt for each flag.
        Record complexRec(order, flag);
        Record splitRec(order, flag, true);
        for (Op op : {Op::kForward, Op::kInverse, Op::kSplitForward}) {
            const bool forward = op != Op::kInverse;
            const Record& r = op == Op::kSplitForward ? splitRec : complexRec;
            std::vector<float> y(2 * n);
            ASSERT_EQ(RunOp(op, r, x.data(), y.data(), n, nullptr), StatusOk);
            // The reference needs the sign of the exponent and the scale separately. At order 3
            // under FftNormForwardByN it gets -1 and 1/8 for a forward run, and 1 and 1.0 for the
            // inverse.
            const auto ref = zeltest::ReferenceDft(x.data(), n, forward ? -1 : 1,
                                                   ffttest::ReferenceScale(flag, order, forward));
            // The bound runs from 3e-8 * 3 = 9e-8 at order 0 to 3e-8 * 18 = 5.4e-7 at order 15.
            EXPECT_LE(zeltest::RelativeL2Error(y.data(), ref), ffttest::ErrorBound(order))
                << "flag " << flag << " op " << static_cast<int>(op);
        }
    }
}

TEST_P(FftOrder, ImpulsesGiveOnesAndTheRootsOfUnity) {
    const int32_t order = GetParam();
    const int32_t n = 1 << order;
    Record complexRec(order, FftNormNone);
    Record splitRec(order, FftNormNone, true);
    for (Op op : {Op::kForward, Op::kInverse, Op::kSplitForward}) {
        const Record& r = op == Op::kSplitForward ? splitRec : complexRec;
        std::vector<float> x(2 * n, 0.0f), y(2 * n);
        // An impulse at sample 0 makes each bin exactly 1 + 0i in both directions, so these bins
        // are compared without a tolerance.
        x[0] = 1.0f;
        ASSERT_EQ(RunOp(op, r, x.data(), y.data(), n, nullptr), StatusOk);
        for (int32_t k = 0; k < n; ++k) {
            ASSERT_EQ(y[2 * k], 1.0f) << k;
            ASSERT_EQ(y[2 * k + 1], 0.0f) << k;
        }
        // A single point has no sample 1: x holds two floats here and x[2] would lie past its end.
        if (n == 1) continue;
        x[0] = 0.0f;
        // Index 2 is the real part of sample 1, so bin k becomes exp(sign * 2 pi i k / n). For n =
        // 4 and a forward run, bin 1 has the angle -pi/2 and the value 0 - 1i.
        x[2] = 1.0f;
        ASSERT_EQ(RunOp(op, r, x.data(), y.data(), n, nullptr), StatusOk);
        const double sign = op == Op::kInverse ? 1.0 : -1.0;
        for (int32_t k = 0; k < n; ++k) {
            const double a = sign * 2.0 * M_PI * k / n;
            ASSERT_NEAR(y[2 * k], std::cos(a), 2e-7) << k;
            ASSERT_NEAR(y[2 * k + 1], std::sin(a), 2e-7) << k;
        }
    }
}

// In place, misaligned data, a caller's work buffer off its boundary and no work buffer at all
// give the same bits; out of place leaves the source alone.
TEST_P(FftOrder, PlacementAndWorkBufferDoNotChangeTheBits) {
    const int32_t order = GetParam();
    const int32_t n = 1 << order;
    const std::vector<float> x = ffttest::RandomFloats(2 * n, 200 + order);
    // One flag leaves both directions unscaled and the other scales both, so the comparison covers
    // runs with and without a scale.
    for (int32_t flag : {FftNormNone, zel::FftNormBySqrtN}) {
        Record complexRec(order, flag);
        Record splitRec(order, flag, true);
        for (Op op : {Op::kForward, Op::kInverse, Op::kSplitForward}) {
            const Record& r = op == Op::kSplitForward ? splitRec : complexRec;
            Floats src(2 * n, 0), dst(2 * n, 0);
            src.Fill(x);
            ASSERT_EQ(RunOp(op, r, src.data(), dst.data(), n, nullptr), StatusOk);
            // The aligned, out of place run without a work buffer sets the bits that the
            // variations below must repeat.
            const std::vector<float> expected = dst.Copy();
            EXPECT_TRUE(SameBits(src.data(), x.data(), 2 * n));

            std::vector<uint8_t> work(r.workSize + 64);
            for (size_t srcOff : {size_t{4}, size_t{8}, size_t{12}}) {
                for (size_t dstOff : {size_t{0}, size_t{4}, size_t{8}}) {
                    Floats s(2 * n, srcOff), d(2 * n, dstOff);
                    s.Fill(x);
                    // A record that needs no work bytes is run with a null buffer here, as there
                    // is nothing to misalign.
                    uint8_t* w = r.workSize > 0 ? zel::AlignUp64(work.data()) + 3 : nullptr;
                    // srcOff is passed again as the offset of the split arrays. For kSplitForward
                    // the transform therefore sees only srcOff, and dstOff moves just the
                    // interleaved copy.
                    ASSERT_EQ(RunOp(op, r, s.data(), d.data(), n, w, srcOff), StatusOk);
                    EXPECT_TRUE(SameBits(d.data(), expected.data(), 2 * n))
                        << "op " << static_cast<int>(op) << " offsets " << srcOff << " " << dstOff;
                }
            }
            for (size_t off : {size_t{0}, size_t{4}, size_t{8}}) {
                if (op == Op::kSplitForward) break;  // split in place: below
                Floats b(2 * n, off);
                b.Fill(x);
                ASSERT_EQ(RunOp(op, r, b.data(), b.data(), n, nullptr), StatusOk);
                EXPECT_TRUE(SameBits(b.data(), expected.data(), 2 * n)) << "in place " << off;
            }
        }
    }
}

// The interleaved forward result serves as the reference, so the split record and the complex
// record of an order must agree exactly, not just within the error bound.
TEST_P(FftOrder, SplitInPlaceAndMixedPlacementEqualInterleaved) {
    const int32_t order = GetParam();
    const int32_t n = 1 << order;
    const std::vector<float> x = ffttest::RandomFloats(2 * n, 300 + order);
    Record complexRec(order, FftNormNone);
    Record splitRec(order, FftNormNone, true);
    std::vector<float> y(2 * n);
    ASSERT_EQ(zel::ComplexFftForward(x.data(), y.data(), complexRec.spec, nullptr), StatusOk);
    for (int mode = 0; mode < 3; ++mode) {  // both in place, real in place, imaginary in place
        // Four different offsets give each array its own alignment, so the transform can't rely on
        // the real and imaginary parts being aligned alike.
        Floats re(n, 4), im(n, 8), ore(n, 0), oim(n, 12);
        for (int32_t i = 0; i < n; ++i) {
            re[i] = x[2 * i];
            im[i] = x[2 * i + 1];
        }
        // Mode 0 writes over both inputs. Mode 1 keeps dr on re but sends di to oim, and mode 2
        // sends dr to ore but keeps di on im.
        float* dr = mode != 2 ? re.data() : ore.data();
        float* di = mode != 1 ? im.data() : oim.data();
        ASSERT_EQ(zel::SplitComplexFftForward(re.data(), im.data(), dr, di, splitRec.split, nullptr),
                  StatusOk);
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_EQ(dr[i], y[2 * i]) << mode << " " << i;
            ASSERT_EQ(di[i], y[2 * i + 1]) << mode << " " << i;
        }
    }
}

TEST_P(FftOrder, AllocatesTheWorkBytesOnlyWithoutACallerBuffer) {
    const int32_t order = GetParam();
    const int32_t n = 1 << order;
    Record r(order, FftNormNone);
    std::vector<float> x(2 * n, 0.5f), y(2 * n);
    // The count is taken after the record and the vectors exist, so a difference below comes from
    // the transform call.
    const int64_t before = zelcoreTestAllocationCount();
    ASSERT_EQ(zel::ComplexFftForward(x.data(), y.data(), r.spec, nullptr), StatusOk);
    // Up to 32 points the transform must manage without an allocation. The rest of the test is
    // about the work buffer and doesn't apply to these orders.
    if (order <= 5) {
        EXPECT_EQ(zelcoreTestAllocationCount(), before);
        return;
    }
    EXPECT_EQ(zelcoreTestAllocationCount(), before + 1);
    // This is the size of one block of complex floats: order 6 gives 8 << 6 = 512 bytes, which is
    // 64 points of 8 bytes.
    EXPECT_EQ(zelcoreTestLastAllocationSize(), 8 << order);
    // A buffer of exactly the reported size, 3 bytes past a 64-byte boundary, suffices.
    std::vector<uint8_t> work(r.workSize + 192, 0x5A);
    uint8_t* w = zel::AlignUp64(work.data()) + 3;
    ASSERT_EQ(zel::ComplexFftInverse(x.data(), y.data(), r.spec, w), StatusOk);
    EXPECT_EQ(zelcoreTestAllocationCount(), before + 1);
    // The fill must survive behind the buffer and in front of it, which shows that the inverse
    // keeps its writes inside workSize bytes even from a misaligned start.
    for (const uint8_t* p = w + r.workSize; p < work.data() + work.size(); ++p) ASSERT_EQ(*p, 0x5A);
    for (const uint8_t* p = work.data(); p < w; ++p) ASSERT_EQ(*p, 0x5A);

    std::vector<float> untouched(2 * n, -7.0f);
    // From here the transform's own allocation fails. It must report that before it writes to the
    // destination, which keeps its -7 values.
    zeltest::FailAllocation fail(1);
    EXPECT_EQ(zel::ComplexFftForward(x.data(), untouched.data(), r.spec, nullptr), StatusNoMemory);
    EXPECT_EQ(untouched, std::vector<float>(2 * n, -7.0f));
}

// The end of the range is excluded, so the last order is 15.
INSTANTIATE_TEST_SUITE_P(Orders0To15, FftOrder, ::testing::Range(0, 16));

TEST(ComplexFftTransforms, CheckRecordTagThenDataPointers) {
    Record complexRec(6, FftNormNone);
    Record splitRec(6, FftNormNone, true);
    std::vector<float> a(128, 1.0f), b(128, 2.0f), c(64, 3.0f), d(64, 4.0f);
    // Each record is presented as the other kind. Both kinds have the same order and flag, so the
    // tag is what must tell them apart.
    const auto* asComplex = reinterpret_cast<const zel::ComplexFftSpec*>(splitRec.split);
    const auto* asSplit = reinterpret_cast<const zel::SplitComplexFftSpec*>(complexRec.spec);
    for (auto fn : {zel::ComplexFftForward, zel::ComplexFftInverse}) {
        EXPECT_EQ(fn(a.data(), b.data(), nullptr, nullptr), StatusNullPointer);
        // The data pointers are null too, yet the tag error is expected, which fixes the order:
        // record pointer, tag, then data pointers.
        EXPECT_EQ(fn(nullptr, nullptr, asComplex, nullptr), StatusTagMismatch);
        EXPECT_EQ(fn(nullptr, b.data(), complexRec.spec, nullptr), StatusNullPointer);
        EXPECT_EQ(fn(a.data(), nullptr, complexRec.spec, nullptr), StatusNullPointer);
    }
    auto split = zel::SplitComplexFftForward;
    EXPECT_EQ(split(c.data(), c.data(), d.data(), d.data(), nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(split(nullptr, nullptr, nullptr, nullptr, asSplit, nullptr), StatusTagMismatch);
    const float* s = c.data();
    float* o = d.data();
    EXPECT_EQ(split(nullptr, s, o, o, splitRec.split, nullptr), StatusNullPointer);
    EXPECT_EQ(split(s, nullptr, o, o, splitRec.split, nullptr), StatusNullPointer);
    EXPECT_EQ(split(s, s, nullptr, o, splitRec.split, nullptr), StatusNullPointer);
    EXPECT_EQ(split(s, s, o, nullptr, splitRec.split, nullptr), StatusNullPointer);
    // The refused calls must not have written to their destinations.
    EXPECT_EQ(b, std::vector<float>(128, 2.0f));
    EXPECT_EQ(d, std::vector<float>(64, 4.0f));
}

TEST(ComplexFftTransforms, ForwardThenInverseRestoresTheInput) {
    for (int32_t order : {3, 6, 11, 15}) {
        const int32_t n = 1 << order;
        const std::vector<float> x = ffttest::RandomFloats(2 * n, order);
        for (int32_t flag : ffttest::kAllFlags) {
            Record r(order, flag);
            std::vector<float> y(2 * n);
            ASSERT_EQ(zel::ComplexFftForward(x.data(), y.data(), r.spec, nullptr), StatusOk);
            ASSERT_EQ(zel::ComplexFftInverse(y.data(), y.data(), r.spec, nullptr), StatusOk);
            // Without scaling the round trip multiplies by n, so order 3 returns 8x. The other
            // flags divide by n in total, either in one direction or as 1/sqrt(n) in both.
            const double gain = flag == FftNormNone ? n : 1.0;
            double err = 0.0, ref = 0.0;
            for (int32_t i = 0; i < 2 * n; ++i) {
                err += std::pow(y[i] - gain * x[i], 2);
                ref += std::pow(gain * x[i], 2);
            }
            // Two transforms add their rounding errors, hence twice the bound of one.
            EXPECT_LE(std::sqrt(err / ref), 2 * ffttest::ErrorBound(order)) << order << " " << flag;
        }
    }
}

}  // namespace
