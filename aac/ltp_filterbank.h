// The windowed inverse transform that folds a decoded frame into the long-term prediction
// history: the block-floating IMDCT of the filterbank, windowed as hi(wrap(2 y), w).
#ifndef ZELAC_AAC_LTP_FILTERBANK_H
#define ZELAC_AAC_LTP_FILTERBANK_H

#include <cstdint>

namespace zel {

constexpr int32_t kLtpHistoryLength = 3072;
constexpr int32_t kLtpWorkLength = 6144;

// Long sequences: the 1024 lines x to 2048 windowed samples (previous shape rising, current
// shape falling, the LONG_START and LONG_STOP flat and zero parts). EIGHT_SHORT: one block of 128
// lines to 256 samples, prevWindowShape's short table rising and windowShape's falling.
// scratch holds 2048 values (256 for a short block); x is only read.
void AacLtpInvFilterbank(const int32_t* x, int32_t* out, int32_t windowSequence, int32_t windowShape,
                         int32_t prevWindowShape, int32_t* scratch);

}  // namespace zel

#endif  // ZELAC_AAC_LTP_FILTERBANK_H
