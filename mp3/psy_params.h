// Parameter rows of the Layer III psychoacoustic model, one per sampling_frequency (0 44.1 kHz,
// 1 48 kHz, 2 32 kHz; ID 0 uses the row of the same sampling_frequency value). Bounds, quiet
// thresholds, band parts and weights and the short factors are typed; the spreading
// coefficients and the masking level differences are built at load time by their rules.
#ifndef ZELAC_MP3_PSY_PARAMS_H
#define ZELAC_MP3_PSY_PARAMS_H

#include <cstdint>

namespace zel {

constexpr int32_t kPsyLongSlots = 63;   // long partitions, at most
constexpr int32_t kPsyShortSlots = 42;  // short partitions, at most
constexpr int32_t kPsyMaxSpread = 63 * 14;

struct PsyParamRow_MP3 {
    const int16_t* longBounds;   // nLong + 1
    const int16_t* shortBounds;  // nShort + 1
    int32_t nLong;
    int32_t nShort;
    const int16_t (*longSpreadRange)[2];  // [nLong]: first and one-past-last source
    const int32_t* longSpread;            // Q31, targets in order, sources ascending
    const int16_t (*shortSpreadRange)[2];
    const int32_t* shortSpread;
    const int32_t* longMld;  // Q31
    const int32_t* shortMld;
    const uint64_t* longQuiet;
    const uint64_t* shortQuiet;
    const uint8_t* longSfbPart;     // 22
    const int32_t* longSfbWeight;   // 22, Q31
    const uint8_t* shortSfbPart;    // 13
    const int32_t* shortSfbWeight;  // 13, Q31
    const int32_t* shortSmr;        // nShort, Q31
    int32_t longSpreadCount;        // coefficients in longSpread
    int32_t shortSpreadCount;
};

extern const PsyParamRow_MP3 PsyParamRows_MP3[3];

// Bark value of a frequency in Hz: 13 atan(0.00076 f) + 3.5 atan((f / 7500)^2).
double PsyBark(double f);

}  // namespace zel

#endif  // ZELAC_MP3_PSY_PARAMS_H
