// Four-lane helpers of the float filterbank kernels: the FFT layer's unaligned load and store,
// lane reversal, and the even or odd lanes of two vectors.
#ifndef ZELAC_QMF_SBR_FLOAT_LANES_H
#define ZELAC_QMF_SBR_FLOAT_LANES_H

#include <xmmintrin.h>

#include "transform/fft_simd.h"

namespace zel::qmflanes {

using fftsimd::Load;
using fftsimd::Store;
using fftsimd::V;

// (v3, v2, v1, v0)
inline V Reverse(V v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}
// (a0, a2, b0, b2)
inline V Evens(V a, V b) {
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
}
// (a1, a3, b1, b3)
inline V Odds(V a, V b) {
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

}  // namespace zel::qmflanes

#endif  // ZELAC_QMF_SBR_FLOAT_LANES_H
