// Data stream and fill elements: byte payloads that carry no audio, copied as read.
#include "aac/aac_bit_reader.h"
#include "frame/export_impls.h"

namespace zel {

ZelStatus zelsDecodeDatStrElt_AAC(uint8_t** ppBitStream, int32_t* pBitOffset, int32_t* pDataTag,
                                  int32_t* pDataCnt, uint8_t* pDataElt) {
    if (pDataTag == nullptr || pDataCnt == nullptr || pDataElt == nullptr) return StatusNullPointer;
    const ZelStatus c = AacCheckCursor(ppBitStream, pBitOffset);
    if (c != StatusOk) return c;
    BitReader br(*ppBitStream, *pBitOffset);
    *pDataTag = AacGetField(br, 4);
    const int32_t alignFlag = AacGetField(br, 1);
    int32_t count = AacGetField(br, 8);
    // 255 is an escape that adds a second byte: 255 then 20 gives 275, and 255 then 0 gives
    // exactly 255.
    if (count == 255) count += AacGetField(br, 8);  // at most 510
    // Alignment follows the count bytes and precedes the payload. It goes to a byte boundary of
    // the stream, not to a multiple of 8 bits from the start of the element.
    if (alignFlag) AacByteAlign(br);
    // The count is not limited to a buffer size, so pDataElt needs room for 510 bytes.
    AacReadBytes(br, count, pDataElt);
    *pDataCnt = count;
    br.Store(ppBitStream, pBitOffset);
    return StatusOk;
}

ZelStatus zelsDecodeFillElt_AAC(uint8_t** ppBitStream, int32_t* pBitOffset, int32_t* pFillCnt,
                                uint8_t* pFillElt) {
    if (pFillCnt == nullptr || pFillElt == nullptr) return StatusNullPointer;
    const ZelStatus c = AacCheckCursor(ppBitStream, pBitOffset);
    if (c != StatusOk) return c;
    BitReader br(*ppBitStream, *pBitOffset);
    int32_t count = AacGetField(br, 4);
    // Here the escape subtracts 1, unlike the data stream count: 15 then 0 gives 14, and 15 then 1
    // gives 15.
    if (count == 15) count += AacGetField(br, 8) - 1;  // at most 269
    // The payload starts right behind the count at whatever bit offset that leaves. pFillElt needs
    // room for 269 bytes.
    AacReadBytes(br, count, pFillElt);
    *pFillCnt = count;
    br.Store(ppBitStream, pBitOffset);
    return StatusOk;
}

}  // namespace zel
