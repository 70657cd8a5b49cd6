// Aligned float buffers for benchmarks against FFTW, and the batch size of one timed iteration.
#ifndef ZELAC_BENCH_FFTW_BUFFERS_H
#define ZELAC_BENCH_FFTW_BUFFERS_H

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <random>

namespace zelbench {

// n floats from fftwf_malloc (so FFTW plans take their aligned paths), plus two spare floats for
// the packed real spectra.
class FftwFloats {
public:
    explicit FftwFloats(int n) : n_(n + 2), p_(static_cast<float*>(fftwf_malloc(sizeof(float) * n_))) {
        Randomize(static_cast<uint32_t>(n));
    }
    ~FftwFloats() { fftwf_free(p_); }
    FftwFloats(const FftwFloats&) = delete;
    FftwFloats& operator=(const FftwFloats&) = delete;

    // Uniform values in [-1, 1). FFTW_MEASURE planning overwrites its arrays: call this after.
    void Randomize(uint32_t seed) {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (int i = 0; i < n_; ++i) p_[i] = dist(gen);
    }
    float* get() const { return p_; }
    fftwf_complex* complex() const { return reinterpret_cast<fftwf_complex*>(p_); }

private:
    int n_;
    float* p_;
};

// Calls per timed batch so that a batch handles about `budget` points.
inline int BatchFor(int points, int budget = 1 << 16) { return std::max(1, budget / points); }

}  // namespace zelbench

#endif  // ZELAC_BENCH_FFTW_BUFFERS_H
