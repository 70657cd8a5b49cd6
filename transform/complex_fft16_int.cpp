// Integer path of the 16-bit complex FFT: widening, Q14 radix-4 butterflies, the 1/sqrt 2 step,
// the swap-table permutation and the rounding narrowing.
#include "transform/complex_fft16_kernels.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

// (a p + b q) / 16384 in split form: the upper 16 bits of a and b times p and q, plus the halved
// lower 16 bits times p and q shifted down by 13 (the lowest bit of each is dropped).
inline int32_t MulQ14(int32_t a, int32_t b, int32_t p, int32_t q) {
    const int64_t high = int64_t{a >> 16} * p + int64_t{b >> 16} * q;
    const int64_t low = int64_t{(static_cast<uint32_t>(a) & 0xFFFF) >> 1} * p +
                        int64_t{(static_cast<uint32_t>(b) & 0xFFFF) >> 1} * q;
    return Wrap32(4 * high + FloorShift64(low, 13));
}

// y e^(-2 pi i k/N) with twiddle entry k = (C, S, -S, C).
inline Complex32 Rotate(Complex32 y, const int16_t* entry) {
    return {MulQ14(y.re, y.im, entry[0], entry[1]), MulQ14(y.re, y.im, entry[2], entry[3])};
}

constexpr int32_t kQ14InvSqrt2 = 11585;

void Radix4Stage(int32_t* d, int32_t n, int32_t len, const int16_t* twiddles) {
    const int32_t quarter = len / 4, eighth = len / 8, stride = n / len;
    for (int32_t b = 0; b < n; b += len) {
        for (int32_t j = 0; j < quarter; ++j) {
            const Complex32 a = GetComplex32(d, b + j), c = GetComplex32(d, b + j + 2 * quarter);
            const Complex32 e = GetComplex32(d, b + j + quarter), f = GetComplex32(d, b + j + 3 * quarter);
            const Complex32 ac = WrapAdd32(a, c), ef = WrapAdd32(e, f);
            const Complex32 A = WrapSub32(a, c), B = WrapSub32(e, f);
            const Complex32 y2 = WrapSub32(ac, ef);
            const Complex32 y1{WrapAdd32(A.re, B.im), WrapSub32(A.im, B.re)};  // A - iB
            const Complex32 y3{WrapSub32(A.re, B.im), WrapAdd32(A.im, B.re)};  // A + iB
            PutComplex32(d, b + j, WrapAdd32(ac, ef));
            if (j == 0) {
                PutComplex32(d, b + j + quarter, y2);
                PutComplex32(d, b + j + 2 * quarter, y1);
                PutComplex32(d, b + j + 3 * quarter, y3);
            } else if (j == eighth) {
                const Complex32 U = WrapAdd32(A, B), V = WrapSub32(A, B);
                const int32_t k = kQ14InvSqrt2;
                PutComplex32(d, b + j + quarter, {y2.im, WrapNeg32(y2.re)});
                PutComplex32(d, b + j + 2 * quarter, {MulQ14(U.im, V.re, k, k), MulQ14(U.re, V.im, -k, k)});
                PutComplex32(d, b + j + 3 * quarter,
                             {MulQ14(U.im, V.re, k, -k), MulQ14(U.re, V.im, -k, -k)});
            } else {
                PutComplex32(d, b + j + quarter, Rotate(y2, twiddles + 4 * (2 * j * stride)));
                PutComplex32(d, b + j + 2 * quarter, Rotate(y1, twiddles + 4 * (j * stride)));
                PutComplex32(d, b + j + 3 * quarter, Rotate(y3, twiddles + 4 * (3 * j * stride)));
            }
        }
    }
}

void Radix2Stage(int32_t* d, int32_t n) {
    for (int32_t m = 0; m < n; m += 2) {
        const Complex32 a = GetComplex32(d, m), b = GetComplex32(d, m + 1);
        PutComplex32(d, m, WrapAdd32(a, b));
        PutComplex32(d, m + 1, WrapSub32(a, b));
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
        ExchangeComplex32(data, i, j);
        ExchangeComplex32(data, i + 1, h + j);
        ExchangeComplex32(data, h + i, j + 1);
        ExchangeComplex32(data, h + i + 1, h + j + 1);
    }
    // The 0 that ended the pairs stands for index 0; the self-reversed indices follow it.
    do {
        const int32_t i = 2 * (*p / 4);
        ExchangeComplex32(data, i + 1, h + i);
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
