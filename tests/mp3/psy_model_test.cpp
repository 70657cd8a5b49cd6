// The psychoacoustic model export on sox signals: block-type sequences on click trains, tone and
// noise ratios, the mid/side and intensity decisions across bit rates, the one-granule delay of
// ratios and PE, read bounds at guard pages, argument checks and repeatability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "tests/common/guarded_buffer.h"
#include "tests/common/mp3_streams.h"
#include "tests/common/run_tool.h"
#include "zelac.h"

namespace {

using zeltest::Mp3Signal;

constexpr int kWorkBytes = 25152;

// The 16-bit samples of a sox signal (interleaved), from the WAV's data chunk.
std::vector<int16_t> SoxPcm(Mp3Signal signal, int rate, int channels, double seconds) {
    zeltest::TempDir dir;
    zeltest::Mp3Encoding e;
    e.signal = signal;
    e.rate = rate;
    e.channels = channels;
    e.seconds = seconds;
    const std::vector<unsigned char> wav =
        zeltest::ReadFileBytes(zeltest::MakeSignalWav(dir, e, "s.wav"));
    for (size_t at = 12; at + 8 <= wav.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &wav[at + 4], 4);
        if (std::memcmp(&wav[at], "data", 4) == 0) {
            std::vector<int16_t> pcm(std::min<size_t>(size, wav.size() - at - 8) / 2);
            std::memcpy(pcm.data(), &wav[at + 8], pcm.size() * 2);
            return pcm;
        }
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk";
    return {};
}

// One encoder stream through the model: frames of nGr x 576 samples.
struct Model {
    FrameHeader_MP3 h{};
    PsyModelState_MP3 state{};
    std::vector<uint8_t> work = std::vector<uint8_t>(kWorkBytes + 8, 0xCD);
    int workOffset = 0;
    int nch = 2;

    Model(int id, int sf, int mode, int bitrate) {
        h.ID = id;
        h.layer = 1;
        h.sampling_frequency = sf;
        h.mode = mode;
        h.bitrate_index = bitrate;
        nch = mode == 3 ? 1 : 2;
    }
    int Granules() const { return h.ID == 1 ? 2 : 1; }

    struct Out {
        PsyGranuleResult_MP3 result[4];
        GranuleSideInfo_MP3 si[4];
        int32_t bound[6];
        int32_t modeExtension;
    };
    Out Call(const int16_t* pcm) {
        Out o;
        std::memset(&o, 0x55, sizeof o);
        EXPECT_EQ(zelsPsychoacousticModelTwo_MP3_16s(pcm, o.result, o.bound, o.si, &h, &state, 0,
                                                     work.data() + workOffset),
                  StatusOk);
        o.modeExtension = h.mode_extension;
        return o;
    }
    // Every frame that fits the signal (each call reads 576 (nGr - 1) + 1024 frames).
    std::vector<Out> Run(const std::vector<int16_t>& pcm) {
        std::vector<Out> outs;
        const size_t step = 576 * Granules() * nch, need = (576 * (Granules() - 1) + 1024) * nch;
        for (size_t at = 0; at + need <= pcm.size(); at += step) outs.push_back(Call(&pcm[at]));
        return outs;
    }
};

// Block types per granule and channel over a run.
std::vector<std::vector<int>> BlockTypes(const std::vector<Model::Out>& outs, int nGr, int nch) {
    std::vector<std::vector<int>> t(nch);
    for (const auto& o : outs)
        for (int g = 0; g < nGr; ++g)
            for (int ch = 0; ch < nch; ++ch) t[ch].push_back(o.si[g * nch + ch].block_type);
    return t;
}

TEST(PsyModel, ClickTrainsSwitchBlocksInBothChannels) {
    const std::vector<int16_t> pcm = SoxPcm(Mp3Signal::kClicks, 44100, 2, 1.5);
    Model m(1, 0, 0, 10);
    const std::vector<Model::Out> outs = m.Run(pcm);
    const auto types = BlockTypes(outs, 2, 2);
    EXPECT_EQ(types[0], types[1]);
    int seen[4] = {};
    for (size_t i = 0; i < types[0].size(); ++i) {
        const int t = types[0][i];
        ++seen[t];
        const int prev = i ? types[0][i - 1] : 0;
        // The legal sequence: a start block is followed by a short one, a short block by a short
        // or a stop block; long and stop blocks by a long or a start block.
        if (prev == 1) {
            EXPECT_EQ(t, 2) << i;
        }
        if (prev == 2) {
            EXPECT_TRUE(t == 2 || t == 3) << i;
        }
        if (prev == 0 || prev == 3) {
            EXPECT_TRUE(t == 0 || t == 1) << i;
        }
        const GranuleSideInfo_MP3& si = outs[i / 2].si[2 * (i % 2)];
        EXPECT_EQ(si.window_switching_flag, t != 0);
        EXPECT_EQ(si.mixed_block_flag, 0);
    }
    for (int t = 0; t < 4; ++t) EXPECT_GT(seen[t], 0) << t;
    EXPECT_GT(seen[0], seen[2]);
}

// A tone is masked less than noise: in the band that holds the 440 Hz tone (band 2, lines 8..11
// at 44.1 kHz) its ratio (threshold / energy) lies well below that of white noise.
TEST(PsyModel, ToneRatiosBelowNoiseRatios) {
    auto meanRatio = [](Mp3Signal s) {
        Model m(1, 0, 3, 10);
        const std::vector<Model::Out> outs = m.Run(SoxPcm(s, 44100, 1, 1.0));
        double sum = 0;
        int count = 0;
        for (size_t f = 4; f < outs.size(); ++f)
            for (int g = 0; g < 2; ++g) {
                EXPECT_EQ(outs[f].si[g].block_type, 0);
                sum += std::log(std::max(1, outs[f].result[g].ratio[2]) / 2147483648.0);
                ++count;
            }
        return sum / count;
    };
    const double tone = meanRatio(Mp3Signal::kSine), noise = meanRatio(Mp3Signal::kNoise);
    EXPECT_LT(tone, noise - 1.0) << tone << " " << noise;  // natural logs
}

// Mid/side for L = R in joint stereo; refused when the channels' block types differ; never
// without joint stereo. Intensity and its start bands follow nch and the bit rate alone.
TEST(PsyModel, StereoDecisions) {
    const std::vector<int16_t> same = SoxPcm(Mp3Signal::kSameChannels, 48000, 2, 0.5);
    Model joint(1, 1, 1, 11);
    const std::vector<Model::Out> outs = joint.Run(same);
    ASSERT_GT(outs.size(), 3u);
    for (size_t f = 1; f < outs.size(); ++f) EXPECT_EQ(outs[f].modeExtension, 2) << f;

    Model split(1, 1, 1, 11);
    split.Call(&same[0]);
    split.state.block[0].pendingBlockType = 0;
    split.state.block[1].pendingBlockType = 2;
    const Model::Out o = split.Call(&same[2 * 1152]);
    EXPECT_NE(o.si[0].block_type, o.si[1].block_type);
    EXPECT_EQ(o.modeExtension, 0);

    Model plain(1, 1, 0, 11);
    for (const Model::Out& p : plain.Run(same)) EXPECT_EQ(p.modeExtension & 2, 0);

    const int32_t table[6][3] = {{6, 6, 7},    {8, 8, 8},    {10, 10, 10},
                                 {13, 12, 13}, {15, 15, 16}, {18, 18, 18}};
    const std::vector<int16_t> clicks = SoxPcm(Mp3Signal::kClicks, 32000, 2, 0.6);
    for (int bitrate = 0; bitrate < 15; ++bitrate) {
        SCOPED_TRACE(bitrate);
        Model m(1, 2, 0, bitrate);
        for (const Model::Out& p : m.Run(clicks)) {
            EXPECT_EQ(p.modeExtension, bitrate < 9 ? 1 : 0);
            for (int g = 0; g < 2; ++g) {
                const bool shortBlock = p.si[2 * g].block_type == 2;
                if (bitrate >= 9) {
                    EXPECT_EQ(p.bound[3 * g], 0x55555555);
                } else if (shortBlock) {
                    for (int w = 0; w < 3; ++w)
                        EXPECT_EQ(p.bound[3 * g + w], table[std::max(0, bitrate - 6)][2]);
                } else {
                    EXPECT_EQ(p.bound[3 * g], table[std::max(0, bitrate - 3)][2]);
                    EXPECT_EQ(p.bound[3 * g + 1], 0x55555555);
                }
            }
        }
    }
    Model mono(1, 0, 3, 5);
    const Model::Out mo = mono.Call(SoxPcm(Mp3Signal::kSine, 44100, 1, 0.2).data());
    EXPECT_EQ(mo.modeExtension, 0);
    EXPECT_EQ(mo.bound[0], 0x55555555);
    EXPECT_EQ(mo.result[2].pe, 0x55555555);  // only channel 0 records
}

// Ratios and PE come one granule late: an ID 1 run (two granules per call) reports granule by
// granule what an ID 0 run (one per call) on the same samples reports, starting with zeros.
TEST(PsyModel, ResultsArriveOneGranuleLate) {
    const std::vector<int16_t> pcm = SoxPcm(Mp3Signal::kChirp, 44100, 1, 1.0);
    Model two(1, 0, 3, 10), one(0, 0, 3, 10);
    const std::vector<Model::Out> a = two.Run(pcm), b = one.Run(pcm);
    ASSERT_GE(b.size(), 2 * a.size() - 1);
    for (int k = 0; k < 36; ++k) EXPECT_EQ(b[0].result[0].ratio[k], 0);
    EXPECT_EQ(b[0].result[0].pe, 0);
    int nonzero = 0;
    for (size_t i = 0; i < 2 * a.size(); ++i) {
        const PsyGranuleResult_MP3& x = a[i / 2].result[i % 2];
        const PsyGranuleResult_MP3& y = b[i].result[0];
        EXPECT_EQ(std::memcmp(x.ratio, y.ratio, sizeof x.ratio), 0) << i;
        EXPECT_EQ(x.pe, y.pe) << i;
        EXPECT_EQ(a[i / 2].si[i % 2].block_type, b[i].si[0].block_type) << i;
        nonzero += x.pe != 0;
    }
    EXPECT_GT(nonzero, 10);
}

// A call reads 1600 frames (ID 1) or 1024 (ID 0) and no more; the work buffer's 25152 bytes
// suffice. Both end at an unreadable page; a work buffer at 4 mod 8 gives the same results; two
// runs from zeroed states agree.
TEST(PsyModel, ReadBoundsWorkBufferAndRepeatability) {
    const std::vector<int16_t> pcm = SoxPcm(Mp3Signal::kNoise, 44100, 2, 0.2);
    for (int id : {1, 0}) {
        const size_t frames = id == 1 ? 1600 : 1024;
        const std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(pcm.data()),
                                         reinterpret_cast<const uint8_t*>(pcm.data() + 2 * frames));
        zeltest::GuardedBuffer src(bytes, zeltest::GuardedBuffer::kEndAtGuard);
        zeltest::GuardedBuffer work(std::vector<uint8_t>(kWorkBytes, 0),
                                    zeltest::GuardedBuffer::kEndAtGuard);
        Model a(id, 0, 1, 8), b(id, 0, 1, 8);
        b.workOffset = 4;
        PsyGranuleResult_MP3 res[4];
        GranuleSideInfo_MP3 si[4];
        int32_t bound[6];
        for (int call = 0; call < 3; ++call) {
            ASSERT_EQ(
                zelsPsychoacousticModelTwo_MP3_16s(reinterpret_cast<const int16_t*>(src.data()),
                                                   res, bound, si, &a.h, &a.state, 0, work.data()),
                StatusOk);
            const Model::Out o = b.Call(reinterpret_cast<const int16_t*>(src.data()));
            EXPECT_EQ(std::memcmp(res, o.result, sizeof(PsyGranuleResult_MP3) * 2 * (id + 1)), 0);
            EXPECT_EQ(std::memcmp(&a.state, &b.state, sizeof a.state), 0);
        }
    }
}

// Checks: the seven pointers in order, then sampling_frequency and mode; nothing written.
TEST(PsyModel, ChecksWriteNothing) {
    std::vector<int16_t> pcm(3200, 100);
    std::vector<uint8_t> work(kWorkBytes);
    PsyGranuleResult_MP3 res[4];
    GranuleSideInfo_MP3 si[4];
    int32_t bound[6];
    PsyModelState_MP3 state{};
    FrameHeader_MP3 h{};
    h.ID = 1;
    h.mode = 1;
    h.mode_extension = 3;
    std::memset(res, 0x11, sizeof res);
    std::memset(si, 0x22, sizeof si);
    std::memset(bound, 0x33, sizeof bound);
    const std::vector<uint8_t> r0(reinterpret_cast<uint8_t*>(res),
                                  reinterpret_cast<uint8_t*>(res + 4));
    for (int nullAt = 0; nullAt < 7; ++nullAt) {
        EXPECT_EQ(zelsPsychoacousticModelTwo_MP3_16s(
                      nullAt == 0 ? nullptr : pcm.data(), nullAt == 3 ? nullptr : res,
                      nullAt == 6 ? nullptr : bound, nullAt == 2 ? nullptr : si,
                      nullAt == 1 ? nullptr : &h, nullAt == 4 ? nullptr : &state, 0,
                      nullAt == 5 ? nullptr : work.data()),
                  StatusNullPointer);
    }
    for (auto [sf, mode] : {std::pair{3, 1}, std::pair{-1, 0}, std::pair{0, 4}, std::pair{1, -2}}) {
        h.sampling_frequency = sf;
        h.mode = mode;
        EXPECT_EQ(zelsPsychoacousticModelTwo_MP3_16s(pcm.data(), res, bound, si, &h, &state, 0,
                                                     work.data()),
                  StatusBadFrameHeader);
    }
    EXPECT_EQ(std::memcmp(res, r0.data(), r0.size()), 0);
    EXPECT_EQ(si[0].block_type, 0x22222222);
    EXPECT_EQ(bound[0], 0x33333333);
    EXPECT_EQ(h.mode_extension, 3);
    const PsyModelState_MP3 zero{};
    EXPECT_EQ(std::memcmp(&state, &zero, sizeof state), 0);
}

// Full-scale input (square waves at the 16-bit limits, opposite in the two channels, and a
// channel stuck at -32768) stays in range: every ratio in [0, 2^31 - 1], PE not negative, legal
// block types; the sanitizer build checks the arithmetic for overflow.
TEST(PsyModel, FullScaleInput) {
    std::vector<int16_t> pcm(2 * 1600 * 4);
    for (size_t n = 0; n < pcm.size() / 2; ++n) {
        const int16_t v = (n / 37) % 2 ? 32767 : -32768;
        pcm[2 * n] = v;
        pcm[2 * n + 1] = n < 3000 ? static_cast<int16_t>(-1 - v) : int16_t{-32768};
    }
    for (int mode : {1, 0}) {
        Model m(1, 1, mode, 8);
        for (const Model::Out& o : m.Run(pcm))
            for (int i = 0; i < 4; ++i) {
                EXPECT_GE(o.result[i].pe, 0);
                EXPECT_GE(o.si[i].block_type, 0);
                EXPECT_LE(o.si[i].block_type, 3);
                for (int k = 0; k < 36; ++k) EXPECT_GE(o.result[i].ratio[k], 0) << k;
            }
    }
}

}  // namespace
