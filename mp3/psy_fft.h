// Fixed-point spectra of the psychoacoustic model: Hann windows and the split-radix real FFTs of
// 1024 and 256 points with Q14 twiddles. Sums are 32-bit (wrapping, never overflowing for a
// windowed 16-bit input) and every product is rounded to Q14 as the recipe says.
#ifndef ZELAC_MP3_PSY_FFT_H
#define ZELAC_MP3_PSY_FFT_H

#include <array>
#include <cstdint>

#include "zelac.h"

namespace zel {

// w[n] = min(32767, round(32768 (1 - cos(2 pi (n + 1/2) / N)) / 2)).
extern const std::array<int16_t, 1024> PsyHannWindow1024;
extern const std::array<int16_t, 256> PsyHannWindow256;

// Q14 twiddles of the complex FFTs, entry k (1..N/8 - 1) at k: cos and sin of 2 pi k / N and of
// 6 pi k / N; the real split tables, entry k (1..N - 1 of the real length 2N) round(16384
// sin(pi k / N)) and round(16384 cos(pi k / N)). Entry 0 is unused.
struct PsyFftTables {
    int32_t cos1[64], sin1[64], cos3[64], sin3[64];
    int32_t splitSin[256], splitCos[256];
};
extern const PsyFftTables PsyFftTables512;  // complex 512, real 1024
extern const PsyFftTables PsyFftTables128;  // complex 128, real 256

// In place on separate real and imaginary arrays; output in bit-reversed order.
void PsyComplexFft512(int32_t* re, int32_t* im);
void PsyComplexFft128(int32_t* re, int32_t* im);

// 1024 (256) windowed samples into bins 0..512 (0..128) as (re, im) pairs, unnormalised.
ZelStatus PsyRealFft1024(const int16_t* src, int32_t* dst);
ZelStatus PsyRealFft256(const int16_t* src, int32_t* dst);

}  // namespace zel

#endif  // ZELAC_MP3_PSY_FFT_H
