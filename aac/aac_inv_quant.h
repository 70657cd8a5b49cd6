// Inverse quantisation and the stereo kernels of the AAC spectral tools.
#ifndef ZELAC_AAC_AAC_INV_QUANT_H
#define ZELAC_AAC_AAC_INV_QUANT_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// Each nonzero value x of x[0..n-1] becomes sign(x) |x|^(4/3) 2^(e/4) 8 in fixed point;
// StatusAacBadQuantValue at the first magnitude above 8191, the values before it converted.
ZelStatus AacInvQuantBand(int32_t* x, int32_t n, int32_t e);

// The result for one magnitude a (1..8191) at e, computed on its own: what AacInvQuantBand gives
// a positive value (it takes magnitudes below 16 from rows built with this per scale).
int32_t AacDequantiseMagnitude(int32_t a, int32_t e);

// R[i] = sign x L[i] x 0.5^(p/4) (sign +1 or -1), for every position p.
void AacIntensityScale(const int32_t* L, int32_t* R, int32_t n, int32_t sign, int32_t p);

// a[i], b[i] := a[i] + b[i], a[i] - b[i], wrapping in 32 bits.
void AacMsButterfly(int32_t* a, int32_t* b, int32_t n);

}  // namespace zel

#endif  // ZELAC_AAC_AAC_INV_QUANT_H
