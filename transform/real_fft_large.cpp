// Large half-length transforms of the real FFT, through the entry points of fft_large.h. Until
// the cache-blocked FFT is built those report StatusNotImplemented, and so do real orders 17 up.
#include "transform/real_fft_large.h"

#include "frame/status.h"
#include "transform/fft_large.h"

namespace zel {

ZelStatus RealFftInitHalfLengthLarge(RealFftSpec* spec, int32_t halfOrder, const float* sineTable,
                                     int32_t sineOrder, uint8_t* dst, uint8_t** pEnd) {
    // The stand-in reports no end of its tables, so it can never finish a record.
    const ZelStatus st = LargeFftInitNotBuilt(spec, halfOrder, sineTable, sineOrder, dst);
    *pEnd = nullptr;
    return st != StatusOk ? st : StatusNotImplemented;
}

ZelStatus RealFftForwardHalfLengthLarge(const RealFftSpec* spec, const float* src, float* dst,
                                        int32_t halfOrder, uint8_t* work) {
    return ComplexFftForwardLargeNotBuilt(spec, src, dst, halfOrder, work);
}

ZelStatus RealFftInverseHalfLengthLarge(const RealFftSpec* spec, float* buf, int32_t halfOrder,
                                        uint8_t* work) {
    return ComplexFftInverseLargeNotBuilt(spec, buf, buf, halfOrder, work);
}

}  // namespace zel
