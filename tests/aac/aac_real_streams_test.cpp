// ADTS headers, program configuration and fill elements of real streams made by ffmpeg's AAC
// encoder, checked against ffprobe's view of the same files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/common/aac_streams.h"
#include "zelac.h"

namespace {

// One encoder setting with what two independent readers should report: ffprobe's profile name, and
// the profile and id fields of each ADTS header.
struct ProfileCase {
    std::vector<std::string> args;
    std::string probeName;
    int adtsProfile;  // the object type minus one
    // The ADTS version bit: 0 for MPEG-4 and 1 for MPEG-2, which is why only the -write_mpeg2 case
    // expects 1.
    int id;
};

class AdtsOfRealStreams : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(AdtsOfRealStreams, EveryFrameHeaderAgreesWithFfprobe) {
    const ProfileCase c = GetParam();
    zeltest::AacStreamOptions o;
    o.sampleRate = 44100;
    o.ffmpegArgs = c.args;
    zeltest::AacStream s;
    ASSERT_TRUE(zeltest::MakeAacStream(o, &s));
    EXPECT_EQ(s.probe.profile, c.probeName);
    // Must hold before the loop, which uses one index for both the frames found in the bytes and
    // ffprobe's packets.
    ASSERT_EQ(s.frames.size(), s.probe.packetSizes.size());
    size_t covered = 0;
    for (size_t i = 0; i < s.frames.size(); ++i) {
        uint8_t* p = s.bytes.data() + s.frames[i].offset;
        // The parser moves p past the header, so the start is kept to measure how far it went.
        uint8_t* const start = p;
        ADTSFrameHeader h;
        ASSERT_EQ(zelsUnpackADTSFrameHeader_AAC(&p, &h), StatusOk);
        EXPECT_EQ(p - start, 7);  // ffmpeg writes no CRC
        EXPECT_EQ(h.id, c.id);
        EXPECT_EQ(h.layer, 0);
        EXPECT_EQ(h.protection_absent, 1);
        EXPECT_EQ(h.profile, c.adtsProfile);
        // Stops the test before an out-of-range index reaches the rate table.
        ASSERT_LT(h.sampling_frequency_index, 12);
        EXPECT_EQ(zeltest::kAacSampleRates[h.sampling_frequency_index], s.probe.sampleRate);
        EXPECT_EQ(h.channel_configuration, s.probe.channels);
        EXPECT_EQ(h.aac_frame_length, s.probe.packetSizes[i]);
        // The header field stores the number of blocks minus one; the parser returns the real
        // count.
        EXPECT_EQ(h.num_raw_data_blocks, 1);
        covered += size_t(h.aac_frame_length);
    }
    // The frame lengths add up to the file size, so no bytes lie between or after the frames.
    EXPECT_EQ(covered, s.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, AdtsOfRealStreams,
    ::testing::Values(
        ProfileCase{{}, "LC", 1, 0},
        ProfileCase{{"-profile:a", "aac_main", "-aac_pred", "1", "-strict", "-2"}, "Main", 0, 0},
        ProfileCase{{"-profile:a", "aac_ltp", "-aac_ltp", "1", "-strict", "-2"}, "LTP", 3, 0},
        ProfileCase{{"-write_mpeg2", "1"}, "LC", 1, 1}));

// Bits of a byte string, most significant first.
std::string BitString(const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        for (int b = 7; b >= 0; --b) s.push_back(((p[i] >> b) & 1) ? '1' : '0');
    }
    return s;
}

TEST(ProgramConfigOfRealStreams, SixChannelsWithTheEncoderIdent) {
    zeltest::AacStreamOptions o;
    o.channels = 6;
    o.bitrate = 256000;
    o.seconds = 0.3;
    o.ffmpegArgs = {"-aac_pce", "1"};
    zeltest::AacStream s;
    ASSERT_TRUE(zeltest::MakeAacStream(o, &s));
    ASSERT_EQ(s.probe.channels, 6);
    uint8_t* p = s.bytes.data();
    ADTSFrameHeader h;
    ASSERT_EQ(zelsUnpackADTSFrameHeader_AAC(&p, &h), StatusOk);
    // Configuration 0 says that the channel layout is given in the stream itself, by the element
    // read next.
    EXPECT_EQ(h.channel_configuration, 0);

    // Frame 1's raw data block opens with a program configuration element (id 5).
    int32_t off = 0;
    // The header ends on a byte boundary, so the three-bit element id is the top of this byte. The
    // decoder expects to start behind it, hence offset 3.
    ASSERT_EQ(p[0] >> 5, 5);
    off = 3;
    PrgCfgElt pce;
    ASSERT_EQ(zelsDecodePrgCfgElt_AAC(&p, &off, &pce), StatusOk);
    EXPECT_EQ(pce.object_type, 1);
    EXPECT_EQ(pce.sampling_frequency_index, h.sampling_frequency_index);
    // Each listed element counts as one channel and a pair as two. A layout of one single, two
    // pairs and one LFE element gives 1 + 2 + 2 + 1 = 6.
    int channels = pce.num_lfe_channel_elements;
    for (int i = 0; i < pce.num_front_channel_elements; ++i) channels += 1 + pce.front_element_is_cpe[i];
    for (int i = 0; i < pce.num_side_channel_elements; ++i) channels += 1 + pce.side_element_is_cpe[i];
    for (int i = 0; i < pce.num_back_channel_elements; ++i) channels += 1 + pce.back_element_is_cpe[i];
    EXPECT_EQ(channels, s.probe.channels);
    const std::string ident(reinterpret_cast<const char*>(pce.comment_field_data),
                            size_t(pce.comment_field_bytes));
    // Searching backwards from position 0 can match only at the beginning, so this is a prefix
    // test.
    EXPECT_EQ(ident.rfind("Lavc", 0), 0u) << ident;

    // Then a fill element (id 6) whose payload carries the same ident.
    ASSERT_EQ(off, 0);
    ASSERT_EQ(p[0] >> 5, 6);
    off = 3;
    int32_t count = 0;
    // The largest fill payload: a four-bit count of 15 plus an eight-bit extension of 255, minus
    // 1, is 269 bytes.
    uint8_t fill[269];
    ASSERT_EQ(zelsDecodeFillElt_AAC(&p, &off, &count, fill), StatusOk);
    ASSERT_GE(count, int(ident.size()));
    EXPECT_NE(BitString(fill, size_t(count)).find(BitString(pce.comment_field_data, ident.size())),
              std::string::npos);
}

}  // namespace
