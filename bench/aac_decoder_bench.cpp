// The AAC decoder assembled from the exports (tests/aac_decoder, 16-bit planar output) against
// libfaad (16-bit interleaved) and FFmpeg's aac (float planar, fltp) and aac_fixed (32-bit planar,
// s32p) through libavcodec (also with FFmpeg's kernels limited to SSSE3, bench/ffmpeg_peer.h), on
// the same in-memory ADTS frames, split before timing; no peer output is converted. The streams: 10 s of stereo at 44.1 kHz and 128 kb/s made by ffmpeg when the
// benchmark runs, once with noise substitution off (the speed figure: every decoder computes the
// same output) and once with ffmpeg's default noise substitution (the stream of the decoder
// checksums; its noise bands differ between decoders by design). One iteration decodes the whole
// stream with each decoder, from a fresh decoder. A peer missing at run time skips with a message.
#include <benchmark/benchmark.h>
#include <neaacdec.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/paired_timing.h"
#include "tests/aac_decoder/aac_fixtures.h"
#include "tests/aac_decoder/aac_test_decoder.h"
#ifdef ZELAC_BENCH_FFMPEG
#include "bench/ffmpeg_peer.h"
#endif

namespace {

struct AacStream {
    std::vector<uint8_t> adts;
    std::vector<zeltest::AdtsFrameSpan> frames;
};

// The stream with or without noise substitution, made once; null when ffmpeg fails.
const AacStream* Stream(bool pns) {
    static std::map<bool, AacStream> streams;
    auto it = streams.find(pns);
    if (it == streams.end()) {
        zeltest::AacFixtureSpec spec{"bench", 44100, 2, 128000, 10.0, false, {}, 21};
        if (!pns) spec.ffmpegArgs = {"-aac_pns", "0"};
        AacStream s;
        if (!zeltest::EncodeAdts(spec, zeltest::MakeFixtureSignal(spec), &s.adts)) s.adts.clear();
        s.frames = zeltest::SplitAdtsStream(s.adts.data(), s.adts.size());
        it = streams.emplace(pns, std::move(s)).first;
    }
    return it->second.frames.empty() ? nullptr : &it->second;
}

enum class Peer { kFaad, kFfmpegAac, kFfmpegAacFixed, kFfmpegAacSsse3, kFfmpegAacFixedSsse3 };

void AacDecoderAgainstPeer(benchmark::State& state, bool pns, Peer peer) {
    const AacStream* s = Stream(pns);
    if (s == nullptr) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    const std::vector<uint8_t>& adts = s->adts;
    const std::vector<zeltest::AdtsFrameSpan>& frames = s->frames;
    int64_t checksum = 0;
    auto ours = [&] {
        zeltest::AacTestDecoder decoder;
        std::vector<std::vector<int16_t>> pcm;
        for (const auto& f : frames) {
            if (decoder.DecodeFrame(adts.data() + f.offset, f.size, &pcm) == StatusOk) checksum += pcm[0][7];
        }
    };
    if (peer == Peer::kFaad) {
        std::vector<uint8_t> padded(adts);
        padded.resize(adts.size() + 64, 0);
        state.SetLabel("libfaad, s16 interleaved");
        zelbench::TimeAgainstPeer(state, 1, ours, [&] {
            NeAACDecHandle h = NeAACDecOpen();
            NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(h);
            cfg->outputFormat = FAAD_FMT_16BIT;
            NeAACDecSetConfiguration(h, cfg);
            unsigned long rate = 0;
            unsigned char channels = 0;
            NeAACDecInit(h, padded.data(), static_cast<unsigned long>(adts.size()), &rate, &channels);
            for (const auto& f : frames) {
                NeAACDecFrameInfo info{};
                const void* pcm = NeAACDecDecode(h, &info, padded.data() + f.offset, static_cast<unsigned long>(f.size));
                benchmark::DoNotOptimize(pcm);
            }
            NeAACDecClose(h);
        });
    } else {
#ifdef ZELAC_BENCH_FFMPEG
        const bool ssse3 = peer == Peer::kFfmpegAacSsse3 || peer == Peer::kFfmpegAacFixedSsse3;
        const char* name = peer == Peer::kFfmpegAac || peer == Peer::kFfmpegAacSsse3 ? "aac" : "aac_fixed";
        std::vector<std::pair<size_t, size_t>> spans;
        for (const auto& f : frames) spans.emplace_back(f.offset, f.size);
        zelbench::TimeAgainstFfmpeg(state, name, ssse3, adts.data(), spans, ours);
#else
        state.SkipWithError("built without libavcodec (install libavcodec-dev, libavutil-dev)");
        return;
#endif
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["frames"] = static_cast<double>(frames.size());
}

}  // namespace

BENCHMARK_CAPTURE(AacDecoderAgainstPeer, no_pns/faad, false, Peer::kFaad)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AacDecoderAgainstPeer, no_pns/ffmpeg_aac, false, Peer::kFfmpegAac)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AacDecoderAgainstPeer, no_pns/ffmpeg_aac_fixed, false, Peer::kFfmpegAacFixed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AacDecoderAgainstPeer, no_pns/ffmpeg_aac_ssse3, false, Peer::kFfmpegAacSsse3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AacDecoderAgainstPeer, no_pns/ffmpeg_aac_fixed_ssse3, false, Peer::kFfmpegAacFixedSsse3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AacDecoderAgainstPeer, pns/faad, true, Peer::kFaad)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AacDecoderAgainstPeer, pns/ffmpeg_aac, true, Peer::kFfmpegAac)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AacDecoderAgainstPeer, pns/ffmpeg_aac_fixed, true, Peer::kFfmpegAacFixed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
