// The decoder assembled from the exports against libfaad on real streams: LC streams within the
// 16-bit rounding (RMS below 2^-15/sqrt(12) of full scale, peak 2 LSB), noise substitution by its
// band energies, and Main-profile prediction by its signal-to-noise ratio.
#include <gtest/gtest.h>
#include <fftw3.h>

#include <cmath>
#include <random>

#include "tests/aac_decoder/aac_fixtures.h"
#include "tests/aac_decoder/aac_test_decoder.h"

namespace {

using namespace zeltest;

struct OurDecoding {
    DecodedPcm pcm;
    AacDecodeStats stats;
    int profile = -1;
    std::vector<ZelStatus> failures;
};

// Every frame through the test decoder; a rejected frame leaves 1024 zeros per channel.
OurDecoding DecodeWithOurs(const std::vector<uint8_t>& adts) {
    OurDecoding d;
    AacTestDecoder decoder;
    const std::vector<AdtsFrameSpan> frames = SplitAdtsStream(adts.data(), adts.size());
    EXPECT_FALSE(frames.empty());
    if (frames.empty()) return d;
    const uint8_t* first = adts.data();
    d.pcm.speakers = ElementOrderSpeakers(((first[2] & 1) << 2) | (first[3] >> 6));
    for (const AdtsFrameSpan& f : frames) {
        std::vector<std::vector<int16_t>> pcm;
        const ZelStatus s = decoder.DecodeFrame(adts.data() + f.offset, f.size, &pcm);
        if (s != StatusOk) {
            d.failures.push_back(s);
            pcm.assign(d.pcm.planes.size(), std::vector<int16_t>(1024, 0));
        }
        if (d.pcm.planes.empty()) d.pcm.planes.resize(pcm.size());
        for (size_t c = 0; c < pcm.size() && c < d.pcm.planes.size(); ++c)
            d.pcm.planes[c].insert(d.pcm.planes[c].end(), pcm[c].begin(), pcm[c].end());
    }
    d.pcm.sampleRate = decoder.sampleRate();
    d.stats = decoder.stats();
    d.profile = decoder.profile();
    return d;
}

void Accumulate(AacDecodeStats& sum, const AacDecodeStats& s) {
    sum.frames += s.frames;
    for (int i = 0; i < 4; ++i) sum.windowSequences[i] += s.windowSequences[i];
    for (int i = 0; i < 2; ++i) sum.shapes[i] += s.shapes[i];
    sum.shapeChanges += s.shapeChanges;
    sum.msFrames += s.msFrames;
    sum.intensityBands += s.intensityBands;
    sum.noiseBands += s.noiseBands;
    sum.tnsChannels += s.tnsChannels;
    sum.predictionFrames += s.predictionFrames;
}

// faad starts one frame late: our sample 1024 meets its sample 0.
constexpr int64_t kFaadDelay = 1024;

// Within the 16-bit rounding of faad's own output: RMS below 1/sqrt(12) LSB, peak 2 LSB. Over all
// fixtures every window sequence, both shapes and shape changes occur, and M/S, intensity and TNS
// are exercised.
TEST(AacDecoder, LcStreamsMatchLibfaad) {
    AacDecodeStats all;
    for (const AacFixtureSpec& spec : LcFixtures()) {
        SCOPED_TRACE(spec.name);
        std::vector<uint8_t> adts;
        ASSERT_TRUE(EncodeAdts(spec, MakeFixtureSignal(spec), &adts));
        DecodedPcm faad, ffmpeg;
        ASSERT_TRUE(FaadDecode(adts, &faad));
        ASSERT_TRUE(FfmpegDecode(adts, spec.channels, &ffmpeg));
        ASSERT_LE(ComparePcm(ffmpeg, kFaadDelay, faad, 0).peak, 1) << "the peers disagree: no fixture";

        const OurDecoding ours = DecodeWithOurs(adts);
        EXPECT_TRUE(ours.failures.empty()) << ours.failures.size() << " frames rejected, first status "
                                           << (ours.failures.empty() ? 0 : ours.failures[0]);
        EXPECT_EQ(ours.profile, 1);
        const PcmDifference d = ComparePcm(ours.pcm, kFaadDelay, faad, 0);
        EXPECT_TRUE(d.matched);
        EXPECT_GT(d.samples, int64_t(spec.channels) * spec.sampleRate * spec.seconds / 2);
        EXPECT_LT(d.rms, 1.0 / std::sqrt(12.0));
        EXPECT_LE(d.peak, 2);
        RecordProperty(spec.name + " rms", std::to_string(d.rms));
        RecordProperty(spec.name + " peak", std::to_string(d.peak));
        std::printf("[ figures  ] %s: RMS %.4f LSB, peak %d LSB over %lld samples\n", spec.name.c_str(), d.rms, d.peak,
                    static_cast<long long>(d.samples));
        Accumulate(all, ours.stats);
    }
    for (int seq = 0; seq < 4; ++seq) EXPECT_GT(all.windowSequences[seq], 0) << "window sequence " << seq;
    EXPECT_GT(all.shapes[0], 0);
    EXPECT_GT(all.shapes[1], 0);
    EXPECT_GT(all.shapeChanges, 0);
    EXPECT_GT(all.msFrames, 0);
    EXPECT_GT(all.intensityBands, 0);
    EXPECT_GT(all.tnsChannels, 0);
}

// Energies of the 1/3-octave bands of a plane (from 60 Hz to 0.45 fs), in dB, with the energy
// that the 16-bit rounding of an output (white, 1/12 LSB^2 per sample) puts into each band.
struct BandEnergies {
    std::vector<double> db, roundingDb;
};
BandEnergies ThirdOctaveEnergies(const std::vector<int16_t>& x, int rate) {
    const int n = static_cast<int>(x.size());
    std::vector<double> in(x.begin(), x.end());
    std::vector<fftw_complex> out(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    BandEnergies bands;
    for (double lo = 60.0; lo * std::cbrt(2.0) < 0.45 * rate; lo *= std::cbrt(2.0)) {
        const int a = static_cast<int>(lo * n / rate), b = static_cast<int>(lo * std::cbrt(2.0) * n / rate);
        double e = 0;
        for (int k = a; k < b; ++k) e += out[k][0] * out[k][0] + out[k][1] * out[k][1];
        bands.db.push_back(10.0 * std::log10(e + 1.0));
        bands.roundingDb.push_back(10.0 * std::log10((b - a) * double(n) / 12.0));
    }
    return bands;
}

// Noise substitution draws other noise than faad's, so the streams are compared by their
// 1/3-octave band energies over the whole output: within 0.5 dB of faad's in every band that
// stands at least 20 dB above the 16-bit rounding noise (the band above the encoder's cut-off
// holds little else, and there the two outputs' own rounding differs).
TEST(AacDecoder, NoiseSubstitutionKeepsBandEnergies) {
    AacFixtureSpec spec{"stereo 44.1 kHz 64 kb/s with PNS", 44100, 2, 64000, 2.0, false, {"-aac_pns", "1"}, 9};
    std::vector<uint8_t> adts;
    ASSERT_TRUE(EncodeAdts(spec, MakeFixtureSignal(spec), &adts));
    DecodedPcm faad;
    ASSERT_TRUE(FaadDecode(adts, &faad));
    const OurDecoding ours = DecodeWithOurs(adts);
    EXPECT_TRUE(ours.failures.empty());
    EXPECT_GT(ours.stats.noiseBands, 0);
    double worst = 0;
    int compared = 0;
    for (size_t c = 0; c < 2; ++c) {
        std::vector<int16_t> mine(ours.pcm.planes[c].begin() + kFaadDelay, ours.pcm.planes[c].end());
        mine.resize(std::min(mine.size(), faad.planes[c].size()));
        const std::vector<int16_t> theirs(faad.planes[c].begin(), faad.planes[c].begin() + mine.size());
        const BandEnergies a = ThirdOctaveEnergies(mine, spec.sampleRate);
        const BandEnergies b = ThirdOctaveEnergies(theirs, spec.sampleRate);
        for (size_t k = 0; k < a.db.size(); ++k) {
            if (b.db[k] < b.roundingDb[k] + 20.0) continue;
            worst = std::max(worst, std::abs(a.db[k] - b.db[k]));
            ++compared;
        }
    }
    std::printf("[ figures  ] PNS: largest 1/3-octave energy difference %.3f dB over %d bands\n", worst, compared);
    EXPECT_GE(compared, 40);
    EXPECT_LE(worst, 0.5);
}

// Main profile with prediction (intensity off: faad and ffmpeg apply it on different sides of
// the prediction): prediction is used in most long frames of the mono streams, no frame meets a
// TNS order the parser refuses, and the output stays within 70 dB SNR of faad's (the predictor's truncated
// states magnify the fixed-point differences of its input, so the LC bound is not expected).
TEST(AacDecoder, MainProfilePredictionMatchesLibfaad) {
    const std::vector<std::string> mainArgs = {"-profile:a", "aac_main", "-aac_pred", "1", "-strict", "-2",
                                               "-aac_pns", "0", "-aac_is", "0"};
    const AacFixtureSpec specs[] = {
        {"Main mono 44.1 kHz 64 kb/s", 44100, 1, 64000, 2.0, false, mainArgs, 13},
        {"Main stereo 44.1 kHz 128 kb/s", 44100, 2, 128000, 2.0, false, mainArgs, 11, false, 0.05},
        {"Main mono 32 kHz transients", 32000, 1, 64000, 2.0, true, mainArgs, 12, false, 0.05},
        {"Main stereo 48 kHz transients", 48000, 2, 128000, 2.0, true, mainArgs, 14, false, 0.05},
    };
    for (const AacFixtureSpec& spec : specs) {
        SCOPED_TRACE(spec.name);
        std::vector<uint8_t> adts;
        ASSERT_TRUE(EncodeAdts(spec, MakeFixtureSignal(spec), &adts));
        DecodedPcm faad;
        ASSERT_TRUE(FaadDecode(adts, &faad));
        const OurDecoding ours = DecodeWithOurs(adts);
        EXPECT_EQ(ours.profile, 0);
        int tnsOrder = 0;
        for (ZelStatus s : ours.failures) tnsOrder += s == StatusAacBadTnsOrder;
        EXPECT_EQ(tnsOrder, 0);
        EXPECT_TRUE(ours.failures.empty());
        // ffmpeg predicts in most long frames of mono streams (62% and 84% here) and in about a
        // third of the channel-frames of stereo ones (34% and 36%).
        const int64_t longFrames =
            ours.stats.windowSequences[0] + ours.stats.windowSequences[1] + ours.stats.windowSequences[3];
        EXPECT_GT((spec.channels == 1 ? 2 : 4) * ours.stats.predictionFrames, longFrames);
        EXPECT_GT(ours.stats.predictorResets, 0);
        const PcmDifference d = ComparePcm(ours.pcm, kFaadDelay, faad, 0);
        double signal = 0;
        for (const auto& plane : faad.planes)
            for (int16_t v : plane) signal += double(v) * v;
        signal /= double(faad.planes.size() * faad.planes[0].size());
        const double snr = 10.0 * std::log10(signal / std::max(d.rms * d.rms, 1e-12));
        std::printf("[ figures  ] %s: SNR %.1f dB, RMS %.4f LSB, peak %d LSB, %lld of %lld long channel-frames "
                    "predicted, %lld reset groups\n",
                    spec.name.c_str(), snr, d.rms, d.peak, static_cast<long long>(ours.stats.predictionFrames),
                    static_cast<long long>(longFrames), static_cast<long long>(ours.stats.predictorResets));
        EXPECT_TRUE(d.matched);
        EXPECT_GE(snr, 70.0);
    }
}

// Corrupt frames (bits flipped, cut short, a coupling element) are rejected with a status, never
// read outside the decoder's padded copy (the sanitizer build checks), and the decoder goes on
// decoding the intact frames after them.
TEST(AacDecoder, CorruptFramesAreRejected) {
    AacFixtureSpec spec = LcFixtures()[4];  // transients: short and long frames
    std::vector<uint8_t> adts;
    ASSERT_TRUE(EncodeAdts(spec, MakeFixtureSignal(spec), &adts));
    const std::vector<AdtsFrameSpan> frames = SplitAdtsStream(adts.data(), adts.size());
    ASSERT_GT(frames.size(), 20u);
    std::mt19937 rng(77);
    AacTestDecoder decoder;
    int rejected = 0, decoded = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint8_t> frame(adts.begin() + frames[i].offset, adts.begin() + frames[i].offset + frames[i].size);
        std::vector<std::vector<int16_t>> pcm;
        for (int trial = 0; trial < 20 && i % 3 == 1; ++trial) {
            std::vector<uint8_t> bad = frame;
            const size_t header = 7;
            for (int flips = 0; flips < 1 + trial % 4; ++flips) {
                const size_t at = header + rng() % (bad.size() - header);
                bad[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
            rejected += decoder.DecodeFrame(bad.data(), bad.size(), &pcm) != StatusOk;
        }
        decoded += decoder.DecodeFrame(frame.data(), frame.size(), &pcm) == StatusOk;
    }
    EXPECT_GT(rejected, 0);
    EXPECT_EQ(decoded, static_cast<int>(frames.size()));

    // A frame cut short claims more bytes than it has: the splitter and the decoder refuse it.
    std::vector<uint8_t> cut(adts.begin() + frames[3].offset, adts.begin() + frames[3].offset + frames[3].size / 2);
    std::vector<std::vector<int16_t>> pcm;
    EXPECT_EQ(decoder.DecodeFrame(cut.data(), cut.size(), &pcm), StatusBadData);
    // A coupling channel element right after the header.
    std::vector<uint8_t> coupling(adts.begin() + frames[3].offset, adts.begin() + frames[3].offset + frames[3].size);
    coupling[7] = static_cast<uint8_t>((2u << 5) | (coupling[7] & 0x1F));
    EXPECT_EQ(decoder.DecodeFrame(coupling.data(), coupling.size(), &pcm), StatusBadData);
}

}  // namespace
