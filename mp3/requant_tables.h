// Tables of the Layer III requantisation and stereo processing.
#ifndef ZELAC_MP3_REQUANT_TABLES_H
#define ZELAC_MP3_REQUANT_TABLES_H

#include <cstdint>

namespace zel {

constexpr int32_t kPow43Last_MP3 = 8206;

// round(n^(4/3) * 2^14) for n = 0..8206, exact (built when the library loads).
const uint32_t* Pow43TableQ14();

// Pre-emphasis of the long bands 0..21.
extern const uint8_t kPretab_MP3[22];

// MPEG-1 intensity factors round(2^31 * t / (1 + t)), t = tan(p * pi / 12), saturated; p = 0..7.
extern const int32_t kIntensityMpeg1_MP3[8];

// round(2^31 * 2^(-j / 4)), saturated; j = 0..3: the LSF intensity factors and the encoder's
// dequantisation fractions.
extern const int32_t kQuarterStepDownQ31_MP3[4];

}  // namespace zel

#endif  // ZELAC_MP3_REQUANT_TABLES_H
