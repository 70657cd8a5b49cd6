// The Layer III frame readers and writers on one fuzzed frame: header, side information, then
// for each granule and channel the scale factors and the Huffman data (main data from the byte
// after the side information).
//
// Every reader gets a buffer that ends at its documented read bound: the 4 or 6 header bytes,
// the exact side information, the bytes holding the scale-factor bits, and the Huffman budget
// plus 6 bytes. Every writer gets one that ends at the byte of its last written bit (none when a
// call writes no bit from bit 0). What was read is written back and compared bit for bit;
// decoded spectra are encoded again and decoded to the same values (a count1 length that is not
// a multiple of 4 refused, nothing written), and the caller-table form with the built-in tables
// decodes like the built-in form. Seeds: frames of lame streams work well (the byte
// layout is a plain frame).
// fuzz-runs: 20000
// fuzz-max-len: 2048
#include <cstring>
#include <vector>

#include "mp3/sfb_tables.h"
#include "tests/fuzz/fuzz_support.h"
#include "zelac.h"

using namespace zelfuzz;

namespace {

int64_t ScaleFactorBits(const FrameHeader_MP3& h, const GranuleSideInfo_MP3& g, const int32_t* scfsi,
                        int gr, int ch) {
    if (h.ID == 1) {
        const int s1 = zel::ScfSlen1_MP3[g.scalefac_compress], s2 = zel::ScfSlen2_MP3[g.scalefac_compress];
        if (g.block_type == 2) return g.mixed_block_flag ? 17 * s1 + 18 * s2 : 18 * (s1 + s2);
        const int bands[4] = {6, 5, 5, 5};
        int64_t bits = 0;
        for (int k = 0; k < 4; ++k)
            if (gr == 0 || (scfsi[k] & 1) == 0) bits += bands[k] * (k < 2 ? s1 : s2);
        return bits;
    }
    const bool is = ch == 1 && h.mode == 1 && (h.mode_extension & 1);
    const zel::LsfScfLayout l = zel::LsfScfLayoutOf(g.scalefac_compress, is);
    const int c = g.block_type == 2 ? 1 + (g.mixed_block_flag & 1) : 0;
    int64_t bits = 0;
    for (int k = 0; k < 4; ++k) bits += zel::LsfSfbPartition_MP3[l.row][c][k] * l.slen[k];
    return bits;
}

uint32_t BitOf(const std::vector<uint8_t>& b, int64_t i) {
    const size_t byte = static_cast<size_t>(i >> 3);
    return byte < b.size() ? (b[byte] >> (7 - (i & 7))) & 1u : 0u;
}

// A copy of bits [from, from + n) of the main data, as bytes starting at bit offset from % 8.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& md, int64_t from, int64_t n, size_t bytes) {
    std::vector<uint8_t> out(bytes, 0);
    const int64_t lead = from & 7;
    for (int64_t i = 0; i < static_cast<int64_t>(bytes) * 8 - lead && i < n; ++i)
        if (BitOf(md, from + i)) out[static_cast<size_t>((lead + i) >> 3)] |= static_cast<uint8_t>(0x80u >> ((lead + i) & 7));
    return out;
}

void CheckGranule(const FrameHeader_MP3& h, GranuleSideInfo_MP3 g, const int32_t* scfsi, int gr, int ch,
                  const std::vector<uint8_t>& md, int64_t bit) {
    const int32_t lead = static_cast<int32_t>(bit & 7);
    // Scale factors: the buffer ends at the byte of their last bit (no byte for no bits at bit 0).
    const bool sfcOk = h.ID == 1 ? static_cast<uint32_t>(g.scalefac_compress) <= 15
                                 : static_cast<uint32_t>(g.scalefac_compress) <= 511;
    if (!sfcOk) return;
    const int64_t sfBits = ScaleFactorBits(h, g, scfsi, gr, ch);
    const size_t sfBytes = static_cast<size_t>((lead + sfBits + 7) / 8);
    std::vector<uint8_t> sfStream = Slice(md, bit, sfBits, sfBytes);
    ExactBuffer sfBuf(sfBytes);
    if (sfBytes > 0) std::memcpy(sfBuf.data(), sfStream.data(), sfBytes);
    int8_t sf[40];
    std::memset(sf, 0, sizeof sf);
    uint8_t* p = sfBuf.data();
    int32_t off = lead;
    FUZZ_CHECK(zelsUnpackScaleFactors_MP3_1u8s(&p, &off, sf, &g, scfsi, &h, gr, ch) == StatusOk);
    FUZZ_CHECK((p - sfBuf.data()) * 8 + off == lead + sfBits);
    // Written back: the same bits (positive values only; illegal intensity marks are negated).
    int8_t back[40];
    for (int i = 0; i < 40; ++i) back[i] = static_cast<int8_t>(sf[i] < 0 ? -sf[i] : sf[i]);
    ExactBuffer out(sfBytes);
    if (sfBytes > 0) std::memset(out.data(), 0, sfBytes);
    uint8_t* w = out.data();
    int32_t woff = lead;
    GranuleSideInfo_MP3 gw = g;
    FUZZ_CHECK(zelsPackScaleFactors_MP3_8s1u(back, &w, &woff, &h, &gw, scfsi, gr, ch) == StatusOk);
    FUZZ_CHECK((w - out.data()) * 8 + woff == lead + sfBits);
    for (int64_t i = lead; i < lead + sfBits; ++i)
        FUZZ_CHECK(((out.data()[i >> 3] ^ sfBuf.data()[i >> 3]) & (0x80u >> (i & 7))) == 0);

    // Huffman data: the budget plus the documented 6 bytes of padding.
    const int64_t start = bit + sfBits;
    const int32_t hufSize = g.part2_3_length - static_cast<int32_t>(sfBits);
    if (hufSize < 0) return;
    const int32_t hl = static_cast<int32_t>(start & 7);
    const size_t hBytes = static_cast<size_t>((hl + int64_t{hufSize} + 7) / 8 + 6);
    std::vector<uint8_t> hs = Slice(md, start, int64_t{hufSize} + 48, hBytes);
    ExactBuffer hb(hBytes);
    std::memcpy(hb.data(), hs.data(), hBytes);
    int32_t is[576], bound = -1;
    p = hb.data();
    off = hl;
    const ZelStatus s = zelsHuffmanDecode_MP3_1u32s(&p, &off, is, &bound, &g, &h, hufSize);
    FUZZ_CHECK(s == StatusOk || s == StatusBadData || s == StatusBadSideInfo || s == StatusBadFrameHeader);
    static const MixedBlockPartition_MP3 kRows = {{{6, 0}, {6, 0}, {6, 0}, {8, 0}, {8, 0}, {8, 0}}};
    int32_t is2[576], bound2 = -1, off2 = hl;
    uint8_t* p2 = hb.data();
    const ZelStatus s2 = zelsHuffmanDecodeSfbMbp_MP3_1u32s(&p2, &off2, is2, &bound2, &g, &h, hufSize,
                                                           &zel::SfbTableLong_MP3[0][0],
                                                           &zel::SfbTableShort_MP3[0][0], &kRows.row[0][0]);
    FUZZ_CHECK(s2 == s && p2 == p && off2 == off);
    if (s != StatusOk) return;
    FUZZ_CHECK((p - hb.data()) * 8 + off == hl + int64_t{hufSize});
    FUZZ_CHECK(std::memcmp(is, is2, sizeof is) == 0 && bound == bound2);
    // Encoded again, into a buffer that ends at the byte of the last budget bit, and decoded: the
    // same spectrum. A zero budget decodes to zeros whatever big_values says: encoded back with
    // no big values, it writes no bit.
    if (h.ID != 1) return;
    if (hufSize == 0) g.big_values = 0;
    const int32_t b = 2 * g.big_values;
    const int32_t count1Len = bound > b ? (bound - b + 3) / 4 * 4 : 0;
    const size_t encBytes = static_cast<size_t>((hl + int64_t{hufSize} + 7) / 8);
    ExactBuffer enc(encBytes);
    if (encBytes > 0) std::memset(enc.data(), 0, encBytes);
    // A partial quadruple more is refused before anything is written.
    const int32_t partial = count1Len + 1 + (bound & 1) + (bound >> 1 & 1);
    if (partial <= 576 - b) {
        w = enc.data();
        woff = hl;
        FUZZ_CHECK(zelsHuffmanEncode_MP3_32s1u(is, &w, &woff, &h, &g, partial, hufSize) == StatusBadSideInfo);
        FUZZ_CHECK(w == enc.data() && woff == hl);
        for (size_t i = 0; i < encBytes; ++i) FUZZ_CHECK(enc.data()[i] == 0);
    }
    w = enc.data();
    woff = hl;
    FUZZ_CHECK(zelsHuffmanEncode_MP3_32s1u(is, &w, &woff, &h, &g, count1Len, hufSize) == StatusOk);
    FUZZ_CHECK((w - enc.data()) * 8 + woff == hl + int64_t{hufSize});
    if (hufSize == 0) return;
    // The decoder may read 6 bytes past the budget's last byte.
    std::vector<uint8_t> encoded(encBytes + 6, 0);
    std::memcpy(encoded.data(), enc.data(), encBytes);
    int32_t again[576];
    p = encoded.data();
    off = hl;
    FUZZ_CHECK(zelsHuffmanDecode_MP3_1u32s(&p, &off, again, &bound2, &g, &h, hufSize) == StatusOk);
    FUZZ_CHECK(std::memcmp(is, again, sizeof is) == 0 && bound2 == bound);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    std::vector<uint8_t> frame(data, data + size);
    frame[0] = 0xFF;
    // Header: exactly its 4 or 6 bytes.
    const size_t headerBytes = (frame[1] & 1) ? 4 : 6;
    ExactBuffer hdr(headerBytes);
    std::memcpy(hdr.data(), frame.data(), headerBytes);
    FrameHeader_MP3 h;
    uint8_t* p = hdr.data();
    FUZZ_CHECK(zelsUnpackFrameHeader_MP3(&p, &h) == StatusOk);
    FUZZ_CHECK(static_cast<size_t>(p - hdr.data()) == headerBytes);
    uint8_t packed[6];
    uint8_t* w = packed;
    FUZZ_CHECK(zelsPackFrameHeader_MP3(&h, &w) == StatusOk);
    FUZZ_CHECK(static_cast<size_t>(w - packed) == headerBytes && packed[1] == (frame[1] | 0xF0) &&
               std::memcmp(packed + 2, frame.data() + 2, headerBytes - 2) == 0);

    // Side information: exactly its bytes.
    const int nch = h.mode == 3 ? 1 : 2;
    const size_t sideBytes = h.ID == 1 ? (nch == 1 ? 17 : 32) : (nch == 1 ? 9 : 17);
    if (h.layer != 1 || size < headerBytes + sideBytes) return 0;
    ExactBuffer side(sideBytes);
    std::memcpy(side.data(), frame.data() + headerBytes, sideBytes);
    GranuleSideInfo_MP3 si[4];
    int32_t mdb, priv, scfsi[8] = {};
    p = side.data();
    const ZelStatus s = zelsUnpackSideInfo_MP3(&p, si, &mdb, &priv, scfsi, &h);
    FUZZ_CHECK(s == StatusOk || s == StatusBadSideInfo);
    FUZZ_CHECK(p >= side.data() && p <= side.data() + sideBytes);
    if (s != StatusOk) return 0;
    FUZZ_CHECK(static_cast<size_t>(p - side.data()) == sideBytes);
    ExactBuffer sideOut(sideBytes);
    w = sideOut.data();
    FUZZ_CHECK(zelsPackSideInfo_MP3(si, &w, mdb, priv, scfsi, &h) == StatusOk);
    FUZZ_CHECK(std::memcmp(sideOut.data(), side.data(), sideBytes) == 0);

    const std::vector<uint8_t> md(frame.begin() + static_cast<std::ptrdiff_t>(headerBytes + sideBytes), frame.end());
    int64_t bit = 0;
    for (int gr = 0; gr < (h.ID == 1 ? 2 : 1); ++gr)
        for (int ch = 0; ch < nch; ++ch) {
            CheckGranule(h, si[gr * nch + ch], scfsi + 4 * ch, gr, ch, md, bit);
            bit += si[gr * nch + ch].part2_3_length;
        }
    return 0;
}
