// ics_info in its MPEG-2 and MPEG-4 forms, and the window grouping they share with the
// scalable main-layer header.
#ifndef ZELAC_AAC_AAC_ICS_INFO_H
#define ZELAC_AAC_AAC_ICS_INFO_H

#include <cstdint>

#include "aac/aac_band_tables.h"
#include "aac/aac_window_sequences.h"
#include "vlc/bit_reader.h"
#include "zelac.h"

namespace zel {

constexpr int32_t kAacMaxPredSfb = 41;    // prediction_used flags

// The window groups of eight short windows from the 7 grouping bits: window 0 opens group 0;
// each following window joins the group before it (bit 1) or opens the next one (bit 0).
// Writes the lengths of the groups opened and returns their number.
int32_t AacDeriveWindowGroups(int32_t grouping, int32_t* groupLength);

// MPEG-2 ics_info with predSfbMax (0..41) prediction flags at most. Returns StatusOk or
// StatusAacBadMaxSfb for a long-window max_sfb above 51 (stored; nothing further read).
ZelStatus AacParseIcsInfo(BitReader& br, IcsInfo* ics, int32_t predSfbMax);

// MPEG-4 ics_info: object type 1 reads prediction flags (predSfbMax above 41 gives
// StatusAacBadPredSfbMax), any other reads LTP data into the holder's ltp[0] (and ltp[1] when
// commonWindow is not 0), the holder receiving window_sequence and max_sfb first.
ZelStatus AacParseIcsInfoMp4(BitReader& br, MainHeader* holder, IcsInfo* ics, int32_t predSfbMax,
                             int32_t audioObjectType, int32_t commonWindow);

}  // namespace zel

#endif  // ZELAC_AAC_AAC_ICS_INFO_H
