// The test decoder against libmpg123 on MPEG-1 frames built with the library's packers and Huffman
// encoder: every Huffman table and both count1 tables, switched and mixed blocks with subblock
// gains, intensity stereo with illegal positions and content in long band 21 and short band 12,
// and mid/side with intensity.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/mp3_decoder/mp3_accuracy.h"
#include "zelac.h"

namespace {

constexpr int kLong44[23] = {0,  4,  8,   12,  16,  20,  24,  30,  36,  44,  52, 62,
                             74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576};
constexpr int kShort44[14] = {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192};

// Largest magnitude a table codes (escape tables capped to keep the signal moderate).
int TableMax(int t) {
    static const int kMax[16] = {0, 1, 2, 2, 0, 3, 3, 5, 5, 5, 7, 7, 7, 15, 0, 15};
    static const int kLinbits[16] = {1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    return t < 16 ? kMax[t] : std::min(24, 15 + (1 << kLinbits[t - 16]) - 1);
}

struct ChannelGranule {
    std::vector<int32_t> ix = std::vector<int32_t>(576, 0);
    int8_t sf[40] = {};
    GranuleSideInfo_MP3 si{};
    int32_t count1Len = 0;
};

struct Frame {
    FrameHeader_MP3 h{};
    ChannelGranule g[2][2];  // [granule][channel]
    int Channels() const { return h.mode == 3 ? 1 : 2; }
    int Granules() const { return h.ID == 1 ? 2 : 1; }
    // 320 kb/s at 44.1 kHz (MPEG-1) or 160 kb/s at 22.05 kHz (LSF), no padding.
    int Bytes() const { return h.ID == 1 ? 144 * 320000 / 44100 : 72 * 160000 / 22050; }
    int SideBytes() const {
        return h.ID == 1 ? (Channels() == 2 ? 32 : 17) : (Channels() == 2 ? 17 : 9);
    }
    // The Huffman encoder takes MPEG-1 headers only; the LSF granules of these tests code every
    // region with one table, so the MPEG-1 region boundaries give the same bits.
    FrameHeader_MP3 HuffmanHeader() const {
        FrameHeader_MP3 m = h;
        m.ID = 1;
        return m;
    }
};

FrameHeader_MP3 Header(int mode, int modeExtension, int id = 1) {
    FrameHeader_MP3 h{};
    h.ID = id;
    h.layer = 1;
    h.protection_bit = 1;
    h.bitrate_index = 14;
    h.mode = mode;
    h.mode_extension = modeExtension;
    return h;
}

// Bits that the scale factors and the Huffman data of one granule and channel take: the
// Huffman bits are the smallest budget the encoder accepts (it refuses one below its codes).
void CountBits(Frame& f, int gr, int ch, int32_t* sfBits, int32_t* hufBits) {
    std::vector<uint8_t> scratch(4096, 0);
    uint8_t* p = scratch.data();
    int32_t off = 0;
    const int32_t scfsi[8] = {};
    ChannelGranule& c = f.g[gr][ch];
    EXPECT_EQ(zelsPackScaleFactors_MP3_8s1u(c.sf, &p, &off, &f.h, &c.si, scfsi + 4 * ch, gr, ch),
              StatusOk);
    *sfBits = static_cast<int32_t>(8 * (p - scratch.data()) + off);
    int32_t lo = 0, hi = 8 * 4000;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        uint8_t* q = p;
        int32_t o = off;
        const FrameHeader_MP3 hh = f.HuffmanHeader();
        const ZelStatus st =
            zelsHuffmanEncode_MP3_32s1u(c.ix.data(), &q, &o, &hh, &c.si, c.count1Len, mid);
        ASSERT_TRUE(st == StatusOk || st == StatusBadArgument) << st;
        if (st == StatusOk) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    *hufBits = lo;
}

void AppendFrame(Frame& f, std::vector<uint8_t>* stream) {
    const int nch = f.Channels();
    int32_t sfBits[2][2] = {}, total = 0;
    GranuleSideInfo_MP3 si[4];
    for (int gr = 0; gr < f.Granules(); ++gr)
        for (int ch = 0; ch < nch; ++ch) {
            int32_t huf = 0;
            CountBits(f, gr, ch, &sfBits[gr][ch], &huf);
            f.g[gr][ch].si.part2_3_length = sfBits[gr][ch] + huf;
            ASSERT_LT(f.g[gr][ch].si.part2_3_length, 4096);
            total += f.g[gr][ch].si.part2_3_length;
            si[gr * nch + ch] = f.g[gr][ch].si;
        }
    const int frameBytes = f.Bytes();
    ASSERT_LE(total, 8 * (frameBytes - 4 - f.SideBytes()));
    std::vector<uint8_t> bytes(frameBytes + 8, 0);
    uint8_t* p = bytes.data();
    const int32_t scfsi[8] = {};
    ASSERT_EQ(zelsPackFrameHeader_MP3(&f.h, &p), StatusOk);
    ASSERT_EQ(zelsPackSideInfo_MP3(si, &p, 0, 0, scfsi, &f.h), StatusOk);
    int32_t off = 0;
    const FrameHeader_MP3 hh = f.HuffmanHeader();
    for (int gr = 0; gr < f.Granules(); ++gr)
        for (int ch = 0; ch < nch; ++ch) {
            ChannelGranule& c = f.g[gr][ch];
            ASSERT_EQ(
                zelsPackScaleFactors_MP3_8s1u(c.sf, &p, &off, &f.h, &c.si, scfsi + 4 * ch, gr, ch),
                StatusOk);
            ASSERT_EQ(zelsHuffmanEncode_MP3_32s1u(c.ix.data(), &p, &off, &hh, &c.si, c.count1Len,
                                                  c.si.part2_3_length - sfBits[gr][ch]),
                      StatusOk);
        }
    stream->insert(stream->end(), bytes.begin(), bytes.begin() + frameBytes);
}

struct Builder {
    std::mt19937 rng{91};
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Values within the table's range, about one in `sparsity` of them nonzero.
    int sparsity = 2;
    void Values(ChannelGranule& c, int from, int to, int table) {
        const int m = TableMax(table);
        for (int i = from; i < to; ++i)
            c.ix[i] = Uniform(0, sparsity - 1) == 0 ? Uniform(-m, m) : 0;
    }
    void ScaleFactors(ChannelGranule& c) {
        c.si.scalefac_compress = 15;  // slen 4 for the low bands, 3 for the high ones
        for (int k = 0; k < 40; ++k) c.sf[k] = static_cast<int8_t>(Uniform(0, 7));
    }
    // A long granule: three regions with the given tables, then count1 quadruples.
    void Long(ChannelGranule& c, int t0, int t1, int t2, int r0, int r1, int bigValues, int quads) {
        GranuleSideInfo_MP3& si = c.si;
        si.big_values = bigValues;
        si.global_gain = 168 + Uniform(0, 8);
        si.table_select[0] = t0;
        si.table_select[1] = t1;
        si.table_select[2] = t2;
        si.region0_count = r0;
        si.region1_count = r1;
        si.preflag = Uniform(0, 1);
        si.scalefac_scale = Uniform(0, 1);
        si.count1table_select = Uniform(0, 1);
        const int b = 2 * bigValues;
        const int e0 = std::min(b, kLong44[r0 + 1]), e1 = std::min(b, kLong44[r0 + r1 + 2]);
        Values(c, 0, e0, t0);
        Values(c, e0, e1, t1);
        Values(c, e1, b, t2);
        c.count1Len = 4 * quads;
        Values(c, b, b + c.count1Len, 1);
        ScaleFactors(c);
    }
    // A switched granule: region 0 to line 36 (or the big values), region 1 to the big values.
    void Switched(ChannelGranule& c, int blockType, int mixed, int t0, int t1, int bigValues,
                  int quads) {
        GranuleSideInfo_MP3& si = c.si;
        si.window_switching_flag = 1;
        si.block_type = blockType;
        si.mixed_block_flag = mixed;
        si.big_values = bigValues;
        si.global_gain = 168 + Uniform(0, 8);
        si.table_select[0] = t0;
        si.table_select[1] = t1;
        for (int w = 0; w < 3; ++w) si.subblock_gain[w] = Uniform(0, 7);
        si.scalefac_scale = Uniform(0, 1);
        si.count1table_select = Uniform(0, 1);
        const int b = 2 * bigValues, e0 = std::min(b, 36);
        Values(c, 0, e0, t0);
        Values(c, e0, b, t1);
        c.count1Len = 4 * quads;
        Values(c, b, b + c.count1Len, 1);
        ScaleFactors(c);
    }
};

TEST(Mp3PackedFrames, EveryHuffmanTable) {
    const int tables[] = {0,  1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    Builder b;
    std::vector<uint8_t> stream;
    int next = 0;
    for (int frame = 0; frame < 10; ++frame) {
        Frame f;
        f.h = Header(0, 0);
        for (int gr = 0; gr < 2; ++gr)
            for (int ch = 0; ch < 2; ++ch) {
                const int t = tables[next++ % 30];
                b.Long(f.g[gr][ch], t, tables[b.Uniform(0, 29)], tables[b.Uniform(0, 29)],
                       b.Uniform(0, 6), b.Uniform(0, 6), b.Uniform(40, 110), b.Uniform(0, 30));
            }
        AppendFrame(f, &stream);
    }
    zeltest::ExpectMp3FullAccuracy(stream, "packed-tables");
}

// Block switching with subblock gains: long, start, mixed short, short, stop; both channels.
TEST(Mp3PackedFrames, SwitchedAndMixedBlocks) {
    const int types[] = {0, 1, 2, 2, 2, 3, 0, 1, 2, 2, 3, 0};
    const int mixed[] = {0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0};
    Builder b;
    std::vector<uint8_t> stream;
    for (int frame = 0; frame < 6; ++frame) {
        Frame f;
        f.h = Header(0, 0);
        for (int gr = 0; gr < 2; ++gr)
            for (int ch = 0; ch < 2; ++ch) {
                const int i = 2 * frame + gr;
                if (types[i] == 0)
                    b.Long(f.g[gr][ch], 7, 13, 24, 5, 4, 100, 10);
                else
                    b.Switched(f.g[gr][ch], types[i], mixed[i], 15, 24, b.Uniform(60, 140),
                               b.Uniform(0, 20));
            }
        AppendFrame(f, &stream);
    }
    zeltest::ExpectMp3FullAccuracy(stream, "packed-switched");
}

// Joint stereo with intensity (alone and with mid/side): the right channel carries values only
// below its intensity start, positions 0..7 (7 is illegal) in its scale factors; the left channel
// has content up to the last long band (21) and the last short band (12).
TEST(Mp3PackedFrames, IntensityStereo) {
    const int types[] = {0, 0, 1, 2, 2, 3, 0, 0};
    Builder b;
    b.sparsity = 6;
    std::vector<uint8_t> stream;
    for (int frame = 0; frame < 4; ++frame) {
        Frame f;
        f.h = Header(1, frame % 2 ? 3 : 1);
        for (int gr = 0; gr < 2; ++gr) {
            const int type = types[2 * frame + gr];
            ChannelGranule& l = f.g[gr][0];
            ChannelGranule& r = f.g[gr][1];
            if (type == 0) {
                b.Long(l, 13, 15, 24, 6, 5, 288, 0);
                const int start = b.Uniform(6, 15);  // first intensity band
                b.Long(r, 13, 15, 15, 3, 3, kLong44[start] / 2, 0);
            } else {
                b.Switched(l, type, 0, 15, 24, 288, 0);
                b.Switched(r, type, 0, 15, 15, type == 2 ? 0 : 9, 0);
                if (type == 2) {
                    // Short: per window w the right channel's values stop below band 4 + w.
                    for (int w = 0; w < 3; ++w)
                        for (int k = 0; k < 4 + w; ++k)
                            for (int j = kShort44[k]; j < kShort44[k + 1]; ++j)
                                r.ix[3 * kShort44[k] + w * (kShort44[k + 1] - kShort44[k]) + j -
                                     kShort44[k]] = b.Uniform(-3, 3);
                    r.si.big_values = 3 * kShort44[6] / 2;
                    r.si.table_select[0] = r.si.table_select[1] = 15;
                }
            }
        }
        AppendFrame(f, &stream);
    }
    zeltest::ExpectMp3FullAccuracy(stream, "packed-intensity");
}

// LSF frames (22.05 kHz): long, switched and mixed blocks, and joint stereo with intensity
// (alone and with mid/side) under both intensity scales. Every region of a granule uses one table.
// The intensity positions stay below their partitions' largest values: the library takes those
// as illegal, where libmpg123 and ffmpeg decode them as ordinary positions. Mixed
// blocks come without intensity: there the peers disagree with each other.
TEST(Mp3PackedFrames, LowSamplingFrequencies) {
    const int types[] = {0, 1, 2, 2, 3, 0, 2, 3};
    const int mixed[] = {0, 0, 1, 0, 0, 0, 0, 0};
    Builder b;
    b.sparsity = 4;
    std::vector<uint8_t> stream;
    for (int frame = 0; frame < 8; ++frame) {
        Frame f;
        f.h = Header(frame < 4 ? 0 : 1, frame < 4 ? 0 : (frame % 2 ? 3 : 1), 0);
        const bool intensity = (f.h.mode_extension & 1) != 0;
        for (int ch = 0; ch < 2; ++ch) {
            ChannelGranule& c = f.g[0][ch];
            const int type = types[frame];
            const int table = ch == 1 && intensity ? 13 : 24;
            const int bigValues = ch == 1 && intensity ? 20 : 200;
            if (type == 0) {
                b.Long(c, table, table, table, 5, 4, bigValues, ch == 1 && intensity ? 0 : 8);
            } else {
                b.Switched(c, type, mixed[frame], table, table, bigValues, 0);
            }
            c.si.preflag = 0;  // LSF derives it from scalefac_compress
            // Long and short layouts alike: lengths from the compress value; the right channel of
            // an intensity frame takes the intensity form, its low bit the intensity scale.
            // Intensity lengths 3, 3, 3, 0 (compress 129) or 2, 2, 2, 0 (86): positions to 6 or 2.
            const bool wide = frame % 4 < 2;
            c.si.scalefac_compress =
                ch == 1 && intensity ? 2 * (wide ? 129 : 86) + frame % 2 : b.Uniform(0, 499);
            const int top = ch == 1 && intensity ? (wide ? 6 : 2) : 15;
            for (int k = 0; k < 40; ++k) c.sf[k] = static_cast<int8_t>(b.Uniform(0, top));
        }
        AppendFrame(f, &stream);
    }
    zeltest::ExpectMp3FullAccuracy(stream, "packed-lsf");
}

}  // namespace
