// The fixed 1- to 32-point kernels through their tables: arbitrary scales against FFTW, the
// scaled twins at scale 1, shared inverse entries, and reads and writes confined to N values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/common/guarded_buffer.h"
#include "tests/common/reference_dft.h"
#include "tests/transform/fft_test_support.h"
#include "transform/fft_small_kernels.h"

namespace {

using zel::ComplexFftForwardKernelTable;
using zel::ComplexFftInverseKernelTable;
using zel::SplitComplexFftForwardKernelTable;

// GuardedBuffer is given its contents as bytes, so the floats are copied over bit for bit.
std::vector<uint8_t> AsBytes(const std::vector<float>& v) {
    std::vector<uint8_t> b(v.size() * sizeof(float));
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

TEST(SmallFftKernels, ScaledKernelsMatchTheScaledDft) {
    // Not a power of two, so scaling rounds the results; that is why they are held to an error
    // bound and not to exact values.
    const float scale = 0.37f;
    for (int order = 0; order <= 5; ++order) {
        const int n = 1 << order;
        const auto x = ffttest::RandomFloats(2 * n, order);
        for (int inverse = 0; inverse < 2; ++inverse) {
            const auto& table = inverse ? ComplexFftInverseKernelTable : ComplexFftForwardKernelTable;
            std::vector<float> y(2 * n);
            // The tables are indexed by order, not by length: entry 5 is the 32-point kernel.
            table.scaled[order](x.data(), y.data(), scale);
            const auto ref = zeltest::ReferenceDft(x.data(), n, inverse ? 1 : -1, scale);
            EXPECT_LE(zeltest::RelativeL2Error(y.data(), ref), ffttest::ErrorBound(order)) << order;
        }
        // The split kernel gets the same values as the interleaved ones, separated into real and
        // imaginary parts, so the reference can again be computed from x.
        std::vector<float> re(n), im(n), yr(n), yi(n);
        for (int i = 0; i < n; ++i) {
            re[i] = x[2 * i];
            im[i] = x[2 * i + 1];
        }
        SplitComplexFftForwardKernelTable.scaled[order](re.data(), im.data(), yr.data(), yi.data(), scale);
        // The split table is tested in the forward direction only, hence the fixed sign of -1.
        const auto ref = zeltest::ReferenceDft(x.data(), n, -1, scale);
        EXPECT_LE(zeltest::RelativeL2Error(yr.data(), yi.data(), ref), ffttest::ErrorBound(order));
    }
}

TEST(SmallFftKernels, ScaleOneGivesThePlainBits) {
    for (int order = 0; order <= 5; ++order) {
        const int n = 1 << order;
        const auto x = ffttest::RandomFloats(2 * n, 50 + order);
        for (const auto* table : {&ComplexFftForwardKernelTable, &ComplexFftInverseKernelTable}) {
            std::vector<float> a(2 * n), b(2 * n);
            table->plain[order](x.data(), a.data());
            table->scaled[order](x.data(), b.data(), 1.0f);
            // Multiplying by 1.0f leaves a float's value unchanged, so the two forms can agree
            // exactly as long as they do the same arithmetic in the same order. Reordering the
            // operations in just one of them could break this.
            EXPECT_EQ(a, b) << order;
        }
        std::vector<float> ar(n), ai(n), br(n), bi(n);
        // Here x is simply cut in half, the first n floats as real parts and the rest as imaginary
        // parts. Any values will do, because the two kernels are compared only with each other.
        SplitComplexFftForwardKernelTable.plain[order](x.data(), x.data() + n, ar.data(), ai.data());
        SplitComplexFftForwardKernelTable.scaled[order](x.data(), x.data() + n, br.data(), bi.data(), 1.0f);
        EXPECT_EQ(ar, br);
        EXPECT_EQ(ai, bi);
    }
}

TEST(SmallFftKernels, InverseOneAndTwoPointEntriesAreTheForwardKernels) {
    // For one point there is no twiddle, and for two points the only factors are 1 and -1, which
    // do not change with the sign of the exponent. From four points on, the factors i and -i
    // differ, so the directions need separate kernels.
    for (int order : {0, 1}) {
        EXPECT_EQ(ComplexFftInverseKernelTable.plain[order], ComplexFftForwardKernelTable.plain[order]);
        EXPECT_EQ(ComplexFftInverseKernelTable.scaled[order], ComplexFftForwardKernelTable.scaled[order]);
    }
}

TEST(SmallFftKernels, OnePointCopiesBitPatterns) {
    // The first pattern is a signaling NaN, which arithmetic would turn into a quiet one; the
    // second is a negative quiet NaN with a payload. A kernel that multiplied or added would risk
    // changing these bits.
    const uint32_t snan[2] = {0x7F800001u, 0xFFC00123u};
    float out[2];
    ComplexFftForwardKernelTable.plain[0](reinterpret_cast<const float*>(snan), out);
    // The comparison is by bytes because a NaN never compares equal to itself.
    EXPECT_EQ(std::memcmp(out, snan, sizeof out), 0);
}

// Inputs that end at an unreadable page and outputs that begin at one: a kernel that reads or
// writes outside its N values faults.
TEST(SmallFftKernels, TouchOnlyTheirNValues) {
    for (int order = 0; order <= 5; ++order) {
        const int n = 1 << order;
        const auto x = ffttest::RandomFloats(2 * n, 70 + order);
        const zeltest::GuardedBuffer src(AsBytes(x), zeltest::GuardedBuffer::kEndAtGuard);
        // 8 * n bytes are exactly n complex values. The plain kernels write to the buffer that
        // ends at its guard and the scaled ones to the buffer that starts at it, so overruns and
        // underruns are each tried with one form.
        const zeltest::GuardedBuffer dst(std::vector<uint8_t>(8 * n), zeltest::GuardedBuffer::kEndAtGuard);
        const zeltest::GuardedBuffer dstLow(std::vector<uint8_t>(8 * n), zeltest::GuardedBuffer::kStartAtGuard);
        const auto* s = reinterpret_cast<const float*>(src.data());
        for (const auto* table : {&ComplexFftForwardKernelTable, &ComplexFftInverseKernelTable}) {
            table->plain[order](s, reinterpret_cast<float*>(dst.data()));
            table->scaled[order](s, reinterpret_cast<float*>(dstLow.data()), 0.5f);
        }
        const std::vector<float> half(x.begin(), x.begin() + n);
        // One half of x serves as both real and imaginary input, since no result is checked here
        // and only a fault can fail the test. The two inputs sit at opposite guards, and so do the
        // two outputs.
        const zeltest::GuardedBuffer re(AsBytes(half), zeltest::GuardedBuffer::kEndAtGuard);
        const zeltest::GuardedBuffer im(AsBytes(half), zeltest::GuardedBuffer::kStartAtGuard);
        const zeltest::GuardedBuffer outRe(std::vector<uint8_t>(4 * n), zeltest::GuardedBuffer::kEndAtGuard);
        const zeltest::GuardedBuffer outIm(std::vector<uint8_t>(4 * n), zeltest::GuardedBuffer::kStartAtGuard);
        SplitComplexFftForwardKernelTable.plain[order](
            reinterpret_cast<const float*>(re.data()), reinterpret_cast<const float*>(im.data()),
            reinterpret_cast<float*>(outRe.data()), reinterpret_cast<float*>(outIm.data()));
    }
}

}  // namespace
