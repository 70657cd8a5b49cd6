// The spreading function of psychoacoustic model 2 in fixed point (zelsSpread_16s_Sfs, declared
// in frame/export_impls.h), with the three power-of-ten tables it reads.
#ifndef ZELAC_VECTOR_SPREAD_H
#define ZELAC_VECTOR_SPREAD_H

#include <cstdint>

namespace zel {

// Computes the three tables below (extended-precision powers, not a compile-time rule); the
// library entry routine calls it once while the library loads, before any export can run.
void BuildSpreadTables();

// round(2^31 * 10^((2k - 128)/10)), k = 0..63.
const int32_t* SpreadPow10CoarseTable();
// round(2^30 * 10^(j/1280)), j = 0..255.
const int32_t* SpreadPow10MidTable();
// round(2^30 * 10^(i/327680)), i = 0..255.
const int32_t* SpreadPow10FineTable();

// sqrt(w / 2^23) in Q23 for w >= 2^23 (below 2^31): quadratic seed and two Newton steps.
int64_t SpreadSqrtQ23(int64_t w);

// The spreading value in Q15 (0..32767) for the Q23 stretched distance x, within -6..12.
int16_t SpreadValue(int64_t x);

}  // namespace zel

#endif  // ZELAC_VECTOR_SPREAD_H
