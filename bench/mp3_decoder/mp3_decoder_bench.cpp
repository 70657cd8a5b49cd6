// The Layer III test decoder's back ends against peer decoders on the same stream in the same
// process, each pair timed in the same run: the fixed back end (16-bit interleaved output)
// against libmpg123's default decoder and its SSE decoder x86-64 at 16-bit output and FFmpeg's
// fixed-point mp3 decoder (16-bit planar, s16p); the float back end (float interleaved) against
// the same libmpg123 decoders at float output and FFmpeg's mp3float (float planar, fltp); FFmpeg
// also with its kernels limited to SSSE3 (bench/ffmpeg_peer.h). No peer output is converted. Ours gets its frames split and main data assembled before timing;
// libmpg123 parses the fed stream itself; FFmpeg gets one packet per frame, made before timing.
// The streams (2 s of sox chirp, clicks and noise, lame 128 kb/s joint stereo) are made once.
// A peer missing at run time (libmpg123 without x86-64, a build without libavcodec, FFmpeg
// without the decoder) skips its benchmark with a message.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bench/paired_timing.h"
#include "tests/common/mp3_streams.h"
#include "tests/mp3_decoder/mp3_reference.h"
#include "tests/mp3_decoder/mp3_test_decoder.h"
#ifdef ZELAC_BENCH_FFMPEG
#include "bench/ffmpeg_peer.h"
#endif

namespace {

using zeltest::Mp3Backend;
using zeltest::Mp3Signal;

struct Fixture : zeltest::PreparedMp3Stream {
    explicit Fixture(Mp3Signal signal) : PreparedMp3Stream(Prepare(signal)) {}
    static zeltest::PreparedMp3Stream Prepare(Mp3Signal signal) {
        zeltest::Mp3Encoding e;
        e.signal = signal;
        e.seconds = 2.0;
        return zeltest::MakePreparedMp3Stream(e);
    }
};

const Fixture& Stream(Mp3Signal signal) {
    static std::map<Mp3Signal, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[signal];
    if (!f) f = std::make_unique<Fixture>(signal);
    return *f;
}

enum class PeerKind { kMpg123, kFfmpeg };

struct Peer {
    PeerKind kind;
    const char* name;    // libmpg123 decoder (null: its default) or libavcodec decoder
    bool ssse3 = false;  // FFmpeg with its kernels limited to SSSE3
};

// Ours once, outside the timing; false (benchmark skipped) when it fails.
bool Probe(benchmark::State& state, const Fixture& f, Mp3Backend backend, size_t* samples) {
    zeltest::Mp3TestDecoder probe(backend);
    zeltest::Mp3Pcm out;
    std::string error;
    if (f.frames.empty() || !probe.Decode(f.stream, f.frames, f.mainData, &out, &error)) {
        state.SkipWithError(("decoder unavailable: " + error).c_str());
        return false;
    }
    *samples = (backend == Mp3Backend::kFixed ? out.pcm16.size() : out.pcm.size()) /
               static_cast<size_t>(out.channels);
    return true;
}

void DecoderAgainstPeer(benchmark::State& state, Mp3Signal signal, Mp3Backend backend, Peer peer) {
    const Fixture& f = Stream(signal);
    size_t samples = 0;
    if (!Probe(state, f, backend, &samples)) return;
    std::string error;
    auto ours = [&] {
        zeltest::Mp3TestDecoder decoder(backend);
        zeltest::Mp3Pcm out;
        decoder.Decode(f.stream, f.frames, f.mainData, &out, &error);
        benchmark::DoNotOptimize(out.pcm16.data());
        benchmark::DoNotOptimize(out.pcm.data());
    };
    const bool isFloat = backend == Mp3Backend::kFloat;
    if (peer.kind == PeerKind::kMpg123) {
        zeltest::Mpg123Session session(isFloat, peer.name);
        if (session.handle == nullptr) {
            state.SkipWithError((std::string("libmpg123 has no decoder ") + peer.name).c_str());
            return;
        }
        std::vector<unsigned char> buffer(1 << 20);
        const size_t bytes = session.DecodeAll(f.stream, &buffer);
        state.SetLabel("libmpg123 " + session.decoder + (isFloat ? ", f32 interleaved" : ", s16 interleaved"));
        state.counters["peer_samples"] = static_cast<double>(bytes / (isFloat ? 8 : 4));
        zelbench::TimeAgainstPeer(state, 1, ours,
                                  [&] { benchmark::DoNotOptimize(session.DecodeAll(f.stream, &buffer)); });
    } else {
#ifdef ZELAC_BENCH_FFMPEG
        std::vector<std::pair<size_t, size_t>> spans;
        for (const auto& fr : f.frames) spans.emplace_back(fr.offset, fr.length);
        zelbench::TimeAgainstFfmpeg(state, peer.name, peer.ssse3, f.stream.data(), spans, ours);
#else
        state.SkipWithError("built without libavcodec (install libavcodec-dev, libavutil-dev)");
        return;
#endif
    }
    state.counters["samples"] = static_cast<double>(samples);
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, Mp3Signal> signals[] = {
        {"chirp", Mp3Signal::kChirp}, {"clicks", Mp3Signal::kClicks}, {"noise", Mp3Signal::kNoise}};
    const std::pair<const char*, Peer> fixedPeers[] = {
        {"mpg123_default", {PeerKind::kMpg123, nullptr}},
        {"mpg123_x86-64", {PeerKind::kMpg123, "x86-64"}},
        {"ffmpeg_mp3", {PeerKind::kFfmpeg, "mp3"}},
        {"ffmpeg_mp3_ssse3", {PeerKind::kFfmpeg, "mp3", true}}};
    const std::pair<const char*, Peer> floatPeers[] = {
        {"mpg123_default", {PeerKind::kMpg123, nullptr}},
        {"mpg123_x86-64", {PeerKind::kMpg123, "x86-64"}},
        {"ffmpeg_mp3float", {PeerKind::kFfmpeg, "mp3float"}},
        {"ffmpeg_mp3float_ssse3", {PeerKind::kFfmpeg, "mp3float", true}}};
    for (const auto& s : signals) {
        for (const auto& p : fixedPeers) {
            const std::string name = std::string("Mp3Fixed16/") + s.first + "/" + p.first;
            benchmark::RegisterBenchmark(name.c_str(), DecoderAgainstPeer, s.second, Mp3Backend::kFixed, p.second)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
        for (const auto& p : floatPeers) {
            const std::string name = std::string("Mp3Float32/") + s.first + "/" + p.first;
            benchmark::RegisterBenchmark(name.c_str(), DecoderAgainstPeer, s.second, Mp3Backend::kFloat, p.second)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
