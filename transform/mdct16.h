// Forward MDCT on 16-bit samples (exports zelsMDCTFwd*_16s): N int16 samples (N a power of two,
// 32 to 2^28) into N/2 int16 coefficients, equal to the float forward MDCT (twice the textbook
// MDCT) times 2^-scaleFactor up to the rounding of the 16-bit intermediate values. A block-floating
// shift from the block's peak, a Q14 fold and pre-rotation into N/4 complex int16, the 16-bit FFT,
// a Q14 post-rotation into int32 and one rounding (ties to even), saturating narrowing.
#ifndef ZELAC_TRANSFORM_MDCT16_H
#define ZELAC_TRANSFORM_MDCT16_H

#include <cstdint>

#include "transform/complex_fft16.h"

namespace zel {

// MdctForwardSpec16s (tag 57). The table holds M = N/4 pairs (S_k, C_k), round(16384 sin theta_k)
// and round(16384 cos theta_k); it lies in the record's block at its first 64-byte boundary after
// the record. The inner FFT (order log2 M, FftNormNone, hint 0) lies behind the table (Init) or
// in a block of its own (InitAlloc).
struct Mdct16Record {
    uint32_t tag;
    int32_t length;      // N
    int32_t workBytes;   // N + max(4N, inner GetBufSize) + 64
    int32_t fftOrder;    // log2(N/4)
    int32_t ownsMemory;  // 1 when InitAlloc built it
    int16_t* table;
    ComplexFft16Spec* fft;
};
static_assert(sizeof(Mdct16Record) <= 64, "the table starts at the first 64-byte boundary after the record");

// Fills the Q14 table of an N-point MDCT: entry 2k = S_k, 2k + 1 = C_k.
void BuildMdct16Table(int32_t n, int16_t* table);

// Headroom shift of a block with peak magnitude m (1 to 32768): the largest s with m 2^s <= 46336.
int32_t Mdct16Headroom(int32_t m);

// Fold and pre-rotation of N samples into N/4 int16 complex values z (2N/4 int16), with shift s.
void Mdct16FoldPreRotate(const int16_t* x, int16_t* z, int32_t n, const int16_t* table, int32_t s);

// Post-rotation of the N/4 FFT outputs into N/2 int32 values Y.
void Mdct16PostRotate(const int16_t* z, int32_t* y, int32_t n, const int16_t* table);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_MDCT16_H
