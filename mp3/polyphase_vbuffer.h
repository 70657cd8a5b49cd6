// Placement of the 32 stored matrixing values of one time slot in a 512-word V buffer, shared by
// the fixed-point and the float synthesis. Of the 64 values of a slot, V[16] = 0,
// V[32 - i] = -V[i] and V[48 + i] = V[48 - i]; only V[0..15] and V[33..48] are kept.
//
// Slot q (0..15) with P = 248 (q mod 2), Q = 248 (1 - q mod 2): V[0] at q, V[48] at
// P + 16 + q/2, V[48 - k] at P + 8 + q + 16k and V[16 - k] at Q + 8 + q + 16k (k = 1..15), the
// upper (P) and lower (Q) rows of the slot. With the newest slot at p, outputs j and 32 - j read
// the 16 words of PairRunStart(p, j), slot q at offset q (the lower rows of slot p); output 16
// reads the V[48] words of the slots of the other parity.
#ifndef ZELAC_MP3_POLYPHASE_VBUFFER_H
#define ZELAC_MP3_POLYPHASE_VBUFFER_H

#include <emmintrin.h>

#include <cstdint>

namespace zel {

constexpr int32_t kVBufferWords = 512;

inline int32_t UpperOfSlot(int32_t q) { return 248 * (q & 1); }
inline int32_t LowerOfSlot(int32_t q) { return 248 * (1 - (q & 1)); }

// Lane masks: kSlotLaneMask[l] selects lane l, the lane of slot q in its 4-word vector when
// l = q mod 4.
alignas(16) constexpr int32_t kSlotLaneMask[4][4] = {
    {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}};

// Writes value into the lane that `mask` selects of the 4 words at p, as one 16-byte store: a
// window that reads those words back as one vector gets them forwarded from a 16-byte store,
// not from a 4-byte one. p may have any alignment.
inline void MergeSlotWord(int32_t* p, __m128i mask, int32_t value) {
    auto* v = reinterpret_cast<__m128i*>(p);
    const __m128i old = _mm_andnot_si128(mask, _mm_loadu_si128(v));
    _mm_storeu_si128(v, _mm_or_si128(old, _mm_and_si128(mask, _mm_set1_epi32(value))));
}

// First word of the run that outputs j and 32 - j (j = 1..15) read, newest slot at p.
inline int32_t PairRunStart(int32_t p, int32_t j) { return LowerOfSlot(p) + 8 + 16 * (16 - j); }

// First of the 8 V[48] words of the slots whose parity differs from p's, slot q at q/2.
inline int32_t MiddleRunStart(int32_t p) { return UpperOfSlot(p + 1) + 16; }

}  // namespace zel

#endif  // ZELAC_MP3_POLYPHASE_VBUFFER_H
