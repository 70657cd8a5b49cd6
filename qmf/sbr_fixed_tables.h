// Constant tables of the fixed-point SBR banks, built once when the library loads: the Q30
// copies of the QMF prototype, the rotations of each bank and the tables of FixedComplexFft.
// Rotation pairs are (re, im) int32.
#ifndef ZELAC_QMF_SBR_FIXED_TABLES_H
#define ZELAC_QMF_SBR_FIXED_TABLES_H

#include <cstdint>

#include "transform/fixed_fft_tables.h"

namespace zel {

// Rotation constants of a three-multiplication rotation by e^(-i theta): S = 2^30 sin theta,
// U = 2^30 (cos theta + sin theta), both rounded to nearest, and D = U - 2S.
struct SbrRotation3 {
    int32_t s, u, d;
};

// The tables of FixedComplexFft of one order.
template <int Order>
struct SbrFftTables {
    int32_t twiddles[FixedFftTwiddleCount(Order) > 0 ? FixedFftTwiddleCount(Order) : 1];
    uint8_t bitReversal[kFixedFftBitReversalMaxBytes];
};

struct SbrFixedTables {
    int32_t prototypeQ30[640];      // 2^30 c[m], truncated toward zero
    int32_t prototypeEvenQ30[320];  // entry 2m of the above
    // Analysis: complex pre-twiddle T and post-twiddle P, real pre-rotation L.
    int32_t analysisPre[32][2];
    int32_t analysisPost[32][2];
    int32_t analysisRealPre[64][2];
    // 64-band synthesis: pre- and post-rotation of the complex bank's DCT-IV, output rotation
    // of the real bank.
    SbrRotation3 synthesisPre[32];
    SbrRotation3 synthesisPost[17];
    int32_t synthesisRealPost[128][2];
    // Down-sampled synthesis: input and output rotations of the complex bank, output rotation
    // of the real bank.
    int32_t downPre[32][2];
    int32_t downPost[64][2];
    int32_t downRealPost[64][2];
    // FixedComplexFft tables: 32 and 128 points truncated, 64 points plus one half.
    SbrFftTables<5> fft32;
    SbrFftTables<6> fft64;
    SbrFftTables<7> fft128;
};

extern const SbrFixedTables kSbrFixed;

// The two integer copies of the prototype, shared by the analysis and synthesis banks.
inline const int32_t* SbrQmfPrototypeQ30() {
    return kSbrFixed.prototypeQ30;
}
inline const int32_t* SbrQmfPrototypeEvenQ30() {
    return kSbrFixed.prototypeEvenQ30;
}

}  // namespace zel

#endif  // ZELAC_QMF_SBR_FIXED_TABLES_H
