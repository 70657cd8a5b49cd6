// Layer III frame header: four bytes (the sync word is neither read nor checked) and the CRC
// word that follows when protection_bit is 0.
#include "frame/export_impls.h"
#include "mp3/put_bits_mp3.h"

namespace zel {
namespace {

// The fields after the 12-bit sync word, most significant first, and their widths.
struct HeaderField {
    int32_t FrameHeader_MP3::*member;
    int32_t bits;
};

constexpr HeaderField kHeaderFields[] = {
    {&FrameHeader_MP3::ID, 1},                 {&FrameHeader_MP3::layer, 2},
    {&FrameHeader_MP3::protection_bit, 1},     {&FrameHeader_MP3::bitrate_index, 4},
    {&FrameHeader_MP3::sampling_frequency, 2}, {&FrameHeader_MP3::padding_bit, 1},
    {&FrameHeader_MP3::private_bit, 1},        {&FrameHeader_MP3::mode, 2},
    {&FrameHeader_MP3::mode_extension, 2},     {&FrameHeader_MP3::copyright, 1},
    {&FrameHeader_MP3::original_copy, 1},      {&FrameHeader_MP3::emphasis, 2},
};

}  // namespace

ZelStatus zelsUnpackFrameHeader_MP3(uint8_t** ppBitStream, FrameHeader_MP3* pFrameHeader) {
    if (ppBitStream == nullptr || pFrameHeader == nullptr || *ppBitStream == nullptr)
        return StatusNullPointer;
    const uint8_t* p = *ppBitStream;
    FrameHeader_MP3& h = *pFrameHeader;
    const uint32_t fields = (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];  // low 20 bits
    int32_t shift = 20;
    for (const HeaderField& f : kHeaderFields) {
        shift -= f.bits;
        h.*f.member = static_cast<int32_t>((fields >> shift) & ((1u << f.bits) - 1));
    }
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
    for (const HeaderField& f : kHeaderFields) w.Put(u(h.*f.member), f.bits);
    if ((h.protection_bit & 1) == 0) w.Put(u(h.crc_check), 16);
    int32_t offset;
    w.Finish(ppBitStream, &offset);
    return StatusOk;
}

}  // namespace zel
