/*
 * Checks the window arguments the AAC spectral tools share, then turns them into an AacBandLayout
 * that band walks can follow. Checking writes nothing and yields only a status. Selecting repeats
 * none of the range checks, so it must come after a successful check. The layout copies no arrays:
 * it points into the static band tables and, for short windows, at the caller's group lengths,
 * which must outlive it.
 */
#include "aac/aac_band_layout.h"

#include "aac/aac_band_tables.h"

namespace zel {

ZelStatus AacCheckGroupLengths(int32_t numWinGroup, const int32_t* pWinGroupLen) {
    int32_t windows = 0;
    for (int32_t g = 0; g < numWinGroup; ++g) {
        // Each length is tested before it is added, so the sum stays small. Lengths 8 and 1 both
        // pass here, and their sum of 9 fails below.
        if (pWinGroupLen[g] < 1 || pWinGroupLen[g] > 8) return StatusAacBadWindowGroups;
        windows += pWinGroupLen[g];
    }
    return windows <= 8 ? StatusOk : StatusAacBadWindowGroups;
}

ZelStatus AacCheckWindowLayout(int32_t numWinGroup, const int32_t* pWinGroupLen, int32_t maxSfb,
                               int32_t samplingRateIndex, int32_t winLen) {
    if (winLen == kAacShortWindowLength) {
        // The count is bounded first because the length check reads numWinGroup entries.
        if (numWinGroup < 1 || numWinGroup > 8) return StatusAacBadWindowGroups;
        const ZelStatus s = AacCheckGroupLengths(numWinGroup, pWinGroupLen);
        if (s != StatusOk) return s;
    } else if (winLen == kAacLongWindowLength) {
        if (numWinGroup != 1) return StatusAacBadWindowGroups;
    } else {
        return StatusAacBadWindowLength;
    }
    if (!AacValidMaxSfb(maxSfb)) return StatusAacBadMaxSfb;
    if (!AacValidSamplingIndex(samplingRateIndex)) return StatusAacBadSamplingIndex;
    return StatusOk;
}

ZelStatus AacSelectBands(int32_t numWinGroup, const int32_t* pWinGroupLen, int32_t maxSfb,
                         int32_t samplingRateIndex, int32_t winLen, AacBandLayout* pLayout) {
    const bool isShort = winLen == kAacShortWindowLength;
    pLayout->swb = AacSwbOffsets(isShort, samplingRateIndex);
    pLayout->numSwb = AacNumSwb(isShort, samplingRateIndex);
    pLayout->winLen = winLen;
    pLayout->numGroups = numWinGroup;
    pLayout->groupLen = isShort ? pWinGroupLen : nullptr;
    // The general limit of 51 is not enough: at sampling index 3 the long table has 49 bands, so a
    // maxSfb of 50 fails only here. The layout is filled in either case, so the status must be
    // looked at before it is used.
    return pLayout->numSwb < maxSfb ? StatusAacBadMaxSfb : StatusOk;
}

}  // namespace zel
