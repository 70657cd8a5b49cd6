// Inverse quantisation, M/S and intensity stereo over the bands of a grouped spectrum.
#include "aac/aac_band_layout.h"
#include "aac/aac_inv_quant.h"
#include "aac/aac_noiseless.h"
#include "frame/export_impls.h"

namespace zel {
namespace {

bool IsIntensity(int32_t cb) { return cb == kAacIntensityOutOfPhase || cb == kAacIntensityInPhase; }

// The common checks after the null tests, with the tool's own check between the layout and the
// band table, then f(g, sfb, first, count) for each band (AacForEachBand).
template <typename OwnCheck, typename F>
ZelStatus ForEachCheckedBand(int32_t numWinGroup, const int32_t* pWinGroupLen, int32_t maxSfb,
                             int32_t samplingRateIndex, int32_t winLen, OwnCheck&& own, F&& f) {
    // The order of the checks decides which status is returned when several arguments are bad. No
    // band is processed until all of them have passed.
    ZelStatus s = AacCheckWindowLayout(numWinGroup, pWinGroupLen, maxSfb, samplingRateIndex, winLen);
    if (s != StatusOk) return s;
    s = own();
    if (s != StatusOk) return s;
    AacBandLayout lay;
    s = AacSelectBands(numWinGroup, pWinGroupLen, maxSfb, samplingRateIndex, winLen, &lay);
    if (s != StatusOk) return s;
    return AacForEachBand(lay, maxSfb, f);
}

// Fills the own-check slot for tools that have no argument of their own to test.
ZelStatus NoOwnCheck() { return StatusOk; }

}  // namespace

ZelStatus zelsQuantInv_AAC_32s_I(int32_t* pSrcDst, const int16_t* pScaleFactor, int32_t numWinGroup,
                                 const int32_t* pWinGroupLen, int32_t maxSfb, const uint8_t* pSfbCb,
                                 int32_t samplingRateIndex, int32_t winLen) {
    if (pSrcDst == nullptr || pScaleFactor == nullptr || pWinGroupLen == nullptr ||
        pSfbCb == nullptr) {
        return StatusNullPointer;
    }
    return ForEachCheckedBand(numWinGroup, pWinGroupLen, maxSfb, samplingRateIndex, winLen, NoOwnCheck,
                              [&](int32_t g, int32_t sfb, int32_t first, int32_t count) -> ZelStatus {
        // Codebooks and scale factors are packed with maxSfb entries per group: with maxSfb 10,
        // band 3 of group 2 is entry 23.
        const int32_t i = g * maxSfb + sfb;
        const int32_t cb = pSfbCb[i];
        // For noise and intensity bands the scale-factor entry holds an energy or a position, not
        // a gain, so it must not scale the lines.
        if (cb == 0 || cb == kAacNoiseCodebook || IsIntensity(cb)) return StatusOk;
        // The coded scale factor is offset by 100: 100 passes 0 and 108 passes 8.
        return AacInvQuantBand(pSrcDst + first, count, pScaleFactor[i] - 100);
    });
}

// Run this before zelsDecodeIsStereo_AAC_32s on the same pSfbCb: it may swap a band's intensity
// codebook, from which that function takes the sign. A second run with the same mask would swap it
// back.
ZelStatus zelsDecodeMsStereo_AAC_32s_I(int32_t* pSrcDstL, int32_t* pSrcDstR, int32_t msMaskPresent,
                                       const uint8_t* pMsUsed, uint8_t* pSfbCb, int32_t numWinGroup,
                                       const int32_t* pWinGroupLen, int32_t maxSfb,
                                       int32_t samplingRateIndex, int32_t winLen) {
    if (pSrcDstL == nullptr || pSrcDstR == nullptr || pMsUsed == nullptr || pSfbCb == nullptr ||
        pWinGroupLen == nullptr) {
        return StatusNullPointer;
    }
    // Only masks that select bands are accepted. A caller with ms_mask_present 0 has to skip this
    // call, as 0 is an error here.
    const auto maskCheck = [&] {
        return msMaskPresent == 1 || msMaskPresent == 2 ? StatusOk : StatusAacBadMsMask;
    };
    return ForEachCheckedBand(numWinGroup, pWinGroupLen, maxSfb, samplingRateIndex, winLen, maskCheck,
                              [&](int32_t g, int32_t sfb, int32_t first, int32_t count) -> ZelStatus {
        uint8_t& cb = pSfbCb[g * maxSfb + sfb];
        // The mask has fixed rows of 60 flags, as the scalable header parsers write it, unlike the
        // packed codebook array.
        const bool flagged = pMsUsed[60 * g + sfb] != 0;
        if (IsIntensity(cb)) {
            // M/S on an intensity band inverts its sign: the other intensity codebook.
            if (msMaskPresent == 1 && flagged) {
                // Only a flag under mask 1 swaps the codebook; with mask 2 intensity bands keep
                // theirs.
                cb = static_cast<uint8_t>(cb == kAacIntensityInPhase ? kAacIntensityOutOfPhase
                                                                     : kAacIntensityInPhase);
            }
        } else if (cb != kAacNoiseCodebook && (msMaskPresent == 2 || flagged)) {
            // Both channels are rewritten in place. Noise bands never get here, whatever the mask
            // says.
            AacMsButterfly(pSrcDstL + first, pSrcDstR + first, count);
        }
        return StatusOk;
    });
}

// Builds the right channel's intensity bands from the left channel and leaves its other bands
// untouched, so pDstR must already hold their values. The left channel is only read.
ZelStatus zelsDecodeIsStereo_AAC_32s(const int32_t* pSrcL, int32_t* pDstR,
                                     const int16_t* pScaleFactor, const uint8_t* pSfbCb,
                                     int32_t numWinGroup, const int32_t* pWinGroupLen,
                                     int32_t maxSfb, int32_t samplingRateIndex, int32_t winLen) {
    if (pSrcL == nullptr || pDstR == nullptr || pScaleFactor == nullptr || pSfbCb == nullptr ||
        pWinGroupLen == nullptr) {
        return StatusNullPointer;
    }
    return ForEachCheckedBand(numWinGroup, pWinGroupLen, maxSfb, samplingRateIndex, winLen, NoOwnCheck,
                              [&](int32_t g, int32_t sfb, int32_t first, int32_t count) -> ZelStatus {
        const int32_t i = g * maxSfb + sfb;
        const int32_t cb = pSfbCb[i];
        if (IsIntensity(cb)) {
            // For these bands pScaleFactor holds the signed intensity position stored by the
            // scale-factor parser; the codebook contributes only the sign, 1 in phase and -1 out
            // of phase.
            AacIntensityScale(pSrcL + first, pDstR + first, count,
                              cb == kAacIntensityInPhase ? 1 : -1, pScaleFactor[i]);
        }
        return StatusOk;
    });
}

}  // namespace zel
