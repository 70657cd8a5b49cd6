/*
 * Computes in double precision the constants used by the fixed-point SBR transforms and windows,
 * and stores them as 32-bit integers. Build fills one struct from the float prototype, closed-form
 * angles and the FFT table builders, and its result initialises the shared constant. Rounding
 * differs between tables, so swapping a helper can change the banks' integer output.
 */
#include "qmf/sbr_fixed_tables.h"

#include <cmath>

#include "qmf/sbr_prototype.h"

namespace zel {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kQ30 = 1073741824.0;

int32_t Truncated(double x) {
    return static_cast<int32_t>(kQ30 * x);
}
int32_t Nearest(double x) {
    return static_cast<int32_t>(std::lround(kQ30 * x));
}

void Pair(int32_t (&dst)[2], double re, double im) {
    dst[0] = Truncated(re);
    dst[1] = Truncated(im);
}

// With t = s(a + b), a d + t = a cos + b sin and b u - t = b cos - a sin. The sum cos + sin peaks
// at sqrt2, about 1518500250 in Q30, which still fits int32.
SbrRotation3 Rotation3(double theta) {
    const int32_t s = Nearest(std::sin(theta));
    const int32_t u = Nearest(std::cos(theta) + std::sin(theta));
    return {s, u, u - 2 * s};
}

template <int Order>
void BuildFft(SbrFftTables<Order>* t, FixedTwiddleRounding rounding) {
    if (FixedFftTwiddleCount(Order) > 0) BuildFixedFftTwiddleTable(Order, rounding, t->twiddles);
    BuildFixedFftBitReversalTable(Order, t->bitReversal);
}

SbrFixedTables Build() {
    SbrFixedTables t{};
    for (int m = 0; m < 640; ++m)
        t.prototypeQ30[m] = Truncated(static_cast<double>(SbrQmfPrototype[m]));
    for (int m = 0; m < 320; ++m) t.prototypeEvenQ30[m] = t.prototypeQ30[2 * m];
    for (int n = 0; n < 32; ++n) {
        const double phi = (4 * n + 1) * kPi / 256;
        Pair(t.analysisPre[n], std::cos(phi), -std::sin(phi));
        // 2^30 times the single-precision cosine and sine: exact integers
        const double k = n * kPi / 64;
        t.analysisPost[n][0] = static_cast<int32_t>(kQ30 * static_cast<float>(std::cos(k)));
        t.analysisPost[n][1] = static_cast<int32_t>(kQ30 * static_cast<float>(-std::sin(k)));
        t.synthesisPre[n] = Rotation3(phi);
        Pair(t.downPre[n], std::cos(n * kPi / 128), -std::sin(n * kPi / 128));
    }
    for (int n = 0; n < 64; ++n) {
        const double psi = (48 - n) * kPi / 64;
        Pair(t.analysisRealPre[n], std::cos(psi), std::sin(psi));
        const double theta = (4 * n + 1) * kPi / 256;
        Pair(t.downPost[n], -std::cos(theta), std::sin(theta));
        const double beta = kPi * (16 - n) / 64;
        Pair(t.downRealPost[n], std::cos(beta), std::sin(beta));
    }
    // Seventeen entries serve 32 outputs: Dct4Fixed reads index 32 - k from k = 16 on, so entry 16
    // is needed.
    for (int k = 0; k <= 16; ++k) t.synthesisPost[k] = Rotation3(k * kPi / 64);
    for (int n = 0; n < 128; ++n) {
        const double beta = kPi * (32 - n) / 128;
        Pair(t.synthesisRealPost[n], std::cos(beta), std::sin(beta));
    }
    BuildFft(&t.fft32, FixedTwiddleRounding::TruncateTowardZero);
    BuildFft(&t.fft64, FixedTwiddleRounding::AddHalfTruncate);
    BuildFft(&t.fft128, FixedTwiddleRounding::TruncateTowardZero);
    return t;
}

}  // namespace

// Built once when the library loads (the float prototype is constant-initialised before).
const SbrFixedTables kSbrFixed = Build();

}  // namespace zel
