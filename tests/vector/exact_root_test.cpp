// Exact integer roots: each result r satisfies r^p <= n < (r + 1)^p, checked by multiplication.
#include "vector/exact_root.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using zel::FloorRoot;
using zel::Uint128;

// Checks square, cube and fourth roots on small numbers, random values, and powers with their
// direct neighbours, where a result is most easily off by one. Powers added for one exponent stay
// in the list for the later exponents.
TEST(ExactRoot, FloorRootBracketsTheRoot) {
    std::mt19937_64 rng(7);
    std::vector<Uint128> inputs = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 26, 27, 28, 80, 81, 82};
    for (int b = 1; b < 128; ++b) {
        const Uint128 p2 = Uint128{1} << b;
        inputs.insert(inputs.end(), {p2 - 1, p2, p2 + 1});
    }
    for (int i = 0; i < 2000; ++i) {
        const Uint128 v = (Uint128{rng()} << 64) | rng();
        // The random shift varies the bit length, so short values occur as well as long ones.
        inputs.push_back(v >> (rng() % 128));
    }
    for (int p = 2; p <= 4; ++p) {
        for (uint64_t r : {1000003ull, 4294967291ull, 2642245ull}) {  // exact powers and neighbours
            if (p == 4 && r > (1ull << 32)) continue;  // r^4 would not fit
            Uint128 power = 1;
            for (int i = 0; i < p; ++i) power *= r;
            inputs.insert(inputs.end(), {power - 1, power, power + 1});
        }
        for (const Uint128 n : inputs) {
            const uint64_t r = FloorRoot(n, p);
            ASSERT_TRUE(zel::PowerAtMost(r, p, n)) << p;
            ASSERT_FALSE(zel::PowerAtMost(r + 1, p, n)) << p;
        }
    }
    static_assert(FloorRoot(Uint128{1} << 120, 4) == 0x40000000);
    // Here r + 1 would wrap to 0 in 64 bits, so the root is compared by value instead of being
    // bracketed.
    static_assert(FloorRoot(~Uint128{0}, 2) == UINT64_MAX);
}

}  // namespace
