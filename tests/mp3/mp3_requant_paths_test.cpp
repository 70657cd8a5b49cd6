// The requantiser's vector runs against its plain pair-by-pair form: every length, alignment and
// exponent, small-magnitude runs (the table path) and large ones, magnitudes that saturate, that
// are out of range (8207, INT32_MIN) at every place, in place and out of place. Values, the untouched tail and the status must agree exactly.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "mp3/requantize.h"

namespace {

int32_t RandomValue(std::mt19937& rng) {
    const uint32_t r = rng() % 32;
    const int32_t m = r == 0 ? static_cast<int32_t>(rng() % 8207)
                      : r < 3 ? 8206
                      : r < 12 ? 0
                               : static_cast<int32_t>(rng() % 20);
    return rng() & 1 ? -m : m;
}

void ExpectSamePaths(const std::vector<int32_t>& src, int32_t first, int32_t len, int32_t A, bool inPlace) {
    std::vector<int32_t> a(src.size(), 0x5A5A5A5A), b(src.size(), 0x5A5A5A5A);
    if (inPlace) a = b = src;
    const int32_t* from = inPlace ? nullptr : src.data() + first;
    const ZelStatus sa = zel::RequantizeRunMP3(from ? from : a.data() + first, a.data() + first, len, A);
    const ZelStatus sb = zel::RequantizeRunPlainMP3(from ? from : b.data() + first, b.data() + first, len, A);
    ASSERT_EQ(sa, sb) << "len " << len << " A " << A;
    ASSERT_EQ(a, b) << "len " << len << " first " << first << " A " << A << (inPlace ? " in place" : "");
}

TEST(Mp3RequantPaths, VectorRunsMatchThePlainForm) {
    std::mt19937 rng(47);
    std::vector<int32_t> src(96);
    for (int32_t len = 0; len <= 80; ++len) {
        for (int32_t first = 0; first < 4; ++first) {
            for (int32_t A : {-60, -8, 0, 1, 2, 3, 37, 120, 210, 255, 400, 1000}) {
                for (auto& v : src) v = RandomValue(rng);
                ExpectSamePaths(src, first, len, A, false);
                ExpectSamePaths(src, first, len, A, true);
            }
        }
    }
}

TEST(Mp3RequantPaths, BadMagnitudesAnywhereMatchThePlainForm) {
    std::mt19937 rng(48);
    std::vector<int32_t> src(64);
    for (int32_t len : {1, 2, 3, 4, 5, 6, 8, 10, 18, 54}) {
        for (int32_t at = 0; at < len; ++at) {
            for (int32_t bad : {8207, -8207, INT_MIN, INT_MAX, 1 << 16, 40000}) {
                for (auto& v : src) v = RandomValue(rng);
                src[at] = bad;
                ExpectSamePaths(src, 1, len, 150, false);
                ExpectSamePaths(src, 1, len, 150, true);
            }
        }
    }
}

// Runs of magnitudes up to 3 take the table path: every largest magnitude 0..3, exponents that
// saturate them too.
TEST(Mp3RequantPaths, SmallMagnitudeRunsMatchThePlainForm) {
    std::mt19937 rng(50);
    std::vector<int32_t> src(64);
    for (int32_t largest = 0; largest <= 3; ++largest) {
        for (int32_t len = 0; len <= 40; ++len) {
            for (int32_t A : {-120, -60, -1, 0, 5, 210, 300, 1000}) {
                for (auto& v : src) {
                    const int32_t m = static_cast<int32_t>(rng() % (largest + 1));
                    v = rng() & 1 ? -m : m;
                }
                ExpectSamePaths(src, 3, len, A, false);
                ExpectSamePaths(src, 1, len, A, true);
            }
        }
    }
}

// Exponents around the saturation edge of the largest magnitude, where a run saturates only for
// some of its values.
TEST(Mp3RequantPaths, SaturationEdgeMatchesThePlainForm) {
    std::mt19937 rng(49);
    std::vector<int32_t> src(40);
    for (int32_t A = -80; A <= 40; ++A) {
        for (auto& v : src) v = static_cast<int32_t>(rng() % 8207) * (rng() & 1 ? -1 : 1);
        ExpectSamePaths(src, 2, 36, A, false);
    }
}

}  // namespace
