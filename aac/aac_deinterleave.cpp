// Short-window spectra from the grouped, interleaved order of the stream into window order.
#include <cstring>

#include "aac/aac_band_layout.h"
#include "frame/export_impls.h"

namespace zel {

ZelStatus zelsDeinterleaveSpectrum_AAC_32s(const int32_t* pSrc, int32_t* pDst, int32_t numWinGroup,
                                           const int32_t* pWinGroupLen, int32_t maxSfb,
                                           int32_t samplingRateIndex, int32_t winLen) {
    if (pSrc == nullptr || pDst == nullptr || pWinGroupLen == nullptr) return StatusNullPointer;
    // The shared check would accept 1024 as well, so long windows are turned away here first.
    if (winLen != kAacShortWindowLength) return StatusAacBadWindowLength;
    ZelStatus s = AacCheckWindowLayout(numWinGroup, pWinGroupLen, maxSfb, samplingRateIndex, winLen);
    if (s != StatusOk) return s;
    AacBandLayout lay;
    s = AacSelectBands(numWinGroup, pWinGroupLen, maxSfb, samplingRateIndex, winLen, &lay);
    if (s != StatusOk) return s;

    const int16_t* swb = lay.swb;
    // The first line above the coded bands. AacSelectBands has made sure that maxSfb does not
    // exceed the row, so this entry exists. A maxSfb of 0 gives 0, and whole windows are cleared
    // below.
    const int32_t top = swb[maxSfb];
    for (int32_t g = 0; g < numWinGroup; ++g) {
        const int32_t n = pWinGroupLen[g];
        const int32_t* src = pSrc;
        for (int32_t sfb = 0; sfb < maxSfb; ++sfb) {
            const int32_t wd = swb[sfb + 1] - swb[sfb];
            // The source holds one band for all windows of the group before the next band. With n
            // = 2 and the band 4..7, window 1 is read from source values 12..15 and goes to
            // destination 132..135.
            for (int32_t w = 0; w < n; ++w, src += wd) {
                // memcpy allows no overlap, so the source and destination must be separate
                // buffers.
                std::memcpy(pDst + 128 * w + swb[sfb], src, sizeof(int32_t) * static_cast<size_t>(wd));
            }
        }
        if (top < 128) {
            for (int32_t w = 0; w < n; ++w) {
                std::memset(pDst + 128 * w + top, 0, sizeof(int32_t) * static_cast<size_t>(128 - top));
            }
        }
        // src has advanced by only top * n values, while a group fills 128 * n in both buffers, so
        // the step uses whole windows.
        pSrc += 128 * n;
        pDst += 128 * n;
    }
    return StatusOk;
}

}  // namespace zel
