// Headers of the scalable layers: the main layer's window information, M/S mask, TNS and LTP data
// of one or two channels, and an extension layer's band limit, added M/S bands, TNS data and
// diff_control_lr flags.
#include "aac/aac_scalable_headers.h"

#include <cstring>

#include "aac/aac_bit_reader.h"
#include "aac/aac_ics_info.h"
#include "aac/aac_tns_ltp.h"
#include "frame/export_impls.h"

namespace zel {
namespace {

// Band sfb of group g lies at 60 * g + sfb, so eight groups span 480 flags.
constexpr int32_t kMsRowWidth = 60;  // flags per window group in the caller's mask buffers

// A clear presence bit leaves the other fields of the block as they were. ParseMainChannel zeroes
// the block first; ParseExtension does not.
ZelStatus ParseTnsInto(BitReader& br, int32_t windowSequence, TnsBlock* tns) {
    tns->tns_data_present = AacGetField(br, 1);
    if (!tns->tns_data_present) return StatusOk;
    return AacParseTnsData(br, windowSequence, tns->n_filt, tns->coef_res, tns->length, tns->order,
                           tns->direction, tns->coef);
}

void ReadMainWindowInfo(BitReader& br, MainHeader* h) {
    h->window_sequence = AacGetField(br, 2);
    h->window_shape = AacGetField(br, 1);
    if (h->window_sequence == kAacEightShort) {
        h->max_sfb = AacGetField(br, 4);
        h->scale_factor_grouping = AacGetField(br, 7);
        h->num_window_groups = AacDeriveWindowGroups(h->scale_factor_grouping,
                                                     h->window_group_length);
    } else {
        h->max_sfb = AacGetField(br, 6);  // up to 63: row 0 of the 480-flag mask holds it
        // A long window counts as one group of one window; zeroing the other seven lengths removes
        // what an earlier short-window header left there.
        h->window_group_length[0] = 1;
        for (int32_t g = 1; g < 8; ++g) h->window_group_length[g] = 0;
        h->num_window_groups = 1;
    }
}

// ms_mask_present 1: the coded flags; 2: all set; 0 and 3: all cleared.
void ReadMainMsMask(BitReader& br, MainHeader* h) {
    h->ms_mask_present = AacGetField(br, 2);
    for (int32_t g = 0; g < h->num_window_groups; ++g) {
        uint8_t* row = h->ms_used + kMsRowWidth * g;
        // Flags from max_sfb to the end of the row keep their old contents. A long window with
        // max_sfb 63 runs three flags into the second row, which is free because there is only one
        // group.
        for (int32_t sfb = 0; sfb < h->max_sfb; ++sfb) {
            row[sfb] = h->ms_mask_present == 1 ? static_cast<uint8_t>(AacGetBits(br, 1))
                                               : static_cast<uint8_t>(h->ms_mask_present == 2);
        }
    }
}

// Reads one channel's TNS data, then its LTP data, in stream order. Both blocks are zeroed first,
// so fields the stream does not code read as 0; if the TNS data fails, the LTP block is not
// touched.
ZelStatus ParseMainChannel(BitReader& br, MainHeader* h, int32_t ch) {
    std::memset(&h->tns[ch], 0, sizeof(TnsBlock));
    const ZelStatus s = ParseTnsInto(br, h->window_sequence, &h->tns[ch]);
    if (s != StatusOk) return s;
    LtpBlock* ltp = &h->ltp[ch];
    std::memset(ltp, 0, sizeof(LtpBlock));
    AacParseOptionalLtpData(br, h, ltp);
    return StatusOk;
}

}  // namespace

// Arguments are checked before a bit is read, so a rejected call leaves the cursor alone. The mask
// buffer is required for two channels only, since a single channel has no M/S mask.
ZelStatus zelsDecodeMainHeader_AAC(uint8_t** ppBitStream, int32_t* pBitOffset,
                                   MainHeader* pMainHeader, int32_t channelNum,
                                   int32_t monoStereoFlag) {
    if (pMainHeader == nullptr) return StatusNullPointer;
    const ZelStatus c = AacCheckCursor(ppBitStream, pBitOffset);
    if (c != StatusOk) return c;
    if (channelNum != 1 && channelNum != 2) return StatusAacBadChannelNumber;
    // The unsigned cast turns a negative flag into a huge value, so one comparison rejects
    // everything but 0 and 1.
    if (static_cast<uint32_t>(monoStereoFlag) > 1u) return StatusAacBadLayerFlag;
    if (channelNum == 2 && pMainHeader->ms_used == nullptr) return StatusNullPointer;

    BitReader br(*ppBitStream, *pBitOffset);
    ReadMainWindowInfo(br, pMainHeader);
    if (channelNum == 2) ReadMainMsMask(br, pMainHeader);
    ZelStatus s = StatusOk;
    for (int32_t ch = 0; ch < channelNum && s == StatusOk; ++ch) {
        s = ParseMainChannel(br, pMainHeader, ch);
    }
    // The cursor is stored on failure too, so it then stands where parsing stopped, not at the
    // header's start.
    br.Store(ppBitStream, pBitOffset);
    if (s != StatusOk) return s;
    // Flag 1 is reported as unsupported only after the header is filled and the cursor has moved
    // past it.
    return monoStereoFlag == 1 ? StatusAacUnsupportedMode : StatusOk;
}

void AacParseDiffControlLr(BitReader& br, int32_t windowSequence, int32_t lastMaxSfbMs,
                           int32_t maxSfbCore, int32_t maxSfb, const uint8_t* msUsed,
                           int32_t* pDiffControl) {
    if (windowSequence == kAacEightShort) {
        if (lastMaxSfbMs == 0) {
            for (int32_t i = 0; i < 8; ++i) pDiffControl[i] = AacGetField(br, 1);
        }
        return;
    }
    // With lastMaxSfbMs 10, maxSfbCore 20 and maxSfb 15, bands 10 to 14 are visited; an end at or
    // below the start reads nothing.
    const int32_t end = maxSfbCore < maxSfb ? maxSfbCore : maxSfb;
    int32_t n = 0;
    for (int32_t sfb = lastMaxSfbMs; sfb < end; ++sfb) {
        // The output is indexed by flags read, not by band: if bands 4, 5 and 6 have msUsed 0, 1
        // and 0, entries 0 and 1 belong to bands 4 and 6.
        if (msUsed[sfb] == 0) pDiffControl[n++] = AacGetField(br, 1);
    }
}

namespace {

// The caller's arguments in one bundle, constant through the parse. CheckExtensionArgs must accept
// them first, because the parsing functions use them unchecked.
struct ExtensionLayer {
    int32_t tnsFlag, msFlag, diffCtrlFlag, lastMaxSfbMs, maxSfbCore, windowSequence;
};

ZelStatus CheckExtensionArgs(const ExtensionLayer& a, const ExtensionHeader* h) {
    if (static_cast<uint32_t>(a.tnsFlag) > 1u) return StatusAacBadLayerFlag;
    if (static_cast<uint32_t>(a.msFlag) > 1u) return StatusAacBadMsFlag;
    if (static_cast<uint32_t>(a.diffCtrlFlag) > 1u) return StatusAacBadDiffControlFlag;
    if (!AacValidMaxSfb(a.lastMaxSfbMs) || !AacValidMaxSfb(a.maxSfbCore)) return StatusAacBadMaxSfb;
    if (static_cast<uint32_t>(a.windowSequence) > 3u) return StatusAacBadWindowSequence;
    // The mask is touched only when msFlag is 1, so a null buffer is accepted otherwise.
    if (a.msFlag == 1 && h->ms_used == nullptr) return StatusNullPointer;
    return StatusOk;
}

// The mask flags of the bands this layer adds: four rows for short windows, one otherwise.
void ReadExtensionMsMask(BitReader& br, const ExtensionLayer& a, ExtensionHeader* h) {
    h->ms_mask_present = AacGetField(br, 2);
    // Other values bring no flags here, and the caller's mask keeps its contents.
    if (h->ms_mask_present != 1) return;
    const int32_t rows = a.windowSequence == kAacEightShort ? 4 : 1;
    for (int32_t g = 0; g < rows; ++g) {
        // Flags below lastMaxSfbMs are left as the caller passed them: with 12 and a max_sfb of
        // 20, eight flags are read per row. A max_sfb at or below lastMaxSfbMs reads none.
        for (int32_t sfb = a.lastMaxSfbMs; sfb < h->max_sfb; ++sfb) {
            h->ms_used[kMsRowWidth * g + sfb] = static_cast<uint8_t>(AacGetBits(br, 1));
        }
    }
}

ZelStatus ParseExtension(BitReader& br, const ExtensionLayer& a, ExtensionHeader* h) {
    if (a.windowSequence == kAacEightShort) {
        h->max_sfb = AacGetField(br, 4);
    } else {
        h->max_sfb = AacGetField(br, 6);
        // Six bits can code 63, but a mask row holds 60 flags. The 4-bit short-window value needs
        // no such check.
        if (h->max_sfb > kMsRowWidth) return StatusAacBadMaxSfb;
    }
    if (a.msFlag) ReadExtensionMsMask(br, a, h);
    if (a.tnsFlag) {
        for (TnsBlock& tns : h->tns) {
            const ZelStatus s = ParseTnsInto(br, a.windowSequence, &tns);
            if (s != StatusOk) return s;
        }
    }
    // The flags depend on the mask, so both switches must be on; msFlag 1 also means that ms_used
    // passed the null check.
    if (a.diffCtrlFlag && a.msFlag) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            // Both channels consult the same mask row but fill their own list, the first channel's
            // flags coming first in the stream.
            AacParseDiffControlLr(br, a.windowSequence, a.lastMaxSfbMs, a.maxSfbCore, h->max_sfb,
                                  h->ms_used, h->diff_control_lr[ch]);
        }
    }
    return StatusOk;
}

}  // namespace

ZelStatus zelsDecodeExtensionHeader_AAC(uint8_t** ppBitStream, int32_t* pBitOffset,
                                        ExtensionHeader* pExtHeader, int32_t tnsFlag,
                                        int32_t msFlag, int32_t diffCtrlFlag, int32_t lastMaxSfbMs,
                                        int32_t maxSfbCore, int32_t windowSequence) {
    if (pExtHeader == nullptr) return StatusNullPointer;
    const ZelStatus c = AacCheckCursor(ppBitStream, pBitOffset);
    if (c != StatusOk) return c;
    const ExtensionLayer layer{tnsFlag, msFlag, diffCtrlFlag, lastMaxSfbMs, maxSfbCore,
                               windowSequence};
    const ZelStatus bad = CheckExtensionArgs(layer, pExtHeader);
    if (bad != StatusOk) return bad;
    BitReader br(*ppBitStream, *pBitOffset);
    const ZelStatus s = ParseExtension(br, layer, pExtHeader);
    // As in the main header, the position is stored whether or not the parse succeeded.
    br.Store(ppBitStream, pBitOffset);
    return s;
}

}  // namespace zel
