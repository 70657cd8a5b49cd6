// The argument checks shared by the AAC spectral tools (inverse quantisation, stereo, noise
// substitution, TNS, LTP) and the band table they select.
//
// Order: null pointers (the caller's), AacCheckWindowLayout, the tool's own checks, then
// AacSelectBands. Group lengths are checked so that no tool runs past the 1024-line spectrum:
// short windows need 1..8 groups of 1..8 windows adding up to at most 8; a long window is one
// group of one window whose length entry is not read.
#ifndef ZELAC_AAC_AAC_BAND_LAYOUT_H
#define ZELAC_AAC_AAC_BAND_LAYOUT_H

#include <cstdint>

#include "zelac.h"

namespace zel {

constexpr int32_t kAacShortWindowLength = 128;
constexpr int32_t kAacLongWindowLength = 1024;

// StatusAacBadWindowGroups for a group count (or, short windows, a group length or their sum)
// outside its range, StatusAacBadWindowLength for a window length other than 128 or 1024, then
// StatusAacBadMaxSfb for maxSfb outside 0..51 and StatusAacBadSamplingIndex above 11.
ZelStatus AacCheckWindowLayout(int32_t numWinGroup, const int32_t* pWinGroupLen, int32_t maxSfb,
                               int32_t samplingRateIndex, int32_t winLen);

// Group lengths of short windows: each 1..8, at most 8 in all (StatusAacBadWindowGroups).
ZelStatus AacCheckGroupLengths(int32_t numWinGroup, const int32_t* pWinGroupLen);

// The band layout of checked arguments.
struct AacBandLayout {
    const int16_t* swb;  // band starts, numSwb + 1 entries
    int32_t numSwb;
    int32_t winLen;
    int32_t numGroups;
    const int32_t* groupLen;  // null for a long window

    // Windows in group g.
    int32_t Windows(int32_t g) const { return groupLen != nullptr ? groupLen[g] : 1; }
};

// The table of the window length and sampling index; StatusAacBadMaxSfb when it has fewer than
// maxSfb bands.
ZelStatus AacSelectBands(int32_t numWinGroup, const int32_t* pWinGroupLen, int32_t maxSfb,
                         int32_t samplingRateIndex, int32_t winLen, AacBandLayout* pLayout);

// Calls f(g, sfb, first, count) for each group g and band sfb below maxSfb: the band covers the
// spectrum's values first .. first + count - 1 (grouped, interleaved order); a failure status of
// f ends the walk.
template <typename F>
ZelStatus AacForEachBand(const AacBandLayout& lay, int32_t maxSfb, F&& f) {
    int32_t groupStart = 0;
    for (int32_t g = 0; g < lay.numGroups; ++g) {
        const int32_t n = lay.Windows(g);
        for (int32_t sfb = 0; sfb < maxSfb; ++sfb) {
            const int32_t first = groupStart + lay.swb[sfb] * n;
            const int32_t count = (lay.swb[sfb + 1] - lay.swb[sfb]) * n;
            const ZelStatus s = f(g, sfb, first, count);
            if (s != StatusOk) return s;
        }
        groupStart += lay.winLen * n;
    }
    return StatusOk;
}

}  // namespace zel

#endif  // ZELAC_AAC_AAC_BAND_LAYOUT_H
