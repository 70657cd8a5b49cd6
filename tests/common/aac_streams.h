// Real AAC streams for tests, made at test time: a sox signal encoded by ffmpeg's native AAC
// encoder into ADTS, split into frames, and described by ffprobe.
#ifndef ZELAC_TESTS_COMMON_AAC_STREAMS_H
#define ZELAC_TESTS_COMMON_AAC_STREAMS_H

#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

struct AacStreamOptions {
    int sampleRate = 48000;
    int channels = 2;
    int bitrate = 128000;  // bits per second
    double seconds = 1.0;
    // sox effects that make the signal (after "sox -R -n -r R -c C -b 16 file.wav", repeatable noise); empty: pink
    // noise with a different tone mixed into each channel.
    std::vector<std::string> soxEffects;
    // Extra ffmpeg arguments placed after the codec and bitrate, e.g. {"-aac_pns", "0"} or
    // {"-profile:a", "aac_main", "-aac_pred", "1", "-strict", "-2"}.
    std::vector<std::string> ffmpegArgs;
};

// sox effects of a signal with sharp attacks (a few clicks per second over a quiet tone), which
// makes the encoder switch to eight short windows.
std::vector<std::string> TransientSoxEffects(double seconds);

// One ADTS frame: its first byte and aac_frame_length.
struct AdtsFrame {
    size_t offset;
    size_t size;
};

struct AacProbe {
    int sampleRate = 0;
    int channels = 0;
    std::string profile;               // ffprobe's name: "LC", "Main", "LTP", ...
    std::vector<int64_t> packetSizes;  // each a whole ADTS frame, header included
};

struct AacStream {
    std::vector<uint8_t> bytes;  // the ADTS file
    std::vector<AdtsFrame> frames;
    AacProbe probe;
};

// Makes the stream; false (with a test failure recorded) when a tool is missing or fails.
bool MakeAacStream(const AacStreamOptions& options, AacStream* out);

// Frames by sync word and 13-bit frame length, from the first byte; stops at the first byte
// that does not start a whole frame.
std::vector<AdtsFrame> SplitAdtsFrames(const std::vector<uint8_t>& bytes);

// ffprobe's view of an ADTS file: stream sample rate, channels and profile, packet sizes.
bool ProbeAacFile(const std::string& path, AacProbe* out);

// The sampling rates of ADTS sampling indices 0..11.
extern const int kAacSampleRates[12];

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_AAC_STREAMS_H
