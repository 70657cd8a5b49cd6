// ADTS and ADIF headers from hand-made bits.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/aac/aac_bits.h"
#include "tests/aac/aac_pce_fields.h"
#include "zelac.h"

namespace {

using zeltest::AacBits;
using zeltest::AacFields;

struct AdtsCase {
    uint32_t sync;
    int protectionAbsent;
};

class AdtsHeader : public ::testing::TestWithParam<AdtsCase> {};

// Builds the header bit by bit over a prefilled struct, so the checks cover both the fields the
// decoder writes and those it must leave alone.
TEST_P(AdtsHeader, EveryFieldAndTheCrcWord) {
    const AdtsCase c = GetParam();
    // The widths add up to 56 bits, or 7 bytes; the optional CRC word brings that to 72.
    // Neighbouring fields mostly differ in value, so a misplaced read is likely to show.
    AacFields f = {{c.sync, 12}, {1, 1}, {2, 2}, {uint32_t(c.protectionAbsent), 1}, {3, 2},
                   {11, 4}, {1, 1}, {6, 3}, {0, 1}, {1, 1}, {1, 1}, {0, 1}, {0x1ABC, 13},
                   {0x5A5, 11}, {2, 2}};
    if (!c.protectionAbsent) f.push_back({0xBEEF, 16});
    AacBits bits(f, 0);
    ADTSFrameHeader h;
    std::memset(&h, 0x77, sizeof h);
    ASSERT_EQ(zelsUnpackADTSFrameHeader_AAC(bits.pp(), &h), StatusOk);
    EXPECT_EQ(bits.Consumed(), c.protectionAbsent ? 56 : 72);
    EXPECT_EQ(h.id, 1);
    EXPECT_EQ(h.layer, 2);
    EXPECT_EQ(h.protection_absent, c.protectionAbsent);
    EXPECT_EQ(h.profile, 3);
    EXPECT_EQ(h.sampling_frequency_index, 11);
    EXPECT_EQ(h.private_bit, 1);
    EXPECT_EQ(h.channel_configuration, 6);
    EXPECT_EQ(h.original_copy, 0);
    EXPECT_EQ(h.home, 1);
    // This member has no counterpart in the coded bits and keeps the 0x77 fill.
    EXPECT_EQ(h.reserved, 0x77777777);
    EXPECT_EQ(h.copyright_identification_bit, 1);
    EXPECT_EQ(h.copyright_identification_start, 0);
    EXPECT_EQ(h.aac_frame_length, 0x1ABC);
    EXPECT_EQ(h.adts_buffer_fullness, 0x5A5);
    // The field codes the number of blocks less one, so the coded 2 is returned as 3.
    EXPECT_EQ(h.num_raw_data_blocks, 3);
    // Without a CRC word in the stream the member is not written, so a caller can't take it for a
    // checksum unless protection_absent is 0.
    EXPECT_EQ(h.crc_check, c.protectionAbsent ? 0x77777777 : 0xBEEF);
}

// The 0x123 row shows that the sync word is not verified: the call still returns StatusOk, so
// finding the sync is up to the caller.
INSTANTIATE_TEST_SUITE_P(Cases, AdtsHeader,
                         ::testing::Values(AdtsCase{0xFFF, 1}, AdtsCase{0xFFF, 0},
                                           AdtsCase{0x123, 1}));

TEST(AdtsHeader, NullPointers) {
    uint8_t data[16] = {};
    uint8_t* p = data;
    uint8_t* none = nullptr;
    ADTSFrameHeader h;
    EXPECT_EQ(zelsUnpackADTSFrameHeader_AAC(nullptr, &h), StatusNullPointer);
    EXPECT_EQ(zelsUnpackADTSFrameHeader_AAC(&p, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsUnpackADTSFrameHeader_AAC(&none, &h), StatusNullPointer);
}

// adif_id "ADIF", copyright present, original 1, home 0, the given type, bitrate, count code.
AacFields AdifFixedPart(int bitstreamType, int countCode) {
    // The two 16-bit values spell the ASCII letters "AD" and "IF", which the decoder returns as
    // the single number 0x41444946.
    AacFields f = {{0x4144, 16}, {0x4946, 16}, {1, 1}};
    for (int i = 0; i < 9; ++i) f.push_back({uint32_t(0xA0 + i), 8});
    zeltest::Append(f, {{1, 1}, {0, 1}, {uint32_t(bitstreamType), 1}, {0x654321, 23},
                        {uint32_t(countCode), 4}});
    return f;
}

// The count passed here is the decoded one, one more than the count code given to AdifFixedPart:
// code 1 gives 2 elements, code 3 gives 4.
void ExpectAdifFixedPart(const ADIFHeader& h, int bitstreamType, int count) {
    EXPECT_EQ(h.adif_id, 0x41444946);
    EXPECT_EQ(h.copyright_id_present, 1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(h.copyright_id[i], 0xA0 + i);
    EXPECT_EQ(h.original_copy, 1);
    EXPECT_EQ(h.home, 0);
    EXPECT_EQ(h.bitstream_type, bitstreamType);
    EXPECT_EQ(h.bitrate, 0x654321);
    EXPECT_EQ(h.num_program_config_elements, count);
}

class AdifHeader : public ::testing::TestWithParam<int> {};  // bitstream_type

TEST_P(AdifHeader, TwoElementsEndOnTheByteAfterTheHeader) {
    const int type = GetParam();
    AacFields f = AdifFixedPart(type, 1);
    zeltest::PceSpec a, b;
    b.tag = 9;
    b.mixdowns = true;
    b.comment = "second";
    for (const zeltest::PceSpec* s : {&a, &b}) {
        // Only type 0 carries a 20-bit buffer fullness before each element. Subtracting the tag
        // gives the two elements different values, so swapped entries would be noticed.
        if (type == 0) f.push_back({uint32_t(0xFEDCB - s->tag), 20});
        zeltest::AppendPce(f, *s);
    }
    AacBits bits(f, 0);
    ADIFHeader h;
    std::memset(&h, 0x66, sizeof h);
    PrgCfgElt pce[2];
    ASSERT_EQ(zelsUnpackADIFHeader_AAC(bits.pp(), &h, pce, 2), StatusOk);
    EXPECT_EQ(bits.Consumed(), bits.Written());
    ExpectAdifFixedPart(h, type, 2);
    // The default tag is 5, hence 0xFEDCB - 5. For type 1 nothing is coded and the 0x66 fill must
    // survive.
    EXPECT_EQ(h.adif_buffer_fullness[0], type == 0 ? 0xFEDCB - 5 : 0x66666666);
    EXPECT_EQ(h.adif_buffer_fullness[1], type == 0 ? 0xFEDCB - 9 : 0x66666666);
    zeltest::ExpectPce(pce[0], a);
    zeltest::ExpectPce(pce[1], b);
}

INSTANTIATE_TEST_SUITE_P(BitstreamTypes, AdifHeader, ::testing::Values(0, 1));

TEST(AdifHeader, ElementLimit) {
    // Code 3 announces four elements, but none is appended, since each call here has to fail
    // before it reads one.
    AacBits bits(AdifFixedPart(0, 3), 0);
    uint8_t* const start = *bits.pp();
    ADIFHeader h;
    PrgCfgElt pce[3];
    // These limits are refused before any input is read, so both the pointer and the prefilled
    // header stay as they were. Contrast the call below, where the limit is acceptable but the
    // stream exceeds it.
    for (int max : {0, 17, -1}) {
        std::memset(&h, 0x55, sizeof h);
        EXPECT_EQ(zelsUnpackADIFHeader_AAC(bits.pp(), &h, pce, max), StatusAacBadPceCount);
        EXPECT_EQ(*bits.pp(), start);
        EXPECT_EQ(h.adif_id, 0x55555555);
    }
    // Four elements coded, three allowed: fields 1-7 written, the pointer past the whole bytes.
    std::memset(&h, 0x55, sizeof h);
    std::memset(pce, 0x55, sizeof pce);
    EXPECT_EQ(zelsUnpackADIFHeader_AAC(bits.pp(), &h, pce, 3), StatusAacBadPceCount);
    ExpectAdifFixedPart(h, 0, 4);
    EXPECT_EQ(h.adif_buffer_fullness[0], 0x55555555);
    EXPECT_EQ(pce[0].element_instance_tag, 0x55555555);
    // The fixed part takes 32 + 1 + 72 + 1 + 1 + 1 + 23 + 4 = 135 bits. The pointer moves 16 whole
    // bytes, and the last 7 bits lie in the byte it then points to.
    EXPECT_EQ(*bits.pp() - start, 135 / 8);
}

TEST(AdifHeader, NullPointersBeforeTheLimit) {
    uint8_t data[8] = {};
    uint8_t* p = data;
    uint8_t* none = nullptr;
    ADIFHeader h;
    PrgCfgElt pce;
    // The limit 0 is itself an error, as ElementLimit shows, so getting StatusNullPointer proves
    // that the pointers are checked first.
    EXPECT_EQ(zelsUnpackADIFHeader_AAC(nullptr, &h, &pce, 0), StatusNullPointer);
    EXPECT_EQ(zelsUnpackADIFHeader_AAC(&p, nullptr, &pce, 0), StatusNullPointer);
    EXPECT_EQ(zelsUnpackADIFHeader_AAC(&p, &h, nullptr, 0), StatusNullPointer);
    EXPECT_EQ(zelsUnpackADIFHeader_AAC(&none, &h, &pce, 0), StatusNullPointer);
}

}  // namespace
