// Double-precision references of the AAC filterbank tests: the standard's MDCT and IMDCT, the
// block windows, and test signals.
#ifndef ZELAC_TESTS_AAC_FILTERBANK_TEST_SUPPORT_H
#define ZELAC_TESTS_AAC_FILTERBANK_TEST_SUPPORT_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "aac/filterbank_tables.h"

namespace zeltest {

constexpr int32_t kOnlyLong = 0, kLongStart = 1, kEightShort = 2, kLongStop = 3;

// cos(2 pi / N (t + N/4 + 1/2)(k + 1/2)) for all t < N, k < N/2, in long double.
class MdctBasis {
public:
    explicit MdctBasis(int32_t N) : n_(N), c_(static_cast<size_t>(N) * N / 2) {
        const long double pi = 3.141592653589793238462643383279502884L;
        for (int32_t t = 0; t < N; ++t) {
            for (int32_t k = 0; k < N / 2; ++k) {
                // The phase in units of pi/(2N), reduced exactly modulo 2 pi.
                const int64_t m = (int64_t{2} * t + N / 2 + 1) * (2 * k + 1) % (4 * N);
                c_[static_cast<size_t>(t) * (N / 2) + k] = std::cos(pi * m / (2.0L * N));
            }
        }
    }
    int32_t size() const { return n_; }
    long double at(int32_t t, int32_t k) const { return c_[static_cast<size_t>(t) * (n_ / 2) + k]; }

private:
    int32_t n_;
    std::vector<long double> c_;
};

inline const MdctBasis& BasisOf(int32_t N) {
    static const MdctBasis kLong(2048), kShort(256);
    return N == 2048 ? kLong : kShort;
}

// X[k] = 2 sum z[t] cos(...), the standard's MDCT of a windowed block of N values.
inline std::vector<double> DoubleMdct(const std::vector<double>& z) {
    const MdctBasis& b = BasisOf(static_cast<int32_t>(z.size()));
    const int32_t N = b.size();
    std::vector<double> X(N / 2);
    for (int32_t k = 0; k < N / 2; ++k) {
        long double s = 0;
        for (int32_t t = 0; t < N; ++t) s += z[t] * b.at(t, k);
        X[k] = static_cast<double>(2 * s);
    }
    return X;
}

// y[t] = (2/N) sum X[k] cos(...), the standard's IMDCT of N/2 lines.
inline std::vector<double> DoubleImdct(const std::vector<double>& X) {
    const int32_t N = static_cast<int32_t>(2 * X.size());
    const MdctBasis& b = BasisOf(N);
    std::vector<double> y(N);
    for (int32_t t = 0; t < N; ++t) {
        long double s = 0;
        for (int32_t k = 0; k < N / 2; ++k) s += X[k] * b.at(t, k);
        y[t] = static_cast<double>(2 * s / N);
    }
    return y;
}

// The window of a block as real values (table entries / 2^31): a long frame of a sequence, or
// a short block (sequence 2) with risingShape's table rising and shape's falling.
inline std::vector<double> WindowOf(int32_t sequence, int32_t shape, int32_t risingShape) {
    auto val = [](const int32_t* table, int32_t i) { return table[i] / 2147483648.0; };
    if (sequence == kEightShort) {
        std::vector<double> w(256);
        for (int32_t t = 0; t < 128; ++t) {
            w[t] = val(zel::AacShortWindow(risingShape), t);
            w[128 + t] = val(zel::AacShortWindow(shape), 127 - t);
        }
        return w;
    }
    std::vector<double> w(2048, 0.0);
    for (int32_t t = 0; t < 1024; ++t) {
        if (sequence == kLongStop) {
            w[t] = t < 448 ? 0.0 : t < 576 ? val(zel::AacShortWindow(risingShape), t - 448) : 1.0;
        } else {
            w[t] = val(zel::AacLongWindow(risingShape), t);
        }
        if (sequence == kLongStart) {
            const int32_t u = 1024 + t;
            w[u] = u < 1472 ? 1.0 : u < 1600 ? val(zel::AacShortWindow(shape), 1599 - u) : 0.0;
        } else {
            w[1024 + t] = val(zel::AacLongWindow(shape), 1023 - t);
        }
    }
    return w;
}

inline std::vector<double> Multiply(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r(a.size());
    for (size_t i = 0; i < a.size(); ++i) r[i] = a[i] * b[i];
    return r;
}

inline std::vector<double> ToDouble(const std::vector<int32_t>& v) { return {v.begin(), v.end()}; }

inline double MaxAbsDiff(const std::vector<int32_t>& a, const std::vector<double>& b, double scale = 1.0) {
    double worst = 0;
    for (size_t i = 0; i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i] * scale));
    return worst;
}

// amplitude sin(2 pi f t / 2048 + phase) rounded, plus uniform noise of +-noise, n samples.
inline std::vector<int32_t> Tone(int32_t n, double amplitude, double cyclesPer2048, double noise, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-noise, noise);
    std::vector<int32_t> x(n);
    for (int32_t t = 0; t < n; ++t) {
        const double v = amplitude * std::sin(2 * M_PI * cyclesPer2048 * t / 2048.0 + 0.3) + (noise > 0 ? u(rng) : 0.0);
        x[t] = static_cast<int32_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
    return x;
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_AAC_FILTERBANK_TEST_SUPPORT_H
