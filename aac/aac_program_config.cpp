// Program configuration element: channel element lists, mixdown options and comment bytes.
#include "aac/aac_program_config.h"

#include "aac/aac_bit_reader.h"
#include "frame/export_impls.h"

namespace zel {
namespace {

// A list of elements, each an optional one-bit flag then a 4-bit tag.
void ReadElementList(BitReader& br, int32_t count, int32_t* flags, int32_t* tags) {
    // The count comes straight from a field of 2 to 4 bits, so a list has at most 15 entries, and
    // the arrays passed in must hold as many as their field can code.
    for (int32_t i = 0; i < count; ++i) {
        if (flags != nullptr) flags[i] = AacGetField(br, 1);
        tags[i] = AacGetField(br, 4);
    }
}

// An optional field: 0 unless its presence flag is set.
void ReadOptional(BitReader& br, int32_t* present, int32_t* value, int32_t bits) {
    *present = AacGetField(br, 1);
    // When the flag is 0, *value is not written, so the caller has to set its default beforehand.
    if (*present) *value = AacGetField(br, bits);
}

}  // namespace

// Reads the fields in stream order: first all the counts, then the mixdown options, then the lists
// those counts measure. There is no status to return, as every value that fits its field is
// accepted.
void AacParsePrgCfgElt(BitReader& br, PrgCfgElt* pce) {
    pce->element_instance_tag = AacGetField(br, 4);
    pce->object_type = AacGetField(br, 2);
    pce->sampling_frequency_index = AacGetField(br, 4);
    pce->num_front_channel_elements = AacGetField(br, 4);
    pce->num_side_channel_elements = AacGetField(br, 4);
    pce->num_back_channel_elements = AacGetField(br, 4);
    pce->num_lfe_channel_elements = AacGetField(br, 2);
    pce->num_assoc_data_elements = AacGetField(br, 3);
    pce->num_valid_cc_elements = AacGetField(br, 4);

    // Defaults for the optional fields below, so that a reused structure does not keep numbers
    // from an earlier element.
    pce->mono_mixdown_element_number = 0;
    pce->stereo_mixdown_element_number = 0;
    pce->matrix_mixdown_idx = 0;
    pce->pseudo_surround_enable = 0;
    ReadOptional(br, &pce->mono_mixdown_present, &pce->mono_mixdown_element_number, 4);
    ReadOptional(br, &pce->stereo_mixdown_present, &pce->stereo_mixdown_element_number, 4);
    ReadOptional(br, &pce->matrix_mixdown_idx_present, &pce->matrix_mixdown_idx, 2);
    // This bit is in the stream just when the matrix index is; reading it regardless would shift
    // everything after it.
    if (pce->matrix_mixdown_idx_present) pce->pseudo_surround_enable = AacGetField(br, 1);

    ReadElementList(br, pce->num_front_channel_elements, pce->front_element_is_cpe,
                    pce->front_element_tag_select);
    ReadElementList(br, pce->num_side_channel_elements, pce->side_element_is_cpe,
                    pce->side_element_tag_select);
    ReadElementList(br, pce->num_back_channel_elements, pce->back_element_is_cpe,
                    pce->back_element_tag_select);
    // Low-frequency and data elements are coded as a bare tag, so no flag array is passed.
    ReadElementList(br, pce->num_lfe_channel_elements, nullptr, pce->lfe_element_tag_select);
    ReadElementList(br, pce->num_assoc_data_elements, nullptr,
                    pce->assoc_data_element_tag_select);
    ReadElementList(br, pce->num_valid_cc_elements, pce->cc_element_is_ind_sw,
                    pce->valid_cc_element_tag_select);

    // The comment length starts on a byte boundary. Its 8 bits allow up to 255 bytes, which
    // comment_field_data must be able to hold.
    AacByteAlign(br);
    pce->comment_field_bytes = AacGetField(br, 8);
    AacReadBytes(br, pce->comment_field_bytes, pce->comment_field_data);
}

// Fails on a null structure or a bad cursor, in both cases before anything is read; after that it
// returns StatusOk and moves the cursor past the comment bytes.
ZelStatus zelsDecodePrgCfgElt_AAC(uint8_t** ppBitStream, int32_t* pBitOffset,
                                  PrgCfgElt* pPrgCfgElt) {
    if (pPrgCfgElt == nullptr) return StatusNullPointer;
    const ZelStatus c = AacCheckCursor(ppBitStream, pBitOffset);
    if (c != StatusOk) return c;
    BitReader br(*ppBitStream, *pBitOffset);
    AacParsePrgCfgElt(br, pPrgCfgElt);
    br.Store(ppBitStream, pBitOffset);
    return StatusOk;
}

}  // namespace zel
