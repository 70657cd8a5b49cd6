// The AAC decoder assembled from the exports (tests/aac_decoder) against libfaad on the same
// in-memory stream: 10 s of stereo at 44.1 kHz and 128 kb/s, made by ffmpeg when the benchmark
// runs. One iteration decodes the whole stream with each decoder, from a fresh decoder.
#include <benchmark/benchmark.h>
#include <neaacdec.h>

#include <vector>

#include "bench/paired_timing.h"
#include "tests/aac_decoder/aac_fixtures.h"
#include "tests/aac_decoder/aac_test_decoder.h"

namespace {

void AacDecoderVsFaad(benchmark::State& state) {
    zeltest::AacFixtureSpec spec{"bench", 44100, 2, 128000, 10.0, false, {}, 21};
    std::vector<uint8_t> adts;
    if (!zeltest::EncodeAdts(spec, zeltest::MakeFixtureSignal(spec), &adts)) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    const std::vector<zeltest::AdtsFrameSpan> frames = zeltest::SplitAdtsStream(adts.data(), adts.size());
    std::vector<uint8_t> padded(adts);
    padded.resize(adts.size() + 64, 0);
    int64_t checksum = 0;
    zelbench::TimeAgainstPeer(
        state, 1,
        [&] {
            zeltest::AacTestDecoder decoder;
            std::vector<std::vector<int16_t>> pcm;
            for (const auto& f : frames) {
                if (decoder.DecodeFrame(adts.data() + f.offset, f.size, &pcm) == StatusOk) checksum += pcm[0][7];
            }
        },
        [&] {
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
    benchmark::DoNotOptimize(checksum);
    state.counters["frames"] = static_cast<double>(frames.size());
}

}  // namespace

BENCHMARK(AacDecoderVsFaad)->UseManualTime()->Unit(benchmark::kMillisecond);
