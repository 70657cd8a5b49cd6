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

// The reader's per-code steps stay inlined in the decoding loops, its state in registers.
#define ZEL_HUFF_INLINE inline __attribute__((always_inline))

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

// A big-value table as the decoding loops hold it: copied out of the shared table so that the
// output stores (which may alias any int32) do not make the compiler reload it.
struct PairCode {
    const uint32_t* first;
    const uint16_t* nodes;
    int32_t firstBits;
    int32_t linbits;
};

class HuffmanReader {
public:
    // end: the first byte that may not be read.
    HuffmanReader(const uint8_t* bytes, int32_t offset, const uint8_t* end)
        : br_(bytes, offset), start_(bytes), end_(end), offset_(offset) {}

    int64_t Used() const { return br_.BitsFrom(start_) - offset_; }

    // Loads at least kFilledBits bits, or all up to the end.
    static constexpr int32_t kFilledBits = 56;
    ZEL_HUFF_INLINE void Fill() { br_.FillBefore(end_); }

    // One pair from the loaded bits: magnitudes by the code, escapes (tables with linbits), then
    // signs; most pairs are one first-level look-up.
    template <bool kEscapes>
    ZEL_HUFF_INLINE void Pair(const PairCode& c, int32_t* out) {
        const uint32_t e = c.first[br_.PeekFilled(c.firstBits)];
        if (e < kHuffPartial_MP3) {
            br_.SkipFilled(e >> 16);
            out[0] = static_cast<int8_t>(e);
            out[1] = static_cast<int8_t>(e >> 8);
            return;
        }
        uint32_t x, y;
        if (e & kHuffSubtree_MP3) {
            br_.SkipFilled(static_cast<uint32_t>(c.firstBits));
            uint32_t n = c.nodes[(e & 0xFFFFu) + Bit()];
            while (!(n & kHuffLeaf_MP3)) n = c.nodes[n + Bit()];
            x = (n >> 4) & 15u;
            y = n & 15u;
        } else {
            br_.SkipFilled((e >> 16) & 31u);
            x = e & 0xFFu;
            y = (e >> 8) & 0xFFu;
        }
        out[0] = Value<kEscapes>(x, c.linbits);
        out[1] = Value<kEscapes>(y, c.linbits);
    }

    // The 1 bits at the cursor, up to 32 (all loaded after a fill).
    ZEL_HUFF_INLINE int32_t LeadingOnes() const {
        return __builtin_clzll(~(uint64_t{br_.PeekFilled(32)} << 32));
    }
    ZEL_HUFF_INLINE void Skip(int32_t n) { br_.SkipFilled(static_cast<uint32_t>(n)); }

    // One quadruple with its signs from the loaded bits; returns the bits used.
    ZEL_HUFF_INLINE int32_t Quad(const uint32_t* first, int32_t firstBits, int32_t* out) {
        const uint32_t e = first[br_.PeekFilled(firstBits)];
        const uint32_t used = (e >> 8) & 15u;
        br_.SkipFilled(used);
        out[0] = static_cast<int32_t>(e << 30) >> 30;  // the signed 2-bit fields
        out[1] = static_cast<int32_t>(e << 28) >> 30;
        out[2] = static_cast<int32_t>(e << 26) >> 30;
        out[3] = static_cast<int32_t>(e << 24) >> 30;
        return static_cast<int32_t>(used);
    }

    void StoreCursor(uint8_t** pp, int32_t* pOffset) const { br_.Store(pp, pOffset); }

private:
    ZEL_HUFF_INLINE uint32_t Bit() {
        const uint32_t b = br_.PeekFilled(1);
        br_.SkipFilled(1);
        return b;
    }
    // A magnitude's escape bits (at 15, when the table has them), then its sign when nonzero;
    // without branches, as escapes and signs do not follow a pattern.
    template <bool kEscapes>
    ZEL_HUFF_INLINE int32_t Value(uint32_t m, int32_t linbits) {
        if (kEscapes) {
            const int32_t escape = m == 15 ? linbits : 0;
            m += escape > 0 ? br_.PeekFilled(escape) : 0u;
            br_.SkipFilled(static_cast<uint32_t>(escape));
        }
        const uint32_t hasSign = m != 0;
        const int32_t negative = -static_cast<int32_t>(br_.PeekFilled(1) & hasSign);
        br_.SkipFilled(hasSign);
        return (static_cast<int32_t>(m) ^ negative) - negative;
    }

    BitReader br_;
    const uint8_t* start_;
    const uint8_t* end_;
    int32_t offset_;
};

// The pairs of one region, from *pPos up to end; false when the budget overran (the reader then
// after the pair that overran).
template <bool kEscapes>
__attribute__((noinline)) bool DecodeRegion(HuffmanReader& reader, const PairCode& code,
                                            int32_t longestPair, int64_t hufSize, int32_t end,
                                            int32_t* is, int32_t* pPos) {
    HuffmanReader hr = reader;  // a local copy stays in registers across the output stores
    int32_t pos = *pPos;
    int32_t pairs = end > pos ? (end - pos + 1) / 2 : 0;
    // Runs of kRun pairs that fit the budget even at their longest go unchecked (two pairs per
    // fill when two fit the loaded bits); then the rest one by one, each checked.
    constexpr int32_t kRun = 4;
    const int64_t lastRunStart = hufSize - int64_t{kRun} * longestPair;
    const bool twoPerFill = 2 * longestPair <= HuffmanReader::kFilledBits;
    for (; pairs >= kRun && hr.Used() <= lastRunStart; pairs -= kRun) {
        for (int32_t i = 0; i < kRun; i += 2, pos += 4) {
            hr.Fill();
            hr.Pair<kEscapes>(code, is + pos);
            if (!twoPerFill) hr.Fill();
            hr.Pair<kEscapes>(code, is + pos + 2);
        }
    }
    bool ok = true;
    for (; pairs > 0 && ok; --pairs, pos += 2) {
        hr.Fill();
        hr.Pair<kEscapes>(code, is + pos);
        ok = hr.Used() <= hufSize;
    }
    reader = hr;
    *pPos = pos;
    return ok;
}

// Count1 quadruples from pos (even) while budget bits remain; one that overruns the budget is
// dropped. Returns the end of the kept ones. Runs of the quadruple 0 (a run of 1 bits, the most
// common data at high frequencies) are taken whole: each of them fits while a bit remains.
__attribute__((noinline)) int32_t DecodeQuads(HuffmanReader reader, const HuffmanDecodeTable_MP3& t,
                                              int64_t remaining, int32_t* is, int32_t pos) {
    const uint32_t* first = t.first;
    const int32_t firstBits = t.firstBits;
    const int32_t zeroBits = t.zeroQuadOnes;
    while (pos < kLines - 2 && remaining >= 1) {
        reader.Fill();
        const int32_t zeros = reader.LeadingOnes() / zeroBits;
        if (zeros >= 2 && remaining >= zeroBits) {
            const int64_t fit = std::min<int64_t>(remaining / zeroBits, (kLines - 2 - pos + 3) / 4);
            const int32_t run = static_cast<int32_t>(std::min<int64_t>(zeros, fit));
            std::memset(is + pos, 0, 4 * sizeof(int32_t) * run);
            reader.Skip(run * zeroBits);
            remaining -= run * zeroBits;
            pos += 4 * run;
            continue;
        }
        // Two quadruples (at most 20 bits) per fill.
        remaining -= reader.Quad(first, firstBits, is + pos);
        if (remaining < 0) break;
        pos += 4;
        if (pos >= kLines - 2 || remaining < 1) break;
        remaining -= reader.Quad(first, firstBits, is + pos);
        if (remaining < 0) break;
        pos += 4;
    }
    return pos;
}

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
        const PairCode code{t->first, t->nodes, t->firstBits,
                            static_cast<int32_t>(HuffmanDirectory_MP3[table].linbits)};
        const int32_t longestPair = t->maxCodeBits + 2 * code.linbits + 2;
        const bool ok = code.linbits > 0
                            ? DecodeRegion<true>(hr, code, longestPair, a.hufSize, end, is, &pos)
                            : DecodeRegion<false>(hr, code, longestPair, a.hufSize, end, is, &pos);
        if (!ok) {
            hr.StoreCursor(a.ppBitStream, a.pOffset);
            return StatusBadData;
        }
    }
    const int32_t kept = DecodeQuads(hr, Count1DecodeTableOf_MP3(g.count1table_select),
                                     a.hufSize - hr.Used(), is, pos);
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
