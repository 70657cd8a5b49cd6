// Real Layer III streams for the tests: short sox signals (or the caller's PCM) encoded by Debian's
// lame at test time in a temporary folder (fixed argument vectors, no shell), split into frames,
// with each frame's main data assembled from main_data_begin. Tools that are missing fail the
// test, they do not skip it.
#ifndef ZELAC_TESTS_COMMON_MP3_STREAMS_H
#define ZELAC_TESTS_COMMON_MP3_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/run_tool.h"

namespace zeltest {


enum class Mp3Signal {
    kSine,          // a tone per channel (440 Hz, 660 Hz)
    kNoise,         // white noise
    kChirp,         // rising sweeps
    kClicks,        // a low square wave: steps that make lame switch to short blocks
    kSameChannels,  // L = R
    kOppositeChannels,  // L = -R
    kOneSilent,     // a tone left, silence right
};

struct Mp3Encoding {
    Mp3Signal signal = Mp3Signal::kSine;
    int rate = 44100;       // output sampling rate: 32000, 44100, 48000 or 16000, 22050, 24000
    int channels = 2;
    double seconds = 1.0;
    char mode = 'j';        // lame -m: m, s, j, f, d
    int cbrKbps = 128;      // --cbr -b N when vbrQuality < 0
    int vbrQuality = -1;    // -V n when 0..9
    bool crc = false;       // -p
    bool noReservoir = false;  // --nores
};

// A 16-bit WAV of the signal at the encoding's rate (sox -R -D), written into dir.
std::string MakeSignalWav(const TempDir& dir, const Mp3Encoding& e, const std::string& name);

// The lame stream (-t, no tag frame) of the signal; fails the current test on a tool error.
std::vector<uint8_t> MakeMp3Stream(const Mp3Encoding& e);

// The lame stream (-t, no tag frame, constant bit rate, output at the input's rate) of interleaved
// 16-bit PCM, handed to lame as raw samples so that it codes exactly these; fails the current test
// on a tool error. mode is lame's -m (m for one channel).
std::vector<uint8_t> LameEncodePcm(const std::vector<int16_t>& pcm, int rate, int channels, char mode,
                                   int cbrKbps);

// One frame of a stream, as its header and side information say (read by this helper alone).
struct Mp3FrameView {
    size_t offset = 0;        // first header byte in the stream
    size_t length = 0;        // bytes, header to the next frame
    bool mpeg1 = true;
    int channels = 2;
    bool crc = false;
    size_t headerBytes = 4;   // 4, or 6 with the CRC word
    size_t sideInfoBytes = 32;
    int mainDataBegin = 0;
    size_t MainDataOffset() const { return offset + headerBytes + sideInfoBytes; }
    size_t OwnMainDataBytes() const { return length - headerBytes - sideInfoBytes; }
};

// Frame length in bytes from the standard's bit-rate table, or 0 for a header this helper does
// not take (no sync, not Layer III, MPEG-2.5, free format or a reserved index).
size_t Mp3FrameLength(const uint8_t* header);

// The frames of a stream from its first byte on (a leading ID3v2 tag is skipped); fails the
// current test when the stream is not a run of Layer III frames.
std::vector<Mp3FrameView> SplitMp3Frames(const std::vector<uint8_t>& stream);

// The main data of each frame: main_data_begin bytes of earlier frames' main data, then the
// frame's own; empty for a frame whose main_data_begin reaches before the stream's main data.
std::vector<std::vector<uint8_t>> AssembleMainData(const std::vector<uint8_t>& stream,
                                                   const std::vector<Mp3FrameView>& frames);

// A stream as the Layer III decoders take it: its frames split and each frame's main data
// assembled.
struct PreparedMp3Stream {
    std::vector<uint8_t> stream;
    std::vector<Mp3FrameView> frames;
    std::vector<std::vector<uint8_t>> mainData;
};

// The lame stream of the encoding (MakeMp3Stream), split and assembled.
PreparedMp3Stream MakePreparedMp3Stream(const Mp3Encoding& e);

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_MP3_STREAMS_H
