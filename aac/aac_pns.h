// Perceptual noise substitution: normalised pseudo-random noise scaled to a band's energy.
#ifndef ZELAC_AAC_AAC_PNS_H
#define ZELAC_AAC_AAC_PNS_H

#include <cstdint>

namespace zel {

// PnsNoiseScale.v[n] = round(2^64 / (10^10 sqrt(n))) for n = 1..96, entry 0 = 0 (built when the
// library loads).
struct AacPnsNoiseScale {
    int32_t v[97];
};
extern const AacPnsNoiseScale PnsNoiseScale;
// 2^(j/4) 2^30 for j = 0..3; entry 1 is one below the rounded value, kept so that streams decode
// identically.
extern const int32_t PnsGainQ30[4];

// The band energy's normalisation: m := E doubled k times until it reaches 2^30; 0 gives m = k = 0.
void AacNormalize30(uint32_t e, uint32_t* pM, int32_t* pK);

// About 2^30 sqrt(2^31 / m) for m in [2^30, 2^31).
int32_t AacInvSqrt30(uint32_t m);

// n lines (1..96) of noise from *seed (advanced by n steps), normalised to a total energy of
// about 2^62; a band whose energy sum is 0 is left at 0.
void AacNoiseFill(int32_t* x, int32_t n, uint32_t* seed);

// The gain of noise energy c: bits 20..51 of 2^((c >> 2) mod 32) x PnsGainQ30[c & 3] as int32.
int32_t AacPnsGain(uint16_t c);

}  // namespace zel

#endif  // ZELAC_AAC_AAC_PNS_H
