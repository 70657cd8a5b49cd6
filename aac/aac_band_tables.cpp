// swb_offset_long_window and swb_offset_short_window of ISO/IEC 13818-7: seven distinct long rows
// and five short ones, shared between sampling rates as the standard shares them. Source: typed;
// every row equals its copy in the installed libavcodec's and libfaad's data.
#include "aac/aac_band_tables.h"

namespace zel {
namespace {

// 96 and 88.2 kHz.
constexpr int16_t kLong96[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,
                               44,  48,  52,  56,  64,  72,  80,  88,  96,  108, 120,
                               132, 144, 156, 172, 188, 212, 240, 276, 320, 384, 448,
                               512, 576, 640, 704, 768, 832, 896, 960, 1024};
// 64 kHz.
constexpr int16_t kLong64[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,
                               48,  52,  56,  64,  72,  80,  88,  100, 112, 124, 140, 156,
                               172, 192, 216, 240, 268, 304, 344, 384, 424, 464, 504, 544,
                               584, 624, 664, 704, 744, 784, 824, 864, 904, 944, 984, 1024};
// 48 and 44.1 kHz; 32 kHz adds two bands before the end.
constexpr int16_t kLong48[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,
                               64,  72,  80,  88,  96,  108, 120, 132, 144, 160, 176, 196, 216,
                               240, 264, 292, 320, 352, 384, 416, 448, 480, 512, 544, 576, 608,
                               640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 1024};
// Equal to kLong48 up to 928. There kLong48 ends with one band of 96 lines, which 960 and 992
// split into three bands of 32. That makes 51 bands, the largest long count and the value of
// kAacMaxSfbLong.
constexpr int16_t kLong32[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,
                               64,  72,  80,  88,  96,  108, 120, 132, 144, 160, 176, 196, 216,
                               240, 264, 292, 320, 352, 384, 416, 448, 480, 512, 544, 576, 608,
                               640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 960, 992, 1024};
// 24 and 22.05 kHz.
constexpr int16_t kLong24[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,
                               52,  60,  68,  76,  84,  92,  100, 108, 116, 124, 136, 148,
                               160, 172, 188, 204, 220, 240, 260, 284, 308, 336, 364, 396,
                               432, 468, 508, 552, 600, 652, 704, 768, 832, 896, 960, 1024};
// 16, 12 and 11.025 kHz.
constexpr int16_t kLong16[] = {0,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,
                               88,  100, 112, 124, 136, 148, 160, 172, 184, 196, 212,
                               228, 244, 260, 280, 300, 320, 344, 368, 396, 424, 456,
                               492, 532, 572, 616, 664, 716, 772, 832, 896, 960, 1024};
// 8 kHz.
constexpr int16_t kLong8[] = {0,   12,  24,  36,  48,  60,  72,  84,  96,  108, 120,
                              132, 144, 156, 172, 188, 204, 220, 236, 252, 268, 288,
                              308, 328, 348, 372, 396, 420, 448, 476, 508, 544, 580,
                              620, 664, 712, 764, 820, 880, 944, 1024};

// 96, 88.2 and 64 kHz.
constexpr int16_t kShort96[] = {0, 4, 8, 12, 16, 20, 24, 32, 40, 48, 64, 92, 128};
// 48, 44.1 and 32 kHz.
constexpr int16_t kShort48[] = {0, 4, 8, 12, 16, 20, 28, 36, 44, 56, 68, 80, 96, 112, 128};
// 24 and 22.05 kHz.
constexpr int16_t kShort24[] = {0, 4, 8, 12, 16, 20, 24, 28, 36, 44, 52, 64, 76, 92, 108, 128};
// 16, 12 and 11.025 kHz.
constexpr int16_t kShort16[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 60, 72, 88, 108, 128};
// 8 kHz.
constexpr int16_t kShort8[] = {0, 4, 8, 12, 16, 20, 24, 28, 36, 44, 52, 60, 72, 88, 108, 128};

// A row of N offsets bounds N - 1 bands, since the last offset only closes the last band: kShort96
// has 13 offsets and 12 bands. N is deduced from the array itself, so a count follows its row when
// the row is edited. A plain pointer does not match the parameter, so Bands must be given the row
// and not an entry of the pointer tables.
template <typename T, int N>
constexpr int32_t Bands(const T (&)[N]) {
    return N - 1;
}

}  // namespace

// The header's extern declaration gives this const table external linkage, so the include is
// needed here. The entries must stay in step with AacNumSwbLong, because a row carries no length
// of its own. An initialiser with too few entries would still compile and leave null pointers at
// the end.
const int16_t* const AacSwbOffsetLong[kAacNumSamplingIndices] = {
    kLong96, kLong96, kLong64, kLong48, kLong48, kLong32,
    kLong24, kLong24, kLong16, kLong16, kLong16, kLong8};
// The sharing differs from the long table at two indices: 2 has a long row of its own but takes
// the short row of 0 and 1, and 5 has its own long row but takes the short row of 3 and 4. Neither
// table can therefore be derived from the other.
const int16_t* const AacSwbOffsetShort[kAacNumSamplingIndices] = {
    kShort96, kShort96, kShort96, kShort48, kShort48, kShort48,
    kShort24, kShort24, kShort16, kShort16, kShort16, kShort8};
// The counts come to 41, 41, 47, 49, 49, 51, 47, 47, 43, 43, 43 and 40. A maxSfb of 45 thus fits
// index 2 and is too large for index 0, which is why AacSelectBands compares with the count of the
// chosen index.
const int32_t AacNumSwbLong[kAacNumSamplingIndices] = {
    Bands(kLong96), Bands(kLong96), Bands(kLong64), Bands(kLong48), Bands(kLong48), Bands(kLong32),
    Bands(kLong24), Bands(kLong24), Bands(kLong16), Bands(kLong16), Bands(kLong16), Bands(kLong8)};
// The counts are 12 for indices 0 to 2, 14 for 3 to 5 and 15 from 6 on. A 4-bit max_sfb can hold
// 15, so even a short-window value read from the stream may exceed the row of a high sampling
// rate.
const int32_t AacNumSwbShort[kAacNumSamplingIndices] = {
    Bands(kShort96), Bands(kShort96), Bands(kShort96), Bands(kShort48),
    Bands(kShort48), Bands(kShort48), Bands(kShort24), Bands(kShort24),
    Bands(kShort16), Bands(kShort16), Bands(kShort16), Bands(kShort8)};

}  // namespace zel
