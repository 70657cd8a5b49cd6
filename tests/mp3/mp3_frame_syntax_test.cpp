// Frame header and side information: field layout, pointer moves, the switched-block error and
// the argument checks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/common/test_bit_writer.h"
#include "zelac.h"

namespace {

// Checks the header and side information readers and writers against hand-made bytes and against
// each other. Header gives a Layer III header without CRC, which the tests then alter. For side
// information, RandomRecord makes a record that can be coded, the writer packs it, the reader
// unpacks it into a prefilled buffer, and AsRead predicts the result, including the fields the
// reader must leave alone. Filler bytes and starting values that no call should touch show writes
// beyond the coded data.
FrameHeader_MP3 Header(int id, int mode, int modeExt = 0) {
    FrameHeader_MP3 h{};
    h.ID = id;
    h.layer = 1;
    h.protection_bit = 1;
    h.mode = mode;
    h.mode_extension = modeExt;
    return h;
}

// The structure is compared as 13 consecutive 32-bit fields in coded order. The last byte, 0x6D,
// splits into 01 10 1 1 01, which gives mode 1, mode extension 2, two single flags of 1 and
// emphasis 1. The final 1234 must survive, because protection_bit 1 means that no CRC follows and
// crc_check is not written.
TEST(Mp3FrameHeader, FieldsAndPointerMoves) {
    // 0xFFFB: MPEG-1 Layer III, no CRC; 0x96: 128 kbps, 32 kHz index 1, padding; 0x6D.
    uint8_t plain[4] = {0x00, 0xFB, 0x96, 0x6D};  // the sync byte is not read
    FrameHeader_MP3 h;
    h.crc_check = 1234;
    uint8_t* p = plain;
    ASSERT_EQ(zelsUnpackFrameHeader_MP3(&p, &h), StatusOk);
    EXPECT_EQ(p, plain + 4);
    const int32_t expect[13] = {1, 1, 1, 9, 1, 1, 0, 1, 2, 1, 1, 1, 1234};
    EXPECT_EQ(std::memcmp(&h, expect, sizeof expect), 0);

    // 0xF2 ends in 0 01 0: ID 0, layer 1 and protection_bit 0, so two CRC bytes follow, high byte
    // first, and the pointer moves by 6 instead of 4.
    uint8_t crc[6] = {0xFF, 0xF2, 0x50, 0xC0, 0xAB, 0xCD};  // LSF, CRC, mono
    p = crc;
    ASSERT_EQ(zelsUnpackFrameHeader_MP3(&p, &h), StatusOk);
    EXPECT_EQ(p, crc + 6);
    EXPECT_EQ(h.ID, 0);
    EXPECT_EQ(h.protection_bit, 0);
    EXPECT_EQ(h.mode, 3);
    EXPECT_EQ(h.crc_check, 0xABCD);

    // Written back: the sync word, then the fields; the LSF header starts 0xFFF then ID 0.
    uint8_t out[7];
    // The seventh byte is a guard: a header with CRC fills exactly six.
    std::memset(out, 0x33, sizeof out);
    uint8_t* w = out;
    ASSERT_EQ(zelsPackFrameHeader_MP3(&h, &w), StatusOk);
    EXPECT_EQ(w, out + 6);
    EXPECT_EQ(std::memcmp(out, crc, 6), 0);
    EXPECT_EQ(out[6], 0x33);
}

// A field written without its mask would spill into its neighbours. Here bitrate 9 with zeros
// after it gives 0x90, and mode 3 with emphasis 2 gives 11 00 0 0 10, or 0xC2. With protection_bit
// 1 only four bytes are written.
TEST(Mp3FrameHeader, PackWritesOnlyTheLowBitsOfEachField) {
    FrameHeader_MP3 h = Header(1, 3);
    h.bitrate_index = 16 + 9;  // 25: low four bits 9
    h.mode = -1;               // low two bits 3
    h.emphasis = 6;            // low two bits 2
    uint8_t out[6] = {};
    uint8_t* w = out;
    ASSERT_EQ(zelsPackFrameHeader_MP3(&h, &w), StatusOk);
    EXPECT_EQ(w, out + 4);
    const uint8_t expect[4] = {0xFF, 0xFB, 0x90, 0xC2};
    EXPECT_EQ(std::memcmp(out, expect, 4), 0);
}

// Both levels count: a null address of the stream pointer and a stream pointer that is itself
// null. The valid pointer p must not move in any of these calls.
TEST(Mp3FrameHeader, NullPointers) {
    FrameHeader_MP3 h = Header(1, 0);
    uint8_t buf[6] = {};
    uint8_t* p = buf;
    uint8_t* null = nullptr;
    EXPECT_EQ(zelsUnpackFrameHeader_MP3(nullptr, &h), StatusNullPointer);
    EXPECT_EQ(zelsUnpackFrameHeader_MP3(&p, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsUnpackFrameHeader_MP3(&null, &h), StatusNullPointer);
    EXPECT_EQ(zelsPackFrameHeader_MP3(nullptr, &p), StatusNullPointer);
    EXPECT_EQ(zelsPackFrameHeader_MP3(&h, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsPackFrameHeader_MP3(&h, &null), StatusNullPointer);
    EXPECT_EQ(p, buf);
}

// ---- side information ----

struct SideShape {
    // The size in bytes follows from ID and mode alone, since switched and unswitched records take
    // the same number of bits.
    int id, mode, bytes;
};

// Random records within the field widths, with every kind of block.
GranuleSideInfo_MP3 RandomRecord(std::mt19937& rng, int id) {
    // The low n bits of one draw; n must stay below 32 for the shift, and 12 is the largest used.
    auto bits = [&rng](int n) { return static_cast<int32_t>(rng() & ((1u << n) - 1)); };
    GranuleSideInfo_MP3 g{};
    g.part2_3_length = bits(12);
    g.big_values = bits(9);
    g.global_gain = bits(8);
    g.scalefac_compress = bits(id == 1 ? 4 : 9);
    g.window_switching_flag = bits(1);
    if (g.window_switching_flag) {
        // Only 1 to 3, because block type 0 in a switched record is an error and has its own test.
        g.block_type = 1 + static_cast<int32_t>(rng() % 3);
        g.mixed_block_flag = bits(1);
        // A switched record codes two table numbers and no region counts; the members left out
        // stay zero from the initialisation.
        g.table_select[0] = bits(5);
        g.table_select[1] = bits(5);
        for (int32_t& s : g.subblock_gain) s = bits(3);
    } else {
        for (int32_t& t : g.table_select) t = bits(5);
        g.region0_count = bits(4);
        g.region1_count = bits(3);
    }
    // With ID 0 the record has no preflag bit, so a random value would be lost on the way through.
    g.preflag = id == 1 ? bits(1) : 0;
    g.scalefac_scale = bits(1);
    g.count1table_select = bits(1);
    return g;
}

// The record as the reader gives it back: region counts of switched blocks set, the fields that
// are not coded left as the caller's buffer held them (here: as the prefill).
GranuleSideInfo_MP3 AsRead(GranuleSideInfo_MP3 g, const GranuleSideInfo_MP3& prefill, int id) {
    if (g.window_switching_flag) {
        // The reader derives the region counts from the block type: 8 and 12 for pure short
        // blocks, 7 and 13 for the other switched ones. Both pairs add up to 20.
        const bool shortOnly = g.block_type == 2 && g.mixed_block_flag == 0;
        g.region0_count = shortOnly ? 8 : 7;
        g.region1_count = shortOnly ? 12 : 13;
        g.table_select[2] = prefill.table_select[2];
    } else {
        // Subblock gains are coded in switched records only, so an unswitched one leaves the
        // caller's values in place.
        for (int k = 0; k < 3; ++k) g.subblock_gain[k] = prefill.subblock_gain[k];
    }
    if (id == 0) g.preflag = prefill.preflag;
    return g;
}

// The sizes follow from the field widths. For ID 1 in stereo, 20 leading bits and four records of
// 59 bits make 256 bits, or 32 bytes; for ID 0 in mono, 9 leading bits and one record of 63 make
// 72 bits, or 9 bytes.
TEST(Mp3SideInfo, RoundTripsWithTheStandardSizes) {
    const SideShape shapes[] = {{1, 0, 32}, {1, 3, 17}, {0, 1, 17}, {0, 3, 9}};
    std::mt19937 rng(101);
    for (const SideShape& s : shapes) {
        for (int trial = 0; trial < 50; ++trial) {
            SCOPED_TRACE(testing::Message() << "ID " << s.id << " mode " << s.mode << " #" << trial);
            const FrameHeader_MP3 h = Header(s.id, s.mode);
            // Two granules for ID 1 and one for ID 0, times the number of channels, so at most 4
            // records.
            const int records = (s.id == 1 ? 2 : 1) * (s.mode == 3 ? 1 : 2);
            GranuleSideInfo_MP3 in[4];
            for (int r = 0; r < records; ++r) in[r] = RandomRecord(rng, s.id);
            // The limits are the field widths: 9 or 8 bits for this value, and for the private
            // bits 5 (mono) or 3 with ID 1, 1 (mono) or 2 with ID 0. A larger value could not come
            // back unchanged.
            const int32_t mdb = static_cast<int32_t>(rng() % (s.id == 1 ? 512 : 256));
            const int32_t priv = static_cast<int32_t>(rng() % (s.mode == 3 ? (s.id ? 32 : 2) : (s.id ? 8 : 4)));
            int32_t scfsi[8];
            for (int32_t& f : scfsi) f = static_cast<int32_t>(rng() & 1);

            std::vector<uint8_t> buf(40, 0xEE);
            uint8_t* w = buf.data();
            ASSERT_EQ(zelsPackSideInfo_MP3(in, &w, mdb, priv, scfsi, &h), StatusOk);
            ASSERT_EQ(w - buf.data(), s.bytes);
            EXPECT_EQ(buf[s.bytes], 0xEE);

            GranuleSideInfo_MP3 out[4], prefill;
            // A pattern no coded field can produce, since each is far narrower than 32 bits; a
            // member still holding 0x55555555 was therefore not written.
            std::memset(&prefill, 0x55, sizeof prefill);
            for (auto& o : out) o = prefill;
            int32_t mdbOut = -1, privOut = -1, scfsiOut[8];
            for (int32_t& f : scfsiOut) f = 9;
            uint8_t* p = buf.data();
            ASSERT_EQ(zelsUnpackSideInfo_MP3(&p, out, &mdbOut, &privOut, scfsiOut, &h), StatusOk);
            EXPECT_EQ(p - buf.data(), s.bytes);
            EXPECT_EQ(mdbOut, mdb);
            EXPECT_EQ(privOut, priv);
            const int nch = s.mode == 3 ? 1 : 2;
            // The scfsi flags are coded for ID 1 only, four per channel. In mono, entries 4 to 7
            // keep the 9, and with ID 0 all eight do.
            for (int i = 0; i < 8; ++i) EXPECT_EQ(scfsiOut[i], s.id == 1 && i < 4 * nch ? scfsi[i] : 9);
            for (int r = 0; r < records; ++r) {
                const GranuleSideInfo_MP3 expect = AsRead(in[r], prefill, s.id);
                EXPECT_EQ(std::memcmp(&out[r], &expect, sizeof expect), 0) << "record " << r;
            }
            // With fewer than 4 records, the one after the last must still equal the prefill. With
            // 4 there is no such record, so the last one is looked at instead and must differ from
            // it.
            EXPECT_EQ(std::memcmp(&out[records < 4 ? records : 3], &prefill, sizeof prefill) == 0,
                      records < 4);
        }
    }
}

// A switched record with block_type 0: the reader stops after its subblock gains, the writer
// after its window_switching_flag; both leave the pointer at the byte of the next bit.
TEST(Mp3SideInfo, SwitchedBlockTypeZeroStopsAtTheRecord) {
    for (int id = 0; id <= 1; ++id) {
        SCOPED_TRACE(id);
        const FrameHeader_MP3 h = Header(id, 0);
        std::mt19937 rng(7);
        GranuleSideInfo_MP3 in[4];
        for (auto& g : in) {
            g = RandomRecord(rng, id);
            // The other records are unswitched, so only the second can raise the error, and the
            // first has a known layout.
            g.window_switching_flag = 0;
        }
        GranuleSideInfo_MP3& bad = in[1];
        bad.window_switching_flag = 1;
        bad.block_type = 0;
        bad.mixed_block_flag = 1;
        bad.table_select[0] = 17, bad.table_select[1] = 3;
        bad.subblock_gain[0] = 1, bad.subblock_gain[1] = 6, bad.subblock_gain[2] = 5;
        const int32_t scfsi[8] = {};
        const int headBits = id == 1 ? 9 + 3 + 8 : 8 + 2;
        const int recordBits = id == 1 ? 12 + 9 + 8 + 4 + 1 + 15 + 7 + 3 : 12 + 9 + 8 + 9 + 1 + 15 + 7 + 2;
        // The bit position just after the bad record's flag: 20 + 59 + 34 = 113 for ID 1 and 10 +
        // 63 + 39 = 112 for ID 0. Both divide down to byte 14, where the writer must leave its
        // pointer.
        const int flagEnd = headBits + recordBits + 12 + 9 + 8 + (id == 1 ? 4 : 9) + 1;

        std::vector<uint8_t> buf(40, 0);
        uint8_t* w = buf.data();
        EXPECT_EQ(zelsPackSideInfo_MP3(in, &w, 3, 1, scfsi, &h), StatusBadSideInfo);
        EXPECT_EQ(w - buf.data(), flagEnd / 8);

        // The stream as a reader meets it: the bad record's switched fields follow its flag.
        zeltest::TestBitWriter tw;
        tw.Put(3, id == 1 ? 9 : 8);
        tw.Put(1, id == 1 ? 3 : 2);
        if (id == 1) tw.Put(0, 8);
        // Writes the part shared by both kinds of record, up to and including the flag; the caller
        // adds what depends on the flag.
        const auto putRecord = [&tw, id](const GranuleSideInfo_MP3& g) {
            tw.Put(g.part2_3_length, 12), tw.Put(g.big_values, 9), tw.Put(g.global_gain, 8);
            tw.Put(g.scalefac_compress, id == 1 ? 4 : 9), tw.Put(g.window_switching_flag, 1);
        };
        putRecord(in[0]);
        for (int t : in[0].table_select) tw.Put(t, 5);
        tw.Put(in[0].region0_count, 4), tw.Put(in[0].region1_count, 3);
        if (id == 1) tw.Put(in[0].preflag, 1);
        tw.Put(in[0].scalefac_scale, 1), tw.Put(in[0].count1table_select, 1);
        // Ties the hand-written stream to the widths summed above, so a slip in either shows up
        // here and not as a reader error.
        ASSERT_EQ(tw.BitCount(), headBits + recordBits);
        putRecord(bad);
        // Block type 0, the mixed flag, two tables and three gains take 22 bits, so the reader
        // stops at bit 135 for ID 1 or 134 for ID 0, both in byte 16.
        tw.Put(0, 2), tw.Put(1, 1), tw.Put(17, 5), tw.Put(3, 5), tw.Put(1, 3), tw.Put(6, 3), tw.Put(5, 3);
        const int64_t stop = tw.BitCount();
        // Ones after the stopping point: a reader that carried on would find bits there and change
        // members checked below.
        tw.Put(0xFFFFFFFF, 32);
        std::vector<uint8_t> stream = tw.Bytes();

        GranuleSideInfo_MP3 out[4];
        std::memset(out, 0x55, sizeof out);
        int32_t mdb, priv, scfsiOut[8];
        uint8_t* p = stream.data();
        EXPECT_EQ(zelsUnpackSideInfo_MP3(&p, out, &mdb, &priv, scfsiOut, &h), StatusBadSideInfo);
        EXPECT_EQ(p - stream.data(), stop / 8);
        // The record before the bad one is complete, the bad one is filled up to its gains, and
        // the one after it is untouched.
        EXPECT_EQ(out[0].part2_3_length, in[0].part2_3_length);
        EXPECT_EQ(out[0].region1_count, in[0].region1_count);
        EXPECT_EQ(out[1].global_gain, bad.global_gain);
        EXPECT_EQ(out[1].block_type, 0);
        EXPECT_EQ(out[1].mixed_block_flag, 1);
        EXPECT_EQ(out[1].table_select[1], 3);
        EXPECT_EQ(out[1].subblock_gain[2], 5);
        EXPECT_EQ(out[1].region0_count, 0x55555555);  // not set
        EXPECT_EQ(out[2].part2_3_length, 0x55555555);
    }
}

// Each null is tried alone with the other arguments valid, except where a bad header is passed as
// well to show which check comes first.
TEST(Mp3SideInfo, ArgumentChecksInOrder) {
    GranuleSideInfo_MP3 si[4] = {};
    int32_t mdb = 77, priv = 77, scfsi[8] = {};
    uint8_t buf[40] = {};
    uint8_t* p = buf;
    uint8_t* null = nullptr;
    const FrameHeader_MP3 ok = Header(1, 0);
    EXPECT_EQ(zelsUnpackSideInfo_MP3(nullptr, si, &mdb, &priv, scfsi, &ok), StatusNullPointer);
    EXPECT_EQ(zelsUnpackSideInfo_MP3(&p, nullptr, &mdb, &priv, scfsi, &ok), StatusNullPointer);
    EXPECT_EQ(zelsUnpackSideInfo_MP3(&p, si, nullptr, &priv, scfsi, &ok), StatusNullPointer);
    EXPECT_EQ(zelsUnpackSideInfo_MP3(&p, si, &mdb, nullptr, scfsi, &ok), StatusNullPointer);
    EXPECT_EQ(zelsUnpackSideInfo_MP3(&p, si, &mdb, &priv, nullptr, &ok), StatusNullPointer);
    EXPECT_EQ(zelsUnpackSideInfo_MP3(&p, si, &mdb, &priv, scfsi, nullptr), StatusNullPointer);
    FrameHeader_MP3 bad = Header(2, 0);  // the null byte pointer comes before the header
    EXPECT_EQ(zelsUnpackSideInfo_MP3(&null, si, &mdb, &priv, scfsi, &bad), StatusNullPointer);
    EXPECT_EQ(zelsPackSideInfo_MP3(nullptr, &p, 0, 0, scfsi, &ok), StatusNullPointer);
    EXPECT_EQ(zelsPackSideInfo_MP3(si, nullptr, 0, 0, scfsi, &ok), StatusNullPointer);
    EXPECT_EQ(zelsPackSideInfo_MP3(si, &null, 0, 0, scfsi, &bad), StatusNullPointer);
    EXPECT_EQ(zelsPackSideInfo_MP3(si, &p, 0, 0, nullptr, &ok), StatusNullPointer);
    EXPECT_EQ(zelsPackSideInfo_MP3(si, &p, 0, 0, scfsi, nullptr), StatusNullPointer);
    // Each header has one field out of range: ID outside 0 and 1, mode outside 0 to 3, or a layer
    // other than 1.
    const FrameHeader_MP3 badHeaders[] = {Header(2, 0), Header(-1, 0), Header(1, 4), Header(0, -1),
                                          [] { FrameHeader_MP3 h = Header(1, 0); h.layer = 2; return h; }()};
    for (const FrameHeader_MP3& h : badHeaders) {
        EXPECT_EQ(zelsUnpackSideInfo_MP3(&p, si, &mdb, &priv, scfsi, &h), StatusBadFrameHeader);
        EXPECT_EQ(zelsPackSideInfo_MP3(si, &p, 0, 0, scfsi, &h), StatusBadFrameHeader);
    }
    // None of the failed calls may move the pointer, store a value or write a byte.
    EXPECT_EQ(p, buf);
    EXPECT_EQ(mdb, 77);
    for (uint8_t b : buf) EXPECT_EQ(b, 0);
}

}  // namespace
