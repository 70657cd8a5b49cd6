// The decoder fixtures themselves: each real stream counts only when libfaad and ffmpeg's own
// decoder agree on it within 1 LSB peak (they agree to about 0.025 LSB RMS on these). Forced M/S
// together with intensity stereo is left out: there the two peers differ by hundreds of LSB.
#include <gtest/gtest.h>

#include "tests/aac_decoder/aac_fixtures.h"

namespace {

using namespace zeltest;

struct Peers {
    DecodedPcm faad, ffmpeg;
    PcmDifference agreement;
    int64_t ffmpegOffset = 0;
};

// ffmpeg starts at the stream's first frame, faad one frame later.
Peers DecodeWithPeers(const AacFixtureSpec& spec, const std::vector<uint8_t>& adts) {
    Peers p;
    EXPECT_TRUE(FaadDecode(adts, &p.faad));
    EXPECT_TRUE(FfmpegDecode(adts, spec.channels, &p.ffmpeg));
    p.agreement = ComparePcm(p.ffmpeg, 1024, p.faad, 0);
    return p;
}

TEST(AacFixtures, PeersAgreeWithinOneLsb) {
    for (const AacFixtureSpec& spec : LcFixtures()) {
        SCOPED_TRACE(spec.name);
        std::vector<uint8_t> adts;
        ASSERT_TRUE(EncodeAdts(spec, MakeFixtureSignal(spec), &adts));
        const Peers p = DecodeWithPeers(spec, adts);
        EXPECT_TRUE(p.agreement.matched);
        EXPECT_GT(p.agreement.samples, int64_t(spec.channels) * spec.sampleRate * spec.seconds / 2);
        EXPECT_LE(p.agreement.peak, 1) << "rms " << p.agreement.rms;
    }
}

}  // namespace
