// Frame headers, side information and scale factors of real lame streams: read, compared with
// libmpg123's view of each frame, and written back bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/common/mp3_streams.h"
#include "tests/common/mpg123_frames.h"
#include "tests/common/test_bit_writer.h"
#include "tests/mp3/mp3_stream_cases.h"
#include "zelac.h"

namespace {

using zeltest::Mp3FrameView;

using zeltest::BitAt;

// Walks a lame stream frame by frame and checks the readers and writers in stream order: header,
// side information, scale factors. The header drives the rest, since version and channel mode set
// how many side-information records exist and which scale-factor layout applies. What is read is
// compared with libmpg123 or with the frame splitter where they give a value, then packed again
// and compared with the source bits. Scale factors sit in the reassembled main data, so a running
// bit position and the first granule's values are carried from granule to granule.
bool SameBits(const uint8_t* a, const uint8_t* b, int64_t from, int64_t to) {
    for (int64_t i = from; i < to; ++i)
        if (BitAt(a, i) != BitAt(b, i)) return false;
    return true;
}

// Scale-factor bits by the standard's layouts, with the reused scfsi groups left out.
int ScaleFactorBits(const FrameHeader_MP3& h, const GranuleSideInfo_MP3& g, const int32_t* scfsi,
                    int gr, int ch) {
    if (h.ID == 1) {
        static const int kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
        static const int kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
        const int s1 = kSlen1[g.scalefac_compress], s2 = kSlen2[g.scalefac_compress];
        // A short block has 18 values at each length, 6 bands times 3 windows. A mixed one has 8
        // long bands and 3 short bands in its first part, 8 + 9 = 17. scfsi plays no part here, so
        // this returns before the group loop.
        if (g.block_type == 2) return g.mixed_block_flag ? 17 * s1 + 18 * s2 : 18 * (s1 + s2);
        const int groupBands[4] = {6, 5, 5, 5};
        int bits = 0;
        // Granule 0 carries the four groups whatever scfsi says. With scalefac_compress 5 both
        // lengths are 1, so granule 0 takes 21 bits, and granule 1 with just group 0 reused takes
        // 21 - 6 = 15.
        for (int k = 0; k < 4; ++k)
            if (gr == 0 || scfsi[k] == 0) bits += groupBands[k] * (k < 2 ? s1 : s2);
        return bits;
    }
    (void)ch;
    // lame writes no intensity stereo: the lengths of the plain cases.
    const int sfc = g.scalefac_compress;
    int slen[4], row;
    if (sfc < 400) {
        // For 123: 123 >> 4 is 7, giving 1 and 2, and the low four bits, 11, give 2 and 3. A long
        // block then takes 6*1 + 5*2 + 5*2 + 5*3 = 41 bits.
        slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc % 16) >> 2, slen[3] = sfc % 4;
        row = 0;
    } else if (sfc < 500) {
        const int t = sfc - 400;
        slen[0] = (t >> 2) / 5, slen[1] = (t >> 2) % 5, slen[2] = t % 4, slen[3] = 0;
        row = 1;
    } else {
        const int t = sfc - 500;
        slen[0] = t / 3, slen[1] = t % 3, slen[2] = 0, slen[3] = 0;
        row = 2;
    }
    static const int kParts[3][3][4] = {{{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
                                        {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
                                        {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}};
    // Column 0 is long, 1 short, 2 mixed, which needs mixed_block_flag to be 0 or 1.
    const int c = g.block_type == 2 ? 1 + g.mixed_block_flag : 0;
    int bits = 0;
    for (int k = 0; k < 4; ++k) bits += kParts[row][c][k] * slen[k];
    return bits;
}

// Totals over one stream, to show that the features under test really occurred; granules counts
// granule and channel pairs.
struct Coverage {
    int frames = 0, crcFrames = 0, shortBlocks = 0, startStop = 0, scfsiReuse = 0, granules = 0;
};

void CheckHeaderAgainstMpg123(const FrameHeader_MP3& h, const zeltest::Mpg123Frame& m,
                              const Mp3FrameView& f) {
    static const long kRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    static const int kKbps[2][16] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
    // The tables are indexed by ID, where 0 means the lower sampling frequencies, while libmpg123
    // numbers MPEG-1 as 0. The layer code runs backwards too: 1 in the header is Layer III, 4 - 1
    // = 3.
    EXPECT_EQ(m.version, h.ID == 1 ? 0 : 1);
    EXPECT_EQ(m.layer, 4 - h.layer);
    // Code 3 is reserved and would index past the row of kRates.
    ASSERT_LT(h.sampling_frequency, 3);
    EXPECT_EQ(m.rate, kRates[h.ID][h.sampling_frequency]);
    EXPECT_EQ(m.bitrate, kKbps[h.ID][h.bitrate_index]);
    EXPECT_EQ(m.mode, h.mode);
    EXPECT_EQ(m.modeExt, h.mode_extension);
    // protection_bit is 0 when a CRC follows, the reverse of libmpg123's flag.
    EXPECT_EQ((m.flags & 1) != 0, h.protection_bit == 0);
    EXPECT_EQ((m.flags & 2) != 0, h.copyright != 0);
    EXPECT_EQ((m.flags & 4) != 0, h.private_bit != 0);
    EXPECT_EQ((m.flags & 8) != 0, h.original_copy != 0);
    EXPECT_EQ(m.emphasis, h.emphasis);
    EXPECT_EQ(static_cast<size_t>(m.frameSize), f.length);
}

// Scale factors of every granule and channel of one frame: read at the main-data position, the
// cursor moved by the layout's bit count, written back at the same position.
void CheckScaleFactors(const FrameHeader_MP3& h, GranuleSideInfo_MP3* si, const int32_t* scfsi,
                       const std::vector<uint8_t>& mainData, Coverage& cov, std::mt19937& rng) {
    const int nch = h.mode == 3 ? 1 : 2;
    const int granules = h.ID == 1 ? 2 : 1;
    std::vector<uint8_t> md = mainData;
    md.resize(md.size() + 8, 0);  // readable slack after the main data
    // Kept outside the granule loop: bands reused through scfsi are absent from the stream, so
    // granule 1 must find granule 0's values here.
    int8_t sf[2][40];
    for (auto& row : sf)
        for (int8_t& v : row) v = static_cast<int8_t>(rng() % 100 + 20);  // not a coded value
    int64_t bit = 0;
    for (int gr = 0; gr < granules; ++gr) {
        for (int ch = 0; ch < nch; ++ch) {
            SCOPED_TRACE(testing::Message() << "granule " << gr << " channel " << ch);
            GranuleSideInfo_MP3& g = si[gr * nch + ch];
            const int32_t* flags = scfsi + 4 * ch;
            const int expect = ScaleFactorBits(h, g, flags, gr, ch);
            // part2_3_length covers scale factors and Huffman data together, so the scale factors
            // alone can't exceed it.
            ASSERT_LE(expect, g.part2_3_length);
            int8_t before[40];
            std::memcpy(before, sf[ch], 40);
            uint8_t* p = md.data() + bit / 8;
            int32_t off = static_cast<int32_t>(bit % 8);
            ASSERT_EQ(zelsUnpackScaleFactors_MP3_1u8s(&p, &off, sf[ch], &g, flags, &h, gr, ch),
                      StatusOk);
            ASSERT_EQ((p - md.data()) * 8 + off, bit + expect);
            if (h.ID == 1 && gr == 1 && g.block_type != 2) {
                static const int kGroup[5] = {0, 6, 11, 16, 21};
                for (int k = 0; k < 4; ++k) {
                    if (flags[k] == 0) continue;
                    ++cov.scfsiReuse;
                    for (int b = kGroup[k]; b < kGroup[k + 1]; ++b) EXPECT_EQ(sf[ch][b], before[b]);
                }
            }
            // The noise fill is positive as well, so this catches negative values, not untouched
            // ones.
            for (int i = 0; i < 40; ++i) EXPECT_GE(sf[ch][i], 0);
            // Written back over cleared bits from the same position: the stream's bits again.
            std::vector<uint8_t> out = md;
            // Bit 0 is the top bit of a byte: i = 10 clears 0x20 in byte 1. Without the clearing,
            // a writer that skipped bits would still match.
            for (int64_t i = bit; i < static_cast<int64_t>(out.size()) * 8; ++i)
                out[i >> 3] &= static_cast<uint8_t>(~(0x80u >> (i & 7)));
            uint8_t* q = out.data() + bit / 8;
            int32_t qoff = static_cast<int32_t>(bit % 8);
            // The writer takes a non-const record, so it gets a copy whose preflag can be compared
            // with the one read.
            GranuleSideInfo_MP3 gw = g;
            ASSERT_EQ(zelsPackScaleFactors_MP3_8s1u(sf[ch], &q, &qoff, &h, &gw, flags, gr, ch),
                      StatusOk);
            ASSERT_EQ((q - out.data()) * 8 + qoff, bit + expect);
            EXPECT_TRUE(SameBits(out.data(), md.data(), 0, bit + expect));
            EXPECT_EQ(gw.preflag, g.preflag);
            // Steps over the Huffman data as well, to the start of the next channel or granule.
            bit += g.part2_3_length;
            ++cov.granules;
        }
    }
}

class Mp3StreamSyntax : public testing::TestWithParam<zeltest::Mp3Encoding> {};

TEST_P(Mp3StreamSyntax, EveryFrameReadsAndWritesBack) {
    const std::vector<uint8_t> stream = zeltest::MakeMp3Stream(GetParam());
    const std::vector<Mp3FrameView> frames = zeltest::SplitMp3Frames(stream);
    const std::vector<zeltest::Mpg123Frame> ref = zeltest::Mpg123Frames(stream);
    const auto mainData = zeltest::AssembleMainData(stream, frames);
    ASSERT_GE(frames.size(), 20u);
    // The reference may come back one frame short; the loop then leaves out the header comparison
    // for the last frame.
    ASSERT_GE(ref.size() + 1, frames.size());
    std::mt19937 rng(static_cast<uint32_t>(frames.size()));
    Coverage cov;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const Mp3FrameView& f = frames[i];
        const uint8_t* frame = stream.data() + f.offset;

        FrameHeader_MP3 h;
        // A value no 16-bit CRC can have: it must survive when the frame carries none.
        h.crc_check = -7;
        uint8_t* p = const_cast<uint8_t*>(frame);
        ASSERT_EQ(zelsUnpackFrameHeader_MP3(&p, &h), StatusOk);
        ASSERT_EQ(static_cast<size_t>(p - frame), f.headerBytes);
        if (h.protection_bit != 0) {
            EXPECT_EQ(h.crc_check, -7);
        }
        if (i < ref.size()) CheckHeaderAgainstMpg123(h, ref[i], f);
        uint8_t header[6];
        std::memset(header, 0x5A, sizeof header);
        uint8_t* w = header;
        ASSERT_EQ(zelsPackFrameHeader_MP3(&h, &w), StatusOk);
        ASSERT_EQ(static_cast<size_t>(w - header), f.headerBytes);
        EXPECT_EQ(std::memcmp(header, frame, f.headerBytes), 0);

        GranuleSideInfo_MP3 si[4];
        int32_t mdb = -1, priv = -1, scfsi[8] = {};
        ASSERT_EQ(zelsUnpackSideInfo_MP3(&p, si, &mdb, &priv, scfsi, &h), StatusOk);
        ASSERT_EQ(static_cast<size_t>(p - frame), f.headerBytes + f.sideInfoBytes);
        EXPECT_EQ(mdb, f.mainDataBegin);
        // One spare byte past the side information shows whether the writer overruns.
        std::vector<uint8_t> side(f.sideInfoBytes + 1, 0xA5);
        w = side.data();
        ASSERT_EQ(zelsPackSideInfo_MP3(si, &w, mdb, priv, scfsi, &h), StatusOk);
        ASSERT_EQ(static_cast<size_t>(w - side.data()), f.sideInfoBytes);
        EXPECT_EQ(std::memcmp(side.data(), frame + f.headerBytes, f.sideInfoBytes), 0);
        EXPECT_EQ(side.back(), 0xA5);

        ++cov.frames;
        cov.crcFrames += h.protection_bit == 0;
        const int records = (h.ID == 1 ? 2 : 1) * (h.mode == 3 ? 1 : 2);
        for (int r = 0; r < records; ++r) {
            cov.shortBlocks += si[r].block_type == 2;
            cov.startStop += si[r].block_type == 1 || si[r].block_type == 3;
        }
        // The first frame may come out without main data; from the second on it must be present.
        if (i > 0) {
            ASSERT_FALSE(mainData[i].empty());
        }
        if (mainData[i].empty()) continue;
        CheckScaleFactors(h, si, scfsi, mainData[i], cov, rng);
        // An ASSERT in the helper ends the helper alone, so its failure has to be acted on here.
        if (HasFatalFailure()) return;
    }
    const zeltest::Mp3Encoding& e = GetParam();
    EXPECT_EQ(cov.crcFrames > 0, e.crc);
    if (e.signal == zeltest::Mp3Signal::kClicks) {
        EXPECT_GT(cov.shortBlocks, 0);
        EXPECT_GT(cov.startStop, 0);
    }
    RecordProperty("granules", cov.granules);
    RecordProperty("scfsiReused", cov.scfsiReuse);
}

INSTANTIATE_TEST_SUITE_P(Lame, Mp3StreamSyntax, testing::ValuesIn(zeltest::Mp3SyntaxEncodings()),
                         zeltest::Mp3EncodingParamName);

}  // namespace
