// The float MDCT of 2^18 points, whose inner complex FFT of 2^16 points runs on the large-order
// drivers, against a double-precision reference built on FFTW's DCT-IV.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/common/variant.h"
#include "tests/transform/fft_test_support.h"
#include "zelac.h"

namespace {

using ffttest::RandomFloats;
using ffttest::RelativeError;

// DCT-IV: out[k] = sum_n in[n] cos(pi/M (n + 1/2)(k + 1/2)), from FFTW's REDFT11 (which is twice
// that).
std::vector<double> DctIv(std::vector<double> in) {
    const int m = static_cast<int>(in.size());
    std::vector<double> out(m);
    fftw_plan plan = fftw_plan_r2r_1d(m, in.data(), out.data(), FFTW_REDFT11, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    for (double& v : out) v *= 0.5;
    return out;
}

// X[k] = 2 sum_n x[n] cos(2 pi/N (n + 1/2 + N/4)(k + 1/2)), k < M = N/2: with the quarters
// a, b, c, d of x, the DCT-IV of (-c reversed - d, a - b reversed).
std::vector<double> ReferenceMdct(const std::vector<float>& x) {
    const int64_t m = static_cast<int64_t>(x.size()) / 2;
    const int64_t h = m / 2;
    std::vector<double> u(m);
    for (int64_t n = 0; n < h; ++n) {
        u[n] = -double{x[3 * h - 1 - n]} - double{x[3 * h + n]};
        u[h + n] = double{x[n]} - double{x[m - 1 - n]};
    }
    std::vector<double> out = DctIv(u);
    for (double& v : out) v *= 2.0;
    return out;
}

// y[n] = (2/N) sum_k X[k] cos(2 pi/N (n + 1/2 + N/4)(k + 1/2)), n < N: the DCT-IV w at
// n + M/2, extended by w(2M - 1 - j) = -w(j) and w(j + 2M) = -w(j).
std::vector<double> ReferenceImdct(const std::vector<float>& coef) {
    const int64_t m = static_cast<int64_t>(coef.size());
    const std::vector<double> w = DctIv(std::vector<double>(coef.begin(), coef.end()));
    const auto extended = [&](int64_t j) {
        double sign = 1.0;
        if (j >= 2 * m) {
            j -= 2 * m;
            sign = -1.0;
        }
        return j < m ? sign * w[j] : -sign * w[2 * m - 1 - j];
    };
    std::vector<double> y(2 * m);
    for (int64_t n = 0; n < 2 * m; ++n) y[n] = extended(n + m / 2) / static_cast<double>(m);
    return y;
}

// The direct sum for a few outputs, to check the references' folding on the real length.
double DirectMdct(const std::vector<float>& x, int64_t k) {
    const double n = static_cast<double>(x.size());
    double s = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        s += 2.0 * x[i] * std::cos(6.283185307179586 / n * (i + 0.5 + n / 4) * (k + 0.5));
    }
    return s;
}

constexpr int32_t kLength = 1 << 18;
constexpr double kTolerance = 1e-6;

TEST(LargeMdct, ForwardAndInverseOf262144PointsMatchFftw) {
    const std::vector<float> x = RandomFloats(kLength, 18);
    const std::vector<double> wantX = ReferenceMdct(x);
    for (const int64_t k : {int64_t{0}, int64_t{1}, int64_t{kLength / 4 + 3}, int64_t{kLength / 2 - 1}}) {
        EXPECT_NEAR(wantX[k], DirectMdct(x, k), 1e-9 * kLength) << "reference folding, k " << k;
    }
    const std::vector<float> coef = RandomFloats(kLength / 2, 19);
    const std::vector<double> wantY = ReferenceImdct(coef);

    const std::vector<uint32_t> variants = zeltest::DistinctVariants(
        {"zelsMDCTFwdInitAlloc_32f", "zelsMDCTInvInitAlloc_32f", "zelsMDCTFwd_32f",
         "zelsMDCTInv_32f", "zelsMDCTFwdFree_32f", "zelsMDCTInvFree_32f"});
    for (const uint32_t variant : variants) {
        SCOPED_TRACE("variant " + std::to_string(variant));
        zeltest::VariantScope scope(variant);
        MdctForwardSpec32f* fwd = nullptr;
        MdctInverseSpec32f* inv = nullptr;
        ASSERT_EQ(zelsMDCTFwdInitAlloc_32f(&fwd, kLength), StatusOk);
        ASSERT_EQ(zelsMDCTInvInitAlloc_32f(&inv, kLength), StatusOk);
        std::vector<float> X(kLength / 2), y(kLength);
        EXPECT_EQ(zelsMDCTFwd_32f(x.data(), X.data(), fwd, nullptr), StatusOk);
        EXPECT_LT(RelativeError(X.data(), wantX), kTolerance);
        EXPECT_EQ(zelsMDCTInv_32f(coef.data(), y.data(), inv, nullptr), StatusOk);
        EXPECT_LT(RelativeError(y.data(), wantY), kTolerance);
        EXPECT_EQ(zelsMDCTFwdFree_32f(fwd), StatusOk);
        EXPECT_EQ(zelsMDCTInvFree_32f(inv), StatusOk);
    }
}

}  // namespace
