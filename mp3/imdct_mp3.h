// Layer III inverse hybrid filterbank internals: the transforms' factor tables, alias reduction
// and the windowed transforms, computed for two subbands at once (one per double lane).
#ifndef ZELAC_MP3_IMDCT_MP3_H
#define ZELAC_MP3_IMDCT_MP3_H

#include <emmintrin.h>

#include <cstdint>

#include "mp3/round_under_mode.h"

namespace zel {

// Factors of the inverse transforms, built when the library loads.
struct ImdctTablesMP3 {
    double longOut[4][36];  // 0.25 x window x read-out sign x DCT-IV scale, by block type (row 2 unused)
    double shortOut[12];
    double cos9[4][9];  // cos(pi/9 m (n + 1/2)) for n = 0..3, m = 0..8
    double odd9[9];     // 1 / (2 cos(pi/18 (n + 1/2)))
    double odd3[3];     // 1 / (2 cos(pi/6 (n + 1/2)))
    double cs[8], ca[8];
};

extern const ImdctTablesMP3 kImdctMP3;

// Alias-reduction butterflies at the subband boundaries 1 .. max(n, 2) - 1, in place, each
// result rounded under the caller's rounding mode and saturated to int32.
void AliasReduceMP3(int32_t* xr, int32_t n);

// The 36 windowed samples of subbands a (lane 0) and b (lane 1), before conversion: the
// 36-point transform with window `window` (0 normal, 1 start, 3 stop) or, for window 2, the
// three 12-point transforms of each [3][6] input. Each lane is computed alone, with the same
// operations in the same order whatever the other lane holds.
void InverseSubbandPairMP3(const int32_t* a, const int32_t* b, int32_t window, __m128d* y);

// The 36 converted samples of four long subbands rows[0..3] (lanes 0..3), the first two with
// output factors fLo (a row of longOut), the others with fHi: each lane is
// RoundSaturateUnderMode of InverseSubbandPairMP3's, without storing the doubles between.
void InverseLongQuadMP3(const int32_t* const* rows, const double* fLo, const double* fHi, __m128i* y);

// 18 zeros: the input of a subband that holds no signal.
extern const int32_t kSilentSubbandMP3[18];

}  // namespace zel

#endif  // ZELAC_MP3_IMDCT_MP3_H
