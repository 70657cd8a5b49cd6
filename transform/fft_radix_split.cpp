// Radix-4 kernels on separate real and imaginary arrays; the stages always run in work.
#include "transform/fft_radix.h"
#include "transform/fft_radix_stages.h"

namespace zel {

using namespace fftradix;

void SplitComplexFftForwardPermuted(const float* srcRe, const float* srcIm, float* dstRe,
                                    float* dstIm, int32_t n, const float* twiddles,
                                    const int32_t* bitRev, float* work) {
    RunPermuted<false>(SplitData<const float>{srcRe, srcIm}, QuadData{work},
                       SplitData<float>{dstRe, dstIm}, n, twiddles, bitRev);
}

void SplitComplexFftForwardInPlace(float* re, float* im, int32_t n, const float* twiddles,
                                   float* work) {
    const SplitData<float> data{re, im};
    RunInPlace<false>(data, QuadData{work}, data, n, twiddles);
}

}  // namespace zel
