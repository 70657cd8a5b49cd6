// The per-line second-order lattice predictor of frequency-domain prediction, over a run of
// lines of a record. Single precision, every product and sum rounded on its own in a fixed order,
// under the caller's rounding mode; states kept with their low 16 pattern bits cleared.
#ifndef ZELAC_AAC_FDP_PREDICTOR_H
#define ZELAC_AAC_FDP_PREDICTOR_H

#include <cstdint>

#include "aac/fdp_record.h"

namespace zel {

enum class FdpDirection {
    Encode,  // out[i] = in[i] - prediction; the predictor learns from in[i]
    Decode,  // with `apply`: out[i] = in[i] + prediction, else out untouched; learns from the result
};

// Lines begin..end - 1 (0 <= begin <= end <= len). For Decode, in and out may be the same array.
void FdpRunLines(const FdpArrays& a, int32_t begin, int32_t end, const float* in, float* out, FdpDirection dir,
                 bool apply);
// The same one line at a time, without SIMD: the reference the vector path must equal.
void FdpRunLinesScalar(const FdpArrays& a, int32_t begin, int32_t end, const float* in, float* out,
                       FdpDirection dir, bool apply);

// Resets lines begin..end - 1: correlations and states 0, variances 1.
void FdpResetLines(const FdpArrays& a, int64_t begin, int64_t end);

// The 16-bit forms: low 16 pattern bits cleared, and rounded half away from zero at that bit.
float FdpTrunc16(float x);
float FdpRound16(float x);

}  // namespace zel

#endif  // ZELAC_AAC_FDP_PREDICTOR_H
