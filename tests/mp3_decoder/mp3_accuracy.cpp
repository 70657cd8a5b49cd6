// The full-accuracy comparison of the test decoder with libmpg123.
#include "tests/mp3_decoder/mp3_accuracy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/common/mp3_streams.h"
#include "tests/mp3_decoder/mp3_reference.h"
#include "tests/mp3_decoder/mp3_test_decoder.h"

namespace zeltest {
namespace {

// Decodes a stream once with libmpg123, then with each back end of the test decoder, and reduces
// the sample differences to an RMS and a peak that are held against fixed limits. Both sides
// become doubles with full scale 1.0 first, so one pair of limits serves float and 16-bit output.
// The frame split and main data are shared by both back ends, but each gets a new decoder, so no
// filter state carries over.
struct Accuracy {
    double rms = 0, max = 0;
};

// Indexes ref by the length of ours, so the caller checks equal sizes first. Empty input gives
// zeros, as the divisor is at least 1.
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

}  // namespace

void ExpectMp3FullAccuracy(const std::vector<uint8_t>& stream, const std::string& name) {
    const auto frames = SplitMp3Frames(stream);
    const auto mainData = AssembleMainData(stream, frames);
    ASSERT_FALSE(frames.empty());
    Mpg123Pcm ref;
    ASSERT_TRUE(DecodeWithMpg123(stream, &ref));
    // About 8.81e-6 and 6.10e-5; the second is two 16-bit steps.
    const double rmsLimit = std::ldexp(1.0, -15) / std::sqrt(12.0), maxLimit = std::ldexp(1.0, -14);
    for (Mp3Backend backend : {Mp3Backend::kFloat, Mp3Backend::kFixed}) {
        const char* kind = backend == Mp3Backend::kFloat ? "float" : "fixed";
        SCOPED_TRACE(kind);
        Mp3TestDecoder decoder(backend);
        Mp3Pcm out;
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
                // Rounded as 16-bit output would be: a reference sample of 1.0 becomes 32768 and
                // is clamped to 32767.
                const double rounded = std::nearbyint(ref.pcm[i] * 32768.0);
                theirs.push_back(std::clamp(rounded, -32768.0, 32767.0) / 32768.0);
            }
        }
        const Accuracy a = Compare(ours, theirs);
        // Against zeros the difference is the signal itself, which gives its level for the
        // printout.
        const Accuracy level = Compare(theirs, std::vector<double>(theirs.size(), 0.0));
        std::printf("accuracy %s %s rms %.3g max %.3g (signal rms %.3g, decoder %s)\n",
                    name.c_str(), kind, a.rms, a.max, level.rms, ref.decoder.c_str());
        EXPECT_LT(a.rms, rmsLimit) << "max " << a.max;
        EXPECT_LE(a.max, maxLimit) << "rms " << a.rms;
    }
}

}  // namespace zeltest
