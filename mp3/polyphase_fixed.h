// Private steps of the fixed-point polyphase filters.
#ifndef ZELAC_MP3_POLYPHASE_FIXED_H
#define ZELAC_MP3_POLYPHASE_FIXED_H

#include <cstdint>

namespace zel {

// The 32 rounded partial transforms t[0..31] of one time slot of Q24 subband samples y[0..31]:
// two even/odd splits in double, four 8-point DCT-II, each result converted under the caller's
// rounding mode.
void SynthesisDct32MP3(const int32_t* y, int32_t* t);

// The 32 folded window sums in f[0..31] replaced by the subband outputs
// (R(sum_m f[m] cos((2i + 1) m pi/64)) + 1) >> 1.
void AnalysisMatrixMP3(int32_t* f);

}  // namespace zel

#endif  // ZELAC_MP3_POLYPHASE_FIXED_H
