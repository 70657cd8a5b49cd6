// The test decoder against libmpg123 on every fixture stream: the float back end on float output
// and the fixed back end on 16-bit output against the reference rounded to 16 bits, to the full
// accuracy of ISO/IEC 11172-4 (RMS difference below 2^-15/sqrt(12) of full scale, maximum at
// most 2^-14).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/status.h"
#include "tests/mp3/mp3_stream_cases.h"
#include "tests/mp3_decoder/mp3_reference.h"
#include "tests/mp3_decoder/mp3_test_decoder.h"

namespace {

using zeltest::Mp3Backend;

struct Accuracy {
    double rms = 0, max = 0;
};

Accuracy Compare(const std::vector<double>& ours, const std::vector<double>& ref) {
    Accuracy a;
    long double sum = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const double d = std::fabs(ours[i] - ref[i]);
        sum += d * d;
        a.max = std::max(a.max, d);
    }
    a.rms = std::sqrt(static_cast<double>(sum / std::max<size_t>(ours.size(), 1)));
    return a;
}

// Whether the requantisation and the inverse hybrid filterbank are built (their exports answer
// something other than the not-implemented status on a valid silent granule).
bool DecoderStagesBuilt() {
    int32_t xr[1152] = {}, y[576], overlap[576] = {}, bound[2] = {0, 0}, buffer[576], prev = 0;
    int8_t sf[80] = {};
    GranuleSideInfo_MP3 si[2] = {};
    FrameHeader_MP3 h{};
    h.ID = 1;
    h.layer = 1;
    const ZelStatus requant = zelsReQuantize_MP3_32s_I(xr, bound, sf, si, &h, buffer);
    const ZelStatus imdct = zelsMDCTInv_MP3_32s(xr, y, overlap, 0, &prev, 0, 0);
    return requant != zel::StatusNotImplemented && imdct != zel::StatusNotImplemented;
}

class Mp3DecoderAccuracy : public testing::TestWithParam<zeltest::Mp3Encoding> {};

TEST_P(Mp3DecoderAccuracy, MeetsFullAccuracyAgainstLibmpg123) {
    if (!DecoderStagesBuilt()) GTEST_SKIP() << "requantisation and IMDCT exports not built yet";
    const zeltest::Mp3Encoding& e = GetParam();
    const std::vector<uint8_t> stream = zeltest::MakeMp3Stream(e);
    const auto frames = zeltest::SplitMp3Frames(stream);
    const auto mainData = zeltest::AssembleMainData(stream, frames);
    ASSERT_FALSE(frames.empty());

    zeltest::Mpg123Pcm ref;
    ASSERT_TRUE(zeltest::DecodeWithMpg123(stream, &ref));
    const double rmsLimit = std::ldexp(1.0, -15) / std::sqrt(12.0), maxLimit = std::ldexp(1.0, -14);
    for (Mp3Backend backend : {Mp3Backend::kFloat, Mp3Backend::kFixed}) {
        SCOPED_TRACE(backend == Mp3Backend::kFloat ? "float" : "fixed");
        zeltest::Mp3TestDecoder decoder(backend);
        zeltest::Mp3Pcm out;
        std::string error;
        ASSERT_TRUE(decoder.Decode(stream, frames, mainData, &out, &error)) << error;
        EXPECT_EQ(out.channels, ref.channels);
        EXPECT_EQ(out.rate, ref.rate);
        std::vector<double> ours, theirs;
        if (backend == Mp3Backend::kFloat) {
            ASSERT_EQ(out.pcm.size(), ref.pcm.size());
            ours.assign(out.pcm.begin(), out.pcm.end());
            theirs.assign(ref.pcm.begin(), ref.pcm.end());
        } else {
            ASSERT_EQ(out.pcm16.size(), ref.pcm.size());
            for (size_t i = 0; i < ref.pcm.size(); ++i) {
                ours.push_back(out.pcm16[i] / 32768.0);
                const double rounded = std::nearbyint(ref.pcm[i] * 32768.0);
                theirs.push_back(std::clamp(rounded, -32768.0, 32767.0) / 32768.0);
            }
        }
        const Accuracy a = Compare(ours, theirs);
        const char* kind = backend == Mp3Backend::kFloat ? "float" : "fixed";
        std::printf("accuracy %s %s rms %.3g max %.3g (decoder %s)\n",
                    zeltest::Mp3EncodingName(e).c_str(), kind, a.rms, a.max, ref.decoder.c_str());
        EXPECT_LT(a.rms, rmsLimit) << "max " << a.max << " decoder " << ref.decoder;
        EXPECT_LE(a.max, maxLimit) << "rms " << a.rms;
    }
}

INSTANTIATE_TEST_SUITE_P(Lame, Mp3DecoderAccuracy, testing::ValuesIn(zeltest::Mp3SyntaxEncodings()),
                         [](const testing::TestParamInfo<zeltest::Mp3Encoding>& info) {
                             std::string name = zeltest::Mp3EncodingName(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
