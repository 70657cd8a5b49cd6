// Layer III Huffman decoding of one granule and channel: big-value pairs in up to three regions,
// then count1 quadruples, into 576 values and the bound of the nonzero ones.
//
// Reads: the budget is checked after every big-value pair, so reads end within one pair of it
// (at most 45 bits: a 17-bit code, two 13-bit escapes and two signs), and within one quadruple
// (at most 10 bits) in the count1 region; no byte before the cursor's byte is read.
#include <cstring>

#include "frame/export_impls.h"
#include "mp3/frame_fields.h"
#include "mp3/huffman_decode_tables.h"
#include "mp3/huffman_regions.h"
#include "mp3/huffman_tables.h"
#include "mp3/sfb_tables.h"
#include "vlc/bit_reader.h"

namespace zel {
namespace {

constexpr int32_t kLines = 576;

// The region fields: unswitched region counts and tables, switched block type and tables.
ZelStatus CheckRegionFields(const GranuleSideInfo_MP3& g, bool checkSwitchedType) {
    const auto badTable = [](int32_t t) { return AboveU(t, 31); };
    if (g.window_switching_flag == 1) {
        if (checkSwitchedType && g.block_type == 0) return StatusBadSideInfo;
        return badTable(g.table_select[0]) || badTable(g.table_select[1]) ? StatusBadSideInfo
                                                                          : StatusOk;
    }
    if (g.region0_count < 0 || g.region1_count < 0 ||
        int64_t{g.region0_count} + g.region1_count >= 21)
        return StatusBadSideInfo;
    for (int32_t t : g.table_select)
        if (badTable(t)) return StatusBadSideInfo;
    return StatusOk;
}

class HuffmanReader {
public:
    HuffmanReader(const uint8_t* bytes, int32_t offset)
        : br_(bytes, offset), start_(bytes), offset_(offset) {}

    int64_t Used() const {
        return (br_.BytePointer() - start_) * int64_t{8} + br_.BitOffset() - offset_;
    }

    // One pair of table t: magnitudes by the code, escapes, then signs.
    void Pair(const uint16_t* nodes, int32_t linbits, int32_t* out) {
        uint32_t e = nodes[br_.Peek(kHuffFirstBits_MP3)];
        if (e & kHuffLeaf_MP3) {
            br_.Skip((e >> 8) & 15);
        } else {
            br_.Skip(kHuffFirstBits_MP3);
            do e = nodes[e + br_.Read(1)];
            while (!(e & kHuffLeaf_MP3));
        }
        out[0] = Value((e >> 4) & 15, linbits);
        out[1] = Value(e & 15, linbits);
    }

    // One quadruple of table A or B with its signs; returns the bits used.
    int64_t Quad(bool tableB, const uint8_t* tableA, int32_t* out) {
        const int64_t before = Used();
        uint32_t q;
        if (tableB) {
            q = ~br_.Read(4) & 15u;
        } else {
            const uint32_t v = br_.Peek(6);
            if (v & 0x20) {
                br_.Skip(1);
                q = 0;
            } else {
                br_.Skip(tableA[v] >> 4);
                q = tableA[v] & 15u;
            }
        }
        for (int32_t i = 0; i < 4; ++i) out[i] = Signed((q >> (3 - i)) & 1u);
        return Used() - before;
    }

    void StoreCursor(uint8_t** pp, int32_t* pOffset) const { br_.Store(pp, pOffset); }

private:
    int32_t Signed(uint32_t m) {
        if (m == 0) return 0;
        return br_.Read(1) ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
    }
    int32_t Value(uint32_t m, int32_t linbits) {
        if (m == 15 && linbits > 0) m += br_.Read(linbits);
        return Signed(m);
    }

    BitReader br_;
    const uint8_t* start_;
    int32_t offset_;
};

struct DecodeArgs {
    uint8_t** ppBitStream;
    int32_t* pOffset;
    int32_t* pDstIs;
    int32_t* pDstNonZeroBound;
    const GranuleSideInfo_MP3* g;
    int32_t hufSize;
};

// Decodes with checked arguments and region fields; switchedEnd is region 0's end of a switched
// block.
ZelStatus Decode(const DecodeArgs& a, const int16_t* longRow, int32_t switchedEnd) {
    const GranuleSideInfo_MP3& g = *a.g;
    int32_t* is = a.pDstIs;
    if (a.hufSize == 0) {
        std::memset(is, 0, kLines * sizeof(int32_t));
        *a.pDstNonZeroBound = 0;
        return StatusOk;
    }
    const HuffmanRegions_MP3 regions =
        HuffmanRegionsOf_MP3(g, g.window_switching_flag == 1, longRow, switchedEnd);
    HuffmanReader hr(*a.ppBitStream, *a.pOffset);
    int32_t pos = 0;
    for (int32_t r = 0; r < regions.count; ++r) {
        const int32_t table = g.table_select[r];
        if (AboveU(table, 31)) {
            hr.StoreCursor(a.ppBitStream, a.pOffset);
            return StatusBadSideInfo;
        }
        const int32_t end = regions.end[r];
        const uint16_t* nodes = HuffmanDecodeNodes_MP3(table);
        if (nodes == nullptr) {
            for (; pos < end; pos += 2) is[pos] = is[pos + 1] = 0;
            continue;
        }
        const int32_t linbits = static_cast<int32_t>(HuffmanDirectory_MP3[table].linbits);
        for (; pos < end; pos += 2) {
            hr.Pair(nodes, linbits, is + pos);
            if (hr.Used() > a.hufSize) {
                hr.StoreCursor(a.ppBitStream, a.pOffset);
                return StatusBadData;
            }
        }
    }
    // Count1 quadruples while bits remain; one that overruns the budget is dropped.
    int64_t remaining = a.hufSize - hr.Used();
    const uint8_t* tableA = Count1DecodeTableA_MP3();
    while (pos < kLines - 2 && remaining >= 1) {
        remaining -= hr.Quad(g.count1table_select == 1, tableA, is + pos);
        if (remaining < 0) break;
        pos += 4;
    }
    const int32_t kept = pos;
    std::memset(is + kept, 0, (kLines - kept) * sizeof(int32_t));
    int32_t bound = kept;
    while (bound > 0 && is[bound - 1] == 0) --bound;
    *a.pDstNonZeroBound = bound;
    const int64_t end = *a.pOffset + int64_t{a.hufSize};
    *a.ppBitStream += end >> 3;
    *a.pOffset = static_cast<int32_t>(end & 7);
    return StatusOk;
}

// Region 0 of a switched block from the caller's tables and partition row; -1 when the row does
// not fit the tables.
int32_t MbpRegion0(const GranuleSideInfo_MP3& g, const int16_t* L, const int16_t* S,
                   const int16_t* mbpRow) {
    if (g.block_type != 2) return L[8];
    if (g.mixed_block_flag == 0) return 3 * (S[3] - S[0]);
    const int32_t n = mbpRow[0], m = mbpRow[1];
    if (n < 0 || n > kSfbLongCount_MP3 || m < 0) return -1;
    int32_t r0 = L[n];
    if (m == 0) return r0 >= 0 && r0 <= kLines ? r0 : -1;
    int32_t k = 0;
    while (k <= kSfbShortCount_MP3 && 3 * S[k] <= L[n]) ++k;
    if (k > kSfbShortCount_MP3) return -1;
    for (int32_t j = 0; j < m; ++j) {
        const int32_t b = k - 1 + (j + 1) / 3;
        if (b < 0 || b >= kSfbShortCount_MP3) return -1;
        r0 += S[b + 1] - S[b];
    }
    return r0 >= 0 && r0 <= kLines ? r0 : -1;
}

}  // namespace

ZelStatus zelsHuffmanDecodeSfb_MP3_1u32s(uint8_t** ppBitStream, int32_t* pOffset, int32_t* pDstIs,
                                         int32_t* pDstNonZeroBound,
                                         const GranuleSideInfo_MP3* pSideInfo,
                                         const FrameHeader_MP3* pFrameHeader, int32_t hufSize,
                                         const int16_t* pSfbTableLong) {
    if (ppBitStream == nullptr || pOffset == nullptr || pDstIs == nullptr ||
        pDstNonZeroBound == nullptr || pSideInfo == nullptr || pFrameHeader == nullptr ||
        pSfbTableLong == nullptr || *ppBitStream == nullptr)
        return StatusNullPointer;
    const GranuleSideInfo_MP3& g = *pSideInfo;
    const FrameHeader_MP3& h = *pFrameHeader;
    if (AboveU(*pOffset, 7) || hufSize < 0 || hufSize > g.part2_3_length) return StatusBadArgument;
    if (AboveU(g.big_values, kLines / 2) || AboveU(g.block_type, 3) ||
        AboveU(g.window_switching_flag, 1) || AboveU(g.count1table_select, 1))
        return StatusBadSideInfo;
    if (AboveU(h.ID, 1) || h.layer != 1 || AboveU(h.sampling_frequency, 2))
        return StatusBadFrameHeader;
    const ZelStatus s = CheckRegionFields(g, true);
    if (s != StatusOk) return s;
    const int32_t switchedEnd = h.ID == 0 && (g.block_type == 1 || g.block_type == 3) ? 54 : 36;
    const int16_t* longRow = pSfbTableLong + (kSfbLongCount_MP3 + 1) * SfbRow_MP3(h);
    return Decode({ppBitStream, pOffset, pDstIs, pDstNonZeroBound, pSideInfo, hufSize}, longRow,
                  switchedEnd);
}

ZelStatus zelsHuffmanDecode_MP3_1u32s(uint8_t** ppBitStream, int32_t* pOffset, int32_t* pDstIs,
                                      int32_t* pDstNonZeroBound,
                                      const GranuleSideInfo_MP3* pSideInfo,
                                      const FrameHeader_MP3* pFrameHeader, int32_t hufSize) {
    return zel::zelsHuffmanDecodeSfb_MP3_1u32s(ppBitStream, pOffset, pDstIs, pDstNonZeroBound,
                                               pSideInfo, pFrameHeader, hufSize,
                                               &SfbTableLong_MP3[0][0]);
}

ZelStatus zelsHuffmanDecodeSfbMbp_MP3_1u32s(uint8_t** ppBitStream, int32_t* pOffset,
                                            int32_t* pDstIs, int32_t* pDstNonZeroBound,
                                            const GranuleSideInfo_MP3* pSideInfo,
                                            const FrameHeader_MP3* pFrameHeader, int32_t hufSize,
                                            const int16_t* pSfbTableLong,
                                            const int16_t* pSfbTableShort,
                                            const int16_t* pMbpTable) {
    if (ppBitStream == nullptr || pOffset == nullptr || pDstIs == nullptr ||
        pDstNonZeroBound == nullptr || pSideInfo == nullptr || pFrameHeader == nullptr ||
        pSfbTableLong == nullptr || pSfbTableShort == nullptr || pMbpTable == nullptr ||
        *ppBitStream == nullptr)
        return StatusNullPointer;
    const GranuleSideInfo_MP3& g = *pSideInfo;
    const FrameHeader_MP3& h = *pFrameHeader;
    if (AboveU(*pOffset, 7)) return StatusBadArgument;
    if (AboveU(h.ID, 1)) return StatusBadFrameHeader;
    if (AboveU(g.big_values, kLines / 2) || AboveU(g.block_type, 3) ||
        AboveU(g.window_switching_flag, 1) || (g.window_switching_flag == 1 && g.block_type == 0))
        return StatusBadSideInfo;
    if (h.layer != 1 || AboveU(h.sampling_frequency, 2)) return StatusBadFrameHeader;
    if (AboveU(g.count1table_select, 1) || hufSize < 0 || hufSize > g.part2_3_length)
        return StatusBadSideInfo;
    const ZelStatus s = CheckRegionFields(g, false);
    if (s != StatusOk) return s;
    const int32_t row = SfbRow_MP3(h);
    const int16_t* longRow = pSfbTableLong + (kSfbLongCount_MP3 + 1) * row;
    int32_t switchedEnd = 0;
    if (g.window_switching_flag == 1) {
        switchedEnd = MbpRegion0(g, longRow, pSfbTableShort + (kSfbShortCount_MP3 + 1) * row,
                                 pMbpTable + 2 * row);
        if (switchedEnd < 0) return StatusBadArgument;
    }
    return Decode({ppBitStream, pOffset, pDstIs, pDstNonZeroBound, pSideInfo, hufSize}, longRow,
                  switchedEnd);
}

}  // namespace zel
