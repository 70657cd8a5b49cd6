// Real AAC fixtures for the decoder tests, made at test time: a seeded synthetic signal written as
// WAV, encoded into ADTS by ffmpeg's AAC encoder, and decoded for reference by libfaad in this
// process and by ffmpeg's own decoder.
#ifndef ZELAC_TESTS_AAC_DECODER_AAC_FIXTURES_H
#define ZELAC_TESTS_AAC_DECODER_AAC_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

// Speaker classes by which the three decoders' channel orders are matched.
enum class Speaker { Centre, Left, Right, SurroundLeft, SurroundRight, BackCentre, Lfe, Unknown };

struct AacFixtureSpec {
    std::string name;
    int sampleRate = 44100;
    int channels = 2;
    int bitrate = 128000;
    double seconds = 1.5;
    bool transients = false;                 // bursts that make the encoder switch to short windows
    std::vector<std::string> ffmpegArgs;     // after "-c:a aac -b:a <bitrate>"
    uint32_t seed = 1;
    bool vibrato = true;                     // tones sweep slowly; false: steady tones
    double noise = 1.0;                      // level of the noise under the tones
};

// The LC fixtures of the decoder tests, noise substitution off (-aac_pns 0; intensity, automatic
// M/S and TNS on): stereo, forced M/S (intensity off, see the fixture test), mono, 5.1, several
// sampling rates and bitrates, and transient signals for short windows and shape changes.
std::vector<AacFixtureSpec> LcFixtures();

// Interleaved 16-bit samples of a seeded signal: per channel a few tones (with slow vibrato unless
// switched off) over coloured noise; with transients, short loud bursts a few times a second.
std::vector<int16_t> MakeFixtureSignal(const AacFixtureSpec& spec);

// Encodes the signal into ADTS bytes with ffmpeg; false with a test failure when a tool fails.
bool EncodeAdts(const AacFixtureSpec& spec, const std::vector<int16_t>& pcm, std::vector<uint8_t>* adts);

// Decoded PCM of a whole stream as planes, one per channel, with each plane's speaker.
struct DecodedPcm {
    int sampleRate = 0;
    std::vector<std::vector<int16_t>> planes;
    std::vector<Speaker> speakers;
};

// libfaad in this process, 16-bit output, frame by frame (its first frame yields no samples, so
// plane sample 0 is the first sample of the stream's second frame).
bool FaadDecode(const std::vector<uint8_t>& adts, DecodedPcm* out);

// ffmpeg's decoder to 16-bit PCM, from the stream's first frame on.
bool FfmpegDecode(const std::vector<uint8_t>& adts, int channels, DecodedPcm* out);

// The speakers of the channels of an ADTS channel configuration in element order.
std::vector<Speaker> ElementOrderSpeakers(int channelConfiguration);

// Difference statistics of two decodings over the common samples, channels matched by speaker
// (a mono stream's one channel against each of a peer's duplicated channels).
struct PcmDifference {
    double rms = 0;
    int peak = 0;
    int64_t samples = 0;
    bool matched = false;
};
// a's sample t + aOffset against b's sample t + bOffset.
PcmDifference ComparePcm(const DecodedPcm& a, int64_t aOffset, const DecodedPcm& b, int64_t bOffset);

}  // namespace zeltest

#endif  // ZELAC_TESTS_AAC_DECODER_AAC_FIXTURES_H
