// section_data: runs of bands sharing a codebook, per window group.
#include "aac/aac_bit_reader.h"
#include "aac/aac_ics_info.h"
#include "aac/aac_noiseless.h"

namespace zel {

ZelStatus AacParseSectionData(BitReader& br, int32_t maxSfb, int32_t windowSequence,
                              int32_t numWindowGroups, uint8_t* sectCb, uint8_t* sectEnd,
                              int32_t* numSec, uint8_t* pSfbCb) {
    const bool isShort = windowSequence == kAacEightShort;
    const int32_t lenBits = isShort ? 3 : 5;
    // The escape is the length field with all its bits set.
    const int32_t escape = isShort ? 7 : 31;
    int32_t s = 0;     // sections so far, all groups
    int32_t band = 0;  // pSfbCb entries so far
    for (int32_t g = 0; g < numWindowGroups; ++g) {
        int32_t k = 0, i = 0;
        while (k < maxSfb) {
            // A section may have length 0 and leave k unchanged, so this cap is what bounds the
            // sections per group, and with them the writes to sectCb and sectEnd.
            if (i >= maxSfb) return StatusAacBadSectionData;
            const int32_t cb = AacGetField(br, 4);
            sectCb[s] = static_cast<uint8_t>(cb);
            int32_t inc = AacGetField(br, lenBits);
            int32_t len = inc;
            // An escape adds its value and asks for another field: for a long window, 31 then 4
            // makes 35 bands, and exactly 31 needs a following 0.
            while (inc == escape && k + len <= maxSfb) {
                inc = AacGetField(br, lenBits);
                len += inc;
            }
            // Checked before the fill below, so a group never writes more than maxSfb entries.
            if (k + len > maxSfb) return StatusAacBadSectionData;
            for (int32_t b = 0; b < len; ++b) pSfbCb[band++] = static_cast<uint8_t>(cb);
            k += len;
            sectEnd[s++] = static_cast<uint8_t>(k);
            ++i;
        }
        numSec[g] = i;
    }
    return StatusOk;
}

}  // namespace zel
