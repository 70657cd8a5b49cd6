// The noiseless decoders of one channel: the LC form (MPEG-2 ics_info, no noise substitution) and
// the MPEG-4 form (MPEG-4 ics_info with LTP data, noise substitution, scalable layers).
#include "aac/aac_band_tables.h"
#include "aac/aac_bit_reader.h"
#include "aac/aac_ics_info.h"
#include "aac/aac_noiseless.h"
#include "aac/aac_tns_ltp.h"
#include "frame/export_impls.h"

namespace zel {
namespace {

// The window information the stages work from, wherever it came from.
struct ChannelWindows {
    int32_t windowSequence;
    int32_t maxSfb;
    int32_t numGroups;
    const int32_t* groupLength;
};

// Copies the numbers but borrows the group-length array, so call it once ics_info is filled and
// keep ics alive while the result is in use.
ChannelWindows FromIcs(const IcsInfo* ics) {
    return {ics->window_sequence, ics->max_sfb, ics->num_window_groups, ics->window_group_length};
}

// num_windows, window_length and num_swb of the channel.
void SetWindowShape(NoiselessChannelInfo* ch, int32_t windowSequence) {
    // Callers check sampling_frequency_index first, since the band count is looked up by it, and
    // run this before CheckWindows and ParseChannelTools, which read num_windows and num_swb.
    // Either shape covers 1024 values: 8 x 128 or 1 x 1024.
    const bool isShort = windowSequence == kAacEightShort;
    const int32_t sfi = ch->sampling_frequency_index;
    ch->num_windows = isShort ? 8 : 1;
    ch->window_length = isShort ? 128 : 1024;
    ch->num_swb = AacNumSwb(isShort, sfi);
}

// 1-8 groups of at least one window that add up to the window count, then max_sfb not above
// maxSfbLimit: what keeps every section, band and value inside the caller's arrays.
ZelStatus CheckWindows(const ChannelWindows& w, const NoiselessChannelInfo* ch,
                       int32_t maxSfbLimit) {
    // The unsigned subtraction turns 0 and negative counts into huge values, so one comparison
    // accepts exactly 1..8.
    if (static_cast<uint32_t>(w.numGroups) - 1u > 7u) return StatusAacBadWindowGroups;
    int32_t windows = 0;
    for (int32_t g = 0; g < w.numGroups; ++g) {
        // Bounding each length before adding it keeps the sum at 64 or less.
        if (w.groupLength[g] < 1 || w.groupLength[g] > 8) return StatusAacBadWindowGroups;
        windows += w.groupLength[g];
    }
    // For short windows, groups of 3 and 5 pass (3 + 5 = 8); a long window passes just as one
    // group of length 1.
    if (windows != ch->num_windows) return StatusAacBadWindowGroups;
    // A max_sfb of 0 passes, giving a channel without coded bands; a negative value is huge as
    // unsigned and fails.
    if (static_cast<uint32_t>(w.maxSfb) > static_cast<uint32_t>(maxSfbLimit)) {
        return StatusAacBadMaxSfb;
    }
    return StatusOk;
}

// The largest max_sfb its field can code: 8 groups of 15 short bands or 51 long ones fill at
// most 120 sections and band entries. The MPEG-4 decoder takes any such value, whatever the band
// table; the spectral data refuses a section ending beyond the table.
int32_t FieldMaxSfb(int32_t windowSequence) {
    return windowSequence == kAacEightShort ? kAacMaxSfbShort : kAacMaxSfbLong;
}

// Pulse, TNS and gain-control fields of a channel with its own side information.
struct PulseData {
    int32_t numPulse = 0, startSfb = 0, offset[4] = {}, amp[4] = {};
};

ZelStatus ParseChannelTools(BitReader& br, const ChannelWindows& w, NoiselessChannelInfo* ch,
                            int8_t* pTnsCoef, PulseData* pulses) {
    const bool isShort = w.windowSequence == kAacEightShort;
    const int32_t pulsePresent = AacGetField(br, 1);
    // Pulse positions go through the long-window band table, so eight short windows cannot carry
    // them. The refusal comes before pulse_data_present is changed.
    if (pulsePresent && isShort) return StatusAacBadPulseData;
    ch->pulse_data_present = pulsePresent;
    if (pulsePresent) {
        const ZelStatus s = AacParsePulseData(br, &pulses->numPulse, &pulses->startSfb,
                                              pulses->offset, pulses->amp);
        if (s != StatusOk) return s;
        // AacParsePulseData accepts a start band up to 51, which may lie past this rate's table:
        // with 49 bands, 49 to 51 stop here, before AacApplyPulses uses the band as an index.
        if (pulses->startSfb >= ch->num_swb) return StatusAacBadPulseData;
    }
    ch->tns_data_present = AacGetField(br, 1);
    // Cleared before the flag is tested, so a channel without TNS data does not keep the first
    // filter count of an earlier call.
    ch->tns_n_filt[0] = 0;
    if (ch->tns_data_present) {
        const ZelStatus s = AacParseTnsData(br, w.windowSequence, ch->tns_n_filt, ch->tns_coef_res,
                                            ch->tns_length, ch->tns_order, ch->tns_direction,
                                            pTnsCoef);
        if (s != StatusOk) return s;
    }
    ch->gain_control_data_present = AacGetField(br, 1);
    // The flag is stored but its payload is not read. The start of the spectral data would then be
    // unknown, so decoding ends here.
    if (ch->gain_control_data_present) return StatusAacGainControlUnsupported;
    return StatusOk;
}

struct Outputs {
    int16_t* scaleFactor;
    int32_t* quantSpec;
    uint8_t* sfbCb;
    int8_t* tnsCoef;
};

// Steps from the section data on; withTools: the channel codes its own pulse, TNS and gain
// control fields.
ZelStatus DecodeChannel(BitReader& br, const ChannelWindows& w, NoiselessChannelInfo* ch,
                        const Outputs& out, bool withNoise, bool withTools) {
    // Section data must come first: it fills sect_cb, sect_end and num_sec, which the scale-factor
    // and spectral stages walk to find each band's codebook. The stages also follow the order of
    // the fields in the stream, so they cannot be rearranged.
    ZelStatus s = AacParseSectionData(br, w.maxSfb, w.windowSequence, w.numGroups, ch->sect_cb,
                                      ch->sect_end, ch->num_sec, out.sfbCb);
    if (s != StatusOk) return s;
    // Without noise support codebook 13 ends decoding here with StatusAacBadCodebook; the spectral
    // stage would take it as a band of zeros.
    s = (withNoise ? AacParseScaleFactorsPns : AacParseScaleFactors)(
        br, out.scaleFactor, ch->global_gain, w.numGroups, ch->num_sec, ch->sect_cb, ch->sect_end);
    if (s != StatusOk) return s;
    PulseData pulses;
    // When this is skipped, the pulse, TNS and gain-control members of ch keep what the caller put
    // there, and numPulse stays 0.
    if (withTools) {
        s = ParseChannelTools(br, w, ch, out.tnsCoef, &pulses);
        if (s != StatusOk) return s;
    }
    s = AacParseSpectralData(br, out.quantSpec, w.numGroups, w.groupLength, ch->num_sec,
                             ch->sect_cb, ch->sect_end, ch->sampling_frequency_index,
                             ch->window_length);
    if (s != StatusOk) return s;
    // Pulses adjust decoded values, so they wait until the spectral stage has written its blocks;
    // applied sooner, they would be overwritten.
    if (withTools && pulses.numPulse > 0 && w.windowSequence != kAacEightShort) {
        return AacApplyPulses(out.quantSpec, pulses.numPulse, pulses.startSfb, pulses.offset,
                              pulses.amp, AacSwbOffsetLong[ch->sampling_frequency_index],
                              ch->window_length);
    }
    return StatusOk;
}

}  // namespace

// With commonWin 1 no ics_info is read, so the caller's must already hold the window data shared
// by the pair. Errors in the arguments return before anything is read or the cursor moves.
ZelStatus zelsNoiselessDecoder_LC_AAC(uint8_t** ppBitStream, int32_t* pBitOffset, int32_t commonWin,
                                      NoiselessChannelInfo* pChInfo, int16_t* pScaleFactor,
                                      int32_t* pQuantSpec, uint8_t* pSfbCb, int8_t* pTnsCoef) {
    if (pChInfo == nullptr || pScaleFactor == nullptr || pQuantSpec == nullptr || pSfbCb == nullptr ||
        pTnsCoef == nullptr || pChInfo->ics_info == nullptr) {
        return StatusNullPointer;
    }
    const ZelStatus c = AacCheckCursor(ppBitStream, pBitOffset);
    if (c != StatusOk) return c;
    if (static_cast<uint32_t>(commonWin) > 1u) return StatusAacBadCommonWindow;
    if (!AacValidSamplingIndex(pChInfo->sampling_frequency_index)) return StatusAacBadSamplingIndex;
    if (pChInfo->pred_sfb_max != 0) return StatusAacBadPredSfbMax;

    BitReader br(*ppBitStream, *pBitOffset);
    IcsInfo* ics = pChInfo->ics_info;
    const Outputs out{pScaleFactor, pQuantSpec, pSfbCb, pTnsCoef};
    ZelStatus s = StatusOk;
    pChInfo->global_gain = AacGetField(br, 8);
    if (commonWin == 0) s = AacParseIcsInfo(br, ics, 0);
    if (s == StatusOk) {
        const ChannelWindows w = FromIcs(ics);
        SetWindowShape(pChInfo, w.windowSequence);
        // The limit is the band count of the rate's own table, so a larger max_sfb fails before
        // any section is read.
        s = CheckWindows(w, pChInfo, pChInfo->num_swb);
        if (s == StatusOk) s = DecodeChannel(br, w, pChInfo, out, false, true);
    }
    // Also reached after a failed stage, so the caller's cursor shows where reading stopped.
    br.Store(ppBitStream, pBitOffset);
    return s;
}

// Window data come from ics_info when scalableFlag is 0, and from windowSequence, maxSfb and the
// groups in pMainHeader when it is 1. The arguments are range checked in both cases, so a caller
// must pass valid values even where ics_info replaces them.
ZelStatus zelsNoiselessDecode_AAC(uint8_t** ppBitStream, int32_t* pBitOffset,
                                  MainHeader* pMainHeader, int16_t* pScaleFactor,
                                  int32_t* pQuantSpec, uint8_t* pSfbCb, int8_t* pTnsCoef,
                                  NoiselessChannelInfo* pChInfo, int32_t windowSequence,
                                  int32_t maxSfb, int32_t commonWin, int32_t scalableFlag,
                                  int32_t audioObjectType) {
    if (pChInfo == nullptr || pScaleFactor == nullptr || pQuantSpec == nullptr || pSfbCb == nullptr ||
        pTnsCoef == nullptr || pMainHeader == nullptr ||
        (scalableFlag == 0 && pChInfo->ics_info == nullptr)) {
        return StatusNullPointer;
    }
    const ZelStatus c = AacCheckCursor(ppBitStream, pBitOffset);
    if (c != StatusOk) return c;
    if (static_cast<uint32_t>(commonWin) > 1u) return StatusAacBadCommonWindow;
    if (static_cast<uint32_t>(windowSequence) > 3u) return StatusAacBadWindowSequence;
    if (static_cast<uint32_t>(scalableFlag) > 1u) return StatusAacBadScalableFlag;
    if (static_cast<uint32_t>(audioObjectType) > 16u) return StatusAacBadObjectType;
    if (!AacValidMaxSfb(maxSfb)) return StatusAacBadMaxSfb;
    if (!AacValidSamplingIndex(pChInfo->sampling_frequency_index)) return StatusAacBadSamplingIndex;

    BitReader br(*ppBitStream, *pBitOffset);
    const Outputs out{pScaleFactor, pQuantSpec, pSfbCb, pTnsCoef};
    ZelStatus s = StatusOk;
    pChInfo->global_gain = AacGetField(br, 8);
    ChannelWindows w;
    if (scalableFlag == 0) {
        IcsInfo* ics = pChInfo->ics_info;
        if (commonWin == 0) {
            s = AacParseIcsInfoMp4(br, pMainHeader, ics, pChInfo->pred_sfb_max, audioObjectType,
                                   0);
        }
        // Taken after the parse, which may have just filled ics. If the parse failed, w is set but
        // not used.
        w = FromIcs(ics);
    } else {
        // On this path ics_info may be null and commonWin has no effect beyond its range check.
        w = {windowSequence, maxSfb, pMainHeader->num_window_groups,
             pMainHeader->window_group_length};
    }
    if (s == StatusOk) {
        SetWindowShape(pChInfo, w.windowSequence);
        s = CheckWindows(w, pChInfo, FieldMaxSfb(w.windowSequence));
        // Noise substitution is on in both cases; a scalable layer goes from scale factors
        // straight to spectral data.
        if (s == StatusOk) s = DecodeChannel(br, w, pChInfo, out, true, scalableFlag == 0);
    }
    br.Store(ppBitStream, pBitOffset);
    return s;
}

}  // namespace zel
