// Conversion of a double to int32 by the processor (cvtsd2si) under the caller's rounding mode:
// round to nearest even unless the caller changed MXCSR; a value outside the int32 range (or NaN)
// gives INT32_MIN. The rounding control is neither read nor changed here.
#ifndef ZELAC_MP3_ROUND_UNDER_MODE_H
#define ZELAC_MP3_ROUND_UNDER_MODE_H

#include <emmintrin.h>

#include <cstdint>

namespace zel {

inline int32_t RoundUnderMode(double v) { return _mm_cvtsd_si32(_mm_set_sd(v)); }

// RoundUnderMode of the four values (lo, hi) at once (cvtpd2dq converts alike).
inline __m128i RoundUnderMode4(__m128d lo, __m128d hi) {
    return _mm_unpacklo_epi64(_mm_cvtpd_epi32(lo), _mm_cvtpd_epi32(hi));
}

}  // namespace zel

#endif  // ZELAC_MP3_ROUND_UNDER_MODE_H
