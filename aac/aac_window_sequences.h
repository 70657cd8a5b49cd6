// The window sequences of an AAC frame, as window_sequence codes them.
#ifndef ZELAC_AAC_AAC_WINDOW_SEQUENCES_H
#define ZELAC_AAC_AAC_WINDOW_SEQUENCES_H

#include <cstdint>

namespace zel {

constexpr int32_t kAacOnlyLong = 0;
constexpr int32_t kAacLongStart = 1;
constexpr int32_t kAacEightShort = 2;
constexpr int32_t kAacLongStop = 3;

}  // namespace zel

#endif  // ZELAC_AAC_AAC_WINDOW_SEQUENCES_H
