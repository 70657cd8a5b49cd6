// Large-order complex FFT (orders 16 to 28): the decomposition table and the size terms that the
// record sizes add up. The cache-blocked drivers and their table builder are not built yet: the
// functions named ...NotBuilt stand in for them and return StatusNotImplemented.
#ifndef ZELAC_TRANSFORM_FFT_LARGE_H
#define ZELAC_TRANSFORM_FFT_LARGE_H

#include <cstdint>

#include "transform/complex_fft.h"

namespace zel {

constexpr int32_t kLargeFftMinOrder = 16;

// Indexed by order - 16 for orders 16 to 30 (29 and 30 repeat 28): the bits split off as rows,
// b, and the order of a column block, B.
struct LargeFftSplit {
    int32_t rowBits;
    int32_t blockOrder;
};
extern const LargeFftSplit LargeFftSplitTables[15];

// Specification, init and work terms of an order 16 to 28 (the init term is always 0).
void LargeFftGetSize(int32_t order, int32_t* pSpec, int32_t* pInit, int32_t* pWork);

// The level terms of a second level (orders 16 to 20).
void LargeFftGetSizeLevel(int32_t order, int32_t* pSpec, int32_t* pInit, int32_t* pWork);

// Stand-ins for the table builder and the three drivers.
ZelStatus LargeFftInitNotBuilt(FftSpecHeader* spec, int32_t order, const float* sineTable,
                               int32_t sineOrder, uint8_t* dst);
ZelStatus ComplexFftForwardLargeNotBuilt(const FftSpecHeader* spec, const float* src, float* dst,
                                         int32_t order, uint8_t* work);
ZelStatus ComplexFftInverseLargeNotBuilt(const FftSpecHeader* spec, const float* src, float* dst,
                                         int32_t order, uint8_t* work);
ZelStatus SplitComplexFftForwardLargeNotBuilt(const FftSpecHeader* spec, const float* srcRe,
                                              const float* srcIm, float* dstRe, float* dstIm,
                                              int32_t order, uint8_t* work);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_FFT_LARGE_H
