// The ADTS frame header and the ADIF header. Both start on a byte boundary and end on one, so
// only the byte pointer is handed back. Fields are stored as read: no sync word, CRC or range
// check (a decoder checks the sync word itself).
#include "aac/aac_bit_reader.h"
#include "aac/aac_program_config.h"
#include "frame/export_impls.h"

namespace zel {

ZelStatus zelsUnpackADTSFrameHeader_AAC(uint8_t** ppBitStream, ADTSFrameHeader* pAdtsFrameHeader) {
    if (ppBitStream == nullptr || pAdtsFrameHeader == nullptr || *ppBitStream == nullptr) {
        return StatusNullPointer;
    }
    ADTSFrameHeader* h = pAdtsFrameHeader;
    BitReader br(*ppBitStream, 0);
    br.Skip(12);  // syncword
    h->id = AacGetField(br, 1);
    h->layer = AacGetField(br, 2);
    h->protection_absent = AacGetField(br, 1);
    h->profile = AacGetField(br, 2);
    h->sampling_frequency_index = AacGetField(br, 4);
    h->private_bit = AacGetField(br, 1);
    h->channel_configuration = AacGetField(br, 3);
    h->original_copy = AacGetField(br, 1);
    h->home = AacGetField(br, 1);
    h->copyright_identification_bit = AacGetField(br, 1);
    h->copyright_identification_start = AacGetField(br, 1);
    h->aac_frame_length = AacGetField(br, 13);
    h->adts_buffer_fullness = AacGetField(br, 11);
    h->num_raw_data_blocks = AacGetField(br, 2) + 1;
    if (h->protection_absent == 0) h->crc_check = AacGetField(br, 16);
    *ppBitStream = const_cast<uint8_t*>(br.BytePointer());
    return StatusOk;
}

namespace {

// adif_id .. bitrate and the element count, as far as they precede the program configurations.
void ReadAdifFixedPart(BitReader& br, ADIFHeader* h) {
    const uint32_t high = AacGetBits(br, 16);
    h->adif_id = static_cast<int32_t>((high << 16) | AacGetBits(br, 16));
    h->copyright_id_present = AacGetField(br, 1);
    if (h->copyright_id_present) AacReadBytes(br, 9, h->copyright_id);
    h->original_copy = AacGetField(br, 1);
    h->home = AacGetField(br, 1);
    h->bitstream_type = AacGetField(br, 1);
    h->bitrate = AacGetField(br, 23);
    h->num_program_config_elements = AacGetField(br, 4) + 1;
}

}  // namespace

ZelStatus zelsUnpackADIFHeader_AAC(uint8_t** ppBitStream, ADIFHeader* pAdifHeader,
                                   PrgCfgElt* pPrgCfgElt, int32_t prgCfgEltMax) {
    if (ppBitStream == nullptr || pAdifHeader == nullptr || pPrgCfgElt == nullptr ||
        *ppBitStream == nullptr) {
        return StatusNullPointer;
    }
    if (prgCfgEltMax < 1 || prgCfgEltMax > 16) return StatusAacBadPceCount;
    BitReader br(*ppBitStream, 0);
    ReadAdifFixedPart(br, pAdifHeader);
    if (pAdifHeader->num_program_config_elements > prgCfgEltMax) {
        *ppBitStream = const_cast<uint8_t*>(br.BytePointer());  // past the whole bytes read
        return StatusAacBadPceCount;
    }
    for (int32_t i = 0; i < pAdifHeader->num_program_config_elements; ++i) {
        if (pAdifHeader->bitstream_type == 0) {
            pAdifHeader->adif_buffer_fullness[i] = AacGetField(br, 20);
        }
        AacParsePrgCfgElt(br, &pPrgCfgElt[i]);
    }
    *ppBitStream = const_cast<uint8_t*>(br.BytePointer());
    return StatusOk;
}

}  // namespace zel
