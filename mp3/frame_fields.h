// Small helpers over the Layer III records shared by the Layer III tools.
#ifndef ZELAC_MP3_FRAME_FIELDS_H
#define ZELAC_MP3_FRAME_FIELDS_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// A signed field compared with "above n" as unsigned, so negative values fail too.
inline bool AboveU(int32_t v, uint32_t n) { return static_cast<uint32_t>(v) > n; }

inline int32_t ChannelCount_MP3(const FrameHeader_MP3& h) { return h.mode == 3 ? 1 : 2; }
inline int32_t GranuleCount_MP3(const FrameHeader_MP3& h) { return h.ID == 1 ? 2 : 1; }

// The LSF right channel that carries intensity positions: joint stereo (mode 1) with the
// intensity bit of mode_extension, channel 1.
inline bool IsIntensityRight_MP3(const FrameHeader_MP3& h, int32_t channel) {
    return channel == 1 && h.mode == 1 && (h.mode_extension & 1) != 0;
}

// The side-information functions' header checks: ID 0 or 1, layer 1 (Layer III), mode 0..3.
inline bool SideInfoHeaderOk_MP3(const FrameHeader_MP3& h) {
    return !AboveU(h.ID, 1) && h.layer == 1 && !AboveU(h.mode, 3);
}

}  // namespace zel

#endif  // ZELAC_MP3_FRAME_FIELDS_H
