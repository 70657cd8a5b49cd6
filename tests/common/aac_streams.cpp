/*
 * Builds AAC fixtures by chaining command-line tools through a temporary folder: sox writes a WAV,
 * ffmpeg encodes it to ADTS, and ffprobe describes the result. MakeAacStream drives the chain and
 * stops at the first step that fails. The frame list comes from the bytes alone, independently of
 * the packet sizes ffprobe reports, so the two can be compared.
 */
#include "aac_streams.h"

#include <gtest/gtest.h>

#include <sstream>

#include "run_tool.h"

namespace zeltest {

const int kAacSampleRates[12] = {96000, 88200, 64000, 48000, 44100, 32000,
                                 24000, 22050, 16000, 12000, 11025, 8000};

namespace {

// Default stream formatting keeps six significant digits, so whole values below 1000000 print as
// plain digits: 128000 gives 128000 and 1.0 gives 1.
std::string Num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::vector<std::string> DefaultSoxEffects(double seconds, int channels) {
    std::vector<std::string> e = {"synth", Num(seconds), "pinknoise", "synth", Num(seconds)};
    for (int c = 0; c < channels; ++c) {
        // Channel 0 gets 330 Hz, channel 1 gets 500 Hz, and so on in steps of 170.
        e.insert(e.end(), {"sine", "mix", Num(330.0 + 170.0 * c)});
    }
    e.insert(e.end(), {"vol", "0.5"});
    return e;
}

bool Run(const std::vector<std::string>& argv, std::string* pOut = nullptr) {
    std::string err;
    if (RunTool(argv, pOut, &err)) return true;
    // This failure is not fatal and does not leave the caller, so callers must test the result.
    ADD_FAILURE() << argv[0] << " failed (is it installed?): " << err;
    return false;
}

// "key=value" lines of ffprobe's default writer.
std::string ValueOf(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Matching the equals sign too, at position 0, keeps a key from matching a longer one. A
        // missing key yields an empty string, which atoi turns into 0.
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

}  // namespace

std::vector<std::string> TransientSoxEffects(double seconds) {
    // The steps of a 3 Hz square wave over soft noise.
    return {"synth", Num(seconds), "pinknoise", "vol", "0.05", "synth", Num(seconds),
            "square", "mix", "3", "vol", "0.5"};
}

std::vector<AdtsFrame> SplitAdtsFrames(const std::vector<uint8_t>& bytes) {
    std::vector<AdtsFrame> frames;
    size_t at = 0;
    while (at + 7 <= bytes.size()) {
        const uint8_t* p = bytes.data() + at;
        if (p[0] != 0xFF || (p[1] & 0xF0) != 0xF0) break;
        // The length's 13 bits span three bytes: low bits 0 in p[3], 0x2E in p[4] and 0x7F in p[5]
        // give 46 * 8 + 3 = 371.
        const size_t len = (size_t{p[3] & 3u} << 11) | (size_t{p[4]} << 3) | (p[5] >> 5);
        // A length below the 7-byte header is refused; zero would also keep the loop in place
        // forever.
        if (len < 7 || at + len > bytes.size()) break;
        frames.push_back({at, len});
        at += len;
    }
    return frames;
}

bool ProbeAacFile(const std::string& path, AacProbe* out) {
    std::string text;
    if (!Run({"ffprobe", "-v", "error", "-show_entries", "stream=sample_rate,channels,profile",
              "-of", "default=nw=1", path},
             &text)) {
        return false;
    }
    out->sampleRate = std::atoi(ValueOf(text, "sample_rate").c_str());
    out->channels = std::atoi(ValueOf(text, "channels").c_str());
    out->profile = ValueOf(text, "profile");
    std::string sizes;
    if (!Run({"ffprobe", "-v", "error", "-show_entries", "packet=size", "-of", "csv=p=0", path},
             &sizes)) {
        return false;
    }
    out->packetSizes.clear();
    std::istringstream in(sizes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) out->packetSizes.push_back(std::atoll(line.c_str()));
    }
    return true;
}

bool MakeAacStream(const AacStreamOptions& o, AacStream* out) {
    TempDir dir;
    const std::string wav = dir.File("in.wav");
    const std::string aac = dir.File("out.aac");
    // -R: the same noise on every run, so fixtures (and what they cover) are repeatable.
    std::vector<std::string> sox = {"sox", "-R", "-n", "-r", Num(o.sampleRate), "-c",
                                    Num(o.channels), "-b", "16", wav};
    const std::vector<std::string> effects =
        o.soxEffects.empty() ? DefaultSoxEffects(o.seconds, o.channels) : o.soxEffects;
    sox.insert(sox.end(), effects.begin(), effects.end());
    if (!Run(sox)) return false;
    std::vector<std::string> ff = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                   "-y", "-i", wav, "-c:a", "aac", "-b:a", Num(o.bitrate)};
    ff.insert(ff.end(), o.ffmpegArgs.begin(), o.ffmpegArgs.end());
    ff.insert(ff.end(), {"-f", "adts", aac});
    if (!Run(ff)) return false;
    const std::vector<unsigned char> bytes = ReadFileBytes(aac);
    out->bytes.assign(bytes.begin(), bytes.end());
    out->frames = SplitAdtsFrames(out->bytes);
    if (out->frames.empty()) {
        ADD_FAILURE() << "ffmpeg wrote no ADTS frames";
        return false;
    }
    // The probe reads the file, so it must run while dir is alive. If it fails, bytes and frames
    // are already filled.
    return ProbeAacFile(aac, &out->probe);
}

}  // namespace zeltest
