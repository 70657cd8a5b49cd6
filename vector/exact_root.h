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

// Bits of n: the least b with n < 2^b.
constexpr int BitLength(Uint128 n) {
    const uint64_t high = static_cast<uint64_t>(n >> 64);
    const uint64_t low = static_cast<uint64_t>(n);
    if (high != 0) return 128 - __builtin_clzll(high);
    return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// The largest r with r^p <= n, for p from 1 to 4, by integer Newton steps
// x <- ((p - 1) x + floor(n / x^(p-1))) / p from 2^ceil(bits / p), which is at least the root:
// the steps decrease strictly until they reach the root, and the step after it does not
// decrease. Few steps, so tables can be built by it at compile time.
constexpr uint64_t FloorRoot(Uint128 n, int p) {
    if (p == 1 || n < 2) return static_cast<uint64_t>(n);
    Uint128 x = Uint128{1} << ((BitLength(n) + p - 1) / p);
    for (;;) {
        Uint128 power = 1;  // x^(p-1), below 2^97 for p <= 4
        for (int i = 1; i < p; ++i) power *= x;
        const Uint128 next = ((p - 1) * x + n / power) / p;
        if (next >= x) return static_cast<uint64_t>(x);
        x = next;
    }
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

// 2^e as a float, exact for every e from -149 to 127 (for building float tables at compile
// time, where std::ldexp is not available).
constexpr float PowerOfTwoFloat(int e) {
    float v = 1.0f;
    for (; e > 0; --e) v *= 2.0f;
    for (; e < 0; ++e) v *= 0.5f;
    return v;
}

}  // namespace zel

#endif  // ZELAC_VECTOR_EXACT_ROOT_H
