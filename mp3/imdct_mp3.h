// Layer III inverse hybrid filterbank internals: alias reduction and the windowed transforms.
#ifndef ZELAC_MP3_IMDCT_MP3_H
#define ZELAC_MP3_IMDCT_MP3_H

#include <cstdint>

namespace zel {

// Alias-reduction butterflies at the subband boundaries 1 .. max(n, 2) - 1, in place, each
// result rounded under the caller's rounding mode.
void AliasReduceMP3(int32_t* xr, int32_t n);

// The 36 windowed samples of one subband: the 36-point transform with window `window` (0 normal,
// 1 start, 3 stop) or, for window 2, the three 12-point transforms of the [3][6] input.
void InverseSubbandMP3(const int32_t* x, int32_t* y, int32_t window);

}  // namespace zel

#endif  // ZELAC_MP3_IMDCT_MP3_H
