/*
 * Reduces float samples to a standard deviation, or 16 complex samples to lag products and a
 * determinant. StdDev32f picks one of three summation routines, each returning the same pair of
 * totals, and ends in one shared formula. The order and precision of the additions are part of the
 * result, since regrouping can change the last bits.
 */
#include "qmf/sbr_enc_stats.h"

#include <cmath>
#include <cstring>

namespace zel {
namespace {

using Extended = long double;

struct Sums {
    Extended s1 = 0.0L, s2 = 0.0L;
};

Sums OneByOne(const float* x, int32_t n) {
    Sums s;
    for (int32_t i = 0; i < n; ++i) {
        const Extended v = x[i];
        s.s1 += v;
        s.s2 += v * v;
    }
    return s;
}

Sums Blocked(const float* x, int32_t n) {
    Sums s;
    for (int32_t start = 0; start < n; start += 1024) {
        const int32_t end = n - start < 1024 ? n : start + 1024;
        // The lanes restart at zero in each block, so single-precision rounding builds up over at
        // most 256 values per lane.
        float a[4] = {0.0f, 0.0f, 0.0f, 0.0f}, q[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int32_t i = start; i < end; ++i) {
            const int lane = (i - start) & 3;
            a[lane] += x[i];
            q[lane] += x[i] * x[i];
        }
        s.s1 += static_cast<Extended>((a[0] + a[1]) + (a[2] + a[3]));
        s.s2 += static_cast<Extended>((q[0] + q[1]) + (q[2] + q[3]));
    }
    return s;
}

Sums Interleaved(const float* x, int32_t n) {
    Extended a[4] = {0.0L, 0.0L, 0.0L, 0.0L}, q[4] = {0.0L, 0.0L, 0.0L, 0.0L};
    for (int32_t i = 0; i < n; ++i) {
        const Extended v = x[i];
        a[i & 3] += v;
        q[i & 3] += v * v;
    }
    Sums s;
    s.s1 = (a[0] + a[1]) + (a[2] + a[3]);
    s.s2 = (q[0] + q[1]) + (q[2] + q[3]);
    return s;
}

// The factor of |phi12|^2, 1 - 2^-20 (bits 0x3F7FFFF0).
constexpr float kDetFactor = 1.0f - 1.0f / 1048576.0f;

// a x conj(b), accumulated into (re, im).
inline void AddConjProduct(const float* a, const float* b, float* re, float* im) {
    *re += a[0] * b[0] + a[1] * b[1];
    *im += a[1] * b[0] - a[0] * b[1];
}

}  // namespace

ZelStatus StdDev32f(const float* pSrc, int32_t len, float* pStdDev, int32_t hint) {
    if (pSrc == nullptr || pStdDev == nullptr) return StatusNullPointer;
    if (len < 2) return StatusBadSize;
    Sums s;
    if (hint == 1) {
        s = len <= 8 ? OneByOne(pSrc, len) : Blocked(pSrc, len);
    } else {
        s = Interleaved(pSrc, len);
    }
    const Extended n = len;
    // Rounding can push the numerator just below zero for nearly constant input, hence the sign
    // test before the root. For 1, 2, 3: (3 * 14 - 6 * 6) / (3 * 2) = 1.
    const Extended quotient = (n * s.s2 - s.s1 * s.s1) / (n * (n - 1.0L));
    *pStdDev = std::signbit(quotient) ? 0.0f : static_cast<float>(std::sqrt(quotient));
    return StatusOk;
}

void TnrCovariance(const float* x, float* phi) {
    float phi00 = 0.0f, phi11 = 0.0f, phi22 = 0.0f;
    float r01 = 0.0f, i01 = 0.0f, r02 = 0.0f, i02 = 0.0f, r12 = 0.0f, i12 = 0.0f;
    // Starts at 2 because c lies two samples back, at x[0] for n = 2; each sum has 14 terms.
    for (int n = 2; n < 16; ++n) {
        const float* a = x + 2 * n;
        const float* b = a - 2;
        const float* c = a - 4;
        phi00 += a[0] * a[0] + a[1] * a[1];
        phi11 += b[0] * b[0] + b[1] * b[1];
        phi22 += c[0] * c[0] + c[1] * c[1];
        AddConjProduct(a, b, &r01, &i01);
        AddConjProduct(a, c, &r02, &i02);
        AddConjProduct(b, c, &r12, &i12);
    }
    // The factor below 1 keeps det above zero for fully correlated input: with all samples 1 + 0i,
    // phi11 = phi22 = r12 = 14 and det is about 0.00018.
    const float values[10] = {
        phi00, phi11, r01, i01,   r02,
        i02,   r12,   i12, phi22, phi11 * phi22 - kDetFactor * (r12 * r12 + i12 * i12)};
    std::memcpy(phi, values, sizeof values);
}

}  // namespace zel
