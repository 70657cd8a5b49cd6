// Stand-ins for the cache-blocked large-order FFT until it is built.
#include "frame/status.h"
#include "transform/fft_large.h"

namespace zel {

// Neither the spec nor the table buffer is touched, so the status is the only result.
ZelStatus LargeFftInitNotBuilt(FftSpecHeader*, int32_t, const float*, int32_t, uint8_t*) {
    return StatusNotImplemented;
}

// The output buffer stays unwritten; a caller has to check the status before reading it.
ZelStatus ComplexFftForwardLargeNotBuilt(const FftSpecHeader*, const float*, float*, int32_t,
                                         uint8_t*) {
    return StatusNotImplemented;
}

ZelStatus ComplexFftInverseLargeNotBuilt(const FftSpecHeader*, const float*, float*, int32_t,
                                         uint8_t*) {
    return StatusNotImplemented;
}

// As in the interleaved forms, both output arrays keep their old contents.
ZelStatus SplitComplexFftForwardLargeNotBuilt(const FftSpecHeader*, const float*, const float*,
                                              float*, float*, int32_t, uint8_t*) {
    return StatusNotImplemented;
}

}  // namespace zel
