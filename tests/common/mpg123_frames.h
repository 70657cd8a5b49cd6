// Frame information of a Layer III stream as libmpg123 parses it (the independent reference for
// header fields and frame sizes).
#ifndef ZELAC_TESTS_COMMON_MPG123_FRAMES_H
#define ZELAC_TESTS_COMMON_MPG123_FRAMES_H

#include <cstdint>
#include <vector>

namespace zeltest {

struct Mpg123Frame {
    int version;    // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    int layer;      // 3
    long rate;      // Hz
    int mode;       // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int modeExt;
    int frameSize;  // bytes
    int flags;      // 1 CRC, 2 copyright, 4 private, 8 original
    int emphasis;
    int bitrate;    // kbps
};

// The frames that libmpg123 reads, one by one, from the whole stream.
std::vector<Mpg123Frame> Mpg123Frames(const std::vector<uint8_t>& stream);

// The stream decoded by libmpg123 to 16-bit PCM, channels interleaved, every frame's samples
// (no gapless trimming); channels gets the channel count.
std::vector<int16_t> Mpg123DecodePcm(const std::vector<uint8_t>& stream, int* channels);

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_MPG123_FRAMES_H
