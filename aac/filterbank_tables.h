// Constant tables of the fixed-point AAC filterbank, built by their rules when the library loads.
//
// Windows hold the rising half of a window of length N (2048 long, 256 short), Q31, rounded to
// nearest; the falling half reads the same table backwards.
//   AacSineWindow*: 2^31 sin(pi (n + 1/2) / N).
//   AacKbdWindow*:  2^31 sqrt(sum_{j<=n} W(j) / sum_{j<=N/2} W(j)),
//                   W(j) = I0(pi alpha sqrt(1 - ((j - N/4) / (N/4))^2)), alpha 4 long, 6 short,
//                   evaluated in double precision.
// DCT-IV twiddles of n lines (1024 long, 128 short): n/2 pairs (C_i, S_i), Q30 rounded to nearest,
// of theta_i = 2 pi (i + 1/8) / (2n).
// Fixed FFT tables (formats of transform/fixed_fft.h) of 512 and 64 points: twiddles 2^30 x plus
// one half, truncated toward zero; bit-reversal tables with ascending self-reversed indices.
#ifndef ZELAC_AAC_FILTERBANK_TABLES_H
#define ZELAC_AAC_FILTERBANK_TABLES_H

#include <array>
#include <cstdint>

#include "transform/fixed_fft_tables.h"

namespace zel {

constexpr int32_t kAacLongHalf = 1024;   // lines of a long frame, half a long window
constexpr int32_t kAacShortHalf = 128;   // lines of a short block, half a short window
constexpr int32_t kAacLongFftOrder = 9;  // 512-point FFT of the long DCT-IV
constexpr int32_t kAacShortFftOrder = 6; // 64-point FFT of the short DCT-IV
constexpr int32_t kAacBitRevLongBytes = 129;
constexpr int32_t kAacBitRevShortBytes = 17;

extern const std::array<int32_t, kAacLongHalf> AacSineWindowLong;
extern const std::array<int32_t, kAacShortHalf> AacSineWindowShort;
extern const std::array<int32_t, kAacLongHalf> AacKbdWindowLong;
extern const std::array<int32_t, kAacShortHalf> AacKbdWindowShort;

extern const std::array<int32_t, kAacLongHalf> AacDctIvTwiddleLong;
extern const std::array<int32_t, kAacShortHalf> AacDctIvTwiddleShort;

extern const std::array<int32_t, FixedFftTwiddleCount(kAacLongFftOrder)> AacFixedFftTwiddle512;
extern const std::array<int32_t, FixedFftTwiddleCount(kAacShortFftOrder)> AacFixedFftTwiddle64;
extern const std::array<uint8_t, kAacBitRevLongBytes> AacFixedFftBitReversal512;
extern const std::array<uint8_t, kAacBitRevShortBytes> AacFixedFftBitReversal64;

// The long (shape 1: KBD, else sine) window table of a shape, and the short one.
inline const int32_t* AacLongWindow(int32_t shape) {
    return shape == 1 ? AacKbdWindowLong.data() : AacSineWindowLong.data();
}
inline const int32_t* AacShortWindow(int32_t shape) {
    return shape == 1 ? AacKbdWindowShort.data() : AacSineWindowShort.data();
}

}  // namespace zel

#endif  // ZELAC_AAC_FILTERBANK_TABLES_H
