// Integer path of the 16-bit complex FFT: widening, Q14 radix-4 butterflies, the 1/sqrt 2 step,
// the swap-table permutation and the rounding narrowing.
#include "transform/complex_fft16_kernels.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

struct Pair {
    int32_t re;
    int32_t im;
};

inline Pair Get(const int32_t* d, int32_t e) { return {d[2 * e], d[2 * e + 1]}; }
inline void Put(int32_t* d, int32_t e, Pair v) {
    d[2 * e] = v.re;
    d[2 * e + 1] = v.im;
}
inline void Exchange(int32_t* d, int32_t e, int32_t f) {
    const Pair t = Get(d, e);
    Put(d, e, Get(d, f));
    Put(d, f, t);
}
inline Pair Add(Pair a, Pair b) { return {WrapAdd32(a.re, b.re), WrapAdd32(a.im, b.im)}; }
inline Pair Sub(Pair a, Pair b) { return {WrapSub32(a.re, b.re), WrapSub32(a.im, b.im)}; }

// (a p + b q) / 16384 in split form: the upper 16 bits of a and b times p and q, plus the halved
// lower 16 bits times p and q shifted down by 13 (the lowest bit of each is dropped).
inline int32_t MulQ14(int32_t a, int32_t b, int32_t p, int32_t q) {
    const int64_t high = int64_t{a >> 16} * p + int64_t{b >> 16} * q;
    const int64_t low = int64_t{(static_cast<uint32_t>(a) & 0xFFFF) >> 1} * p +
                        int64_t{(static_cast<uint32_t>(b) & 0xFFFF) >> 1} * q;
    return Wrap32(4 * high + FloorShift64(low, 13));
}

// y e^(-2 pi i k/N) with twiddle entry k = (C, S, -S, C).
inline Pair Rotate(Pair y, const int16_t* entry) {
    return {MulQ14(y.re, y.im, entry[0], entry[1]), MulQ14(y.re, y.im, entry[2], entry[3])};
}

constexpr int32_t kQ14InvSqrt2 = 11585;

void Radix4Stage(int32_t* d, int32_t n, int32_t len, const int16_t* twiddles) {
    const int32_t quarter = len / 4, eighth = len / 8, stride = n / len;
    for (int32_t b = 0; b < n; b += len) {
        for (int32_t j = 0; j < quarter; ++j) {
            const Pair a = Get(d, b + j), c = Get(d, b + j + 2 * quarter);
            const Pair e = Get(d, b + j + quarter), f = Get(d, b + j + 3 * quarter);
            const Pair ac = Add(a, c), ef = Add(e, f), A = Sub(a, c), B = Sub(e, f);
            const Pair y2 = Sub(ac, ef);
            const Pair y1{WrapAdd32(A.re, B.im), WrapSub32(A.im, B.re)};  // A - iB
            const Pair y3{WrapSub32(A.re, B.im), WrapAdd32(A.im, B.re)};  // A + iB
            Put(d, b + j, Add(ac, ef));
            if (j == 0) {
                Put(d, b + j + quarter, y2);
                Put(d, b + j + 2 * quarter, y1);
                Put(d, b + j + 3 * quarter, y3);
            } else if (j == eighth) {
                const Pair U = Add(A, B), V = Sub(A, B);
                const int32_t k = kQ14InvSqrt2;
                Put(d, b + j + quarter, {y2.im, WrapNeg32(y2.re)});
                Put(d, b + j + 2 * quarter, {MulQ14(U.im, V.re, k, k), MulQ14(U.re, V.im, -k, k)});
                Put(d, b + j + 3 * quarter, {MulQ14(U.im, V.re, k, -k), MulQ14(U.re, V.im, -k, -k)});
            } else {
                Put(d, b + j + quarter, Rotate(y2, twiddles + 4 * (2 * j * stride)));
                Put(d, b + j + 2 * quarter, Rotate(y1, twiddles + 4 * (j * stride)));
                Put(d, b + j + 3 * quarter, Rotate(y3, twiddles + 4 * (3 * j * stride)));
            }
        }
    }
}

void Radix2Stage(int32_t* d, int32_t n) {
    for (int32_t m = 0; m < n; m += 2) {
        const Pair a = Get(d, m), b = Get(d, m + 1);
        Put(d, m, Add(a, b));
        Put(d, m + 1, Sub(a, b));
    }
}

}  // namespace

void Int16ToInt32Shift(const int16_t* src, int32_t* dst, int32_t n, int32_t shift) {
    for (int32_t j = 0; j < n; ++j) dst[j] = Wrap32(int64_t{src[j]} * (int64_t{1} << shift));
}

void ComplexFft16Butterflies(int32_t* data, int32_t n, int32_t /*direction*/, const int16_t* twiddles) {
    int32_t len = n;
    for (; len > 2; len /= 4) Radix4Stage(data, n, len, twiddles);
    if (len == 2) Radix2Stage(data, n);
}

void MulInvSqrt2Int32(int32_t* data, int32_t n) {
    for (int32_t j = 0; j < n; ++j)
        data[j] = static_cast<int32_t>(FloorShift64(int64_t{data[j]} * 23170, 15));
}

void SwapPermuteInt32Complex(int32_t* data, int32_t n, const int32_t* swapTable) {
    if (n < 4) return;
    const int32_t h = n / 2;
    const int32_t* p = swapTable;
    for (; p[0] != 0; p += 2) {
        const int32_t i = 2 * (p[0] / 4), j = 2 * (p[1] / 4);
        Exchange(data, i, j);
        Exchange(data, i + 1, h + j);
        Exchange(data, h + i, j + 1);
        Exchange(data, h + i + 1, h + j + 1);
    }
    // The 0 that ended the pairs stands for index 0; the self-reversed indices follow it.
    do {
        const int32_t i = 2 * (*p / 4);
        Exchange(data, i + 1, h + i);
        ++p;
    } while (*p != 0);
}

void Int32ToInt16Shift(const int32_t* src, int16_t* dst, int32_t n, int32_t shift) {
    // Beyond 40 either way the result no longer changes for any int32 value.
    const int64_t s = Clamp64(shift, -40, 40);
    for (int32_t j = 0; j < n; ++j) {
        const int64_t x = src[j];
        if (s > 0) {
            dst[j] = Saturate16(FloorShift64(x + (int64_t{1} << (s - 1)), static_cast<int>(s)));
        } else {
            dst[j] = Saturate16(x * (int64_t{1} << Clamp64(-s, 0, 16)));
        }
    }
}

}  // namespace zel
