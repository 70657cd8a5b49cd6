// Layer III Huffman decoding of one granule and channel: big-value pairs in up to three regions,
// then count1 quadruples, into 576 values and the bound of the nonzero ones.
//
// Reads: the budget is checked after every big-value pair that might overrun it, so reads end
// within one pair of it (at most 45 bits: a 17-bit code, two 13-bit escapes and two signs), and
// within one quadruple (at most 10 bits) in the count1 region. The reader loads bytes in bulk but
// never at or past the byte 6 after the one holding the last budget bit (45 bits on from the
// budget's end always lie before it), nor before the cursor's byte.
#include <algorithm>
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
    // end: the first byte that may not be read.
    HuffmanReader(const uint8_t* bytes, int32_t offset, const uint8_t* end)
        : br_(bytes, offset), start_(bytes), end_(end), offset_(offset) {}

    int64_t Used() const { return br_.BitsFrom(start_) - offset_; }

    // One pair of a table with `linbits` escape bits: magnitudes by the code, escapes, then
    // signs; most pairs are one first-level look-up.
    void Pair(const HuffmanDecodeTable_MP3& t, int32_t linbits, int32_t* out) {
        br_.FillBefore(end_);  // at least 45 bits, or all up to the end
        const uint32_t e = t.first[br_.PeekFilled(t.firstBits)];
        if (e < kHuffPartial_MP3) {
            br_.SkipFilled(e >> 16);
            out[0] = static_cast<int8_t>(e);
            out[1] = static_cast<int8_t>(e >> 8);
            return;
        }
        LongPair(t, e, linbits, out);
    }

    // One quadruple with its signs; returns the bits used.
    int32_t Quad(const HuffmanDecodeTable_MP3& t, int32_t* out) {
        br_.FillBefore(end_);
        const uint32_t e = t.first[br_.PeekFilled(t.firstBits)];
        const uint32_t used = (e >> 8) & 15u;
        br_.SkipFilled(used);
        for (int32_t i = 0; i < 4; ++i)
            out[i] = static_cast<int32_t>(e << (30 - 2 * i)) >> 30;  // signed 2-bit field i
        return static_cast<int32_t>(used);
    }

    void StoreCursor(uint8_t** pp, int32_t* pOffset) const { br_.Store(pp, pOffset); }

private:
    // A pair whose code is longer than the first level or whose escape or sign bits are not in
    // its entry.
    void LongPair(const HuffmanDecodeTable_MP3& t, uint32_t e, int32_t linbits, int32_t* out) {
        uint32_t x, y;
        if (e & kHuffSubtree_MP3) {
            br_.SkipFilled(static_cast<uint32_t>(t.firstBits));
            uint32_t n = t.nodes[(e & 0xFFFFu) + Bit()];
            while (!(n & kHuffLeaf_MP3)) n = t.nodes[n + Bit()];
            x = (n >> 4) & 15u;
            y = n & 15u;
        } else {
            br_.SkipFilled((e >> 16) & 31u);
            x = e & 0xFFu;
            y = (e >> 8) & 0xFFu;
        }
        out[0] = Value(x, linbits);
        out[1] = Value(y, linbits);
    }
    uint32_t Bit() {
        const uint32_t b = br_.PeekFilled(1);
        br_.SkipFilled(1);
        return b;
    }
    int32_t Value(uint32_t m, int32_t linbits) {
        if (m == 15 && linbits > 0) {
            m += br_.PeekFilled(linbits);
            br_.SkipFilled(static_cast<uint32_t>(linbits));
        }
        if (m == 0) return 0;
        return Bit() ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
    }

    BitReader br_;
    const uint8_t* start_;
    const uint8_t* end_;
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
    // The README's read bound: the byte holding the last budget bit and 6 more.
    const uint8_t* readEnd = *a.ppBitStream + ((*a.pOffset + int64_t{a.hufSize} - 1) >> 3) + 7;
    HuffmanReader hr(*a.ppBitStream, *a.pOffset, readEnd);
    int32_t pos = 0;
    for (int32_t r = 0; r < regions.count; ++r) {
        const int32_t table = g.table_select[r];
        if (AboveU(table, 31)) {
            hr.StoreCursor(a.ppBitStream, a.pOffset);
            return StatusBadSideInfo;
        }
        const int32_t end = regions.end[r];
        const HuffmanDecodeTable_MP3* t = HuffmanDecodeTableOf_MP3(table);
        if (t == nullptr) {
            for (; pos < end; pos += 2) is[pos] = is[pos + 1] = 0;
            continue;
        }
        const int32_t linbits = static_cast<int32_t>(HuffmanDirectory_MP3[table].linbits);
        const int32_t longestPair = t->maxCodeBits + 2 * linbits + 2;
        int32_t pairs = end > pos ? (end - pos + 1) / 2 : 0;
        while (pairs > 0) {
            // The pairs that fit the budget even at their longest go unchecked, then one checked.
            const int32_t sure =
                static_cast<int32_t>(std::min<int64_t>(pairs, (a.hufSize - hr.Used()) / longestPair));
            for (int32_t i = 0; i < sure; ++i, pos += 2) hr.Pair(*t, linbits, is + pos);
            pairs -= sure;
            if (pairs == 0) break;
            hr.Pair(*t, linbits, is + pos);
            pos += 2;
            --pairs;
            if (hr.Used() > a.hufSize) {
                hr.StoreCursor(a.ppBitStream, a.pOffset);
                return StatusBadData;
            }
        }
    }
    // Count1 quadruples while bits remain; one that overruns the budget is dropped.
    int64_t remaining = a.hufSize - hr.Used();
    const HuffmanDecodeTable_MP3& quads = Count1DecodeTableOf_MP3(g.count1table_select);
    while (pos < kLines - 2 && remaining >= 1) {
        remaining -= hr.Quad(quads, is + pos);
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
