// The weighted distance kernels: the same bits at every input alignment, close to the sums in
// double, and exact quotients in the mean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "vlc/vq_distance.h"

namespace {


// Five weighted squared-distance kernels run on random vectors of 0 to 27 elements, with inputs
// and weights shifted by 0 to 3 floats while the code vectors stay 16-byte aligned. Results at
// each shift must equal those at shift 0 and lie close to sums formed in double. A second test
// isolates one element to check how the mean is divided.
TEST(VQDistance, SameBitsAtEveryAlignmentAndNearTheDoubleSums) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f), weight(0.0f, 4.0f);
    alignas(16) float c0[32], c1[32];
    for (int32_t n = 0; n <= 27; ++n) {
        for (int32_t k = 0; k < 32; ++k) {
            c0[k] = value(rng);
            c1[k] = value(rng);
        }
        // Four spare elements leave room for the largest shift of 3, and keep the vectors
        // non-empty when n is 0.
        std::vector<float> xs(n + 4), ws(n + 4);
        for (auto& v : xs) v = value(rng);
        for (auto& v : ws) v = weight(rng);
        float first[5] = {};
        for (int offset = 0; offset < 4; ++offset) {
            // The same values at another misalignment.
            std::vector<float> x(n + 4), w(n + 4);
            for (int32_t k = 0; k < n; ++k) {
                x[offset + k] = xs[k];
                w[offset + k] = ws[k];
            }
            const float* px = x.data() + offset;
            const float* pw = w.data() + offset;
            // The mean kernels measure x against (s0 * c0 + s1 * c1) / books. The pair kernel
            // subtracts its second signed vector, so signs -1 and 1 give -c0 - c1, as in want[4].
            const float got[5] = {
                zel::VQDistanceMinus(c0, px, pw, n),
                zel::VQDistancePlus(c0, px, pw, n),
                zel::VQDistanceToMean(px, pw, c0, 1.0f, c1, -1.0f, 2.0f, n),
                zel::VQDistanceToMean(px, pw, c0, -1.0f, c1, 1.0f, 3.0f, n),
                zel::VQPairDifference(pw, c0, -1.0f, c1, 1.0f, n),
            };
            double want[5] = {};
            for (int32_t k = 0; k < n; ++k) {
                const double a = c0[k], b = c1[k], xv = xs[k], wv = ws[k];
                want[0] += wv * (a - xv) * (a - xv);
                want[1] += wv * (a + xv) * (a + xv);
                want[2] += wv * (xv - (a - b) / 2) * (xv - (a - b) / 2);
                want[3] += wv * (xv - (b - a) / 3) * (xv - (b - a) / 3);
                want[4] += wv * (-a - b) * (-a - b);
            }
            for (int i = 0; i < 5; ++i) {
                if (offset == 0) first[i] = got[i];
                EXPECT_EQ(got[i], first[i]) << "n " << n << " offset " << offset << " kernel " << i;
                // The absolute term is needed for n = 0, where the expected sum is 0 and a
                // relative tolerance alone would vanish.
                EXPECT_NEAR(got[i], want[i], 1e-5 * want[i] + 1e-6) << "n " << n << " kernel " << i;
            }
        }
    }
}

// x - (c1 + c0) / 3 with each quotient rounded as a division: elements chosen so that a
// multiplication by the rounded 1/3 would give other bits.
TEST(VQDistance, MeanDividesExactlyForEveryBookCount) {
    alignas(16) float c0[8], c1[8];
    float x[8], w[8];
    for (int k = 0; k < 8; ++k) {
        c0[k] = 1.0f + 0.37f * k;
        c1[k] = 2.0f - 0.11f * k;
        x[k] = 0.0f;
        // Only element 5 has weight, so the sum reduces to one square and no accumulated rounding
        // can hide a wrong quotient.
        w[k] = k == 5 ? 1.0f : 0.0f;
    }
    // Reciprocals of 2 and 64 are exact in float, so 3 and 7 are the counts that can tell a
    // division from a multiplication.
    for (float books : {2.0f, 3.0f, 7.0f, 64.0f}) {
        const float q = (1.0f * c1[5] + 1.0f * c0[5]) / books;
        EXPECT_EQ(zel::VQDistanceToMean(x, w, c0, 1.0f, c1, 1.0f, books, 8), q * q) << books;
    }
}

}  // namespace
