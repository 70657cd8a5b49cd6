// The steps of the Layer III decode chain around the Huffman decoder, IMDCT and synthesis, each
// timed alone on the real inputs of the benchmark streams (2 s of sox chirp, clicks and noise,
// lame 128 kb/s joint stereo): the frame header and side information of every frame, the scale
// factors of every granule and channel, and the requantisation with stereo processing of every
// granule. The inputs are captured once, before timing, by decoding the streams with the exports
// in the order of the test decoder. Requantize copies each granule's quantised values back in
// before its call; RequantizeInputCopy times that copy alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/mp3_streams.h"
#include "zelac.h"

namespace {

using zeltest::Mp3Signal;

// Replays captured decoder calls so that each step can be timed without the others. Capture walks
// a stream frame by frame, saving the arguments of each scale-factor call before it runs and the
// state of each granule after Huffman decoding. Inputs keeps one Capture per signal, and the
// benchmark functions loop over its lists, so one iteration covers the whole stream. Saved cursors
// point into the Capture's own mainData, which must stay alive and unresized while they are in
// use.
struct ScaleFactorCall {
    uint8_t* cursor;
    int32_t offset;
    GranuleSideInfo_MP3 rec;
    int32_t scfsi[4];
    int32_t gr, ch;
};

struct RequantCall {
    // Channel 1 starts at index 576. In a mono stream the second half of each array stays zero.
    int32_t xr[2 * 576];
    int32_t bound[2];
    int8_t sf[2][40];
    GranuleSideInfo_MP3 si[2];
};

struct Capture {
    std::vector<uint8_t> stream;
    std::vector<zeltest::Mp3FrameView> frames;
    std::vector<std::vector<uint8_t>> mainData;  // each with 16 zero bytes after it
    std::vector<FrameHeader_MP3> headers;          // one per scale-factor or requantiser call
    std::vector<ScaleFactorCall> scaleFactors;
    // scaleFactorHeader[i] is the index in headers of the header for scaleFactors[i];
    // requantHeader does the same for requant. Frame stores one header and lets all calls of that
    // frame refer to it.
    std::vector<size_t> scaleFactorHeader;
    std::vector<RequantCall> requant;
    std::vector<size_t> requantHeader;
    bool ok = true;

    explicit Capture(Mp3Signal signal) {
        zeltest::Mp3Encoding e;
        e.signal = signal;
        e.seconds = 2.0;
        zeltest::PreparedMp3Stream p = zeltest::MakePreparedMp3Stream(e);
        stream = std::move(p.stream);
        frames = std::move(p.frames);
        mainData = std::move(p.mainData);
        // The padding must come before the first Frame call, because a resize can move the bytes
        // and leave saved cursors dangling.
        for (auto& md : mainData) md.resize(md.size() + 16, 0);
        for (size_t f = 0; f < frames.size() && ok; ++f) ok = Frame(f);
    }

    // Returns false at the first failing call, which also ends the constructor's loop. The header
    // call advances p to where the side information is read.
    bool Frame(size_t f) {
        uint8_t* p = &stream[frames[f].offset];
        FrameHeader_MP3 h{};
        GranuleSideInfo_MP3 si[4] = {};
        int32_t mdb = 0, priv = 0, scfsi[8] = {};
        if (zelsUnpackFrameHeader_MP3(&p, &h) != StatusOk ||
            zelsUnpackSideInfo_MP3(&p, si, &mdb, &priv, scfsi, &h) != StatusOk)
            return false;
        const size_t hi = headers.size();
        headers.push_back(h);
        // Mode 3 is single channel. Below, ID 1 means MPEG-1 with two granules per frame;
        // otherwise there is one.
        const int nch = h.mode == 3 ? 1 : 2;
        uint8_t* cursor = mainData[f].data();
        uint8_t* const base = cursor;
        int32_t offset = 0;
        // Declared outside the granule loop because scfsi can tell granule 1 to reuse scale
        // factors of granule 0.
        int8_t sf[2][40] = {};
        for (int gr = 0; gr < (h.ID == 1 ? 2 : 1); ++gr) {
            RequantCall rq{};
            for (int ch = 0; ch < nch; ++ch) {
                // Records are packed by channel count: granule 1, channel 0 is si[2] in stereo but
                // si[1] in mono.
                GranuleSideInfo_MP3& rec = si[gr * nch + ch];
                // Saved before the unpacker runs, since that call moves cursor and offset and
                // receives rec by pointer.
                ScaleFactorCall call{cursor, offset, rec, {}, gr, ch};
                std::memcpy(call.scfsi, scfsi + 4 * ch, sizeof call.scfsi);
                scaleFactors.push_back(call);
                scaleFactorHeader.push_back(hi);
                // Bit position in the main data: 10 bytes in with offset 3 gives 83.
                const int64_t start = 8 * (cursor - base) + offset;
                if (zelsUnpackScaleFactors_MP3_1u8s(&cursor, &offset, sf[ch], &rec, scfsi + 4 * ch, &h,
                                                    gr, ch) != StatusOk)
                    return false;
                // What the scale factors leave of part2_3_length belongs to the Huffman data. With
                // start 83, a length of 1000 and scale factors ending at bit 157, 74 bits are used
                // and 926 remain. A negative result means the scale factors overran the length.
                const int64_t hufSize = rec.part2_3_length - (8 * (cursor - base) + offset - start);
                if (hufSize < 0 ||
                    zelsHuffmanDecode_MP3_1u32s(&cursor, &offset, rq.xr + 576 * ch, &rq.bound[ch], &rec,
                                                &h, static_cast<int32_t>(hufSize)) != StatusOk)
                    return false;
                // The next channel starts where the declared length ends, wherever the Huffman
                // decoder stopped: 83 + 1000 = 1083 gives byte 135, bit 3.
                const int64_t end = start + rec.part2_3_length;
                cursor = base + end / 8;
                offset = static_cast<int32_t>(end % 8);
                rq.si[ch] = rec;
            }
            std::memcpy(rq.sf, sf, sizeof sf);
            requant.push_back(rq);
            requantHeader.push_back(hi);
        }
        return true;
    }
};

// The first call for a signal builds its Capture; later calls, including repeated runs of a
// benchmark, reuse it. A failed capture is kept too and not retried.
const Capture& Inputs(Mp3Signal signal) {
    static std::map<Mp3Signal, std::unique_ptr<Capture>> captures;
    auto& c = captures[signal];
    if (!c) c = std::make_unique<Capture>(signal);
    return *c;
}

bool Usable(benchmark::State& state, const Capture& c) {
    if (c.ok && !c.frames.empty()) return true;
    state.SkipWithError("the stream could not be captured");
    return false;
}

void BM_SideInfo(benchmark::State& state, Mp3Signal signal) {
    const Capture& c = Inputs(signal);
    if (!Usable(state, c)) return;
    // The unpackers take a pointer to non-const bytes, so they work on a copy of the const
    // capture.
    std::vector<uint8_t> stream = c.stream;
    for (auto _ : state) {
        for (const auto& fr : c.frames) {
            uint8_t* p = &stream[fr.offset];
            FrameHeader_MP3 h{};
            GranuleSideInfo_MP3 si[4];
            int32_t mdb, priv, scfsi[8];
            zelsUnpackFrameHeader_MP3(&p, &h);
            benchmark::DoNotOptimize(zelsUnpackSideInfo_MP3(&p, si, &mdb, &priv, scfsi, &h));
            benchmark::DoNotOptimize(si);
        }
    }
    state.counters["frames"] = static_cast<double>(c.frames.size());
}

void BM_ScaleFactors(benchmark::State& state, Mp3Signal signal) {
    const Capture& c = Inputs(signal);
    if (!Usable(state, c)) return;
    std::vector<ScaleFactorCall> calls = c.scaleFactors;
    int8_t sf[40] = {};
    for (auto _ : state) {
        for (size_t i = 0; i < calls.size(); ++i) {
            ScaleFactorCall& k = calls[i];
            // Local copies keep the saved position intact for the next iteration.
            uint8_t* cursor = k.cursor;
            int32_t offset = k.offset;
            benchmark::DoNotOptimize(zelsUnpackScaleFactors_MP3_1u8s(
                &cursor, &offset, sf, &k.rec, k.scfsi, &c.headers[c.scaleFactorHeader[i]], k.gr, k.ch));
            benchmark::DoNotOptimize(sf);
        }
    }
    state.counters["calls"] = static_cast<double>(calls.size());
}

// With kCall false only the copying remains, so subtracting its time from the kCall true time
// estimates the requantiser alone.
template <bool kCall>
void BM_Requantize(benchmark::State& state, Mp3Signal signal) {
    const Capture& c = Inputs(signal);
    if (!Usable(state, c)) return;
    int32_t xr[2 * 576], bound[2], scratch[576];
    for (auto _ : state) {
        for (size_t i = 0; i < c.requant.size(); ++i) {
            const RequantCall& k = c.requant[i];
            // The requantiser works in place, so without this copy the second iteration would
            // requantise its own output.
            std::memcpy(xr, k.xr, sizeof xr);
            bound[0] = k.bound[0];
            bound[1] = k.bound[1];
            if (kCall) {
                benchmark::DoNotOptimize(zelsReQuantize_MP3_32s_I(
                    xr, bound, &k.sf[0][0], k.si, &c.headers[c.requantHeader[i]], scratch));
            }
            benchmark::DoNotOptimize(xr);
            benchmark::DoNotOptimize(bound);
        }
    }
    state.counters["granules"] = static_cast<double>(c.requant.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, Mp3Signal> signals[] = {
        {"chirp", Mp3Signal::kChirp}, {"clicks", Mp3Signal::kClicks}, {"noise", Mp3Signal::kNoise}};
    for (const auto& s : signals) {
        // Gives names such as Mp3SideInfo/chirp. Registration has to precede
        // RunSpecifiedBenchmarks, which runs what is registered by then.
        const std::string tail = std::string("/") + s.first;
        benchmark::RegisterBenchmark(("Mp3SideInfo" + tail).c_str(), BM_SideInfo, s.second)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Mp3ScaleFactors" + tail).c_str(), BM_ScaleFactors, s.second)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Mp3Requantize" + tail).c_str(), BM_Requantize<true>, s.second)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Mp3RequantizeInputCopy" + tail).c_str(), BM_Requantize<false>,
                                     s.second)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
