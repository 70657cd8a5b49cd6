#include "vector/power_tables.h"

#include "vector/exact_root.h"

namespace zel {

namespace {

struct Pow34Tables {
    Pow34Mantissa mantissa[128] = {};
    int16_t fraction[256] = {};
    uint16_t exponent[4] = {};
};

// ceil(16384 * (1 + i/32768)^(3/4) + 1/4): with y^4 = 2^11 * (32768 + i)^3 this is the smallest n
// with 4n - 1 >= 4y, found from the exact ceiling of the fourth root of 4^4 * y^4.
constexpr int16_t FractionEntry(int i) {
    const Uint128 base = 32768 + i;
    const Uint128 x = (Uint128{1} << 19) * base * base * base;
    uint64_t c = FloorRoot(x, 4);
    if (PowerAtMost(c, 4, x - 1)) ++c;  // now the ceiling of the root
    return static_cast<int16_t>((c + 4) / 4);
}

constexpr Pow34Tables BuildPow34Tables() {
    Pow34Tables t;
    for (int m = 128; m < 256; ++m) {
        const Uint128 cube = Uint128(m) * m * m;
        t.mantissa[m - 128].p = static_cast<uint16_t>(RoundRoot(cube << 40, 4));
        t.mantissa[m - 128].q = static_cast<uint16_t>(((1u << 23) + m) / (2u * m));
    }
    for (int i = 0; i < 256; ++i) t.fraction[i] = FractionEntry(i);
    t.exponent[0] = 65535;  // 65536 would not fit the 16-bit entry
    for (int j = 1; j < 4; ++j) {
        t.exponent[j] = static_cast<uint16_t>(RoundRoot(Uint128{1} << (64 - j), 4));
    }
    return t;
}

constexpr Pow34Tables kPow34 = BuildPow34Tables();
static_assert(kPow34.mantissa[0].p == 38968 && kPow34.mantissa[0].q == 32768);
static_assert(kPow34.mantissa[127].p == 65344 && kPow34.mantissa[127].q == 16448);
static_assert(kPow34.fraction[0] == 16385 && kPow34.fraction[1] == 16385);
static_assert(kPow34.fraction[3] == 16386 && kPow34.fraction[255] == 16480);
static_assert(kPow34.exponent[1] == 55109 && kPow34.exponent[2] == 46341 &&
              kPow34.exponent[3] == 38968);

constexpr int32_t kScaleQ30[4] = {
    static_cast<int32_t>(FloorRoot(Uint128{1} << 120, 4)),
    static_cast<int32_t>(FloorRoot(Uint128{1} << 121, 4)),
    static_cast<int32_t>(FloorRoot(Uint128{1} << 122, 4)),
    static_cast<int32_t>(FloorRoot(Uint128{1} << 123, 4)),
};
static_assert(kScaleQ30[0] == 0x40000000 && kScaleQ30[1] == 0x4C1BF828 &&
              kScaleQ30[2] == 0x5A827999 && kScaleQ30[3] == 0x6BA27E65);

constexpr int32_t kPolyScaleQ31[3] = {
    static_cast<int32_t>(FloorRoot(Uint128{1} << 92, 3)),  // 2^31 * 2^(-1/3)
    static_cast<int32_t>(FloorRoot(Uint128{1} << 91, 3)),  // 2^31 * 2^(-2/3)
    0x7FFFFFFF,
};
static_assert(kPolyScaleQ31[0] == 0x6597FA94 && kPolyScaleQ31[1] == 0x50A28BE6);

constexpr uint32_t kPolyCoefficients[8] = {0xE4B9115A, 0x562F89DE, 0x869EACD7, 0x65CB31EC,
                                           0xC4E02D07, 0x1FEEBC56, 0x079A1F60, 0xFFE762C9};

// floor(u * w / 2^32) of the exact product.
constexpr int32_t MulHigh(int32_t u, int32_t w) {
    return static_cast<int32_t>(FloorShift(int64_t{u} * w, 32));
}

constexpr int32_t WrapAdd(int32_t a, uint32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + b);
}

// k^(4/3) correctly rounded to single precision. y = k^(4/3) lies in [2^e, 2^(e+1)); the 25-bit
// value floor(y * 2^(24-e)) is an exact cube root, and its last bit decides the rounding (a
// midpoint would make y rational, hence an integer, hence exact: no ties). The rounded
// mantissa (at most 2^24) times 2^(e-23) is exact.
constexpr float Pow43Float(int k) {
    if (k == 0) return 0.0f;
    const Uint128 k4 = Uint128(k) * k * k * k;
    const int e = (BitLength(k4) - 1) / 3;  // 2^(3e) <= k^4 < 2^(3e + 3)
    const uint64_t t = FloorRoot(k4 << (3 * (24 - e)), 3);
    const uint64_t mantissa = (t >> 1) + (t & 1);
    return static_cast<float>(mantissa) * PowerOfTwoFloat(e - 23);
}

// About 4096 * k^(4/3) from a degree-7 polynomial, for 128 <= k <= kPow43PolyLast.
constexpr int32_t Pow43PolyValue(int32_t k) {
    const int bits = BitLength(static_cast<Uint128>(k));
    const int d = bits >= 14 ? 0 : 14 - bits;  // doublings that bring w into [8192, 16384)
    const int32_t w = k << d;
    const int32_t v = w * (1 << 17);  // Q31 form of w / 2^14, in [2^30, 2^31)
    int32_t t = static_cast<int32_t>(kPolyCoefficients[0]);
    for (int i = 1; i < 8; ++i) t = WrapAdd(MulHigh(t, v), kPolyCoefficients[i]);
    t = static_cast<int32_t>(static_cast<uint32_t>(t) * 16u);
    const int32_t r = MulHigh(t, kPolyScaleQ31[d % 3]);
    return static_cast<int32_t>(FloorShift(int64_t{2} * r, (1 + 4 * d) / 3));
}

struct Pow43FloatTable {
    float t[kPow43FloatLast + 1] = {};
};
struct Pow43Q12Table {
    int32_t t[kPow43Q12Size] = {};
};

constexpr Pow43FloatTable BuildPow43FloatTable() {
    Pow43FloatTable f;
    for (int k = 0; k <= kPow43FloatLast; ++k) f.t[k] = Pow43Float(k);
    return f;
}

constexpr Pow43Q12Table BuildPow43Q12Table() {
    Pow43Q12Table q;
    for (int k = 1; k < 128; ++k) {
        const Uint128 k4 = Uint128(k) * k * k * k;
        q.t[k] = static_cast<int32_t>(FloorRoot(k4 << 36, 3));  // floor(4096 * k^(4/3))
    }
    for (int k = 128; k < kPow43Q12Size; ++k) q.t[k] = Pow43PolyValue(k);
    return q;
}

// Built by the compiler (two evaluations, each within the compilers' default budgets): no
// export computes or waits for them.
constexpr Pow43FloatTable kPow43Float = BuildPow43FloatTable();
constexpr Pow43Q12Table kPow43Q12 = BuildPow43Q12Table();
static_assert(kPow43Float.t[1] == 1.0f && kPow43Float.t[8] == 16.0f);
static_assert(kPow43Float.t[8000] == 160000.0f && kPow43Q12.t[1] == 4096 && kPow43Q12.t[0] == 0);

}  // namespace

const Pow34Mantissa* Pow34MantissaTable() { return kPow34.mantissa; }
const int16_t* Pow34FractionTable() { return kPow34.fraction; }
const uint16_t* Pow34ExponentTable() { return kPow34.exponent; }
const float* Pow43TableFloat() { return kPow43Float.t; }
const int32_t* Pow43TableQ12() { return kPow43Q12.t; }
const int32_t* Pow43ScaleQ30() { return kScaleQ30; }
const int32_t* Pow43PolyScaleQ31() { return kPolyScaleQ31; }

int32_t Pow43Poly(int32_t k) { return Pow43PolyValue(k); }

}  // namespace zel
