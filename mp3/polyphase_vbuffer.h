// Placement of the 32 stored matrixing values of one time slot in a 512-word V buffer, shared by
// the fixed-point and the float synthesis. Of the 64 values of a slot, V[16] = 0,
// V[32 - i] = -V[i] and V[48 + i] = V[48 - i]; only V[0..15] and V[33..48] are kept.
//
// Slot q (0..15) with P = 248 (q mod 2), Q = 248 (1 - q mod 2): V[0] at q, V[48] at
// P + 16 + q/2, V[48 - k] at P + 8 + q + 16k and V[16 - k] at Q + 8 + q + 16k (k = 1..15). With
// the newest slot at p, outputs j and 32 - j read the 16 words of PairRunStart(p, j), slot q at
// offset q; output 16 reads the V[48] words of the slots of the other parity.
#ifndef ZELAC_MP3_POLYPHASE_VBUFFER_H
#define ZELAC_MP3_POLYPHASE_VBUFFER_H

#include <cstdint>

namespace zel {

constexpr int32_t kVBufferWords = 512;

inline int32_t UpperOfSlot(int32_t q) { return 248 * (q & 1); }
inline int32_t LowerOfSlot(int32_t q) { return 248 * (1 - (q & 1)); }

// Writes V[0..15] = low[0..15] and V[33..48] = high[0..15] (high[i] = V[33 + i]) into slot q.
template <typename T>
inline void StoreSlot(T* vbuf, int32_t q, const T* low, const T* high) {
    const int32_t up = UpperOfSlot(q), lo = LowerOfSlot(q);
    vbuf[q] = low[0];
    vbuf[up + 16 + q / 2] = high[15];
    for (int32_t k = 1; k < 16; ++k) {
        vbuf[up + 8 + q + 16 * k] = high[15 - k];  // V[48 - k]
        vbuf[lo + 8 + q + 16 * k] = low[16 - k];   // V[16 - k]
    }
}

// First word of the run that outputs j and 32 - j (j = 1..15) read, newest slot at p.
inline int32_t PairRunStart(int32_t p, int32_t j) { return LowerOfSlot(p) + 8 + 16 * (16 - j); }

// First of the 8 V[48] words of the slots whose parity differs from p's, slot q at q/2.
inline int32_t MiddleRunStart(int32_t p) { return UpperOfSlot(p + 1) + 16; }

}  // namespace zel

#endif  // ZELAC_MP3_POLYPHASE_VBUFFER_H
