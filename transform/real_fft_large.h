// The real FFT's road to the large-order complex FFT (half-length orders 16 to 28, real orders
// 17 to 29): the record's tables and the two drivers, called with the half-length order (the
// record's order field holds the full real order). Each passes up the large-order FFT's status.
#ifndef ZELAC_TRANSFORM_REAL_FFT_LARGE_H
#define ZELAC_TRANSFORM_REAL_FFT_LARGE_H

#include <cstdint>

#include "transform/real_fft.h"

namespace zel {

// Writes the half-length tables from dst (the address behind the header) and sets the
// large-order fields; on success *pEnd is the end of those tables (a 64-byte boundary).
ZelStatus RealFftInitHalfLengthLarge(RealFftSpec* spec, int32_t halfOrder, const float* sineTable,
                                     int32_t sineOrder, uint8_t* dst, uint8_t** pEnd);

// Half-length transforms of 2^halfOrder complex values, scaled by the record's flags.
ZelStatus RealFftForwardHalfLengthLarge(const RealFftSpec* spec, const float* src, float* dst,
                                        int32_t halfOrder, uint8_t* work);
ZelStatus RealFftInverseHalfLengthLarge(const RealFftSpec* spec, float* buf, int32_t halfOrder,
                                        uint8_t* work);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_REAL_FFT_LARGE_H
