// Layer III side information: main_data_begin, private bits, the MPEG-1 scfsi flags and one
// record per granule and channel, read and written from the byte after the header.
//
// A switched record whose block_type is 0 is StatusBadSideInfo; the byte pointer is then left at
// the byte holding the next unread (unwritten) bit.
#include "frame/export_impls.h"
#include "mp3/frame_fields.h"
#include "mp3/put_bits_mp3.h"
#include "vlc/bit_reader.h"

namespace zel {
namespace {

// Converts Layer III side information between packed bits and GranuleSideInfo_MP3 records, in both
// directions. Each export checks its pointers and the header, takes the field widths from ShapeOf,
// then moves the leading fields and the records through one bit cursor. ReadRecord and WriteRecord
// have to keep the same field order and widths, or packed data no longer unpacks to the same
// values. When a record returns false the loop ends, but the caller's pointer is still moved on.
struct SideInfoShape {
    int32_t nch, granules, mainDataBits, privateBits, compressBits;
    bool mpeg1;
};

// The private bits fill the block up to whole bytes. MPEG-1 mono gives 9 + 5 + 4 + 2 * 59 = 136
// bits (17 bytes) and stereo 9 + 3 + 8 + 4 * 59 = 256 (32 bytes); the other form gives 72 bits (9
// bytes) or 136 (17 bytes).
SideInfoShape ShapeOf(const FrameHeader_MP3& h) {
    const int32_t nch = ChannelCount_MP3(h);
    if (h.ID == 1) return {nch, 2, 9, nch == 1 ? 5 : 3, 4, true};
    return {nch, 1, 8, nch == 1 ? 1 : 2, 9, false};
}

// One record; false on a switched record with block_type 0 (read up to its subblock gains).
bool ReadRecord(BitReader& br, const SideInfoShape& shape, GranuleSideInfo_MP3& g) {
    const auto field = [&br](int32_t n) { return static_cast<int32_t>(br.Read(n)); };
    g.part2_3_length = field(12);
    g.big_values = field(9);
    g.global_gain = field(8);
    g.scalefac_compress = field(shape.compressBits);
    g.window_switching_flag = field(1);
    // Both branches take 22 bits, so a record has the same length whichever way the flag points.
    if (g.window_switching_flag) {
        g.block_type = field(2);
        g.mixed_block_flag = field(1);
        g.table_select[0] = field(5);
        g.table_select[1] = field(5);
        for (int32_t& gain : g.subblock_gain) gain = field(3);
        if (g.block_type == 0) return false;
        // Region counts are not sent for switched records. Both pairs add up to 20, and only two
        // table numbers are read, so table_select[2] keeps its former value.
        const bool shortOnly = g.block_type == 2 && g.mixed_block_flag == 0;
        g.region0_count = shortOnly ? 8 : 7;
        g.region1_count = shortOnly ? 12 : 13;
    } else {
        for (int32_t& t : g.table_select) t = field(5);
        g.region0_count = field(4);
        g.region1_count = field(3);
        // These two are absent from the stream here; clearing them keeps a reused record from
        // carrying over an earlier switched block. subblock_gain is not cleared.
        g.block_type = 0;
        g.mixed_block_flag = 0;
    }
    // Without the MPEG-1 form there is no such bit, and preflag stays as the caller left it.
    if (shape.mpeg1) g.preflag = field(1);
    g.scalefac_scale = field(1);
    g.count1table_select = field(1);
    return true;
}

// One record as the reader reads it; false on a switched record with block_type 0 (written up
// to its window_switching_flag).
bool WriteRecord(BitWriterMP3& w, const SideInfoShape& shape, const GranuleSideInfo_MP3& g) {
    const auto field = [&w](int32_t v, int32_t n) { w.Put(static_cast<uint32_t>(v), n); };
    field(g.part2_3_length, 12);
    field(g.big_values, 9);
    field(g.global_gain, 8);
    field(g.scalefac_compress, shape.compressBits);
    field(g.window_switching_flag, 1);
    // Only the low bits decide: a flag of 2 takes the unswitched branch, and a block_type of 4
    // counts as 0 and is refused.
    if (g.window_switching_flag & 1) {
        if ((g.block_type & 3) == 0) return false;
        field(g.block_type, 2);
        field(g.mixed_block_flag, 1);
        field(g.table_select[0], 5);
        field(g.table_select[1], 5);
        for (int32_t gain : g.subblock_gain) field(gain, 3);
    } else {
        for (int32_t t : g.table_select) field(t, 5);
        field(g.region0_count, 4);
        field(g.region1_count, 3);
    }
    if (shape.mpeg1) field(g.preflag, 1);
    field(g.scalefac_scale, 1);
    field(g.count1table_select, 1);
    return true;
}

}  // namespace

// pDstSideInfo needs room for up to four records and pDstScfsi for 4 * nch values. Outside MPEG-1
// the flags are not written, yet the pointer still must not be null.
ZelStatus zelsUnpackSideInfo_MP3(uint8_t** ppBitStream, GranuleSideInfo_MP3* pDstSideInfo,
                                 int32_t* pDstMainDataBegin, int32_t* pDstPrivateBits,
                                 int32_t* pDstScfsi, const FrameHeader_MP3* pFrameHeader) {
    if (ppBitStream == nullptr || pDstSideInfo == nullptr || pDstMainDataBegin == nullptr ||
        pDstPrivateBits == nullptr || pDstScfsi == nullptr || pFrameHeader == nullptr ||
        *ppBitStream == nullptr)
        return StatusNullPointer;
    if (!SideInfoHeaderOk_MP3(*pFrameHeader)) return StatusBadFrameHeader;
    const SideInfoShape shape = ShapeOf(*pFrameHeader);
    BitReader br(*ppBitStream, 0);
    *pDstMainDataBegin = static_cast<int32_t>(br.Read(shape.mainDataBits));
    *pDstPrivateBits = static_cast<int32_t>(br.Read(shape.privateBits));
    if (shape.mpeg1) {
        for (int32_t i = 0; i < 4 * shape.nch; ++i) pDstScfsi[i] = static_cast<int32_t>(br.Read(1));
    }
    for (int32_t r = 0; r < shape.granules * shape.nch; ++r) {
        // Records before the failing one, and the fields read before it, stay stored in the
        // caller's arrays.
        if (!ReadRecord(br, shape, pDstSideInfo[r])) {
            *ppBitStream = const_cast<uint8_t*>(br.BytePointer());
            return StatusBadSideInfo;
        }
    }
    *ppBitStream = const_cast<uint8_t*>(br.BytePointer());
    return StatusOk;
}

ZelStatus zelsPackSideInfo_MP3(const GranuleSideInfo_MP3* pSideInfo, uint8_t** ppBitStream,
                               int32_t mainDataBegin, int32_t privateBits, const int32_t* pScfsi,
                               const FrameHeader_MP3* pFrameHeader) {
    if (pSideInfo == nullptr || ppBitStream == nullptr || *ppBitStream == nullptr ||
        pScfsi == nullptr || pFrameHeader == nullptr)
        return StatusNullPointer;
    if (!SideInfoHeaderOk_MP3(*pFrameHeader)) return StatusBadFrameHeader;
    const SideInfoShape shape = ShapeOf(*pFrameHeader);
    BitWriterMP3 w(*ppBitStream, 0);
    w.Put(static_cast<uint32_t>(mainDataBegin), shape.mainDataBits);
    w.Put(static_cast<uint32_t>(privateBits), shape.privateBits);
    if (shape.mpeg1) {
        for (int32_t i = 0; i < 4 * shape.nch; ++i) w.Put(static_cast<uint32_t>(pScfsi[i]), 1);
    }
    ZelStatus status = StatusOk;
    for (int32_t r = 0; r < shape.granules * shape.nch && status == StatusOk; ++r) {
        if (!WriteRecord(w, shape, pSideInfo[r])) status = StatusBadSideInfo;
    }
    // Finish runs after a failure too, so ppBitStream is updated on both outcomes. A complete
    // block ends on a byte boundary, which is why the bit offset can be dropped.
    int32_t offset;
    w.Finish(ppBitStream, &offset);
    return status;
}

}  // namespace zel
