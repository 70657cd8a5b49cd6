// Kernels of zelsJoin_32f16s_D2L: float channel rows to interleaved 16-bit PCM.
//
// Every kernel rounds to nearest, ties to even, and saturates to -32768..32767. All but the
// stereo kernel of the j5 variant first limit each value to at most 32767.0 with minps, whose
// second operand wins for a NaN, so a NaN gives 32767 there. The kernels are unchecked: rows and
// pDst are valid, len >= 1. Each sets nearest rounding for its work and gives the caller's
// rounding control back (NearestRoundingScope), except where noted.
#ifndef ZELAC_VECTOR_JOIN_KERNELS_H
#define ZELAC_VECTOR_JOIN_KERNELS_H

#include <emmintrin.h>

#include <cstdint>

#include "vector/unaligned.h"

namespace zel {

// Four samples to four int32 lanes: at most 32767.0 (NaN included), then rounded by MXCSR.
inline __m128i JoinLanes(__m128 x) { return _mm_cvtps_epi32(_mm_min_ps(x, _mm_set1_ps(32767.0f))); }

// One sample by the same steps as JoinLanes, narrowed with saturation.
inline int16_t JoinSample(float x) {
    const __m128i v = JoinLanes(_mm_set_ss(x));
    return int16_t(_mm_cvtsi128_si32(_mm_packs_epi32(v, v)));
}

// Frame f of nChannels rows, one sample at a time.
inline void JoinFrame(const float* const* rows, int32_t nChannels, int64_t f, int16_t* pDst) {
    int16_t* frame = pDst + f * nChannels;
    for (int32_t c = 0; c < nChannels; ++c) StoreElem(frame, c, JoinSample(LoadElem(rows[c], f)));
}

namespace q5 {
// Two rows anywhere; NaN gives 32767.
void JoinStereoKernel(const float* const* pSrc, int32_t len, int16_t* pDst);
}  // namespace q5

namespace j5 {
// Two rows anywhere; converts without the upper limit and repairs invalid conversions in a
// second pass when the invalid flag says so: NaN gives 0. Puts back the caller's rounding
// control, invalid-operation mask and invalid-operation flag.
void JoinStereoKernel(const float* const* pSrc, int32_t len, int16_t* pDst);
}  // namespace j5

// Back-to-back rows (pSrc[c] == pSrc[0] + c * len), N = 3..7. Returns 1 when it did the work,
// 0 when it declined (len not a multiple of its step, pSrc[0] not 16-byte aligned, rows not
// back to back, or pDst not 16-byte aligned for N = 3, 4, 6); a declining kernel writes nothing
// and leaves MXCSR alone. Steps: 8 frames for N = 3, 4 frames otherwise.
template <int N>
int32_t JoinContiguousKernel(const float* const* pSrc, int32_t len, int16_t* pDst);

// Back-to-back rows, 8 or more channels: len a multiple of 4, pSrc[0] 16-byte aligned.
int32_t JoinContiguousKernel(const float* const* pSrc, int32_t nChannels, int32_t len,
                             int16_t* pDst);

// Rows anywhere, N = 3..6.
template <int N>
void JoinGeneralKernel(const float* const* pSrc, int32_t len, int16_t* pDst);

// Rows anywhere, 7 or more channels.
void JoinManyChannelsKernel(const float* const* pSrc, int32_t nChannels, int32_t len,
                            int16_t* pDst);

}  // namespace zel

#endif  // ZELAC_VECTOR_JOIN_KERNELS_H
