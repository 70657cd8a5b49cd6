// Scale-factor band tables of AAC, indexed by the sampling frequency index 0..11 (96 kHz down to
// 8 kHz): band start offsets ending with the window length, and the band counts.
#ifndef ZELAC_AAC_AAC_BAND_TABLES_H
#define ZELAC_AAC_AAC_BAND_TABLES_H

#include <cstdint>

namespace zel {

constexpr int32_t kAacNumSamplingIndices = 12;
constexpr int32_t kAacMaxSfbLong = 51;   // the most bands of a long-window table: the max_sfb limit
constexpr int32_t kAacMaxSfbShort = 15;  // the most bands of a short-window table, and of its field

// The range checks of the exports, compared unsigned so that negative values fail too.
constexpr bool AacValidSamplingIndex(int32_t i) {
    return static_cast<uint32_t>(i) < static_cast<uint32_t>(kAacNumSamplingIndices);
}
constexpr bool AacValidMaxSfb(int32_t maxSfb) {
    return static_cast<uint32_t>(maxSfb) <= static_cast<uint32_t>(kAacMaxSfbLong);
}

// AacSwbOffsetLong[i][0..AacNumSwbLong[i]]: 0, ..., 1024.
extern const int16_t* const AacSwbOffsetLong[kAacNumSamplingIndices];
// AacSwbOffsetShort[i][0..AacNumSwbShort[i]]: 0, ..., 128.
extern const int16_t* const AacSwbOffsetShort[kAacNumSamplingIndices];
extern const int32_t AacNumSwbLong[kAacNumSamplingIndices];
extern const int32_t AacNumSwbShort[kAacNumSamplingIndices];

// The band starts and the band count of sampling index i for short or long windows.
inline const int16_t* AacSwbOffsets(bool isShort, int32_t i) {
    return isShort ? AacSwbOffsetShort[i] : AacSwbOffsetLong[i];
}
inline int32_t AacNumSwb(bool isShort, int32_t i) { return isShort ? AacNumSwbShort[i] : AacNumSwbLong[i]; }

}  // namespace zel

#endif  // ZELAC_AAC_AAC_BAND_TABLES_H
