// Fixed real FFT kernels, split tables and split steps.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tests/common/reference_dft.h"
#include "tests/transform/fft_test_support.h"
#include "tests/transform/real_fft_test_support.h"
#include "transform/fft_tables.h"
#include "transform/real_fft.h"
#include "transform/real_fft_kernels.h"

namespace {

using ffttest::Floats;
using ffttest::RandomFloats;

// Tests the fixed-size real FFT kernels for lengths 1 to 16, then the split step that turns a
// half-length complex spectrum into a real one and back. Spectra are packed into N floats: X0,
// X(N/2), then the real and imaginary parts of bins 1 to N/2 - 1. Exact small cases come first,
// then random data against double-precision references. The split tests build a sine table, derive
// the split tables from it, check their entries and finally run the split steps with such tables.
struct KernelCase {
    zel::InterleavedFftKernel kernel;
    std::vector<float> in;
    std::vector<float> out;
};

TEST(RealFftKernels, GiveTheExactSmallTransforms) {
    // The inverse kernels do not normalise. Forward of {1, 2, 3, 4} gives X0 = 10, X2 = -2 and X1
    // = -2 + 2i, stored as {10, -2, -2, 2}, and the inverse of that is four times the input, {4,
    // 8, 12, 16}.
    const KernelCase cases[] = {
        {zel::RealFftCopy1, {-3.5f}, {-3.5f}},
        {zel::RealFftButterfly2, {3, 5}, {8, -2}},
        {zel::RealFftForward4, {1, 2, 3, 4}, {10, -2, -2, 2}},
        {zel::RealFftInverse4, {10, -2, -2, 2}, {4, 8, 12, 16}},
        {zel::RealFftForward8, {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 0, 1, 0}},
        {zel::RealFftForward8, {1, 1, 1, 1, 1, 1, 1, 1}, {8, 0, 0, 0, 0, 0, 0, 0}},
        {zel::RealFftInverse8, {1, 1, 1, 0, 1, 0, 1, 0}, {8, 0, 0, 0, 0, 0, 0, 0}},
        {zel::RealFftForward16, std::vector<float>(16, 1.0f), [] {
             std::vector<float> v(16, 0.0f);
             v[0] = 16;
             return v;
         }()},
    };
    for (const KernelCase& c : cases) {
        // No expected value is -1, so an output slot that a kernel leaves unwritten shows up as a
        // mismatch.
        std::vector<float> y(c.in.size(), -1.0f);
        c.kernel(c.in.data(), y.data());
        EXPECT_EQ(y, c.out) << "size " << c.in.size();
    }
}

struct KernelPair {
    int32_t order;
    zel::InterleavedFftKernel forward;
    zel::InterleavedFftKernel inverse;
    zel::InterleavedFftKernelScaled forwardScaled;
    zel::InterleavedFftKernelScaled inverseScaled;
};

// Each row sits at the index of its order. Orders 0 and 1 use one kernel for both directions: the
// butterfly applied twice takes {3, 5} to {8, -2} and then to {6, 10}, already N times the input.
const KernelPair kPairs[] = {
    {0, zel::RealFftCopy1, zel::RealFftCopy1, zel::RealFftCopy1Scaled, zel::RealFftCopy1Scaled},
    {1, zel::RealFftButterfly2, zel::RealFftButterfly2, zel::RealFftButterfly2Scaled,
     zel::RealFftButterfly2Scaled},
    {2, zel::RealFftForward4, zel::RealFftInverse4, zel::RealFftForward4Scaled,
     zel::RealFftInverse4Scaled},
    {3, zel::RealFftForward8, zel::RealFftInverse8, zel::RealFftForward8Scaled,
     zel::RealFftInverse8Scaled},
    {4, zel::RealFftForward16, zel::RealFftInverse16, zel::RealFftForward16Scaled,
     zel::RealFftInverse16Scaled},
};

// Forward against FFTW, inverse after forward gives N x, scaled twins give the scale times
// the plain result, and in place or misaligned calls give the same bits.
TEST(RealFftKernels, MatchFftwInverseScaleAndPlacement) {
    for (const KernelPair& p : kPairs) {
        const size_t n = size_t{1} << p.order;
        const std::vector<float> x = RandomFloats(n, 40 + p.order);
        std::vector<float> y(n), z(n), ys(n), zs(n);
        const std::vector<double> xd = rffttest::ToDouble(x.data(), n);
        p.forward(x.data(), y.data());
        EXPECT_LT(ffttest::RelativeError(y.data(), rffttest::ReferencePackedSpectrum(xd)), 1e-6);
        p.inverse(y.data(), z.data());
        EXPECT_LT(ffttest::RelativeError(z.data(), rffttest::Scaled(xd, double(n))), 1e-6);
        // The scaled inverse reads y, not ys, so that its input is the same as that of the plain
        // inverse it is compared with.
        p.forwardScaled(x.data(), ys.data(), 0.37f);
        p.inverseScaled(y.data(), zs.data(), 0.37f);
        const std::vector<double> yd = rffttest::ToDouble(y.data(), n);
        const std::vector<double> zd = rffttest::ToDouble(z.data(), n);
        EXPECT_LT(ffttest::RelativeError(ys.data(), rffttest::Scaled(yd, 0.37)), 1e-6);
        EXPECT_LT(ffttest::RelativeError(zs.data(), rffttest::Scaled(zd, 0.37)), 1e-6);

        for (size_t offset : {4, 12}) {
            // The inverse kernels can take x as well, since any N reals form a valid packed
            // spectrum. The expected values come from the same kernel with separate buffers, so
            // this compares placement and not accuracy.
            for (auto* kernel : {p.forward, p.inverse}) {
                std::vector<float> expected(n);
                kernel(x.data(), expected.data());
                Floats buf(n, offset);
                buf.Fill(x);
                kernel(buf.data(), buf.data());
                EXPECT_EQ(buf.Copy(), expected) << "order " << p.order;
            }
            for (auto* kernel : {p.forwardScaled, p.inverseScaled}) {
                std::vector<float> expected(n);
                kernel(x.data(), expected.data(), -1.75f);
                Floats buf(n, offset);
                buf.Fill(x);
                kernel(buf.data(), buf.data(), -1.75f);
                EXPECT_EQ(buf.Copy(), expected) << "order " << p.order;
            }
        }
    }
}

TEST(RealFftKernels, TablesSelectTheKernelsAndTheHalfLengthComplexKernels) {
    for (const KernelPair& p : kPairs) {
        EXPECT_EQ(zel::RealFftForwardKernelTable.plain[p.order], p.forward);
        EXPECT_EQ(zel::RealFftInverseKernelTable.plain[p.order], p.inverse);
        EXPECT_EQ(zel::RealFftForwardKernelTable.scaled[p.order], p.forwardScaled);
        EXPECT_EQ(zel::RealFftInverseKernelTable.scaled[p.order], p.inverseScaled);
    }
    for (int32_t m = 0; m <= 5; ++m) {
        EXPECT_EQ(zel::RealFftForwardKernelTable.ComplexPlain(m),
                  zel::ComplexFftForwardKernelTable.plain[m]);
        EXPECT_EQ(zel::RealFftInverseKernelTable.ComplexScaled(m),
                  zel::ComplexFftInverseKernelTable.scaled[m]);
    }
}

// Lane order of the split-table blocks: entries 4b+2, 4b+1, 4b+4, 4b+3.
int32_t EntryOfLane(int32_t block, int32_t lane) {
    // Entries count from 1 because the blocks do not store the twiddle of angle 0. Block 1, lane 0
    // is entry 4 + 2 = 6.
    static constexpr int32_t kLaneEntry[4] = {2, 1, 4, 3};
    return 4 * block + kLaneEntry[lane];
}

TEST(RealFftSplitTables, HoldTheHalvedAndPlainTwiddlesInBlocks) {
    for (int32_t order : {5, 7, 10, 12}) {
        const int32_t n = 1 << order;
        const int32_t quarter = n / 4;
        const ffttest::SineTable sine(order);
        // A one-level table has N/4 entries of two floats, so order 5 has 8 entries in two blocks,
        // 16 floats. The returned end pointer must not include the 16 spare floats.
        Floats fwd(2 * quarter + 16, 0), inv(2 * quarter + 16, 0);
        float* fwdEnd = zel::BuildRealFftForwardSplitTable(order, sine.table, sine.order, fwd.data());
        float* invEnd = zel::BuildRealFftInverseSplitTable(order, sine.table, sine.order, inv.data());
        EXPECT_EQ(fwdEnd, fwd.data() + 2 * quarter);
        EXPECT_EQ(invEnd, inv.data() + 2 * quarter);
        for (int32_t b = 0; b < quarter / 4; ++b) {
            for (int32_t lane = 0; lane < 4; ++lane) {
                const double th = 2 * M_PI * EntryOfLane(b, lane) / n;
                // A block is four cosine floats followed by four sine floats. The forward table
                // holds cos / 2 and (1 - sin) / 2, the inverse table cos and -sin. The last entry
                // has the angle pi/2, which gives 0 and 0 forward but 0 and -1 inverse. Halved
                // values stay within 0.5, so their tolerance is tighter.
                EXPECT_NEAR(fwd[8 * b + lane], 0.5 * std::cos(th), 4e-8);
                EXPECT_NEAR(fwd[8 * b + 4 + lane], 0.5 * (1 - std::sin(th)), 4e-8);
                EXPECT_NEAR(inv[8 * b + lane], std::cos(th), 7e-8);
                EXPECT_NEAR(inv[8 * b + 4 + lane], -std::sin(th), 7e-8);
            }
        }
    }
}

TEST(RealFftSplitTables, UseFineAndCoarseTwiddlesFromOrder18) {
    const int32_t order = 18;
    const int32_t n = 1 << order;
    std::vector<float> sine(n / 4 + 1 + 16);
    zel::BuildQuarterSineTable(order, sine.data());
    // The two-level form reaches an angle from 1024 fine steps and coarse steps of 1024. Order 18
    // has 64 coarse entries, and 64 * 1024 = 65536 = N/4 spans the quarter turn with 2176 floats
    // instead of 131072.
    const int32_t coarseCount = n / 4096;
    Floats table(2 * (1024 + coarseCount) + 16, 0);
    float* end = zel::BuildRealFftForwardSplitTable(order, sine.data(), order, table.data());
    EXPECT_EQ(end, table.data() + 2 * (1024 + coarseCount));
    Floats inverse(2 * (1024 + coarseCount) + 16, 0);
    zel::BuildRealFftInverseSplitTable(order, sine.data(), order, inverse.data());
    // With two levels neither direction uses the halved form, so both builders must give the same
    // contents.
    EXPECT_EQ(inverse.Copy(), table.Copy());
    for (int32_t b = 0; b < 256; ++b) {
        for (int32_t lane = 0; lane < 4; ++lane) {
            const double th = 2 * M_PI * EntryOfLane(b, lane) / n;
            EXPECT_NEAR(table[8 * b + lane], std::cos(th), 7e-8);
            EXPECT_NEAR(table[8 * b + 4 + lane], -std::sin(th), 7e-8);
        }
    }
    // The coarse entries follow the 2048 fine floats as interleaved cos, -sin pairs. They start at
    // angle 0, unlike the fine part, which starts at entry 1.
    for (int32_t m = 0; m < coarseCount; ++m) {
        const double th = 2 * M_PI * 1024.0 * m / n;
        EXPECT_NEAR(table[2048 + 2 * m], std::cos(th), 7e-8);
        EXPECT_NEAR(table[2048 + 2 * m + 1], -std::sin(th), 7e-8);
    }
}

// The split steps on an exact half-length spectrum, one-level and two-level alike: forward
// gives the r2c spectrum, inverse gives back twice the half-length spectrum.
TEST(RealFftSplitSteps, RecombineTheHalfLengthSpectrum) {
    for (int32_t order : {5, 9, 14, 18, 19}) {
        const int32_t n = 1 << order;
        const int32_t half = n / 2;
        std::vector<float> sine(n / 4 + 1 + 16);
        zel::BuildQuarterSineTable(order, sine.data());
        const size_t tableFloats = order >= 18 ? 2 * (1024 + n / 4096) : n / 2;
        Floats fwd(tableFloats + 16, 0), inv(tableFloats + 16, 0);
        zel::BuildRealFftForwardSplitTable(order, sine.data(), order, fwd.data());
        zel::BuildRealFftInverseSplitTable(order, sine.data(), order, inv.data());

        const std::vector<float> x = RandomFloats(n, 11 + order);
        // The N reals are read as N/2 complex values, with even samples as real parts and odd
        // samples as imaginary parts. The split step separates the two again.
        const zeltest::ComplexVector z = zeltest::ReferenceDft(x.data(), half, -1);
        const std::vector<double> spectrum =
            rffttest::ReferencePackedSpectrum(rffttest::ToDouble(x.data(), n));
        std::vector<float> data(n);
        for (int32_t k = 0; k < half; ++k) {
            data[2 * k] = static_cast<float>(z[k].real());
            data[2 * k + 1] = static_cast<float>(z[k].imag());
        }
        // Bins 0 and N/2 are stored in final form beforehand. The split step has to leave this
        // first pair alone, or the comparison with the whole spectrum would fail.
        data[0] = static_cast<float>(spectrum[0]);
        data[1] = static_cast<float>(spectrum[1]);
        zel::RealFftForwardSplit(data.data(), half, fwd.data());
        EXPECT_LT(ffttest::RelativeError(data.data(), spectrum), 1e-7) << "order " << order;

        std::vector<float> packed(spectrum.begin(), spectrum.end());
        std::vector<float> twice(n, 0.0f);
        zel::RealFftInverseSplit(packed.data(), twice.data(), half, inv.data());
        std::vector<double> expected(n);
        // An unnormalised half-length inverse contributes a factor N/2, and the 2 here completes
        // it to the N of the full inverse. The first pair is not compared, so the loop starts at
        // bin 1.
        for (int32_t k = 1; k < half; ++k) {
            expected[2 * k] = 2 * z[k].real();
            expected[2 * k + 1] = 2 * z[k].imag();
        }
        EXPECT_LT(ffttest::RelativeError(twice.data() + 2, {expected.begin() + 2, expected.end()}),
                  1e-7)
            << "order " << order;
        // In place gives the same bits.
        zel::RealFftInverseSplit(packed.data(), packed.data(), half, inv.data());
        EXPECT_TRUE(std::equal(packed.begin() + 2, packed.end(), twice.begin() + 2));
    }
}

}  // namespace
