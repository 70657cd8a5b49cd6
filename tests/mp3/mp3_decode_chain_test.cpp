// The decoding tools chained over real lame streams (scale factors, Huffman data,
// requantisation with stereo, inverse hybrid filterbank, fixed-point polyphase synthesis) and the
// PCM compared with libmpg123's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/common/mpg123_frames.h"
#include "tests/mp3/mp3_granule_walk.h"
#include "tests/mp3/mp3_stream_cases.h"
#include "zelac.h"

namespace {

// Runs the decoding calls in stream order, collecting the channels of a granule before stereo
// requantisation and then taking each channel through the two filterbanks into interleaved PCM.
// ChannelState carries the overlap and the synthesis delay line from one granule to the next, so
// it must start at zero and see every granule once, in order. The test then measures the sample
// differences against the reference decoder.
struct ChannelState {
    int32_t overlap[576] = {};
    int32_t prev = 0;
    int32_t v[512] = {};
    int32_t vpos = 0;
};

std::vector<int16_t> DecodeWithTheLibrary(const std::vector<uint8_t>& stream, int* channels) {
    std::vector<int16_t> pcm;
    ChannelState st[2];
    int8_t sf[80] = {};
    int32_t xr[1152], bounds[2];
    GranuleSideInfo_MP3 si[2];
    int nch = 0;
    zeltest::ForEachMp3Granule(stream, [&](zeltest::Mp3Granule& q) {
        nch = q.h->mode == 3 ? 1 : 2;
        uint8_t* p;
        int32_t off;
        // Sets p and off to where the scale factors end, and the Huffman decoder goes on from
        // there. A negative size means failure.
        const int32_t hufSize = zeltest::UnpackMp3ScaleFactors(q, sf + 40 * q.ch, &p, &off);
        ASSERT_GE(hufSize, 0);
        ASSERT_EQ(zelsHuffmanDecode_MP3_1u32s(&p, &off, xr + 576 * q.ch, &bounds[q.ch], q.g, q.h, hufSize),
                  StatusOk);
        si[q.ch] = *q.g;
        // Requantisation takes both channels at once, so wait for the last one; si keeps a copy of
        // each channel's side information until then.
        if (q.ch != nch - 1) return;
        int32_t buffer[576];
        ASSERT_EQ(zelsReQuantize_MP3_32s_I(xr, bounds, sf, si, q.h, buffer), StatusOk);
        const size_t base = pcm.size();
        pcm.resize(base + 576 * nch);
        for (int ch = 0; ch < nch; ++ch) {
            int32_t y[576];
            ASSERT_EQ(zelsMDCTInv_MP3_32s(xr + 576 * ch, y, st[ch].overlap, bounds[ch], &st[ch].prev,
                                          si[ch].block_type, si[ch].block_type == 2 ? si[ch].mixed_block_flag : 0),
                      StatusOk);
            // The slots run in order because v and vpos carry over. In stereo, slot 1 of channel 1
            // starts at base + 32 * 2 * 1 + 1 = base + 65.
            for (int t = 0; t < 18; ++t)
                ASSERT_EQ(zelsSynthPQMF_MP3_32s16s(y + 32 * t, pcm.data() + base + 32 * nch * t + ch, st[ch].v,
                                                   &st[ch].vpos, nch),
                          StatusOk);
        }
    });
    *channels = nch;
    return pcm;
}

class Mp3DecodeChain : public testing::TestWithParam<zeltest::Mp3Encoding> {};

TEST_P(Mp3DecodeChain, MatchesLibmpg123) {
    const std::vector<uint8_t> stream = zeltest::MakeMp3Stream(GetParam());
    int ours = 0, theirs = 0;
    const std::vector<int16_t> a = DecodeWithTheLibrary(stream, &ours);
    // A failed ASSERT in the callback leaves only the callback, so the PCM may be incomplete here.
    if (HasFatalFailure()) return;
    const std::vector<int16_t> b = zeltest::Mpg123DecodePcm(stream, &theirs);
    ASSERT_EQ(ours, theirs);
    ASSERT_GT(b.size(), 10000u);
    const size_t n = std::min(a.size(), b.size());
    // The library's PCM may end at most 2304 values early. With b above 10000 this also keeps n
    // above zero for the division below.
    ASSERT_GE(n + 1152 * 2, b.size());
    double err2 = 0, sig2 = 0;
    int worst = 0;
    for (size_t i = 0; i < n; ++i) {
        const int d = a[i] - b[i];
        worst = std::max(worst, std::abs(d));
        err2 += double(d) * d;
        sig2 += double(b[i]) * b[i];
    }
    const double rms = std::sqrt(err2 / n);
    RecordProperty("maxAbsDiff", worst);
    RecordProperty("rmsDiff", std::to_string(rms));
    // The floor of 1e-9 avoids a division by zero when both outputs are identical.
    RecordProperty("snrDb", std::to_string(10 * std::log10(sig2 / std::max(err2, 1e-9))));
    // Measured over these streams: at most 1 LSB apart, RMS 0.07 to 0.125 LSB.
    EXPECT_LE(worst, 1);
    EXPECT_LE(rms, 0.15);
}

INSTANTIATE_TEST_SUITE_P(Lame, Mp3DecodeChain, testing::ValuesIn(zeltest::Mp3SyntaxEncodings()),
                         zeltest::Mp3EncodingParamName);

}  // namespace
