/*
 * Builds the sine, bit-reversal and twiddle tables in memory supplied by the caller. A 1024-point
 * quarter sine is computed at compile time and serves the small orders by striding; larger orders
 * are filled with std::sin and std::cos. The twiddle builder evaluates no sines itself but folds
 * its angles into a finished quarter-wave table, so that table must exist first and have at least
 * the same order.
 */
#include "transform/fft_tables.h"

#include <cmath>
#include <cstdint>

#include "frame/record.h"

namespace zel {
namespace {

// sin(x) for |x| <= pi/2 by its Taylor series in long double, accurate far beyond double, so
// rounding it to double and then to float gives the library sine's double result rounded to
// float.
constexpr long double SineSeries(long double x) {
    const long double x2 = x * x;
    long double term = x;
    long double sum = x;
    // Each term is the previous one times -x^2 / (2n (2n + 1)). At x = pi/2 the sixteenth is about
    // 3e-31, far below double resolution.
    for (int n = 1; n <= 16; ++n) {
        term *= -x2 / static_cast<long double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

struct SineTable1024 {
    float v[257];
};

constexpr SineTable1024 MakeQuarterSineTable1024() {
    SineTable1024 t{};
    const long double step = 6.28318530717958647692528676655900577L / 1024;
    for (int i = 0; i < 256; ++i) {
        t.v[i] = static_cast<float>(static_cast<double>(SineSeries(i * step)));
    }
    t.v[0] = 0.0f;
    // The loop stops at 255, so the end point is set here; cosine reads of angle 0 land on it.
    t.v[256] = 1.0f;
    return t;
}

alignas(64) constexpr SineTable1024 kQuarterSine1024 = MakeQuarterSineTable1024();

template <typename T>
T* EndRoundedTo64(T* dst, int64_t count) {
    return AlignUp64(dst + count);
}

}  // namespace

const float (&QuarterSineTable1024)[257] = kQuarterSine1024.v;

float* BuildQuarterSineTable(int32_t order, float* dst) {
    const int64_t n = int64_t{1} << order;
    const int64_t q = n / 4;
    if (order <= kStaticSineOrder) {
        // Order 8, for instance, takes every fourth entry of the static table.
        const int64_t stride = int64_t{1} << (kStaticSineOrder - order);
        for (int64_t k = 0; k < q; ++k) dst[k] = QuarterSineTable1024[k * stride];
        dst[q] = 1.0f;
    } else {
        const double step = 6.283185307179586 / static_cast<double>(n);
        for (int64_t k = 0; k <= n / 8; ++k) {
            dst[k] = static_cast<float>(std::sin(static_cast<double>(k) * step));
        }
        // Past an eighth of a turn the cosine of the complement is used, keeping the argument
        // below pi/4; at k = q it is cos(0), exactly 1.
        for (int64_t k = n / 8 + 1; k <= q; ++k) {
            dst[k] = static_cast<float>(std::cos(static_cast<double>(q - k) * step));
        }
    }
    return EndRoundedTo64(dst, q + 1);
}

RecordSine RecordSineTable(int32_t order, uint8_t* initBuffer) {
    // The returned order is 10, not the requested one, so a reader must derive its stride from it.
    if (order <= kStaticSineOrder) return {QuarterSineTable1024, kStaticSineOrder};
    if (initBuffer == nullptr) return {nullptr, order};
    float* built = reinterpret_cast<float*>(AlignUp64(initBuffer));
    BuildQuarterSineTable(order, built);
    return {built, order};
}

int32_t* BuildBitReversalTable(int32_t order, int32_t* dst) {
    if (order < 2) return dst;
    const int32_t m = int32_t{1} << (order - 2);
    int32_t j = 0;
    for (int32_t i = 1; i < m; ++i) {
        j = NextBitReversed(j, m);
        dst[i] = 2 * j;
    }
    // Order 5 yields 0 8 4 12 2 10 6 14, then the closing 0.
    dst[0] = 0;
    dst[m] = 0;
    return EndRoundedTo64(dst, int64_t{m} + 1);
}

float* BuildRadix4Twiddles(int32_t order, const float* t, int32_t sineOrder, float* dst) {
    if (order <= 3) return dst;
    const int64_t n = int64_t{1} << order;
    float* out = dst;
    for (int32_t s = 0; s < (order - 2) / 2; ++s) {
        const int64_t len = int64_t{1} << (2 * s + 4);
        const int64_t q = len / 4;
        // Sine entries per step of 2 pi / len: 16 for len = 64 and a table of order 10.
        const int64_t st = (int64_t{1} << sineOrder) / len;
        for (int64_t j = 0; j < q / 4; ++j) {
            for (int64_t m = 1; m <= 3; ++m) {
                // The largest angle is 3 (q - 1), within FoldTwiddle's limit of 3q.
                for (int64_t r = 0; r < 4; ++r) out[r] = FoldTwiddle(t, m * (4 * j + r), q, st).cos;
                for (int64_t r = 0; r < 4; ++r) {
                    out[4 + r] = FoldTwiddle(t, m * (4 * j + r), q, st).negSin;
                }
                out += 8;
            }
        }
    }
    if (order % 2 != 0) {
        // Radix-2 block: angles below N/2 in units of 2 pi / N, so only the first two folds apply.
        const int64_t st = int64_t{1} << (sineOrder - order);
        for (int64_t j = 0; j < n / 8; ++j) {
            for (int64_t r = 0; r < 4; ++r) {
                const TwiddlePair w = FoldTwiddle(t, 4 * j + r, n / 4, st);
                out[r] = w.cos;
                out[4 + r] = w.negSin;
            }
            out += 8;
        }
    }
    // Counted from dst, not out: the blocks fill 2n - 8 floats, and the last 8 of the reserved 2n
    // stay unwritten.
    return EndRoundedTo64(dst, 2 * n);
}

}  // namespace zel
