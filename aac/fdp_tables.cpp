// The predictor's reciprocal tables from exact integer arithmetic (no dependence on the
// floating-point environment at load time).
#include "aac/fdp_tables.h"

#include <cmath>
#include <cstdint>

namespace zel {
namespace {

// 122 / d rounded to 8 significant bits, ties up, for 128 <= d <= 255: the quotient lies in
// [0.25, 1), so its first significant bit has weight 2^-1 or 2^-2.
float RoundedQuotient(int32_t d) {
    const int32_t shift = 122 * 2 >= d ? 8 : 9;  // 122/d >= 1/2: 8 bits below 2^0, else 9
    const int64_t q = ((int64_t{122} << (shift + 1)) + d) / (2 * d);  // floor(122 2^shift / d + 1/2)
    return std::ldexp(static_cast<float>(q), -shift);
}

std::array<float, 128> BuildMantissa() {
    std::array<float, 128> t{};
    for (int32_t m = 0; m < 128; ++m) t[m] = RoundedQuotient(128 + m);
    return t;
}

std::array<float, 256> BuildExponent() {
    std::array<float, 256> t{};
    for (int32_t e = 128; e <= 254; ++e) t[e] = std::ldexp(1.0f, 127 - e);
    return t;
}

}  // namespace

const std::array<float, 128> FdpRecipMantissa = BuildMantissa();
const std::array<float, 256> FdpRecipExponent = BuildExponent();

}  // namespace zel
