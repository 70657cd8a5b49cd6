// Exact integer helpers of the fixed-point transforms: wrapping 32-bit arithmetic, high words of
// 64-bit products, rounding shifts and saturation, all free of signed overflow.
#ifndef ZELAC_TRANSFORM_FIXED_ARITH_H
#define ZELAC_TRANSFORM_FIXED_ARITH_H

#include <cstdint>

namespace zel {

// Two's complement wrap of a 64-bit value to 32 bits.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

inline int32_t WrapAdd32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapNeg32(int32_t a) { return WrapSub32(0, a); }
// a * 2^n reduced to 32 bits (0 <= n < 32).
inline int32_t WrapShl32(int32_t a, int n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << n); }

// floor(v / 2^n) for 0 <= n < 64: an arithmetic shift.
inline int64_t FloorShift64(int64_t v, int n) { return v >> n; }

// |v| as an unsigned word (exact for INT32_MIN too).
inline uint32_t MagnitudeU32(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// floor(v / 2^32): the high word of a 64-bit value.
inline int32_t HighWord64(int64_t v) { return static_cast<int32_t>(FloorShift64(v, 32)); }

// hi(a, b) = floor(a b / 2^32), the high word of the 64-bit product.
inline int32_t HighWord(int32_t a, int32_t b) {
    return static_cast<int32_t>(FloorShift64(int64_t{a} * b, 32));
}

// floor((a*b + c*d) / 2^32): the two 32x32-bit products summed in 64 bits, high word kept.
inline int32_t HighOfProductSum(int32_t a, int32_t b, int32_t c, int32_t d) {
    const uint64_t sum = static_cast<uint64_t>(int64_t{a} * b) + static_cast<uint64_t>(int64_t{c} * d);
    return static_cast<int32_t>(FloorShift64(static_cast<int64_t>(sum), 32));
}

inline int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline int16_t Saturate16(int64_t v) { return static_cast<int16_t>(Clamp64(v, -32768, 32767)); }

// A complex value of interleaved int32 data (element e at words 2e, 2e + 1), and its wrapping sums.
struct Complex32 {
    int32_t re;
    int32_t im;
};

inline Complex32 GetComplex32(const int32_t* d, int32_t e) { return {d[2 * e], d[2 * e + 1]}; }
inline void PutComplex32(int32_t* d, int32_t e, Complex32 v) {
    d[2 * e] = v.re;
    d[2 * e + 1] = v.im;
}
inline void ExchangeComplex32(int32_t* d, int32_t e, int32_t f) {
    const Complex32 t = GetComplex32(d, e);
    PutComplex32(d, e, GetComplex32(d, f));
    PutComplex32(d, f, t);
}
inline Complex32 WrapAdd32(Complex32 a, Complex32 b) {
    return {WrapAdd32(a.re, b.re), WrapAdd32(a.im, b.im)};
}
inline Complex32 WrapSub32(Complex32 a, Complex32 b) {
    return {WrapSub32(a.re, b.re), WrapSub32(a.im, b.im)};
}

}  // namespace zel

#endif  // ZELAC_TRANSFORM_FIXED_ARITH_H
