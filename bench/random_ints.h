// Reproducible integer inputs of the fixed-point benchmarks.
#ifndef ZELAC_BENCH_RANDOM_INTS_H
#define ZELAC_BENCH_RANDOM_INTS_H

#include <cstdint>
#include <random>
#include <vector>

namespace zelbench {

// n values uniform in [-amplitude, amplitude] from std::mt19937(seed).
inline std::vector<int32_t> RandomInts(int n, int amplitude, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int32_t> dist(-amplitude, amplitude);
    std::vector<int32_t> v(n);
    for (auto& x : v) x = dist(gen);
    return v;
}

}  // namespace zelbench

#endif  // ZELAC_BENCH_RANDOM_INTS_H
