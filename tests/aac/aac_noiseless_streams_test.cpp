// Noiseless decoding of real streams made by ffmpeg: an element loop over every raw data block
// at all twelve sampling rates, mono to six channels, long and short windows, must end each block
// exactly at the frame's end, and decode alike with only the four padding bytes readable. Coverage of the coding tools is asserted so that a changed
// encoder cannot silently weaken the test.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/aac_stream_blocks.h"
#include "tests/common/guarded_buffer.h"
#include "zelac.h"

namespace {

// One encoder setting. With transients set, the source audio gets effects meant to make the
// encoder switch to short windows.
struct StreamCase {
    int sampleRate;
    int channels;
    int bitrate;
    bool transients;
};

// What the decoded channels used.
struct Coverage {
    std::array<int64_t, 16> books{};  // sections per codebook
    int64_t escapes = 0;              // values of magnitude 16 or more
    int64_t shortGrouped = 0;         // eight-short channels with 2..7 groups
    int64_t shortWindows = 0;
    int64_t tns = 0;
    int64_t pulses = 0;
    int64_t frames = 0;

    // Sums another stream's counters into this one, so that the final checks apply to all streams
    // together.
    void Add(const Coverage& o) {
        for (size_t i = 0; i < books.size(); ++i) books[i] += o.books[i];
        escapes += o.escapes;
        shortGrouped += o.shortGrouped;
        shortWindows += o.shortWindows;
        tns += o.tns;
        pulses += o.pulses;
        frames += o.frames;
    }
};

void Count(const zeltest::AacChannel& ch, Coverage* cov) {
    // The section list is flat across window groups, so this index must not restart per group.
    // With 3 and 2 sections, group 0 uses entries 0 to 2 and group 1 entries 3 and 4.
    int s = 0;
    for (int g = 0; g < ch.ics.num_window_groups; ++g) {
        for (int i = 0; i < ch.info.num_sec[g]; ++i, ++s) ++cov->books[ch.info.sect_cb[s]];
    }
    // Codebook 11 marks a value with 16 and sends the actual magnitude as an escape, so anything
    // from 16 up came that way.
    for (int32_t v : ch.quantSpec) cov->escapes += v >= 16 || v <= -16;
    // Sequence 2 is the eight-short-window one.
    if (ch.ics.window_sequence == 2) {
        ++cov->shortWindows;
        // One group merges all eight windows and eight groups merge none; only the counts between
        // them exercise partial grouping.
        cov->shortGrouped += ch.ics.num_window_groups > 1 && ch.ics.num_window_groups < 8;
    }
    cov->tns += ch.info.tns_data_present;
    cov->pulses += ch.info.pulse_data_present;
}

// Every raw data block decodes alike from a buffer that ends at an unreadable page four bytes
// after its last byte (the readers' padding rule) and from one with room to spare.
void CheckPaddingRule(const zeltest::AacStream& s, int32_t samplingIndex, const zeltest::AacDecodeMode& mode) {
    for (size_t f = 0; f < s.frames.size(); ++f) {
        const uint8_t* frame = s.bytes.data() + s.frames[f].offset;
        // The lowest bit of the second header byte is protection_absent. When it is 0, a two-byte
        // CRC follows the 7-byte header.
        const size_t header = (frame[1] & 1) ? 7 : 9;
        std::vector<uint8_t> block(frame + header, frame + s.frames[f].size);
        // The roomy copy gets 64 zero bytes after the block. Dropping 60 of them later leaves the
        // four padding bytes for the tight copy, so both decodes see the same data.
        block.resize(block.size() + 64, 0);
        zeltest::AacRawBlock roomy, tight;
        zeltest::DecodeAacRawBlock(block.data(), samplingIndex, mode, &roomy);
        block.resize(block.size() - 60);
        const zeltest::GuardedBuffer guarded(block, zeltest::GuardedBuffer::kEndAtGuard);
        zeltest::DecodeAacRawBlock(guarded.data(), samplingIndex, mode, &tight);
        // The tight result is checked first, so a failure caused by the short padding is reported
        // with the decoder's own failure text.
        ASSERT_EQ(tight.status, StatusOk) << "frame " << f << " " << tight.failure;
        ASSERT_EQ(roomy.status, StatusOk) << "frame " << f;
        ASSERT_EQ(tight.consumedBytes, roomy.consumedBytes) << "frame " << f;
        // The loop below indexes both channel lists with one counter, so their sizes have to match
        // first.
        ASSERT_EQ(tight.channels.size(), roomy.channels.size());
        for (size_t c = 0; c < tight.channels.size(); ++c) {
            ASSERT_EQ(std::memcmp(tight.channels[c].quantSpec, roomy.channels[c].quantSpec,
                                  sizeof roomy.channels[c].quantSpec), 0)
                << "frame " << f << " channel " << c;
        }
    }
}

// Decodes every frame; returns the coverage.
Coverage DecodeStream(const StreamCase& c, bool mp4) {
    zeltest::AacStreamOptions o;
    o.sampleRate = c.sampleRate;
    o.channels = c.channels;
    o.bitrate = c.bitrate;
    o.seconds = 1.0;
    if (c.transients) o.soxEffects = zeltest::TransientSoxEffects(o.seconds);
    // Noise substitution is switched off for the LC decoder; the final check expects no section
    // with codebook 13 there.
    if (!mp4) o.ffmpegArgs = {"-aac_pns", "0"};
    SCOPED_TRACE(std::to_string(c.sampleRate) + " Hz");
    zeltest::AacDecodeMode mode;
    mode.mp4 = mp4;
    zeltest::AacStream s;
    Coverage cov;
    // Runs once per raw data block, checking where it ended and adding its channels to the
    // coverage.
    const auto count = [&](size_t f, const ADTSFrameHeader& h, zeltest::AacRawBlock& block) {
        // The consumed bytes exclude the ADTS header, so its 7 bytes are added; the streams are
        // thus expected to carry no CRC.
        EXPECT_EQ(7 + block.consumedBytes, h.aac_frame_length) << "frame " << f;
        int channels = 0;
        for (const zeltest::AacChannel& ch : block.channels) {
            Count(ch, &cov);
            ++channels;
        }
        EXPECT_EQ(channels, c.channels);
        ++cov.frames;
    };
    if (!zeltest::ForEachAacRawBlock(o, mode, count, &s)) return cov;
    // Comparing with the packet count from the probe catches frames that were skipped or split.
    EXPECT_EQ(cov.frames, int64_t(s.probe.packetSizes.size())) << c.sampleRate << " Hz";
    // The search below has no end test, so every rate in Cases() must appear in kAacSampleRates.
    // The index it finds is the coded form that the block decoder takes.
    int32_t samplingIndex = 0;
    while (zeltest::kAacSampleRates[samplingIndex] != c.sampleRate) ++samplingIndex;
    CheckPaddingRule(s, samplingIndex, mode);
    return cov;
}

const std::vector<StreamCase>& Cases() {
    static const std::vector<StreamCase> cases = {
        {96000, 2, 320000, false}, {88200, 1, 128000, true},  {64000, 2, 256000, false},
        {48000, 6, 320000, false}, {44100, 2, 128000, true},  {32000, 1, 64000, false},
        {24000, 2, 64000, true},   {22050, 1, 48000, false},  {16000, 2, 48000, false},
        {12000, 1, 32000, true},   {11025, 2, 32000, false},  {8000, 1, 32000, false},
    };
    return cases;
}

class NoiselessRealStreams : public ::testing::TestWithParam<bool> {};

// Coverage is summed over all twelve streams before it is checked, because a single stream need
// not use every codebook or tool.
TEST_P(NoiselessRealStreams, EveryBlockEndsAtItsFrameEnd) {
    const bool mp4 = GetParam();
    Coverage total;
    for (const StreamCase& c : Cases()) total.Add(DecodeStream(c, mp4));
    // The rates add up to 465375 samples per channel for one second each, about 454 frames of 1024
    // samples. The bound therefore leaves little room for shorter streams.
    EXPECT_GT(total.frames, 400);
    // Books 1 to 11 carry spectral values; book 0 marks sections that are all zero.
    for (int cb = 1; cb <= 11; ++cb) EXPECT_GT(total.books[cb], 0) << "codebook " << cb;
    EXPECT_GT(total.books[0], 0);
    EXPECT_GT(total.escapes, 0);
    EXPECT_GT(total.shortWindows, 0);
    EXPECT_GT(total.shortGrouped, 0);
    EXPECT_GT(total.tns, 0);
    // Codebook 12 is reserved, so a section using it would mean the parser had lost its place.
    EXPECT_EQ(total.books[12], 0);
    if (mp4) {
        EXPECT_GT(total.books[13], 0) << "noise substitution";
        // Books 14 and 15 are the two intensity phases; the encoder may choose either, so only
        // their sum is required.
        EXPECT_GT(total.books[14] + total.books[15], 0) << "intensity";
    } else {
        EXPECT_EQ(total.books[13], 0);
    }
    // The totals are printed to show how much margin the checks have. Pulses appear only here,
    // with no minimum asserted.
    std::string summary;
    for (int cb = 0; cb < 16; ++cb) summary += std::to_string(total.books[cb]) + " ";
    std::cout << (mp4 ? "MPEG-4" : "LC") << " sections per codebook: " << summary
              << " escapes " << total.escapes << " short " << total.shortWindows << " grouped "
              << total.shortGrouped << " tns " << total.tns << " pulses " << total.pulses
              << " frames " << total.frames << "\n";
}

INSTANTIATE_TEST_SUITE_P(Decoders, NoiselessRealStreams, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Mpeg4" : "Lc"; });

}  // namespace

namespace {

// The program configuration element of frame 1 names exactly the audio elements every frame
// carries, in order.
TEST(NoiselessRealStreams, ProgramConfigListsTheElementsOfEveryFrame) {
    zeltest::AacStreamOptions o;
    o.channels = 6;
    o.bitrate = 320000;
    o.seconds = 0.5;
    o.ffmpegArgs = {"-aac_pce", "1"};
    // Filled from the configuration in frame 0 and then kept, so later frames are compared with
    // that first list.
    std::vector<std::pair<int, int>> listed;  // element id, tag
    const auto compare = [&](size_t f, const ADTSFrameHeader& h, zeltest::AacRawBlock& block) {
        EXPECT_EQ(7 + block.consumedBytes, h.aac_frame_length);
        if (f == 0) {
            ASSERT_EQ(block.programConfigs.size(), 1u);
            const PrgCfgElt& e = block.programConfigs[0];
            // A flag of 1 maps to element id 1, a channel pair, and 0 to id 0, a single channel,
            // matching the ids the block decoder reports.
            auto add = [&](int n, const int32_t* isCpe, const int32_t* tags) {
                for (int i = 0; i < n; ++i) listed.push_back({isCpe[i] ? 1 : 0, tags[i]});
            };
            // The comparison depends on order, so the groups have to be added as front, side, back
            // and then LFE, whose element id is 3.
            add(e.num_front_channel_elements, e.front_element_is_cpe, e.front_element_tag_select);
            add(e.num_side_channel_elements, e.side_element_is_cpe, e.side_element_tag_select);
            add(e.num_back_channel_elements, e.back_element_is_cpe, e.back_element_tag_select);
            for (int i = 0; i < e.num_lfe_channel_elements; ++i) {
                listed.push_back({3, e.lfe_element_tag_select[i]});
            }
        }
        std::vector<std::pair<int, int>> carried;
        for (const zeltest::AacChannel& ch : block.channels) {
            // A channel pair yields two channels but is one element, so only its first channel is
            // counted.
            if (ch.indexInPair == 0) carried.push_back({ch.elementId, ch.tag});
        }
        EXPECT_EQ(carried, listed) << "frame " << f;
    };
    ASSERT_TRUE(zeltest::ForEachAacRawBlock(o, {true, 2}, compare));
}

}  // namespace
