#include "qmf/sbr_fixed_windows.h"

#include "qmf/sbr_fixed_arith.h"
#include "qmf/sbr_fixed_tables.h"

namespace zel {
namespace {

// acc[i] += hi(x[i], coef[i]) for i < count, count a multiple of 4.
inline void Accumulate(const int32_t* x, const int32_t* coef, int32_t count, int32_t* acc) {
    for (int32_t i = 0; i < count; i += 4) {
        const __m128i* pa = reinterpret_cast<const __m128i*>(acc + i);
        const __m128i h = HighWord4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i),
                         _mm_add_epi32(_mm_loadu_si128(pa), h));
    }
}

// acc[i] += hi(history[(start + i) mod length], coef[i]) for i < count: one run of the circular
// history, split where it wraps (every split point is a multiple of 32).
void AccumulateRun(const int32_t* history, int32_t length, int32_t start, int32_t count,
                   const int32_t* coef, int32_t* acc) {
    const int32_t first = start + count <= length ? count : length - start;
    Accumulate(history + start, coef, first, acc);
    if (first < count) Accumulate(history, coef + first, count - first, acc + first);
}

// The synthesis windows: ten runs of `count` coefficients, run 2j over the history values
// v[4 count j + n] and run 2j + 1 over v[4 count j + 3 count + n], v[m] = delay[(m + base) mod
// length].
void SynthesisRuns(const int32_t* delay, int32_t length, int32_t base, int32_t count,
                   const int32_t* coef, int32_t* out) {
    for (int32_t n = 0; n < count; ++n) out[n] = 0;
    for (int32_t i = 0; i < 10; ++i) {
        const int32_t v = 4 * count * (i / 2) + (i % 2 ? 3 * count : 0);
        AccumulateRun(delay, length, (v + base) % length, count, coef + count * i, out);
    }
}

}  // namespace

void SbrAnalysisWindowFixed(const int32_t* delay, int32_t p, int32_t* u) {
    const int32_t* e = SbrQmfPrototypeEvenQ30();
    for (int n = 0; n < 64; ++n) u[n] = 0;
    for (int j = 0; j < 5; ++j)
        AccumulateRun(delay, 320, (64 * j + 32 * p) % 320, 64, e + 64 * j, u);
}

void SbrSynthesisWindowFixed(const int32_t* delay, int32_t p, int32_t* out) {
    SynthesisRuns(delay, 1280, 128 * p, 64, SbrQmfPrototypeQ30(), out);
}

void SbrDownSynthesisWindowFixed(const int32_t* delay, int32_t p, int32_t* out) {
    SynthesisRuns(delay, 640, 64 * p, 32, SbrQmfPrototypeEvenQ30(), out);
}

}  // namespace zel
