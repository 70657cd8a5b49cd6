// The windows of the Layer III polyphase filterbanks: synthesis window D and analysis window C
// (C = D/32), typed once as nine-decimal values of coefficients 0..256, and the
// integer and single-precision tables derived from them.
//
// Every coefficient extends to 512 by one mirror rule: W[i] = -W[512 - i] for i = 257..511, except
// W[i] = W[512 - i] where 512 - i is a multiple of 64 (i = 320, 384, 448).
#ifndef ZELAC_MP3_POLYPHASE_WINDOWS_H
#define ZELAC_MP3_POLYPHASE_WINDOWS_H

#include <array>
#include <cstdint>

namespace zel {

constexpr int32_t kPolyphaseWindowTyped = 257;
constexpr int32_t kPolyphaseWindowLength = 512;

// The typed decimal values, D[0..256] and C[0..256].
extern const std::array<double, kPolyphaseWindowTyped> SynthesisWindowDecimalMP3;
extern const std::array<double, kPolyphaseWindowTyped> AnalysisWindowDecimalMP3;

// Q30: each typed value times 2^30, rounded to the nearest integer.
extern const std::array<int32_t, kPolyphaseWindowTyped> SynthesisWindowQ30MP3;
extern const std::array<int32_t, kPolyphaseWindowTyped> AnalysisWindowQ30MP3;

// All 512 coefficients in single precision: the float nearest to each typed decimal, then the
// mirror rule.
extern const std::array<float, kPolyphaseWindowLength> SynthesisWindow32fMP3;
extern const std::array<float, kPolyphaseWindowLength> AnalysisWindow32fMP3;

// The sign of the mirror rule for coefficient i of 0..511 and the typed index it comes from.
constexpr int32_t MirrorIndex(int32_t i) { return i <= 256 ? i : 512 - i; }
constexpr int32_t MirrorSign(int32_t i) { return i <= 256 || (512 - i) % 64 == 0 ? 1 : -1; }

}  // namespace zel

#endif  // ZELAC_MP3_POLYPHASE_WINDOWS_H
