// Reciprocal tables of the frequency-domain predictor's gains, built when the library loads.
//   FdpRecipMantissa[m] = 122 / (128 + m) (that is 0.953125 / (1 + m/128)) rounded to 8
//     significant bits, halves away from zero (the round16 form), m = 0..127.
//   FdpRecipExponent[e] = 2^(127 - e) for biased exponents e = 128..254, 0 for the others.
#ifndef ZELAC_AAC_FDP_TABLES_H
#define ZELAC_AAC_FDP_TABLES_H

#include <array>

namespace zel {

extern const std::array<float, 128> FdpRecipMantissa;
extern const std::array<float, 256> FdpRecipExponent;

}  // namespace zel

#endif  // ZELAC_AAC_FDP_TABLES_H
