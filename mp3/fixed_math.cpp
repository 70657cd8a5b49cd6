// The encoder's integer routines. Products are formed in 64 bits (unsigned where the operands are
// unsigned, low 64 bits kept); signed right shifts are arithmetic; left shifts go through
// unsigned words, so negative values and wide counts stay defined.
#include "mp3/fixed_math.h"

#include "transform/fixed_arith.h"

namespace zel {
namespace {

inline uint32_t Hi32(uint64_t p) {
    return static_cast<uint32_t>(p >> 32);
}
inline uint32_t Low32(int64_t v) {
    return static_cast<uint32_t>(v);
}
// v 2^n in 64-bit two's complement, 0 <= n < 64.
inline int64_t Shl64(int64_t v, int n) {
    return static_cast<int64_t>(static_cast<uint64_t>(v) << n);
}
// Wrapping 64-bit product and sum.
inline int64_t Mul64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

}  // namespace

// NormShift yields 0 to 30, so it can index these 31 entries directly.
const int32_t PowTonalityTableQ16[31] = {65536, 57524, 50491, 44318, 38900, 34144, 29970, 26306,
                                         23090, 20267, 17789, 15614, 13705, 12030, 10570, 9268,
                                         8135,  7140,  6267,  5501,  4829,  4238,  3720,  3265,
                                         2866,  2516,  2208,  1938,  1701,  1493,  1311};

int32_t NormShift(uint32_t v) {
    // __builtin_clz is undefined for 0, so zero must be answered before it.
    if (v == 0) return 30;
    const int32_t zeros = __builtin_clz(v);
    return zeros == 0 ? 0 : zeros - 1;
}

ZelStatus Normalize64(uint32_t hi, uint32_t lo, uint32_t* mantissa, int32_t* shift) {
    if (hi != 0) {
        // The top s bits of lo fill the space the shift opens; s == 0 is split off because
        // shifting lo by 32 would be undefined.
        const int32_t s = NormShift(hi);
        *mantissa = s == 0 ? hi : (hi << s) | (lo >> (32 - s));
        *shift = s;
    } else if (lo & 0x80000000u) {
        *mantissa = lo >> 1;
        *shift = 31;
    } else {
        // For lo = 1, t is 30, giving mantissa 2^30 and shift 62, and 2^30 2^(32 - 62) = 1.
        const int32_t t = NormShift(lo);
        *mantissa = lo << t;
        *shift = t + 32;
    }
    return StatusOk;
}

ZelStatus ReciprocalMantissa(uint32_t m, uint32_t* r, int32_t* shift) {
    const int32_t s = NormShift(m);
    const uint32_t x = m << s;
    const uint32_t x2 = Hi32(uint64_t{x} * x);
    const uint32_t x3 = Hi32(uint64_t{x2} * x);
    // A cubic fit to 2^61 / x on the normalised range; for m = 1, x is 2^30, r comes out near 2^31
    // and shift is 30.
    const uint64_t a = (uint64_t{189646461} << 32) + uint64_t{1438104507} * x2 -
                       uint64_t{965766563} * x3 - uint64_t{790041808} * x;
    *r = Low32(static_cast<int64_t>(a) >> 27);
    *shift = s;
    return StatusOk;
}

ZelStatus Log2Q14(uint32_t x, int32_t* exponent, int32_t* fraction) {
    const int32_t s = NormShift(x);
    const int64_t m = static_cast<int32_t>(x << s) >> 16;
    // With m in [2^14, 2^15), the quadratic approximates the fraction alone. For x = 1, m is 16384
    // and f is 148, or about 0.009 where the exact answer is 0.
    const int64_t f =
        (int64_t{-27019} * 16384 + int64_t{-5520} * ((m * m) >> 14) + 32687 * m) >> 14;
    *exponent = static_cast<int16_t>(30 - s);
    *fraction = static_cast<int16_t>(static_cast<uint16_t>(f));
    return StatusOk;
}

ZelStatus PowTonalityQ16(int32_t x, int32_t* y) {
    const int32_t s = NormShift(static_cast<uint32_t>(x));
    const uint32_t xs = static_cast<uint32_t>(x) << s;
    const int64_t x2 = static_cast<int32_t>(Hi32(uint64_t{xs} * xs));
    // The polynomial covers only the power 0.18813 of the normalised xs. Multiplying by the
    // unshifted x supplies the remaining power 1, and the table entry undoes the normalisation by
    // s.
    const int64_t p = (int64_t{22631} * 2147483648LL - 8791 * x2 + int64_t{14513} * xs) >> 14;
    const int64_t q = HighWord64(Mul64(x, p));
    *y = static_cast<int32_t>(Low32((q * PowTonalityTableQ16[s]) >> 16));
    return StatusOk;
}

ZelStatus Sqrt64Fixed(uint32_t hi, uint32_t lo, int32_t* y) {
    uint32_t x = 0;
    int32_t s = 0;
    Normalize64(hi, lo, &x, &s);
    const int64_t x2 = static_cast<int32_t>(Hi32(uint64_t{x} * x));
    int64_t root = int64_t{-13008} * x2 + int64_t{28828} * x;
    // Left out for zero, so that the root is exactly 0; with it, y would be 14.
    if (x != 0) root += int64_t{10409} * 2147483648LL;
    root >>= 15;
    // An even s leaves an odd power of two under the root, hence the factor sqrt(2), 23170 / 2^14.
    if ((s & 1) == 0) root = (23170 * root) >> 14;
    const int32_t n = (s >> 1) - 5;
    // Inputs below 2^52 have s >= 11, so n >= 0. For x = 1, s is 62, n is 26 and y is 32.
    if (n >= 0) {
        *y = static_cast<int32_t>(Low32(root >> n));
    } else {
        *y = -n > 31 ? 0 : static_cast<int32_t>(Low32(Shl64(root, -n)));
    }
    return StatusOk;
}

}  // namespace zel
