// Conversions of doubles to int32 by the processor (cvtsd2si, cvtpd2dq) under the caller's
// rounding mode: round to nearest even unless the caller changed MXCSR. The rounding control is
// neither read nor changed here.
//
// RoundUnderMode gives INT32_MIN for a value outside the int32 range (or NaN), as the processor
// does. RoundSaturateUnderMode first lowers values above INT32_MAX to INT32_MAX, so that they
// convert to the upper rail; values below the range already give INT32_MIN, the lower rail. No
// value that rounds into the range changes.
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

constexpr double kInt32MaxDouble = 2147483647.0;  // exact; converts to INT32_MAX in every mode

// min with the bound as the first operand: a NaN stays NaN (and converts to INT32_MIN).
inline int32_t RoundSaturateUnderMode(double v) {
    return _mm_cvtsd_si32(_mm_min_sd(_mm_set_sd(kInt32MaxDouble), _mm_set_sd(v)));
}

inline __m128d ClampToInt32Max(__m128d v) { return _mm_min_pd(_mm_set1_pd(kInt32MaxDouble), v); }

inline __m128i RoundSaturateUnderMode4(__m128d lo, __m128d hi) {
    return RoundUnderMode4(ClampToInt32Max(lo), ClampToInt32Max(hi));
}

// RoundSaturateUnderMode4 for values that are never NaN (the inverse hybrid filterbank's doubles
// are finite combinations of int32 inputs): with the bound as min's second operand the value's
// register takes the result, and the bound stays in its own without a copy per conversion.
inline __m128i RoundSaturateFinite4(__m128d lo, __m128d hi) {
    const __m128d bound = _mm_set1_pd(kInt32MaxDouble);
    return RoundUnderMode4(_mm_min_pd(lo, bound), _mm_min_pd(hi, bound));
}

}  // namespace zel

#endif  // ZELAC_MP3_ROUND_UNDER_MODE_H
