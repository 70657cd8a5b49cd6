// Inputs of the SBR filterbank benchmarks: reproducible noise and the prototype windows.
#ifndef ZELAC_BENCH_SBR_BENCH_DATA_H
#define ZELAC_BENCH_SBR_BENCH_DATA_H

#include <cstddef>
#include <vector>

#include "qmf/sbr_prototype.h"

namespace zelbench {

// n values in [-scale, scale) from a linear congruential sequence.
inline std::vector<float> Noise(int n, unsigned seed, float scale = 1.0f) {
    std::vector<float> v(n);
    unsigned s = seed;
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        x = scale * static_cast<float>(static_cast<int>(s >> 8) - (1 << 23)) / float(1 << 23);
    }
    return v;
}

// The 640-tap prototype, or its 320 even taps (the window of the 32-band banks).
inline std::vector<float> SbrWindow(bool even) {
    std::vector<float> w(even ? 320 : 640);
    for (size_t i = 0; i < w.size(); ++i) w[i] = zel::SbrQmfPrototype[even ? 2 * i : i];
    return w;
}

}  // namespace zelbench

#endif  // ZELAC_BENCH_SBR_BENCH_DATA_H
