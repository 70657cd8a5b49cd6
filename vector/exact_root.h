// Exact integer roots and floor shifts for building constant tables and fixed-point steps.
#ifndef ZELAC_VECTOR_EXACT_ROOT_H
#define ZELAC_VECTOR_EXACT_ROOT_H

#include <cstdint>

namespace zel {

using Uint128 = unsigned __int128;

// True when r^p <= n, computed without overflow (p >= 1).
constexpr bool PowerAtMost(uint64_t r, int p, Uint128 n) {
    Uint128 acc = 1;
    for (int i = 0; i < p; ++i) {
        if (r != 0 && acc > n / r) return false;
        acc *= r;
    }
    return acc <= n;
}

// The largest r with r^p <= n (p >= 1), by bisection over 64-bit candidates.
constexpr uint64_t FloorRoot(Uint128 n, int p) {
    uint64_t lo = 0;
    uint64_t hi = UINT64_MAX;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2 + 1;
        if (PowerAtMost(mid, p, n)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

// round(n^(1/p)) for an n that is not the p-th power of an odd multiple of 1/2 (so no ties):
// the largest r with (2r - 1)^p <= 2^p * n.
constexpr uint64_t RoundRoot(Uint128 n, int p) {
    return (FloorRoot(n << p, p) + 1) / 2;
}

// floor(v / 2^n) for any sign of v (n from 0 to 63): the arithmetic shift.
constexpr int64_t FloorShift(int64_t v, int n) {
    return v >= 0 ? v >> n : -((-(v + 1)) >> n) - 1;
}

}  // namespace zel

#endif  // ZELAC_VECTOR_EXACT_ROOT_H
