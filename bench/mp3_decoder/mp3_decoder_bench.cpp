// The Layer III test decoder's back ends against libmpg123 decoding the same stream in the same
// process at the same output format (16-bit for the fixed back end, float for the float one).
// The stream (2 s of a sox chirp, lame 128 kb/s joint stereo) is made once at start-up.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/paired_timing.h"
#include "tests/common/mp3_streams.h"
#include "tests/mp3_decoder/mp3_reference.h"
#include "tests/mp3_decoder/mp3_test_decoder.h"

namespace {

struct Fixture {
    std::vector<uint8_t> stream;
    std::vector<zeltest::Mp3FrameView> frames;
    std::vector<std::vector<uint8_t>> mainData;
    Fixture() {
        zeltest::Mp3Encoding e;
        e.signal = zeltest::Mp3Signal::kChirp;
        e.seconds = 2.0;
        stream = zeltest::MakeMp3Stream(e);
        frames = zeltest::SplitMp3Frames(stream);
        mainData = zeltest::AssembleMainData(stream, frames);
    }
};

const Fixture& Stream() {
    static const Fixture f;
    return f;
}

void DecoderAgainstMpg123(benchmark::State& state, zeltest::Mp3Backend backend) {
    const Fixture& f = Stream();
    zeltest::Mpg123Session peer(backend == zeltest::Mp3Backend::kFloat);
    std::vector<unsigned char> buffer(1 << 20);
    std::string error;
    {
        zeltest::Mp3TestDecoder probe(backend);
        zeltest::Mp3Pcm out;
        if (f.frames.empty() || !probe.Decode(f.stream, f.frames, f.mainData, &out, &error)) {
            state.SkipWithError(("decoder unavailable: " + error).c_str());
            return;
        }
    }
    zelbench::TimeAgainstPeer(
        state, 1,
        [&] {
            zeltest::Mp3TestDecoder decoder(backend);
            zeltest::Mp3Pcm out;
            decoder.Decode(f.stream, f.frames, f.mainData, &out, &error);
            benchmark::DoNotOptimize(out.pcm16.data());
            benchmark::DoNotOptimize(out.pcm.data());
        },
        [&] { benchmark::DoNotOptimize(peer.DecodeAll(f.stream, &buffer)); });
}

BENCHMARK_CAPTURE(DecoderAgainstMpg123, fixed_16bit, zeltest::Mp3Backend::kFixed)->UseManualTime();
BENCHMARK_CAPTURE(DecoderAgainstMpg123, float_32f, zeltest::Mp3Backend::kFloat)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
