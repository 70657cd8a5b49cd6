// Constant tables of the audio power laws, each built from its closed rule at compile time.
#ifndef ZELAC_VECTOR_POWER_TABLES_H
#define ZELAC_VECTOR_POWER_TABLES_H

#include <cstdint>

namespace zel {

// 3/4 power of a normalised 16-bit magnitude, for mantissas m = 128..255 (index m - 128):
// p = round(1024 * m^(3/4)), q = round(2^22 / m).
struct Pow34Mantissa {
    uint16_t p;
    uint16_t q;
};
constexpr int kPow34MantissaFirst = 128;
const Pow34Mantissa* Pow34MantissaTable();  // 128 entries

// R[i] = ceil(16384 * (1 + i/32768)^(3/4) + 1/4), i = 0..255: the Q14 correction factor.
const int16_t* Pow34FractionTable();

// E[j] = round(65536 * 2^(-j/4)) for j = 1..3, and 65535 for j = 0.
const uint16_t* Pow34ExponentTable();

// F[k] = k^(4/3) correctly rounded to single precision, k = 0..kPow43FloatLast.
constexpr int kPow43FloatLast = 8206;
const float* Pow43TableFloat();

// G[k], about 4096 * k^(4/3): floor of the exact value for k < 128, Pow43Poly(k) above;
// k = 0..kPow43Q12Size-1.
constexpr int kPow43Q12Size = 8192;
const int32_t* Pow43TableQ12();

// floor(2^30 * 2^(j/4)), j = 0..3.
const int32_t* Pow43ScaleQ30();

// 2^(-1/3), 2^(-2/3) and 1 in Q31 (the last as 0x7FFFFFFF).
const int32_t* Pow43PolyScaleQ31();

// About 4096 * k^(4/3) from a degree-7 polynomial, for 128 <= k <= kPow43PolyLast.
constexpr int kPow43PolyLast = 16383;
int32_t Pow43Poly(int32_t k);

}  // namespace zel

#endif  // ZELAC_VECTOR_POWER_TABLES_H
