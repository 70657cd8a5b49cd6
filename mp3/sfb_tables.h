// The built-in Layer III scale-factor-band tables and the scale-factor length tables.
//
// Band tables: row 3 * ID + sampling_frequency; rows 0..2 are the lower sampling frequencies
// 22.05, 24 and 16 kHz, rows 3..5 MPEG-1 44.1, 48 and 32 kHz. A long row holds the first line
// of each of the 22 long bands and then 576; a short row the first line (within one window) of
// each of the 13 short bands and then 192.
#ifndef ZELAC_MP3_SFB_TABLES_H
#define ZELAC_MP3_SFB_TABLES_H

#include <cstdint>

#include "zelac.h"

namespace zel {

constexpr int32_t kSfbRows_MP3 = 6;
constexpr int32_t kSfbLongCount_MP3 = 22;   // long bands; a row holds 23 boundaries
constexpr int32_t kSfbShortCount_MP3 = 13;  // short bands; a row holds 14 boundaries

extern const int16_t SfbTableLong_MP3[kSfbRows_MP3][kSfbLongCount_MP3 + 1];
extern const int16_t SfbTableShort_MP3[kSfbRows_MP3][kSfbShortCount_MP3 + 1];

// The row of a header whose ID (0..1) and sampling_frequency (0..2) the caller has checked.
inline int32_t SfbRow_MP3(const FrameHeader_MP3& h) { return 3 * h.ID + h.sampling_frequency; }

// MPEG-1 scale-factor lengths of scalefac_compress 0..15: slen1 (bands 0..10 of a long block, the
// first part of a short block) and slen2 (the rest).
extern const uint8_t ScfSlen1_MP3[16];
extern const uint8_t ScfSlen2_MP3[16];

// First long band of each of the four MPEG-1 scfsi groups, then the end (band 21).
inline constexpr int32_t kScfsiGroupStart_MP3[5] = {0, 6, 11, 16, 21};

// Lower-sampling-frequency partitions nr_of_sfb_block[row][column][k]: the count of values coded
// with slen[k]. Column 0 long blocks, 1 short blocks, 2 mixed blocks.
extern const uint8_t LsfSfbPartition_MP3[6][3][4];

// The lengths, partition row and preflag that an LSF scalefac_compress (0..511) selects.
struct LsfScfLayout {
    int32_t slen[4];
    int32_t row;
    int32_t preflag;
};
LsfScfLayout LsfScfLayoutOf(int32_t scalefacCompress, bool intensityRight);

}  // namespace zel

#endif  // ZELAC_MP3_SFB_TABLES_H
