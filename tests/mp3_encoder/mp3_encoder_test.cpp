// The encoder assembled from the exports on sox signals: every stream is decoded by libmpg123
// frame by frame, the encoder's own checks (reservoir, field widths, Huffman sizes, main-data
// placement) hold on every frame, the delay-aligned SNR of tone and stereo signals is pinned, and
// the frames' bits are accounted for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/mp3_streams.h"
#include "tests/common/mpg123_frames.h"
#include "tests/common/run_tool.h"
#include "tests/mp3_decoder/mp3_accuracy.h"
#include "tests/mp3_encoder/mp3_test_encoder.h"
#include "zelac.h"

namespace {

using zeltest::Mp3Encoding;
using zeltest::Mp3Signal;

// The 16-bit samples of a WAV file (the data chunk), interleaved.
std::vector<int16_t> ReadWav(const std::string& path) {
    const std::vector<unsigned char> b = zeltest::ReadFileBytes(path);
    std::vector<int16_t> pcm;
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const uint32_t size = b[pos + 4] | b[pos + 5] << 8 | b[pos + 6] << 16 | static_cast<uint32_t>(b[pos + 7]) << 24;
        if (std::memcmp(&b[pos], "data", 4) == 0) {
            const size_t n = std::min<size_t>(size, b.size() - pos - 8) / 2;
            pcm.resize(n);
            for (size_t i = 0; i < n; ++i)
                pcm[i] = static_cast<int16_t>(b[pos + 8 + 2 * i] | b[pos + 9 + 2 * i] << 8);
            return pcm;
        }
        pos += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk in " << path;
    return pcm;
}

std::vector<int16_t> Signal(Mp3Signal s, int rate, int channels, double seconds = 1.0) {
    zeltest::TempDir dir;
    Mp3Encoding e;
    e.signal = s;
    e.rate = rate;
    e.channels = channels;
    e.seconds = seconds;
    return ReadWav(zeltest::MakeSignalWav(dir, e, "in.wav"));
}

// SNR in dB of channel ch of the decoded stream against the input, at the lag (0..3000 samples)
// that correlates best; the first and last 2048 samples are left out.
// With fitGain the output is first scaled by the least-squares gain (for peers that change the
// level).
double AlignedSnr(const std::vector<int16_t>& in, const std::vector<int16_t>& out, int channels, int ch,
                  bool fitGain = false) {
    const long n = static_cast<long>(in.size()) / channels;
    const long outN = static_cast<long>(out.size()) / channels;
    const auto x = [&](long i) { return static_cast<double>(in[i * channels + ch]); };
    const auto y = [&](long i) { return i < outN ? static_cast<double>(out[i * channels + ch]) : 0.0; };
    long bestLag = 0;
    double best = -1e300;
    for (long lag = 0; lag <= 3000; ++lag) {
        double s = 0;
        for (long i = 2048; i < n - 2048; i += 7) s += x(i) * y(i + lag);
        if (s > best) best = s, bestLag = lag;
    }
    double xy = 0, yy = 0;
    for (long i = 2048; i < n - 2048; ++i) xy += x(i) * y(i + bestLag), yy += y(i + bestLag) * y(i + bestLag);
    const double gain = fitGain && yy > 0 ? xy / yy : 1.0;
    double sig = 0, err = 0;
    for (long i = 2048; i < n - 2048; ++i) {
        const double e = x(i) - gain * y(i + bestLag);
        sig += x(i) * x(i);
        err += e * e;
    }
    return 10 * std::log10(sig / std::max(err, 1e-9));
}

// Decodes every frame's syntax with the library's readers (header, side information, scale
// factors, Huffman data at the main data that main_data_begin points to) and compares it with
// what the encoder coded.
void CheckSyntax(const std::vector<uint8_t>& stream, const zeltest::Mp3EncodeReport& rep, int nch,
                 const char* name) {
    const std::vector<zeltest::Mp3FrameView> frames = zeltest::SplitMp3Frames(stream);
    ASSERT_EQ(static_cast<int>(frames.size()), rep.frames) << name;
    const std::vector<std::vector<uint8_t>> mainData = zeltest::AssembleMainData(stream, frames);
    for (size_t f = 0; f < frames.size(); ++f) {
        uint8_t* p = const_cast<uint8_t*>(stream.data()) + frames[f].offset;
        FrameHeader_MP3 h{};
        ASSERT_EQ(zelsUnpackFrameHeader_MP3(&p, &h), StatusOk);
        GranuleSideInfo_MP3 side[4] = {};
        int32_t mdb = 0, priv = 0, scfsi[8] = {};
        ASSERT_EQ(zelsUnpackSideInfo_MP3(&p, side, &mdb, &priv, scfsi, &h), StatusOk);
        std::vector<uint8_t> md = mainData[f];
        ASSERT_FALSE(md.empty() && f > 0) << name << " frame " << f;
        md.resize(md.size() + 64, 0);
        uint8_t* m = md.data();
        int32_t offset = 0;
        int8_t sf[2][40] = {};
        for (int i = 0; i < 2 * nch; ++i) {
            const int gr = i / nch, ch = i % nch;
            const int64_t start = (m - md.data()) * 8 + offset;
            ASSERT_EQ(zelsUnpackScaleFactors_MP3_1u8s(&m, &offset, sf[ch], &side[i], scfsi + 4 * ch, &h, gr, ch), StatusOk);
            const int64_t part2 = (m - md.data()) * 8 + offset - start;
            std::vector<int32_t> ix(576 + 8, 0);
            int32_t bound = 0;
            ASSERT_EQ(zelsHuffmanDecode_MP3_1u32s(&m, &offset, ix.data(), &bound, &side[i], &h,
                                                  side[i].part2_3_length - static_cast<int32_t>(part2)),
                      StatusOk)
                << name << " frame " << f;
            const size_t at = (f * 2 * nch + i) * 576;
            for (int j = 0; j < 576; ++j)
                ASSERT_EQ(ix[j], rep.lines[at + j]) << name << " frame " << f << " item " << i << " line " << j;
            const int coded = side[i].block_type == 2 ? 36 : 21;
            for (int k = 0; k < coded; ++k)
                ASSERT_EQ(sf[ch][k], rep.scaleFactors[(f * 2 * nch + i) * 40 + k]) << name << " frame " << f;
            const int64_t end = start + side[i].part2_3_length;
            m = md.data() + end / 8, offset = static_cast<int32_t>(end % 8);
        }
    }
}

struct Case {
    const char* name;
    Mp3Signal signal;
    int rate, kbps, mode;
    bool crc = false, scfsi = false;
};

struct Result {
    std::vector<uint8_t> stream;
    std::vector<int16_t> in, out;
    zeltest::Mp3EncodeReport report;
    int channels = 0;
};

// A 1 kHz tone at half full scale, one second.
std::vector<int16_t> Tone1k(int rate, int channels) {
    std::vector<int16_t> pcm(static_cast<size_t>(rate) * channels);
    for (int i = 0; i < rate; ++i)
        for (int ch = 0; ch < channels; ++ch)
            pcm[static_cast<size_t>(i) * channels + ch] =
                static_cast<int16_t>(std::lround(16384 * std::sin(2 * 3.141592653589793 * 1000 * i / rate)));
    return pcm;
}

Result EncodeAndDecode(const Case& c, const std::vector<int16_t>* pcm = nullptr) {
    Result r;
    const int channels = c.mode == 3 ? 1 : 2;
    r.in = pcm ? *pcm : Signal(c.signal, c.rate, channels);
    zeltest::Mp3EncoderConfig cfg;
    cfg.rate = c.rate;
    cfg.channels = channels;
    cfg.kbps = c.kbps;
    cfg.mode = c.mode;
    cfg.crc = c.crc;
    cfg.scfsi = c.scfsi;
    r.stream = zeltest::EncodeMp3(r.in, cfg, &r.report);
    const std::vector<uint8_t>& stream = r.stream;
    const zeltest::Mp3EncodeReport& rep = r.report;
    EXPECT_EQ(rep.firstError, 0) << c.name << " at " << rep.errorAt;
    EXPECT_TRUE(rep.reservoirOk) << c.name;
    EXPECT_TRUE(rep.hufSizeOk) << c.name;
    EXPECT_TRUE(rep.mainDataFits) << c.name;
    EXPECT_LE(rep.maxPart23, 4095) << c.name;
    EXPECT_LE(rep.maxGlobalGain, 255) << c.name;
    CheckSyntax(stream, rep, channels, c.name);
    const std::vector<zeltest::Mpg123Frame> frames = zeltest::Mpg123Frames(stream);
    EXPECT_EQ(static_cast<int>(frames.size()), rep.frames) << c.name;
    r.out = zeltest::Mpg123DecodePcm(stream, &r.channels);
    EXPECT_EQ(r.channels, channels) << c.name;
    EXPECT_EQ(r.out.size(), static_cast<size_t>(rep.frames) * 1152 * channels) << c.name;
    return r;
}

TEST(Mp3Encoder, StreamsDecodeFrameByFrame) {
    const Case cases[] = {
        {"tone mono 44.1k 128", Mp3Signal::kSine, 44100, 128, 3},
        {"noise stereo 44.1k 128", Mp3Signal::kNoise, 44100, 128, 0},
        {"chirp joint 48k 96", Mp3Signal::kChirp, 48000, 96, 1},
        {"clicks joint 44.1k 128", Mp3Signal::kClicks, 44100, 128, 1},
        {"same channels joint 44.1k 64", Mp3Signal::kSameChannels, 44100, 64, 1},
        {"opposite channels joint 32k 96", Mp3Signal::kOppositeChannels, 32000, 96, 1},
        {"one silent joint 44.1k 96", Mp3Signal::kOneSilent, 44100, 96, 1},
        {"noise joint 48k 32", Mp3Signal::kNoise, 48000, 32, 1},
        {"noise joint 44.1k 320", Mp3Signal::kNoise, 44100, 320, 1},
        {"noise mono 32k 320", Mp3Signal::kNoise, 32000, 320, 3},
        {"tone stereo crc 44.1k 128", Mp3Signal::kSine, 44100, 128, 0, true},
        {"chirp stereo scfsi 44.1k 128", Mp3Signal::kChirp, 44100, 128, 0, false, true},
    };
    for (const Case& c : cases) {
        const Result r = EncodeAndDecode(c);
        if (HasFailure()) return;
        // The decoder assembled from the exports agrees with libmpg123 on the stream.
        zeltest::ExpectMp3FullAccuracy(r.stream, c.name);
        if (HasFailure()) return;
    }
}

TEST(Mp3Encoder, EveryBitrateAndRate) {
    const int kbps[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const int rates[] = {32000, 44100, 48000};
    int n = 0;
    for (const int rate : rates) {
        for (const int b : kbps) {
            const Mp3Signal sig = n % 3 == 0 ? Mp3Signal::kChirp : n % 3 == 1 ? Mp3Signal::kNoise : Mp3Signal::kClicks;
            const std::string name = std::to_string(rate) + " Hz " + std::to_string(b) + " kb/s";
            Case c{name.c_str(), sig, rate, b, n % 4 == 3 ? 3 : 1};
            c.scfsi = n % 2 == 0;
            c.crc = n % 5 == 0;
            ++n;
            const Result r = EncodeAndDecode(c);
            if (HasFailure()) return;
        }
    }
}

TEST(Mp3Encoder, ToneAndStereoSnr) {
    const std::vector<int16_t> tone1k = Tone1k(44100, 1);
    const Result tone = EncodeAndDecode({"1 kHz tone mono 44.1k 128", Mp3Signal::kSine, 44100, 128, 3}, &tone1k);
    const double toneSnr = AlignedSnr(tone.in, tone.out, 1, 0);
    const Result tone320 = EncodeAndDecode({"1 kHz tone mono 44.1k 320", Mp3Signal::kSine, 44100, 320, 3}, &tone1k);
    const double tone320Snr = AlignedSnr(tone320.in, tone320.out, 1, 0);
    const Result joint = EncodeAndDecode({"chirp joint 96", Mp3Signal::kChirp, 44100, 96, 1});
    const double jl = AlignedSnr(joint.in, joint.out, 2, 0), jr = AlignedSnr(joint.in, joint.out, 2, 1);
    const Result plain = EncodeAndDecode({"chirp stereo 128", Mp3Signal::kChirp, 44100, 128, 0});
    const Result reuse = EncodeAndDecode({"chirp stereo scfsi 128", Mp3Signal::kChirp, 44100, 128, 0, false, true});
    const double pl = AlignedSnr(plain.in, plain.out, 2, 0), rl = AlignedSnr(reuse.in, reuse.out, 2, 0);
    std::printf("SNR: 1 kHz tone %.2f dB (level fitted %.2f); joint chirp %.2f / %.2f dB (ms %d, intensity %d frames); chirp 128 %.2f, "
                "with scfsi %.2f dB (%d groups)\n",
                toneSnr, AlignedSnr(tone.in, tone.out, 1, 0, true), jl, jr, joint.report.msFrames, joint.report.intensityFrames, pl, rl,
                reuse.report.scfsiGroups);
    // A silent right channel under intensity stereo stays silent: no band of the left moves in.
    const Result silent = EncodeAndDecode({"one silent joint 96", Mp3Signal::kOneSilent, 44100, 96, 1});
    double left = 0, right = 0;
    for (size_t i = 0; i + 1 < silent.out.size(); i += 2) {
        left += static_cast<double>(silent.out[i]) * silent.out[i];
        right += static_cast<double>(silent.out[i + 1]) * silent.out[i + 1];
    }
    const double leak = 10 * std::log10(std::max(right, 1.0) / left);
    std::printf("1 kHz tone at 320 kb/s: %.2f dB\n", tone320Snr);
    std::printf("one silent channel: right/left energy %.1f dB (intensity %d frames)\n", leak, silent.report.intensityFrames);

    // The peer on the same PCM (lame, decoded by libmpg123), for the record.
    const auto lameSnr = [](const std::vector<int16_t>& in, int kbps, char mode, int channels, int ch) {
        const std::vector<uint8_t> stream = zeltest::LameEncodePcm(in, 44100, channels, mode, kbps);
        int decodedChannels = 0;
        const std::vector<int16_t> out = zeltest::Mpg123DecodePcm(stream, &decodedChannels);
        return AlignedSnr(in, out, channels, ch, true);
    };
    std::printf("lame (level fitted): 1 kHz tone %.2f dB (%.2f dB at 320 kb/s); joint chirp 96 %.2f / %.2f dB; "
                "chirp stereo 128 %.2f dB\n",
                lameSnr(tone.in, 128, 'm', 1, 0), lameSnr(tone.in, 320, 'm', 1, 0), lameSnr(joint.in, 96, 'j', 2, 0),
                lameSnr(joint.in, 96, 'j', 2, 1), lameSnr(plain.in, 128, 's', 2, 0));

    // Measured once (57.0, 29.7 / 27.2, 37.6 and 33.7 dB; 64.0 dB at 320 kb/s), pinned with a small margin.
    EXPECT_GT(toneSnr, 56.5);
    EXPECT_GT(tone320Snr, 63.5);
    EXPECT_GT(jl, 29.0);
    EXPECT_GT(jr, 26.5);
    EXPECT_GT(pl, 37.0);
    EXPECT_GT(rl, 33.0);
    EXPECT_GT(rl, pl - 5);
    EXPECT_GT(joint.report.intensityFrames, 0);
    EXPECT_LT(leak, -60);
}

// Where the frames' bits go, summed over the stream: every frame bit is coded or held by the
// reservoir (whose one fill, up to 4088 bits, is the rest of a one-second stream), but the 2 bits
// by which a padded mono frame at 320 kb/s exceeds two 4095-bit part2_3_length fields. The padding
// is small, but for the tone at 320 kb/s: the search stops at the step where its largest values
// reach the escape range (8191), and the bits it cannot use pad.
TEST(Mp3Encoder, FrameBitsGoIntoCodedData) {
    const std::vector<int16_t> tone1k = Tone1k(44100, 1);
    struct Row {
        Case c;
        const std::vector<int16_t>* pcm;
        double minCoded, maxPadding;  // shares of the frames' bits
    };
    // Measured once: 96.1, 95.3, 96.3, 98.5 and 77.8 % coded; 0.65, 0.15, 0.31, 1.46 and 22.2 %
    // padding.
    const Row rows[] = {
        {{"1 kHz tone mono 128", Mp3Signal::kSine, 44100, 128, 3}, &tone1k, 0.94, 0.02},
        {{"chirp joint 96", Mp3Signal::kChirp, 44100, 96, 1}, nullptr, 0.94, 0.02},
        {{"chirp stereo 128", Mp3Signal::kChirp, 44100, 128, 0}, nullptr, 0.94, 0.02},
        {{"noise joint 320", Mp3Signal::kNoise, 44100, 320, 1}, nullptr, 0.97, 0.02},
        {{"1 kHz tone mono 320", Mp3Signal::kSine, 44100, 320, 3}, &tone1k, 0.76, 0.24},
    };
    for (const Row& row : rows) {
        const Result r = EncodeAndDecode(row.c, row.pcm);
        if (HasFailure()) return;
        double mean = 0, part23 = 0, sf = 0, code = 0, stuffing = 0;
        int unused = 0;
        for (const zeltest::Mp3FrameBits& b : r.report.bits) {
            mean += b.meanBits, part23 += b.part23, sf += b.scaleFactorBits, code += b.codeBits;
            stuffing += b.stuffing, unused += b.Unused();
        }
        std::printf("%s, shares of the frames' bits: part2_3 %.1f %% (scale factors %.1f %%, Huffman codes %.1f %%, "
                    "padding %.2f %%), reservoir at the end %d bits, unused %d bits\n",
                    row.c.name, 100 * part23 / mean, 100 * sf / mean, 100 * code / mean, 100 * stuffing / mean,
                    r.report.bits.back().heldAfter, unused);
        EXPECT_LE(unused, 2 * r.report.frames) << row.c.name;
        EXPECT_GT((sf + code) / mean, row.minCoded) << row.c.name;
        EXPECT_LT(stuffing / mean, row.maxPadding) << row.c.name;
    }
}

}  // namespace
