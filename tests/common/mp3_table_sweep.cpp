/*
 * Builds an MPEG-1 mono stream whose granules together hold every value pair of each big-value
 * table that has codes, plus the sixteen count1 quadruples under both count1 tables. Granules are
 * planned first, with their side information and bit counts, then packed two to a frame. The
 * planned granules stay beside the bytes in the result, so the coded values are known.
 */
#include "tests/common/mp3_table_sweep.h"

#include <gtest/gtest.h>

#include "mp3/huffman_encode.h"
#include "mp3/huffman_tables.h"

namespace zeltest {
namespace {

// The exact length is 144000 * 320 / 44100 = 1044.9, rounded down.
constexpr int kFrameBytes = 1044;  // 320 kbps at 44.1 kHz, no padding
// Header and mono side information take 4 + 17 bytes, leaving 1023 bytes, or 4092 bits per
// granule. The limit also stays within the 12 bits of part2_3_length.
constexpr int kMaxGranuleBits = 4000;

Mp3SweepGranule EmptyGranule(int table) {
    Mp3SweepGranule q;
    q.side = GranuleSideInfo_MP3{};
    q.side.global_gain = 210;
    q.side.region0_count = 7;
    q.side.region1_count = 7;
    // With the same table in every entry, the region borders do not affect how a pair is coded.
    for (int32_t& t : q.side.table_select) t = table;
    q.values.assign(576, 0);
    return q;
}

// Granules holding every pair of big-value table t, as many pairs per granule as fit.
void AddTable(int t, std::vector<Mp3SweepGranule>& out) {
    const zel::HuffmanTableEntry_MP3& e = zel::HuffmanDirectory_MP3[t];
    const int32_t linmax = static_cast<int32_t>(e.linmax);
    std::vector<int32_t> pairs;
    int k = 0;
    for (uint32_t x = 0; x < e.xlen; ++x) {
        for (uint32_t y = 0; y < e.xlen; ++y, ++k) {
            int32_t a = static_cast<int32_t>(x), b = static_cast<int32_t>(y);
            // A 15 is the escape value and gains an extra part from 0 to linmax - 1. It takes the
            // top of that range when its partner is 0, and a spread of values otherwise.
            if (linmax > 0 && a == 15) a += y == 0 ? linmax - 1 : (k * 7919) % linmax;
            if (linmax > 0 && b == 15) b += x == 0 ? linmax - 1 : (k * 104729) % linmax;
            // The low bits of k choose the signs: k = 1 negates a, 2 negates b, 3 both.
            pairs.push_back(k & 1 ? -a : a);
            pairs.push_back(k & 2 ? -b : b);
        }
    }
    Mp3SweepGranule q = EmptyGranule(t);
    int64_t bits = 0;
    int32_t n = 0;
    const auto flush = [&] {
        q.side.big_values = n;
        q.side.part2_3_length = static_cast<int32_t>(bits);
        out.push_back(q);
        q = EmptyGranule(t);
        bits = 0;
        n = 0;
    };
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const int64_t pb = zel::CountBigValuesMP3(&pairs[i], 2, t);
        // Checked before the pair is stored, since 288 pairs fill all 576 values.
        if (n == 288 || bits + pb > kMaxGranuleBits) flush();
        q.values[2 * n] = pairs[i];
        q.values[2 * n + 1] = pairs[i + 1];
        bits += pb;
        ++n;
    }
    flush();
}

// All sixteen quadruples of count1 table A (0) or B (1), with varied signs, after two pairs of
// table 1.
void AddCount1(int tableB, std::vector<Mp3SweepGranule>& out) {
    Mp3SweepGranule q = EmptyGranule(1);
    q.side.big_values = 2;
    q.side.count1table_select = tableB;
    const int32_t lead[4] = {1, -1, 0, 1};
    for (int i = 0; i < 4; ++i) q.values[i] = lead[i];
    for (int v = 0; v < 16; ++v)
        for (int j = 0; j < 4; ++j) {
            // Bit 3 - j of v is value j, so v = 6 gives 0, -1, 1, 0.
            const int32_t m = (v >> (3 - j)) & 1;
            q.values[4 + 4 * v + j] = ((v + j) & 1) ? -m : m;
        }
    q.side.part2_3_length = static_cast<int32_t>(zel::CountBigValuesMP3(q.values.data(), 4, 1) +
                                                 zel::CountCount1MP3(q.values.data() + 4, 64, tableB));
    out.push_back(q);
}

}  // namespace

Mp3SweepStream MakeMp3TableSweep() {
    Mp3SweepStream s;
    for (int t = 1; t < 32; ++t)
        if (zel::HuffmanDirectory_MP3[t].codes != nullptr) AddTable(t, s.granules);
    AddCount1(0, s.granules);
    AddCount1(1, s.granules);
    // A mono frame takes two granules, so an odd count gets an empty one.
    if (s.granules.size() % 2 != 0) s.granules.push_back(EmptyGranule(0));

    FrameHeader_MP3 h{};
    h.ID = 1, h.layer = 1, h.protection_bit = 1, h.bitrate_index = 14, h.mode = 3;
    const int32_t scfsi[8] = {};
    for (size_t f = 0; f < s.granules.size(); f += 2) {
        // Bytes behind the second granule stay zero and fill the frame to its fixed length.
        std::vector<uint8_t> frame(kFrameBytes, 0);
        uint8_t* p = frame.data();
        EXPECT_EQ(zelsPackFrameHeader_MP3(&h, &p), StatusOk);
        const GranuleSideInfo_MP3 side[2] = {s.granules[f].side, s.granules[f + 1].side};
        EXPECT_EQ(zelsPackSideInfo_MP3(side, &p, 0, 0, scfsi, &h), StatusOk);
        // Carried across both granules, as the second starts at the bit where the first ended.
        int32_t off = 0;
        for (int gr = 0; gr < 2; ++gr) {
            const Mp3SweepGranule& q = s.granules[f + gr];
            const int32_t b = 2 * q.side.big_values;
            int32_t count1 = 0;
            for (int32_t i = 575; i >= b; --i)
                if (q.values[i] != 0) {
                    // Rounds up to whole quadruples: b = 4 and a last nonzero value at 67 give 64.
                    count1 = (i - b) / 4 * 4 + 4;
                    break;
                }
            EXPECT_EQ(zelsHuffmanEncode_MP3_32s1u(q.values.data(), &p, &off, &h, &q.side, count1,
                                                  q.side.part2_3_length),
                      StatusOk);
        }
        EXPECT_LE(p - frame.data(), kFrameBytes);
        s.bytes.insert(s.bytes.end(), frame.begin(), frame.end());
    }
    return s;
}

}  // namespace zeltest
