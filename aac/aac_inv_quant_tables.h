// Tables of AAC inverse quantisation and intensity stereo.
#ifndef ZELAC_AAC_AAC_INV_QUANT_TABLES_H
#define ZELAC_AAC_AAC_INV_QUANT_TABLES_H

#include <cstdint>

namespace zel {

// Built when the library loads by their rounding rules, round to nearest:
// InvQuantSmall[r][a]: a^(4/3) 2^(-r/4) in Q28 for a = 1..3 (the Q28 part) and in Q25 for
// a = 4..15 (the Q25 part); entry 0 is 0.
// InvQuantMidTable[a]: a^(4/3) in Q23 for a = 16..63 and in Q21 for a = 64..128; lower entries 0.
struct AacInvQuantTables {
    int32_t small[4][16];
    int32_t mid[129];
};
extern const AacInvQuantTables kAacInvQuant;

// round(2^31 2^(-r/4)), the first saturated.
extern const int32_t InvQuantFracGain[4];
// c7 .. c1, then c0, of the 4/3-power polynomial on [2^30, 2^31).
extern const int32_t InvQuantPowCoef[8];
// By the normalisation count s = 1..6 (entry 0 unused): Q31 gains and shifts.
extern const int32_t InvQuantOctaveGain[7];
extern const int32_t InvQuantOctaveShift[7];
// round(2^30 0.5^(i/4)) for i = -3..7 at index i + 3.
extern const int32_t IntensityScaleQ30[11];

}  // namespace zel

#endif  // ZELAC_AAC_AAC_INV_QUANT_TABLES_H
