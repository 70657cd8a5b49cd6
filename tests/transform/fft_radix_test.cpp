// Radix-4 kernels called directly: the in-place kernels on bit-reversed input (the sizes the
// large-order FFT uses), their QuadSplitComplex output, the split twins, and the buffers each
// kernel may leave alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/common/reference_dft.h"
#include "tests/transform/fft_test_support.h"
#include "transform/fft_permute.h"
#include "transform/fft_radix.h"
#include "transform/fft_tables.h"

namespace {

using ffttest::Floats;
using ffttest::ReverseBits;

// The tables of an order, built as a record would build them.
struct Tables {
    // One entry for each group of four values plus the zero terminator, with a little spare.
    std::vector<int32_t> bitRev;
    ffttest::SineTable sine;
    Floats twiddles;
    // The members are initialized before the body runs, so the sine table is ready when the
    // twiddles are derived from it.
    explicit Tables(int order) : bitRev((1 << (order - 2)) + 16), sine(order), twiddles(2 << order, 0) {
        zel::BuildBitReversalTable(order, bitRev.data());
        zel::BuildRadix4Twiddles(order, sine.table, sine.order, twiddles.data());
    }
};

// x in bit-reversed order: value i at position rev(i).
std::vector<float> BitReversed(const std::vector<float>& x, int order) {
    std::vector<float> y(x.size());
    for (int64_t i = 0; i < (int64_t{1} << order); ++i) {
        // Reversal is its own inverse, so writing value i to rev(i) gives the same order as
        // reading position i from rev(i). At order 5, value 1 lands at position 16, floats 32 and
        // 33.
        const int64_t j = ReverseBits(i, order);
        y[2 * j] = x[2 * i];
        y[2 * j + 1] = x[2 * i + 1];
    }
    return y;
}

// Interleaved values from QuadSplitComplex groups.
std::vector<float> FromQuadSplit(const float* q, int64_t n) {
    std::vector<float> y(2 * n);
    for (int64_t v = 0; v < n; ++v) {
        // A group is 8 floats: four real parts, then the four imaginary parts. Value 5 is lane 1
        // of group 1, so its parts are q[9] and q[13]. The length must be a multiple of 4.
        y[2 * v] = q[8 * (v / 4) + v % 4];
        y[2 * v + 1] = q[8 * (v / 4) + 4 + v % 4];
    }
    return y;
}

class InPlaceOrder : public ::testing::TestWithParam<int> {};

TEST_P(InPlaceOrder, TransformsBitReversedInputInEitherOutputLayout) {
    const int order = GetParam();
    const int64_t n = int64_t{1} << order;
    const Tables t(order);
    const auto x = ffttest::RandomFloats(2 * n, 400 + order);
    const auto xr = BitReversed(x, order);
    for (int inverse = 0; inverse < 2; ++inverse) {
        auto kernel = inverse ? zel::ComplexFftInverseInPlace : zel::ComplexFftForwardInPlace;
        // The reference takes x in natural order, while the kernels get xr. The sign of the
        // exponent is +1 for the inverse and -1 for the forward transform.
        const auto ref = zeltest::ReferenceDft(x.data(), n, inverse ? 1 : -1);
        Floats aligned(2 * n, 0);
        aligned.Fill(xr);
        kernel(aligned.data(), static_cast<int32_t>(n), t.twiddles.data(), nullptr, 1);  // aligned: no work
        EXPECT_LE(zeltest::RelativeL2Error(aligned.data(), ref), ffttest::ErrorBound(order));
        // Only this aligned result is measured against the reference; the runs below must
        // reproduce its values exactly, whatever their offset or output layout.
        const std::vector<float> expected = aligned.Copy();
        for (size_t off : {size_t{0}, size_t{4}, size_t{8}}) {
            Floats buf(2 * n, off), work(2 * n, 0);
            buf.Fill(xr);
            kernel(buf.data(), static_cast<int32_t>(n), t.twiddles.data(), work.data(), 0);
            EXPECT_EQ(FromQuadSplit(buf.data(), n), expected) << "flag 0, offset " << off;
            // The previous call overwrote its input, so the buffer is filled again before the
            // other layout is tried.
            buf.Fill(xr);
            kernel(buf.data(), static_cast<int32_t>(n), t.twiddles.data(), work.data(), 1);
            EXPECT_EQ(buf.Copy(), expected) << "flag 1, offset " << off;
        }
    }
}

// Both even and odd orders are needed: the twiddles of an odd order end in an extra radix-2 block
// that even orders do not have.
INSTANTIATE_TEST_SUITE_P(Sizes32To32768, InPlaceOrder, ::testing::Values(5, 6, 7, 11, 12, 13, 15));

TEST(SplitInPlaceKernel, EqualsTheInterleavedKernelBitForBit) {
    for (int order : {7, 8, 12, 15}) {
        const int64_t n = int64_t{1} << order;
        const Tables t(order);
        const auto xr = BitReversed(ffttest::RandomFloats(2 * n, 500 + order), order);
        // The real and imaginary arrays get different offsets, 4 and 8, while the interleaved
        // buffer stays aligned and so can run without work memory.
        Floats buf(2 * n, 0), re(n, 4), im(n, 8), work(2 * n, 0);
        buf.Fill(xr);
        // Both kernels start from the same bit-reversed values, so any difference in the results
        // comes from the kernels.
        for (int64_t i = 0; i < n; ++i) {
            re[i] = xr[2 * i];
            im[i] = xr[2 * i + 1];
        }
        // Flag 1 asks for interleaved output, which lets the loop below compare value i at floats
        // 2i and 2i + 1.
        zel::ComplexFftForwardInPlace(buf.data(), static_cast<int32_t>(n), t.twiddles.data(), nullptr, 1);
        zel::SplitComplexFftForwardInPlace(re.data(), im.data(), static_cast<int32_t>(n), t.twiddles.data(),
                                           work.data());
        for (int64_t i = 0; i < n; ++i) {
            ASSERT_EQ(re[i], buf[2 * i]) << order;
            ASSERT_EQ(im[i], buf[2 * i + 1]) << order;
        }
    }
}

// Sizes below the library's range: 16 and 32 points go straight from the first pass to the
// converting stage; a separate aligned destination needs no work buffer.
TEST(PermutedKernels, SmallSizesAndSeparateAlignedDestinationNeedNoWork) {
    for (int order : {4, 5, 6, 12}) {
        const int64_t n = int64_t{1} << order;
        const Tables t(order);
        const auto x = ffttest::RandomFloats(2 * n, 600 + order);
        for (int inverse = 0; inverse < 2; ++inverse) {
            auto kernel = inverse ? zel::ComplexFftInversePermuted : zel::ComplexFftForwardPermuted;
            Floats dst(2 * n, 0);
            // These kernels take x in natural order and reverse it themselves through bitRev,
            // unlike the in-place kernels above. The null work pointer makes a use of work memory
            // fault.
            kernel(x.data(), dst.data(), static_cast<int32_t>(n), t.twiddles.data(), t.bitRev.data(), nullptr);
            const auto ref = zeltest::ReferenceDft(x.data(), n, inverse ? 1 : -1);
            EXPECT_LE(zeltest::RelativeL2Error(dst.data(), ref), ffttest::ErrorBound(order)) << order;
        }
    }
}

}  // namespace
