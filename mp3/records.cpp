// Layouts of the public Layer III records.
#include <cstddef>

#include "zelac.h"

// Pins the sizes and key field offsets of the public records at compile time, so a changed layout
// stops the build instead of shifting fields for callers. It produces no run-time code. Fields
// without an offset check are held only by the total size and their checked neighbours.
static_assert(sizeof(FrameHeader_MP3) == 52, "FrameHeader_MP3 is 13 int32");
static_assert(offsetof(FrameHeader_MP3, ID) == 0, "field order");
static_assert(offsetof(FrameHeader_MP3, sampling_frequency) == 16, "field order");
static_assert(offsetof(FrameHeader_MP3, mode) == 28, "field order");
static_assert(offsetof(FrameHeader_MP3, mode_extension) == 32, "field order");
static_assert(offsetof(FrameHeader_MP3, crc_check) == 48, "field order");

static_assert(sizeof(GranuleSideInfo_MP3) == 72, "GranuleSideInfo_MP3 is 18 int32");
static_assert(offsetof(GranuleSideInfo_MP3, part2_3_length) == 0, "field order");
static_assert(offsetof(GranuleSideInfo_MP3, scalefac_compress) == 12, "field order");
static_assert(offsetof(GranuleSideInfo_MP3, block_type) == 20, "field order");
// The next offset, 40, leaves exactly 12 bytes here, the three int32 table choices that the rate
// loop writes.
static_assert(offsetof(GranuleSideInfo_MP3, table_select) == 28, "field order");
static_assert(offsetof(GranuleSideInfo_MP3, subblock_gain) == 40, "field order");
static_assert(offsetof(GranuleSideInfo_MP3, region0_count) == 52, "field order");
static_assert(offsetof(GranuleSideInfo_MP3, preflag) == 60, "field order");
static_assert(offsetof(GranuleSideInfo_MP3, count1table_select) == 68, "field order");

// Only totals are checked from here on: int32[4][2] would also give 32 bytes.
static_assert(sizeof(ScfsiFlags_MP3) == 32, "ScfsiFlags_MP3 is int32[2][4]");
static_assert(sizeof(ScaleFactors_MP3) == 40, "ScaleFactors_MP3 is int8[40]");
static_assert(sizeof(MixedBlockPartition_MP3) == 24, "MixedBlockPartition_MP3 is int16[6][2]");
