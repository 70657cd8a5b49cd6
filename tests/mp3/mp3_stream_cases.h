// The lame encodings the Layer III syntax tests run over: MPEG-1 and the lower sampling
// frequencies, every channel mode lame writes, CBR and VBR, CRC, no reservoir, short blocks.
#ifndef ZELAC_TESTS_MP3_MP3_STREAM_CASES_H
#define ZELAC_TESTS_MP3_MP3_STREAM_CASES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/mp3_streams.h"

namespace zeltest {

// Supplies the lame settings for the parameterised syntax test and turns a setting into a readable
// test name. The first eight rows run at MPEG-1 rates and the other seven at the lower ones. gtest
// needs distinct names, so a new row must differ from the rest in some field that the name prints.
inline std::vector<Mp3Encoding> Mp3SyntaxEncodings() {
    using S = Mp3Signal;
    auto cbr = [](S s, int rate, int ch, char mode, int kbps, bool crc = false, bool nores = false) {
        Mp3Encoding e;
        e.signal = s;
        e.rate = rate;
        e.channels = ch;
        e.mode = mode;
        e.cbrKbps = kbps;
        e.crc = crc;
        e.noReservoir = nores;
        return e;
    };
    // Goes through cbr with a bitrate of 0 and the reservoir left on; a vbrQuality of 0 or more is
    // what makes the name print -V instead of -b.
    auto vbr = [&](S s, int rate, int ch, char mode, int q, bool crc = false) {
        Mp3Encoding e = cbr(s, rate, ch, mode, 0, crc);
        e.vbrQuality = q;
        return e;
    };
    // The syntax test expects short, start and stop blocks from a kClicks row, and CRC frames
    // exactly when crc is set.
    return {
        cbr(S::kSine, 44100, 2, 'j', 128),
        cbr(S::kNoise, 48000, 2, 's', 192, true),
        vbr(S::kClicks, 44100, 2, 'j', 2),
        cbr(S::kChirp, 32000, 1, 'm', 64, false, true),
        cbr(S::kSameChannels, 44100, 2, 'f', 160),
        cbr(S::kOppositeChannels, 48000, 2, 'd', 128, true),
        vbr(S::kOneSilent, 32000, 2, 'j', 5, true),
        cbr(S::kClicks, 48000, 1, 'm', 96, true, true),
        cbr(S::kSine, 22050, 2, 'j', 64),
        cbr(S::kNoise, 24000, 2, 's', 96, true),
        cbr(S::kClicks, 16000, 1, 'm', 32),
        vbr(S::kChirp, 22050, 2, 'j', 4),
        cbr(S::kOneSilent, 24000, 2, 'd', 64, false, true),
        cbr(S::kOppositeChannels, 16000, 2, 'f', 48, true),
        vbr(S::kClicks, 24000, 2, 'j', 3, true),
    };
}

inline std::string Mp3EncodingName(const Mp3Encoding& e) {
    std::string s = std::to_string(e.rate) + "Hz-" + std::to_string(e.channels) + "ch-" + e.mode;
    s += e.vbrQuality >= 0 ? "-V" + std::to_string(e.vbrQuality) : "-b" + std::to_string(e.cbrKbps);
    if (e.crc) s += "-crc";
    if (e.noReservoir) s += "-nores";
    return s + "-signal" + std::to_string(static_cast<int>(e.signal));
}

// The encoding's name as a test parameter name (underscores for the dashes).
inline std::string Mp3EncodingParamName(const testing::TestParamInfo<Mp3Encoding>& info) {
    // gtest accepts letters, digits and underscores in a parameter name: 44100Hz-2ch-j-b128
    // becomes 44100Hz_2ch_j_b128.
    std::string s = Mp3EncodingName(info.param);
    for (char& c : s)
        if (c == '-') c = '_';
    return s;
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_MP3_MP3_STREAM_CASES_H
