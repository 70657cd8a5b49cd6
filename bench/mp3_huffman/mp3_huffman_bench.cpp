// The Layer III Huffman decoding step alone: every granule and channel of a real lame stream
// decoded with zelsHuffmanDecode_MP3_1u32s, from the cursor after its scale factors. The streams
// (2 s of sox signals, lame joint stereo) are made once at start-up; the side information and
// scale factors are read then, so the timed loop holds nothing but the Huffman calls.
//
// Counters: ns and TSC ticks per granule and channel (the TSC runs at the nominal clock, so the
// ticks stand in for cycles on machines without a cycle counter), and the Huffman bits decoded.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/common/mp3_streams.h"
#include "tests/mp3/mp3_granule_walk.h"
#include "zelac.h"

namespace {

struct HuffmanCall {
    size_t frame;
    int32_t byte, offset, hufSize;
    FrameHeader_MP3 h;
    GranuleSideInfo_MP3 g;
};

struct Fixture {
    std::vector<std::vector<uint8_t>> mainData;  // per frame, with the walk's zero padding
    std::vector<HuffmanCall> calls;
    int64_t bits = 0;
};

Fixture MakeFixture(zeltest::Mp3Signal signal, int kbps) {
    zeltest::Mp3Encoding e;
    e.signal = signal;
    e.seconds = 2.0;
    e.cbrKbps = kbps;
    const std::vector<uint8_t> stream = zeltest::MakeMp3Stream(e);
    Fixture f;
    int8_t sf[2][40] = {};
    zeltest::ForEachMp3Granule(stream, [&](zeltest::Mp3Granule& q) {
        if (f.mainData.size() <= q.frame) f.mainData.resize(q.frame + 1);
        if (f.mainData[q.frame].empty()) f.mainData[q.frame] = *q.md;
        uint8_t* p;
        int32_t off;
        const int32_t hufSize = zeltest::UnpackMp3ScaleFactors(q, sf[q.ch], &p, &off);
        if (hufSize < 0) std::abort();
        f.calls.push_back({q.frame, static_cast<int32_t>(p - q.md->data()), off, hufSize, *q.h, *q.g});
        f.bits += hufSize;
    });
    if (f.calls.empty()) {
        std::fprintf(stderr, "no granules in the stream\n");
        std::abort();
    }
    return f;
}

void HuffmanStep(benchmark::State& state, zeltest::Mp3Signal signal) {
    static std::vector<std::pair<int64_t, Fixture>> made;
    const int kbps = static_cast<int>(state.range(0));
    const int64_t key = static_cast<int64_t>(signal) * 1000 + kbps;
    const Fixture* f = nullptr;
    for (const auto& m : made)
        if (m.first == key) f = &m.second;
    if (f == nullptr) {
        made.emplace_back(key, MakeFixture(signal, kbps));
        f = &made.back().second;
    }
    std::vector<int32_t> is(576);
    int32_t bound = 0;
    uint64_t ticks = 0;
    for (auto _ : state) {
        const uint64_t t0 = __rdtsc();
        for (const HuffmanCall& c : f->calls) {
            uint8_t* p = const_cast<uint8_t*>(f->mainData[c.frame].data()) + c.byte;
            int32_t off = c.offset;
            const ZelStatus s = zelsHuffmanDecode_MP3_1u32s(&p, &off, is.data(), &bound, &c.g, &c.h, c.hufSize);
            benchmark::DoNotOptimize(s);
            benchmark::DoNotOptimize(is.data());
        }
        ticks += __rdtsc() - t0;
        benchmark::ClobberMemory();
    }
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(f->calls.size());
    state.counters["granule_ns"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["granule_tsc"] = static_cast<double>(ticks) / calls;
    state.counters["granules"] = static_cast<double>(f->calls.size());
    state.counters["bits_per_granule"] = static_cast<double>(f->bits) / static_cast<double>(f->calls.size());
    state.SetItemsProcessed(static_cast<int64_t>(calls));
}

BENCHMARK_CAPTURE(HuffmanStep, chirp, zeltest::Mp3Signal::kChirp)->Arg(128);
BENCHMARK_CAPTURE(HuffmanStep, clicks, zeltest::Mp3Signal::kClicks)->Arg(128);
BENCHMARK_CAPTURE(HuffmanStep, noise, zeltest::Mp3Signal::kNoise)->Arg(128)->Arg(320);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
