// Temporal noise shaping: the all-pole decoder filter and the all-zero encoder filter over the
// coded frequency regions of each window.
#ifndef ZELAC_AAC_AAC_TNS_H
#define ZELAC_AAC_AAC_TNS_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// TNS_MAX_BANDS by sampling index: [i][0] long windows, [i][1] short windows.
extern const int32_t TnsMaxBands[12][2];

// round(2^31 sin(c / f)) for c = -8..7 at [res - 3][c + 8], f = (2^(res-1) -+ 1/2) / (pi/2) for
// c >= 0 and c < 0 (built when the library loads).
struct AacTnsCoefTable {
    int32_t v[2][16];
};
extern const AacTnsCoefTable TnsCoefQ31;

// Direct-form coefficients a[0..order-1] (a_1..a_p) and their fraction bits *q from order
// (1..12) indices of resolution res (3 or 4); StatusAacBadTnsCoef for an index outside -8..7.
// The decoder's and the encoder's conversions are the same.
ZelStatus AacTnsDecodeLpc(const int8_t* coef, int32_t order, int32_t res, int32_t* a, int32_t* q);
ZelStatus AacTnsEncodeLpc(const int8_t* coef, int32_t order, int32_t res, int32_t* a, int32_t* q);

// In place over size lines from x[0] with stride step (+1 or -1), state cleared first.
void AacTnsArFilter(int32_t* x, int32_t size, int32_t step, const int32_t* a, int32_t order, int32_t q);
void AacTnsMaFilter(int32_t* x, int32_t size, int32_t step, const int32_t* a, int32_t order, int32_t q);

}  // namespace zel

#endif  // ZELAC_AAC_AAC_TNS_H
