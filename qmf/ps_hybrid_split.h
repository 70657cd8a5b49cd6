// Slot filters of the parametric-stereo hybrid analysis. Each takes the 13 interleaved complex
// samples x(n - 12) .. x(n) of one slot and writes that slot's Q sub-band values.
#ifndef ZELAC_QMF_PS_HYBRID_SPLIT_H
#define ZELAC_QMF_PS_HYBRID_SPLIT_H

namespace zel {

// Real 2-band split: low-pass and its complement about x(n - 6).
void PsHybridSplit2(const float* window, float* dst);
void PsHybridSplit4(const float* window, float* dst);
// bands34 picks the 8-band prototype of the 34-band set, else that of the 20-band set.
void PsHybridSplit8(const float* window, float* dst, bool bands34);
void PsHybridSplit12(const float* window, float* dst);

}  // namespace zel

#endif  // ZELAC_QMF_PS_HYBRID_SPLIT_H
