// Fixture signals, ffmpeg encoding and decoding, libfaad decoding and PCM comparison.
#include "tests/aac_decoder/aac_fixtures.h"

#include <gtest/gtest.h>
#include <neaacdec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "tests/common/run_tool.h"

namespace zeltest {
namespace {

// Makes the test signals and reference decodings that AAC decoder output is checked against. A
// spec seeds a synthetic PCM signal, ffmpeg turns a temporary WAV of it into ADTS bytes, and
// libfaad and ffmpeg each turn those bytes back into one plane per channel. Both label their
// planes with speakers, so the comparison can pair channels although each decoder has its own
// channel order. Tool and libfaad errors are recorded as test failures and also returned as false,
// so callers only have to stop.
void WriteWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& pcm) {
    std::ofstream f(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    // Goes into both size fields. 1000 stereo frames are 2000 samples, so 4000 bytes here and 4036
    // in the RIFF field, which also counts the 36 header bytes after it.
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame: 48 kHz with 6 channels gives 576000 and 12.
    u32(static_cast<uint32_t>(rate * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(pcm.data()), bytes);
}

// The failure recorded here is non-fatal, so the test keeps running and the caller has to act on
// the false result.
bool Run(const std::vector<std::string>& argv) {
    std::string err;
    if (RunTool(argv, nullptr, &err)) return true;
    ADD_FAILURE() << argv[0] << " failed (is it installed?): " << err;
    return false;
}

// Side and back pairs fold into one surround pair, so a 5.1 stream matches whichever of the two
// names libfaad reports.
Speaker FaadSpeaker(unsigned char position) {
    switch (position) {
        case FRONT_CHANNEL_CENTER: return Speaker::Centre;
        case FRONT_CHANNEL_LEFT: return Speaker::Left;
        case FRONT_CHANNEL_RIGHT: return Speaker::Right;
        case SIDE_CHANNEL_LEFT:
        case BACK_CHANNEL_LEFT: return Speaker::SurroundLeft;
        case SIDE_CHANNEL_RIGHT:
        case BACK_CHANNEL_RIGHT: return Speaker::SurroundRight;
        case BACK_CHANNEL_CENTER: return Speaker::BackCentre;
        case LFE_CHANNEL: return Speaker::Lfe;
        default: return Speaker::Unknown;
    }
}

// ffmpeg's native channel orders of the AAC layouts.
std::vector<Speaker> FfmpegSpeakers(int channels) {
    using S = Speaker;
    switch (channels) {
        case 1: return {S::Centre};
        case 2: return {S::Left, S::Right};
        case 3: return {S::Left, S::Right, S::Centre};
        // The LFE comes before the surrounds here but last in element order, which is why planes
        // are paired by speaker and not by index.
        case 6: return {S::Left, S::Right, S::Centre, S::Lfe, S::SurroundLeft, S::SurroundRight};
        // Unknown planes are not paired by speaker, so ComparePcm reports such a layout as
        // unmatched unless one side has a single plane.
        default: return std::vector<S>(channels, S::Unknown);
    }
}

}  // namespace

std::vector<Speaker> ElementOrderSpeakers(int configuration) {
    using S = Speaker;
    switch (configuration) {
        case 1: return {S::Centre};
        case 2: return {S::Left, S::Right};
        case 3: return {S::Centre, S::Left, S::Right};
        case 4: return {S::Centre, S::Left, S::Right, S::BackCentre};
        case 5: return {S::Centre, S::Left, S::Right, S::SurroundLeft, S::SurroundRight};
        case 6: return {S::Centre, S::Left, S::Right, S::SurroundLeft, S::SurroundRight, S::Lfe};
        // Other configurations give an empty list, so check the size before indexing it by
        // channel.
        default: return {};
    }
}

std::vector<AacFixtureSpec> LcFixtures() {
    // The last value of a row is the seed. Vibrato and noise keep their defaults, so each row has
    // sweeping tones over full-level noise.
    return {
        {"stereo 44.1 kHz 128 kb/s", 44100, 2, 128000, 1.5, false, {"-aac_pns", "0"}, 1},
        {"stereo 48 kHz forced M/S", 48000, 2, 96000, 1.5, false, {"-aac_pns", "0", "-aac_ms", "1", "-aac_is", "0"}, 2},
        {"mono 32 kHz 64 kb/s", 32000, 1, 64000, 1.5, false, {"-aac_pns", "0"}, 3},
        {"5.1 48 kHz 320 kb/s", 48000, 6, 320000, 1.0, false, {"-aac_pns", "0"}, 4},
        {"stereo 22.05 kHz 64 kb/s transients", 22050, 2, 64000, 2.0, true, {"-aac_pns", "0"}, 5},
        {"stereo 16 kHz 32 kb/s transients", 16000, 2, 32000, 2.0, true, {"-aac_pns", "0"}, 6},
    };
}

// One generator serves all channels, tones before noise, so adding or moving a draw changes every
// later sample. The standard fixes the engine's output but not that of the distributions, so
// another standard library may give other samples.
std::vector<int16_t> MakeFixtureSignal(const AacFixtureSpec& spec) {
    std::mt19937 rng(spec.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    const int64_t n = static_cast<int64_t>(spec.seconds * spec.sampleRate);
    std::vector<int16_t> pcm(static_cast<size_t>(n * spec.channels));
    for (int c = 0; c < spec.channels; ++c) {
        double freq[4], amp[4], phase[4];
        for (int k = 0; k < 4; ++k) {
            // Five octaves up from 110 Hz reach 3520 Hz, and the last factor sets the channels
            // apart: 2/3 for channel 0, 0.8 for channel 1. The cap on the next line keeps tones
            // below half the sampling rate; at 16 kHz it is 6400 Hz.
            freq[k] = 110.0 * std::pow(2.0, 5.0 * uni(rng)) * (c + 1) / (c + 1.5);
            freq[k] = std::min(freq[k], 0.4 * spec.sampleRate);
            amp[k] = 1500.0 + 2500.0 * uni(rng);
            phase[k] = 6.283 * uni(rng);
        }
        double lowpass = 0.0;
        for (int64_t t = 0; t < n; ++t) {
            const double time = double(t) / spec.sampleRate;
            double v = 0.0;
            for (int k = 0; k < 4; ++k) {
                // The vibrato modulates the phase by 0.8 radian at 5 Hz, which moves each tone by
                // at most 0.8 * 5 = 4 Hz.
                v += amp[k] * std::sin(6.283185307 * freq[k] * time + phase[k] + (spec.vibrato ? 0.8 : 0.0) * std::sin(6.283 * 5.0 * time));
            }
            // A one-pole lowpass colours the noise, its state running through the whole channel.
            // Both noise draws happen even when spec.noise is 0, so the level does not shift the
            // random sequence.
            lowpass = 0.9 * lowpass + 0.1 * gauss(rng);
            v += spec.noise * (2500.0 * lowpass + 150.0 * gauss(rng));
            if (spec.transients) {
                // Three bursts a second, each fading out over 2% of a third of a second, about 6.7
                // ms. The 0.13 * c term moves each channel's bursts about 43 ms ahead of the
                // previous channel's.
                const double inBurst = std::fmod(time * 3.0 + 0.13 * c, 1.0);
                if (inBurst < 0.02) v += 14000.0 * gauss(rng) * (1.0 - inBurst / 0.02);
            }
            // Bursts can exceed the 16-bit range, so the value is clamped before the narrowing
            // cast, which would otherwise wrap it.
            pcm[static_cast<size_t>(t * spec.channels + c)] =
                static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
        }
    }
    return pcm;
}

bool EncodeAdts(const AacFixtureSpec& spec, const std::vector<int16_t>& pcm, std::vector<uint8_t>* adts) {
    TempDir dir;
    const std::string wav = dir.File("in.wav"), aac = dir.File("out.aac");
    WriteWav(wav, spec.sampleRate, spec.channels, pcm);
    std::vector<std::string> ff = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", wav,
                                   "-c:a", "aac", "-b:a", std::to_string(spec.bitrate)};
    // ffmpeg applies options to the next file named, so the extra arguments must stand between the
    // input and the output path.
    ff.insert(ff.end(), spec.ffmpegArgs.begin(), spec.ffmpegArgs.end());
    ff.insert(ff.end(), {"-f", "adts", aac});
    if (!Run(ff)) return false;
    const std::vector<unsigned char> bytes = ReadFileBytes(aac);
    adts->assign(bytes.begin(), bytes.end());
    return !adts->empty();
}

bool FaadDecode(const std::vector<uint8_t>& adts, DecodedPcm* out) {
    NeAACDecHandle h = NeAACDecOpen();
    NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(h);
    cfg->outputFormat = FAAD_FMT_16BIT;
    // Keeps all channels of a 5.1 stream instead of a stereo downmix.
    cfg->downMatrix = 0;
    cfg->dontUpSampleImplicitSBR = 1;  // streams below 32 kHz stay at their own rate
    NeAACDecSetConfiguration(h, cfg);
    std::vector<uint8_t> data(adts);
    // Zero padding gives the decoder room to read ahead. The lengths passed below still count only
    // the real bytes, so the padding is not taken as stream.
    data.resize(adts.size() + 64, 0);
    unsigned long rate = 0;
    unsigned char channels = 0;
    // A negative result is an error; otherwise it is the number of bytes to skip before the first
    // frame.
    const long skip = NeAACDecInit(h, data.data(), static_cast<unsigned long>(adts.size()), &rate, &channels);
    if (skip < 0) {
        NeAACDecClose(h);
        ADD_FAILURE() << "faad refused the stream";
        return false;
    }
    out->sampleRate = static_cast<int>(rate);
    out->planes.clear();
    size_t at = static_cast<size_t>(skip);
    bool ok = true;
    while (at < adts.size()) {
        NeAACDecFrameInfo info{};
        const int16_t* pcm = static_cast<const int16_t*>(
            NeAACDecDecode(h, &info, data.data() + at, static_cast<unsigned long>(adts.size() - at)));
        if (info.error != 0) {
            ADD_FAILURE() << "faad: " << NeAACDecGetErrorMessage(info.error) << " at byte " << at;
            ok = false;
            break;
        }
        // Without progress the loop would never end.
        if (info.bytesconsumed == 0) break;
        at += info.bytesconsumed;
        // A frame without samples has already moved the position on, so it adds nothing to the
        // planes but is not decoded again.
        if (info.samples == 0 || pcm == nullptr) continue;
        if (out->planes.empty()) {
            out->planes.resize(info.channels);
            for (int c = 0; c < info.channels; ++c) out->speakers.push_back(FaadSpeaker(info.channel_position[c]));
        }
        // info.samples counts all channels together: 2048 for stereo is 1024 per channel, and
        // sample 3 of channel 1 is pcm[7].
        const size_t perChannel = info.samples / info.channels;
        for (size_t i = 0; i < perChannel; ++i)
            for (int c = 0; c < info.channels; ++c) out->planes[c].push_back(pcm[i * info.channels + c]);
    }
    NeAACDecClose(h);
    return ok && !out->planes.empty();
}

bool FfmpegDecode(const std::vector<uint8_t>& adts, int channels, DecodedPcm* out) {
    TempDir dir;
    const std::string aac = dir.File("in.aac"), raw = dir.File("out.raw");
    {
        // The inner scope closes and so flushes the file before ffmpeg opens it.
        std::ofstream f(aac, std::ios::binary);
        f.write(reinterpret_cast<const char*>(adts.data()), static_cast<std::streamsize>(adts.size()));
    }
    if (!Run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", aac, "-f", "s16le", "-c:a",
              "pcm_s16le", raw})) {
        return false;
    }
    const std::vector<unsigned char> bytes = ReadFileBytes(raw);
    // Raw output has no header, so the caller's channel count alone decides the split. With 6
    // channels a frame is 12 bytes, and an incomplete last frame is dropped.
    const size_t frames = bytes.size() / (2 * channels);
    out->planes.assign(channels, std::vector<int16_t>(frames));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            int16_t v;
            std::memcpy(&v, bytes.data() + 2 * (i * channels + c), 2);
            out->planes[c][i] = v;
        }
    out->speakers = FfmpegSpeakers(channels);
    return frames > 0;
}

PcmDifference ComparePcm(const DecodedPcm& a, int64_t aOffset, const DecodedPcm& b, int64_t bOffset) {
    PcmDifference d;
    // Pairs of planes with the same speaker; a single channel meets every plane of the other.
    std::vector<std::pair<size_t, size_t>> pairs;
    if (a.planes.size() == 1 || b.planes.size() == 1) {
        for (size_t i = 0; i < a.planes.size(); ++i)
            for (size_t j = 0; j < b.planes.size(); ++j) pairs.push_back({i, j});
    } else {
        for (size_t i = 0; i < a.planes.size(); ++i)
            for (size_t j = 0; j < b.planes.size(); ++j)
                if (a.speakers[i] == b.speakers[j] && a.speakers[i] != Speaker::Unknown) pairs.push_back({i, j});
    }
    // Each plane of the larger side needs a partner: two six-plane decodings with five shared
    // speakers give 5 pairs, not 6, and stay unmatched, though those five are still measured.
    d.matched = !pairs.empty() && (pairs.size() == std::max(a.planes.size(), b.planes.size()));
    double sum = 0;
    for (const auto& [i, j] : pairs) {
        const auto& x = a.planes[i];
        const auto& y = b.planes[j];
        // Signed arithmetic makes the count negative when an offset lies past the end, and the
        // loop then does not run.
        const int64_t count = std::min<int64_t>(int64_t(x.size()) - aOffset, int64_t(y.size()) - bOffset);
        for (int64_t t = 0; t < count; ++t) {
            const int e = x[aOffset + t] - y[bOffset + t];
            // The error can reach 65535, whose square does not fit an int, hence the double.
            sum += double(e) * e;
            d.peak = std::max(d.peak, std::abs(e));
            ++d.samples;
        }
    }
    // With no common samples both rms and peak are 0, which looks like perfect agreement, so
    // callers must also check matched and samples.
    d.rms = d.samples > 0 ? std::sqrt(sum / d.samples) : 0.0;
    return d;
}

}  // namespace zeltest
