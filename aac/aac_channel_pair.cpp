// The start of a channel pair element: common_window, the shared ics_info and the M/S mask.
#include "aac/aac_bit_reader.h"
#include "aac/aac_ics_info.h"
#include "frame/export_impls.h"

namespace zel {
namespace {

// ms_mask_present and, when it is 1, one flag per group and band (2, all bands, reads nothing).
void ReadMsMask(BitReader& br, const IcsInfo* ics, ChanPairElt* cpe) {
    cpe->ms_mask_present = AacGetField(br, 2);
    // For the other values ms_used keeps what it held before, so ms_mask_present has to be
    // consulted before the flags.
    if (cpe->ms_mask_present != 1) return;
    // Both loop bounds come from the ics_info just parsed, so its groups must be complete by now.
    // Two groups with max_sfb 10 take 20 bits.
    for (int32_t g = 0; g < ics->num_window_groups; ++g) {
        for (int32_t sfb = 0; sfb < ics->max_sfb; ++sfb) {
            cpe->ms_used[g][sfb] = static_cast<uint8_t>(AacGetBits(br, 1));
        }
    }
}

// common_window, then (when it is 1) ics_info by parseIcs(br) and the mask.
template <typename ParseIcs>
ZelStatus ParsePair(uint8_t** ppBitStream, int32_t* pBitOffset, IcsInfo* ics, ChanPairElt* cpe,
                    ParseIcs&& parseIcs) {
    BitReader br(*ppBitStream, *pBitOffset);
    cpe->common_window = AacGetField(br, 1);
    ZelStatus s = StatusOk;
    if (cpe->common_window) {
        // The callback advances this same reader, so the mask starts at the bit after ics_info.
        // After a failure the mask is skipped, since max_sfb may then be out of range. Without a
        // common window neither ics nor the mask fields are touched.
        s = parseIcs(br);
        if (s == StatusOk) ReadMsMask(br, ics, cpe);
    }
    // The cursor is stored after a failure too, and then stands behind the last bit read, not at
    // the start of the element.
    br.Store(ppBitStream, pBitOffset);
    return s;
}

}  // namespace

ZelStatus zelsDecodeChanPairElt_AAC(uint8_t** ppBitStream, int32_t* pBitOffset, IcsInfo* pIcsInfo,
                                    ChanPairElt* pChanPairElt, int32_t predSfbMax) {
    if (pIcsInfo == nullptr || pChanPairElt == nullptr) return StatusNullPointer;
    const ZelStatus c = AacCheckCursor(ppBitStream, pBitOffset);
    if (c != StatusOk) return c;
    // Tested up front because AacParseIcsInfo does not check the limit itself and writes
    // prediction_used up to it.
    if (static_cast<uint32_t>(predSfbMax) > kAacMaxPredSfb) return StatusAacBadPredSfbMax;
    return ParsePair(ppBitStream, pBitOffset, pIcsInfo, pChanPairElt, [&](BitReader& br) {
        return AacParseIcsInfo(br, pIcsInfo, predSfbMax);
    });
}

ZelStatus zelsDecodeChanPairElt_MP4_AAC(uint8_t** ppBitStream, int32_t* pBitOffset,
                                        IcsInfo* pIcsInfo, ChanPairElt* pChanPairElt,
                                        MainHeader* pLtpHolder, int32_t predSfbMax,
                                        int32_t audioObjectType) {
    if (pIcsInfo == nullptr || pChanPairElt == nullptr || pLtpHolder == nullptr) return StatusNullPointer;
    const ZelStatus c = AacCheckCursor(ppBitStream, pBitOffset);
    if (c != StatusOk) return c;
    // This bound is wider than the 41 prediction flags. Values 42 to 51 pass here and are refused
    // by AacParseIcsInfoMp4 only when object type 1 really has flags to read.
    if (!AacValidMaxSfb(predSfbMax)) return StatusAacBadMaxSfb;
    return ParsePair(ppBitStream, pBitOffset, pIcsInfo, pChanPairElt, [&](BitReader& br) {
        // The final 1 is commonWindow. The lambda runs only when common_window was read as 1, so
        // LTP data, if present, is parsed for both channels.
        return AacParseIcsInfoMp4(br, pLtpHolder, pIcsInfo, predSfbMax, audioObjectType, 1);
    });
}

}  // namespace zel
