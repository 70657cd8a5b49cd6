// Layer III frame header: four bytes (the sync word is neither read nor checked) and the CRC
// word that follows when protection_bit is 0.
#include "frame/export_impls.h"
#include "mp3/put_bits_mp3.h"

namespace zel {

ZelStatus zelsUnpackFrameHeader_MP3(uint8_t** ppBitStream, FrameHeader_MP3* pFrameHeader) {
    if (ppBitStream == nullptr || pFrameHeader == nullptr || *ppBitStream == nullptr)
        return StatusNullPointer;
    const uint8_t* p = *ppBitStream;
    FrameHeader_MP3& h = *pFrameHeader;
    h.ID = (p[1] >> 3) & 1;
    h.layer = (p[1] >> 1) & 3;
    h.protection_bit = p[1] & 1;
    h.bitrate_index = p[2] >> 4;
    h.sampling_frequency = (p[2] >> 2) & 3;
    h.padding_bit = (p[2] >> 1) & 1;
    h.private_bit = p[2] & 1;
    h.mode = p[3] >> 6;
    h.mode_extension = (p[3] >> 4) & 3;
    h.copyright = (p[3] >> 3) & 1;
    h.original_copy = (p[3] >> 2) & 1;
    h.emphasis = p[3] & 3;
    if (h.protection_bit == 0) {
        h.crc_check = (p[4] << 8) | p[5];
        *ppBitStream += 6;
    } else {
        *ppBitStream += 4;
    }
    return StatusOk;
}

ZelStatus zelsPackFrameHeader_MP3(const FrameHeader_MP3* pFrameHeader, uint8_t** ppBitStream) {
    if (pFrameHeader == nullptr || ppBitStream == nullptr || *ppBitStream == nullptr)
        return StatusNullPointer;
    const FrameHeader_MP3& h = *pFrameHeader;
    const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    BitWriterMP3 w(*ppBitStream, 0);
    w.Put(0xFFF, 12);
    w.Put(u(h.ID), 1);
    w.Put(u(h.layer), 2);
    w.Put(u(h.protection_bit), 1);
    w.Put(u(h.bitrate_index), 4);
    w.Put(u(h.sampling_frequency), 2);
    w.Put(u(h.padding_bit), 1);
    w.Put(u(h.private_bit), 1);
    w.Put(u(h.mode), 2);
    w.Put(u(h.mode_extension), 2);
    w.Put(u(h.copyright), 1);
    w.Put(u(h.original_copy), 1);
    w.Put(u(h.emphasis), 2);
    if ((h.protection_bit & 1) == 0) w.Put(u(h.crc_check), 16);
    int32_t offset;
    w.Finish(ppBitStream, &offset);
    return StatusOk;
}

}  // namespace zel
