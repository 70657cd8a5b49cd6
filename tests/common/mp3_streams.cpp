// Layer III test streams: sox, lame, the frame splitter and the main-data assembler.
#include "tests/common/mp3_streams.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace zeltest {

// Produces Layer III input in stages: a sox signal becomes a WAV, lame encodes it, the frame walk
// records offsets and side-information fields, and the assembler joins each frame's main data
// across frame borders. MakePreparedMp3Stream runs the stages in that order. Tool failures are
// recorded without ending the test, so later stages can still run on an empty stream. Signals that
// relate the two channels are synthesized once in mono and spread by remix, which makes the
// channels exactly equal, opposite or silent; the others are synthesized with the encoding's own
// channel count.
std::string MakeSignalWav(const TempDir& dir, const Mp3Encoding& e, const std::string& name) {
    const std::string path = dir.File(name);
    const bool fromMono = e.signal == Mp3Signal::kSameChannels ||
                          e.signal == Mp3Signal::kOppositeChannels ||
                          e.signal == Mp3Signal::kOneSilent;
    const bool stereo = e.channels == 2;
    std::vector<std::string> argv = {"sox", "-R", "-D", "-r", std::to_string(e.rate), "-c",
                                     fromMono ? "1" : std::to_string(e.channels), "-n", "-b", "16",
                                     path, "synth", std::to_string(e.seconds)};
    const auto add = [&argv](std::initializer_list<const char*> words) {
        for (const char* w : words) argv.push_back(w);
    };
    switch (e.signal) {
        case Mp3Signal::kSine: stereo ? add({"sine", "440", "sine", "660"}) : add({"sine", "440"}); break;
        case Mp3Signal::kNoise: add({"whitenoise"}); break;
        case Mp3Signal::kChirp:
            stereo ? add({"sine", "200-8000", "sine", "300-6000"}) : add({"sine", "200-8000"});
            break;
        case Mp3Signal::kClicks: add({"square", "4"}); break;
        case Mp3Signal::kSameChannels: add({"sine", "440", "remix", "1", "1"}); break;
        case Mp3Signal::kOppositeChannels: add({"sine", "440", "remix", "1", "1v-1"}); break;
        case Mp3Signal::kOneSilent: add({"sine", "440", "remix", "1", "0"}); break;
    }
    add({"gain", "-6"});
    EXPECT_TRUE(RunTool(argv)) << "sox failed (is it installed?)";
    return path;
}

namespace {

// lame takes rates in kilohertz. Integer division suits whole ones (48000 gives 48), while rates
// with a fraction need their own case: 22050 would otherwise become 22.
std::string KiloHertz(int rate) {
    switch (rate) {
        case 44100: return "44.1";
        case 22050: return "22.05";
        case 11025: return "11.025";
        default: return std::to_string(rate / 1000);
    }
}

}  // namespace

std::vector<uint8_t> MakeMp3Stream(const Mp3Encoding& e) {
    TempDir dir;
    const std::string wav = MakeSignalWav(dir, e, "signal.wav");
    const std::string mp3 = dir.File("signal.mp3");
    std::vector<std::string> argv = {"lame", "-t", "--quiet"};
    if (e.vbrQuality >= 0) {
        argv.insert(argv.end(), {"-V", std::to_string(e.vbrQuality)});
    } else {
        argv.insert(argv.end(), {"--cbr", "-b", std::to_string(e.cbrKbps)});
    }
    // Naming the output rate keeps lame from choosing a lower one at small bit rates.
    argv.insert(argv.end(), {"-m", std::string(1, e.mode), "--resample", KiloHertz(e.rate)});
    if (e.crc) argv.push_back("-p");
    if (e.noReservoir) argv.push_back("--nores");
    argv.insert(argv.end(), {wav, mp3});
    EXPECT_TRUE(RunTool(argv)) << "lame failed (is it installed?)";
    std::vector<uint8_t> bytes = ReadFileBytes(mp3);
    EXPECT_FALSE(bytes.empty()) << "lame wrote no stream";
    return bytes;
}

std::vector<uint8_t> LameEncodePcm(const std::vector<int16_t>& pcm, int rate, int channels, char mode,
                                   int cbrKbps) {
    TempDir dir;
    const std::string raw = dir.File("signal.raw");
    const std::string mp3 = dir.File("signal.mp3");
    {
        // The stream lives in its own scope so that it is flushed and closed before lame opens the
        // file.
        std::ofstream f(raw, std::ios::binary);
        for (const int16_t v : pcm) {
            // Low byte first, to match --little-endian below, whatever the host's byte order: -2
            // is written as FE FF.
            const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
            f.write(bytes, 2);
        }
        EXPECT_TRUE(f.good()) << "cannot write " << raw;
    }
    EXPECT_TRUE(channels == 2 || mode == 'm') << "one channel is lame's mode m";
    const std::vector<std::string> argv = {"lame", "-t", "--quiet", "-r", "-s", KiloHertz(rate), "--bitwidth", "16",
                                           "--signed", "--little-endian", "--resample", KiloHertz(rate), "-m",
                                           std::string(1, mode), "--cbr", "-b", std::to_string(cbrKbps), raw, mp3};
    EXPECT_TRUE(RunTool(argv)) << "lame failed (is it installed?)";
    std::vector<uint8_t> bytes = ReadFileBytes(mp3);
    EXPECT_FALSE(bytes.empty()) << "lame wrote no stream";
    return bytes;
}

// Reads three bytes, h[0] to h[2], so the caller must have them. Zero doubles as the refusal
// value, since no accepted header gives a zero length.
size_t Mp3FrameLength(const uint8_t* h) {
    static const int kKbpsMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256,
                                       320, 0};
    static const int kKbpsLsf[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160,
                                     0};
    static const int kRateMpeg1[3] = {44100, 48000, 32000};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    const int version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    if ((version != 3 && version != 2) || ((h[1] >> 1) & 3) != 1) return 0;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (rateIndex == 3) return 0;
    const bool mpeg1 = version == 3;
    const int kbps = (mpeg1 ? kKbpsMpeg1 : kKbpsLsf)[bitrateIndex];
    if (kbps == 0) return 0;
    // The MPEG-2 rates are half the MPEG-1 rates at the same index, for example 22050 for 44100.
    const int rate = kRateMpeg1[rateIndex] / (mpeg1 ? 1 : 2);
    const int padding = (h[2] >> 1) & 1;
    // A frame holds 1152 samples in MPEG-1 and 576 in MPEG-2, hence 144 or 72 bytes per kbps at 1
    // kHz. Bytes FF FB 90 mean 128 kbps at 44100 Hz: 18432000 / 44100 rounds down to 417, and a
    // set padding bit makes it 418.
    return static_cast<size_t>((mpeg1 ? 144000 : 72000) * kbps / rate + padding);
}

std::vector<Mp3FrameView> SplitMp3Frames(const std::vector<uint8_t>& s) {
    std::vector<Mp3FrameView> frames;
    size_t pos = 0;
    if (s.size() >= 10 && s[0] == 'I' && s[1] == 'D' && s[2] == '3') {
        // The tag size has seven bits per byte and leaves out the tag's own 10-byte header: size
        // bytes 00 00 02 01 mean 257, so frames start at 267. A tag reaching past the end gives an
        // empty list with no failure.
        pos = 10 + ((s[6] & 0x7Fu) << 21 | (s[7] & 0x7Fu) << 14 | (s[8] & 0x7Fu) << 7 | (s[9] & 0x7Fu));
    }
    // Up to three leftover bytes are too few for a header and end the walk silently.
    while (pos + 4 <= s.size()) {
        const uint8_t* h = &s[pos];
        Mp3FrameView f;
        f.offset = pos;
        f.length = Mp3FrameLength(h);
        // A zero length must stop the walk, as pos would not advance. Frames found before the stop
        // are still returned.
        if (f.length == 0 || pos + f.length > s.size()) {
            ADD_FAILURE() << "no whole Layer III frame at byte " << pos;
            break;
        }
        f.mpeg1 = ((h[1] >> 3) & 1) != 0;
        f.channels = (h[3] >> 6) == 3 ? 1 : 2;
        // The protection bit is inverted: 0 means that a CRC word follows the header.
        f.crc = (h[1] & 1) == 0;
        f.headerBytes = f.crc ? 6 : 4;
        f.sideInfoBytes = f.mpeg1 ? (f.channels == 1 ? 17 : 32) : (f.channels == 1 ? 9 : 17);
        const uint8_t* side = h + f.headerBytes;
        // The field is nine bits wide in MPEG-1 and eight in MPEG-2; bytes 01 80 read as 3 in the
        // first case and 1 in the second.
        f.mainDataBegin = f.mpeg1 ? (side[0] << 1 | side[1] >> 7) : side[0];
        frames.push_back(f);
        pos += f.length;
    }
    return frames;
}

std::vector<std::vector<uint8_t>> AssembleMainData(const std::vector<uint8_t>& stream,
                                                   const std::vector<Mp3FrameView>& frames) {
    std::vector<uint8_t> all;  // every frame's own main data, in stream order
    std::vector<std::vector<uint8_t>> out;
    for (const Mp3FrameView& f : frames) {
        const size_t own = all.size();
        const auto first = stream.begin() + static_cast<std::ptrdiff_t>(f.MainDataOffset());
        // Appended before the reach-back check, so a frame that cannot be assembled still supplies
        // bytes to the frames after it.
        all.insert(all.end(), first, first + static_cast<std::ptrdiff_t>(f.OwnMainDataBytes()));
        if (static_cast<size_t>(f.mainDataBegin) > own) {
            // The empty entry keeps out[i] paired with frames[i].
            out.emplace_back();
            continue;
        }
        // With own at 700 and mainDataBegin at 100, the copy starts at byte 600. It runs to the
        // end of this frame, so its tail may already belong to the next frame's main data.
        out.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(own - f.mainDataBegin), all.end());
    }
    return out;
}

PreparedMp3Stream MakePreparedMp3Stream(const Mp3Encoding& e) {
    PreparedMp3Stream p;
    p.stream = MakeMp3Stream(e);
    p.frames = SplitMp3Frames(p.stream);
    p.mainData = AssembleMainData(p.stream, p.frames);
    return p;
}

}  // namespace zeltest
