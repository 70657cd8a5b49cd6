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

// The result for a magnitude a = 1..15 at q = ceil(e / 4), r = 4q - e: the small table's entry
// shifted right by 25 - q (a < 4; 0 once the shift exceeds 31) or 22 - q (capped at 31), the
// shifts stopping at 0.
inline int32_t AacInvQuantSmallMagnitude(int32_t a, int32_t q, int32_t r) {
    if (a < 4) {
        const int32_t sh = 25 - q < 0 ? 0 : 25 - q;
        return sh > 31 ? 0 : kAacInvQuant.small[r][a] >> sh;
    }
    const int32_t sh = 22 - q < 0 ? 0 : 22 - q;
    return kAacInvQuant.small[r][a] >> (sh > 31 ? 31 : sh);
}

// Those results for the magnitudes 0..15 (entry 0 is 0) at one scale, with byte k of each entry
// in plane[k] for lookups by byte shuffles.
struct AacInvQuantSmallRow {
    int32_t y[16];
    alignas(16) uint8_t plane[4][16];
};
// The row of q and r (0..3). Rows depend on q only within -9..25 (the shifts stop at 0 above and
// exceed 30 below, making every entry 0), so q is clamped to that range; built when the library
// loads.
const AacInvQuantSmallRow& AacInvQuantSmallRowAt(int32_t q, int32_t r);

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
