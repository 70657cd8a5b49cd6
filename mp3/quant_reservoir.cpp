// The Layer III bit reservoir: its tables and its set-up.
#include "mp3/quant_reservoir.h"

#include <algorithm>

#include "frame/export_impls.h"
#include "mp3/frame_fields.h"

namespace zel {
namespace {

// Computes Layer III frame sizes at compile time from bitrate and sampling rate, and sets a
// reservoir to empty with a capacity derived from the header's frame size. The set-up checks the
// header before it reads the table or writes the record, so a refused header leaves the record
// unchanged.
static_assert(sizeof(BitReservoir_MP3) == 8, "two int32");

constexpr int32_t kBitrateKbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int32_t kRateHz[3] = {44100, 48000, 32000};

struct FrameSizes {
    int32_t v[3][15];
};

constexpr FrameSizes BuildFrameSizes() {
    FrameSizes t{};
    // Multiplying before dividing truncates only the final quotient: 144 * 128 * 1000 / 44100
    // gives 417. The largest product, 46080000, still fits int32.
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 15; ++i) t.v[r][i] = 144 * kBitrateKbps[i] * 1000 / kRateHz[r];
    return t;
}

constexpr FrameSizes kFrameSizes = BuildFrameSizes();

}  // namespace

const int32_t FrameSizeTable_MP3[3][15] = {
#define ZEL_ROW(r)                                                                              \
    {kFrameSizes.v[r][0],  kFrameSizes.v[r][1],  kFrameSizes.v[r][2],  kFrameSizes.v[r][3],     \
     kFrameSizes.v[r][4],  kFrameSizes.v[r][5],  kFrameSizes.v[r][6],  kFrameSizes.v[r][7],     \
     kFrameSizes.v[r][8],  kFrameSizes.v[r][9],  kFrameSizes.v[r][10], kFrameSizes.v[r][11],    \
     kFrameSizes.v[r][12], kFrameSizes.v[r][13], kFrameSizes.v[r][14]}
    ZEL_ROW(0), ZEL_ROW(1), ZEL_ROW(2),
#undef ZEL_ROW
};

// 13107 / 32768 is a share of 0.4; shares never fall down a column and shrink along each row.
const int16_t ReservoirSpendTable_MP3[5][3] = {
    {13107, 6554, 3277},   {26214, 13107, 9830},  {29491, 22938, 13107},
    {29491, 26214, 19661}, {31130, 26214, 22938},
};

const int32_t BandLimitLineTable_MP3[3] = {418, 384, 576};

ZelStatus zelsBitReservoirInit_MP3(BitReservoir_MP3* pResv, const FrameHeader_MP3* pFrameHeader) {
    if (pResv == nullptr || pFrameHeader == nullptr) return StatusNullPointer;
    const FrameHeader_MP3& h = *pFrameHeader;
    if (h.ID != 1) return StatusBadFrameHeader;
    // The two indexes choose a table entry: values outside it are refused.
    if (AboveU(h.sampling_frequency, 2) || AboveU(h.bitrate_index, 14)) return StatusBadFrameHeader;
    const int32_t bytes = FrameSizeTable_MP3[h.sampling_frequency][h.bitrate_index];
    pResv->bitsHeld = 0;
    // Bigger frames leave less room, and the inner min stops it at zero: 417 bytes give 4088, 522
    // give 3504 and 1044 give 0.
    pResv->maxBits = std::min(7680 - std::min(8 * bytes, 7680), 4088);
    return StatusOk;
}

}  // namespace zel
