// DCT table builders.
#include "transform/dct_tables.h"

#include <cmath>

namespace zel {
namespace {

// Fills the constant tables that the DCT paths read, each into memory the caller has sized. Angles
// are formed in double and only the finished value is rounded to float, which keeps errors from
// building up along a table. The chirp is the exception: it computes no angles but picks entries
// from a unit-circle table, which must therefore be built first.
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kRoot2 = 1.4142135623730951;
constexpr double kRootHalf = 0.7071067811865476;

void SinCos(double angle, double* s, double* c) { ::sincos(angle, s, c); }

}  // namespace

float DctOtherScale(int32_t len) {
    return static_cast<float>(kRoot2 / std::sqrt(static_cast<double>(len)));
}

double DctTwiddleGain(int32_t len, bool forward) {
    return (forward ? kRoot2 : kRootHalf) / std::sqrt(static_cast<double>(len));
}

void BuildDctCosineTable(int32_t len, float* dst) {
    // The 4N entries span one full period, so any multiple of pi/2N can be looked up after
    // reducing it mod 4N.
    const double phi = kTwoPi / (4.0 * len);
    for (int32_t j = 0; j < 4 * len; ++j) dst[j] = static_cast<float>(std::cos(j * phi));
}

void BuildDctPow2Twiddles(int32_t len, float first, double gain, float* dst) {
    const double phi = kPi / (2.0 * len);
    // Entry 0 holds the plain scale instead of a rotation; the power-of-two path applies it to
    // both real bins, 0 and N/2.
    dst[0] = first;
    dst[1] = 0.0f;
    for (int32_t k = 1; k < len / 2; ++k) {
        double s = 0.0;
        double c = 0.0;
        SinCos(k * phi, &s, &c);
        dst[2 * k] = static_cast<float>(-(c * gain));
        dst[2 * k + 1] = static_cast<float>(s * gain);
    }
}

void BuildDctBluesteinTwiddles(int32_t len, int32_t m, float first, double gain, float* dst) {
    // The step depends on N, not on M: for even N the M = N/2 entries cover only half the angles.
    // The cosine is positive here, unlike in the power-of-two table.
    const double phi = kPi / (2.0 * len);
    dst[0] = first;
    dst[1] = 0.0f;
    for (int32_t k = 1; k < m; ++k) {
        double s = 0.0;
        double c = 0.0;
        SinCos(k * phi, &s, &c);
        dst[2 * k] = static_cast<float>(c * gain);
        dst[2 * k + 1] = static_cast<float>(s * gain);
    }
}

void BuildUnitCircleTable(int32_t count, float* dst) {
    const int32_t p = count;
    const double phi = kTwoPi / p;
    // For P = 36, entries 0 to 4 are computed, 5 to 9 come from 4 to 0 with sine and cosine
    // swapped, 10 to 18 from 8 to 0, and 19 to 35 from 17 to 1. Each pass reads only entries
    // already filled, so their order matters.
    const int32_t computed = p % 4 == 0 ? p / 8 : (p % 2 == 0 ? p / 4 : p / 2);
    for (int32_t k = 0; k <= computed; ++k) {
        double s = 0.0;
        double c = 0.0;
        SinCos(k * phi, &s, &c);
        dst[2 * k] = static_cast<float>(c);
        dst[2 * k + 1] = static_cast<float>(-s);
    }
    if (p % 4 == 0) {
        for (int32_t k = p / 8 + 1; k <= p / 4; ++k) {
            dst[2 * k] = -dst[2 * (p / 4 - k) + 1];
            dst[2 * k + 1] = -dst[2 * (p / 4 - k)];
        }
    }
    if (p % 2 == 0) {
        for (int32_t k = p / 4 + 1; k <= p / 2; ++k) {
            dst[2 * k] = -dst[2 * (p / 2 - k)];
            dst[2 * k + 1] = dst[2 * (p / 2 - k) + 1];
        }
    }
    for (int32_t k = p / 2 + 1; k < p; ++k) {
        dst[2 * k] = dst[2 * (p - k)];
        dst[2 * k + 1] = -dst[2 * (p - k) + 1];
    }
}

void BuildDctChirp(int32_t m, const float* unitCircle, float* dst) {
    // m^2 mod 2M, carried by adding 2m + 1 and wrapping once.
    int32_t index = 0;
    for (int32_t i = 0; i < m; ++i) {
        dst[2 * i] = unitCircle[2 * index];
        dst[2 * i + 1] = unitCircle[2 * index + 1];
        // Since (i+1)^2 = i^2 + 2i + 1 and both terms are below 2M, one subtraction is enough, and
        // i^2 itself, which would overflow for large M, is never formed. M = 18 gives 0, 1, 4, 9,
        // 16, 25, 0, 13.
        index += 2 * i + 1;
        if (index >= 2 * m) index -= 2 * m;
    }
}

void BuildDctRecombination(int32_t m, bool forward, float* dst) {
    const double phi = kTwoPi / (2.0 * m);
    for (int32_t k = 0; k < m; ++k) {
        double s = 0.0;
        double c = 0.0;
        SinCos(k * phi, &s, &c);
        // The two directions store different values, (0.5, 0.5) against (1, 0) at k = 0, so a
        // record serves only the direction it was built for.
        if (forward) {
            dst[2 * k] = static_cast<float>(0.5 * c);
            dst[2 * k + 1] = static_cast<float>(0.5 - 0.5 * s);
        } else {
            dst[2 * k] = static_cast<float>(c);
            dst[2 * k + 1] = static_cast<float>(-s);
        }
    }
}

}  // namespace zel
