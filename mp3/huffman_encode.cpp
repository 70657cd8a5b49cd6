// Layer III Huffman encoding of one granule and channel: big-value regions, count1 quadruples and
// stuffing to the granted bit count. Every input is validated and the bits are counted before
// anything is written.
#include "mp3/huffman_encode.h"

#include "frame/export_impls.h"
#include "mp3/frame_fields.h"
#include "mp3/huffman_regions.h"
#include "mp3/huffman_tables.h"
#include "mp3/put_bits_mp3.h"
#include "mp3/sfb_tables.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

// Turns a granule's signed spectral values into table codes, escape fields and sign bits in two
// passes over the same lines. The counting pass finds the exact size and rejects values the chosen
// tables cannot code; only then does the writing pass run, so the writers index the code tables
// without range checks. Both passes build big-value pairs through PairOf and quadruple indices
// through QuadIndex, and must step through the regions identically, or the stuffing computed from
// the count would not end at the granted size.
constexpr int32_t kLines = 576;

// Tables 0, 4 and 14 have null codes, so callers must test this before forming a pair.
bool WritesNothing(int32_t table) { return HuffmanDirectory_MP3[table].codes == nullptr; }

// The code of one pair and the field after it (escapes and signs, in stream order).
struct PairBits {
    uint32_t code, codeLen;
    // Right-aligned with the first stream bit highest; tailLen is 0 for the pair (0, 0) when
    // nothing is escaped.
    uint32_t tail, tailLen;
};

// Magnitudes must already be within the table's range, since they index the codes directly. With
// linbits 4, the pair (-17, 0) looks up (15, 0) and gets the tail 00101: escape 17 - 15 = 2 in
// four bits, then the sign 1; y adds nothing.
PairBits PairOf(const HuffmanTableEntry_MP3& t, int32_t x, int32_t y) {
    const uint32_t a = MagnitudeU32(x), b = MagnitudeU32(y);
    const uint32_t ca = a < 15 || t.linbits == 0 ? a : 15, cb = b < 15 || t.linbits == 0 ? b : 15;
    const uint16_t* c = t.codes + 2 * (ca * t.xlen + cb);
    PairBits p{c[0], c[1], 0, 0};
    const auto append = [&p](uint32_t v, uint32_t n) {
        p.tail = (p.tail << n) | v;
        p.tailLen += n;
    };
    // Tests the capped value, so a magnitude of exactly 15 still gets its escape field, holding 0.
    if (t.linbits > 0 && ca == 15) append(a - 15, t.linbits);
    if (a != 0) append(x < 0, 1);
    if (t.linbits > 0 && cb == 15) append(b - 15, t.linbits);
    if (b != 0) append(y < 0, 1);
    return p;
}

// Needs magnitudes of 0 or 1, or the bits would overlap: (1, 0, -1, 1) gives 8 + 2 + 1 = 11.
uint32_t QuadIndex(const int32_t* v) {
    return MagnitudeU32(v[0]) << 3 | MagnitudeU32(v[1]) << 2 | MagnitudeU32(v[2]) << 1 | MagnitudeU32(v[3]);
}

// Total bits of the regions and the count1 values, or a status for an input outside the tables.
ZelStatus CountGranule(const int32_t* ix, const GranuleSideInfo_MP3& g, const HuffmanRegions_MP3& r,
                       int32_t count1Len, int64_t* pBits) {
    int64_t bits = 0;
    int32_t start = 0;
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t count = r.end[k] - start;
        // An empty region is skipped before its table_select is checked, so an unused selector
        // cannot fail the granule.
        if (count <= 0) continue;
        if (AboveU(g.table_select[k], 31)) return StatusBadSideInfo;
        const int64_t n = CountBigValuesMP3(ix + start, count, g.table_select[k]);
        if (n < 0) return StatusBadSideInfo;
        bits += n;
        start += (count + 1) & ~1;
    }
    const int64_t n1 = CountCount1MP3(ix + 2 * g.big_values, count1Len, g.count1table_select);
    if (n1 < 0) return StatusBadSideInfo;
    *pBits = bits + n1;
    return StatusOk;
}

}  // namespace

int64_t CountBigValuesMP3(const int32_t* values, int32_t count, int32_t table) {
    // Also keeps xlen 0 away from MaxMagnitude_MP3, where xlen - 1 would wrap.
    if (WritesNothing(table)) return 0;
    const HuffmanTableEntry_MP3& t = HuffmanDirectory_MP3[table];
    const uint32_t max = MaxMagnitude_MP3(t);
    int64_t bits = 0;
    for (int32_t i = 0; i < count; i += 2) {
        // Must precede PairOf, which would otherwise read outside the code table.
        if (MagnitudeU32(values[i]) > max || MagnitudeU32(values[i + 1]) > max) return -1;
        const PairBits p = PairOf(t, values[i], values[i + 1]);
        bits += p.codeLen + p.tailLen;
    }
    return bits;
}

int64_t CountCount1MP3(const int32_t* values, int32_t count, int32_t tableB) {
    const uint16_t* codes = HuffmanDirectory_MP3[kCount1TableA_MP3 + tableB].codes;
    int64_t bits = 0;
    for (int32_t i = 0; i + 4 <= count; i += 4) {
        for (int32_t k = 0; k < 4; ++k)
            if (MagnitudeU32(values[i + k]) > 1) return -1;
        const uint32_t q = QuadIndex(values + i);
        // Each set bit of q is a nonzero value, which costs one sign bit.
        bits += codes[2 * q + 1] + __builtin_popcount(q);
    }
    return bits;
}

int64_t EncodeBigValuesMP3(const int32_t* values, int32_t count, BitWriterMP3& w, int32_t table) {
    if (WritesNothing(table)) return 0;
    const HuffmanTableEntry_MP3& t = HuffmanDirectory_MP3[table];
    int64_t bits = 0;
    for (int32_t i = 0; i < count; i += 2) {
        const PairBits p = PairOf(t, values[i], values[i + 1]);
        // Without escapes the tail is at most two sign bits and joins the code in one Put; with
        // them, two escapes and two signs can make the whole too wide for 32 bits.
        if (t.linbits == 0) {
            w.Put(p.code << p.tailLen | p.tail, static_cast<int32_t>(p.codeLen + p.tailLen));
        } else {
            w.Put(p.code, static_cast<int32_t>(p.codeLen));
            w.Put(p.tail, static_cast<int32_t>(p.tailLen));
        }
        bits += p.codeLen + p.tailLen;
    }
    return bits;
}

int64_t EncodeCount1MP3(const int32_t* values, int32_t count, BitWriterMP3& w, int32_t tableB) {
    const uint16_t* codes = HuffmanDirectory_MP3[kCount1TableA_MP3 + tableB].codes;
    int64_t bits = 0;
    for (int32_t i = 0; i + 4 <= count; i += 4) {
        const uint32_t q = QuadIndex(values + i);
        uint32_t field = codes[2 * q];
        int32_t len = codes[2 * q + 1];
        // Signs follow the code in value order: (0, -1, 0, 1) appends 1, then 0.
        for (int32_t k = 0; k < 4; ++k) {
            if (values[i + k] == 0) continue;
            field = field << 1 | (values[i + k] < 0);
            ++len;
        }
        w.Put(field, len);
        bits += len;
    }
    return bits;
}

int64_t StuffOnesMP3(BitWriterMP3& w, int64_t n) {
    // Splits the run into writes of at most 32 bits: n = 70 goes out as 32, 32 and 6.
    for (int64_t left = n; left > 0; left -= 32) w.Put(0xFFFFFFFFu, left < 32 ? static_cast<int32_t>(left) : 32);
    return n > 0 ? n : 0;
}

ZelStatus zelsHuffmanEncode_MP3_32s1u(const int32_t* pSrcIx, uint8_t** ppBitStream,
                                      int32_t* pOffset, const FrameHeader_MP3* pFrameHeader,
                                      const GranuleSideInfo_MP3* pSideInfo, int32_t count1Len,
                                      int32_t hufSize) {
    if (pSrcIx == nullptr || ppBitStream == nullptr || *ppBitStream == nullptr ||
        pOffset == nullptr || pFrameHeader == nullptr || pSideInfo == nullptr)
        return StatusNullPointer;
    if (AboveU(*pOffset, 7)) return StatusBadArgument;
    const GranuleSideInfo_MP3& g = *pSideInfo;
    const FrameHeader_MP3& h = *pFrameHeader;
    // The sum is widened so that two large counts cannot overflow. Staying below 21 limits the
    // boundary index region0_count + region1_count + 2 to 22.
    if (AboveU(g.big_values, kLines / 2) || g.region0_count < 0 || g.region1_count < 0 ||
        int64_t{g.region0_count} + g.region1_count >= 21 || AboveU(g.count1table_select, 1))
        return StatusBadSideInfo;
    // Checked before the header selects a row of SfbTableLong_MP3.
    if (h.ID != 1 || h.layer != 1 || AboveU(h.sampling_frequency, 2)) return StatusBadFrameHeader;
    // Count1 values come in quadruples: a partial one would be dropped unwritten.
    if (AboveU(count1Len, static_cast<uint32_t>(kLines - 2 * g.big_values)) || (count1Len & 3) != 0)
        return StatusBadSideInfo;
    const HuffmanRegions_MP3 r = HuffmanRegionsOf_MP3(
        g, g.window_switching_flag != 0 && g.block_type != 0, SfbTableLong_MP3[SfbRow_MP3(h)], 36);
    int64_t bits = 0;
    const ZelStatus s = CountGranule(pSrcIx, g, r, count1Len, &bits);
    if (s != StatusOk) return s;
    // Failing here leaves the stream, pointer and offset untouched. It also rejects a negative
    // hufSize and keeps the stuffing length from going below zero.
    if (bits > hufSize) return StatusBadArgument;

    BitWriterMP3 w(*ppBitStream, *pOffset);
    int32_t start = 0;
    // Same stepping as CountGranule, including the rounding of odd counts; change both together.
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t count = r.end[k] - start;
        if (count <= 0) continue;
        EncodeBigValuesMP3(pSrcIx + start, count, w, g.table_select[k]);
        start += (count + 1) & ~1;
    }
    EncodeCount1MP3(pSrcIx + 2 * g.big_values, count1Len, w, g.count1table_select);
    // Fills up to exactly hufSize bits: 100 coded bits in a grant of 110 are followed by ten ones.
    StuffOnesMP3(w, hufSize - bits);
    w.Finish(ppBitStream, pOffset);
    return StatusOk;
}

}  // namespace zel
