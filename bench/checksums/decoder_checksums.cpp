// Prints a 64-bit FNV-1a checksum of what each decoder assembled from the exports makes of the
// benchmark streams (Layer III chirp, clicks and noise through both back ends, the AAC benchmark stream, and
// a short-window AAC stream), so speed work can show its outputs unchanged: run it before and
// after a change and compare the lines. The streams are made by lame and ffmpeg as in bench/.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/aac_decoder/aac_fixtures.h"
#include "tests/aac_decoder/aac_test_decoder.h"
#include "tests/common/mp3_streams.h"
#include "tests/mp3_decoder/mp3_test_decoder.h"

namespace {

struct Fnv1a {
    uint64_t h = 0xcbf29ce484222325ull;
    void Add(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    }
};

bool Mp3Checksums(zeltest::Mp3Signal signal, double seconds, const char* name) {
    zeltest::Mp3Encoding e;
    e.signal = signal;
    e.seconds = seconds;
    const zeltest::PreparedMp3Stream p = zeltest::MakePreparedMp3Stream(e);
    for (zeltest::Mp3Backend b : {zeltest::Mp3Backend::kFixed, zeltest::Mp3Backend::kFloat}) {
        zeltest::Mp3TestDecoder decoder(b);
        zeltest::Mp3Pcm out;
        std::string error;
        if (p.frames.empty() || !decoder.Decode(p.stream, p.frames, p.mainData, &out, &error)) {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            return false;
        }
        Fnv1a f;
        if (b == zeltest::Mp3Backend::kFixed) {
            f.Add(out.pcm16.data(), out.pcm16.size() * sizeof(int16_t));
        } else {
            f.Add(out.pcm.data(), out.pcm.size() * sizeof(float));
        }
        std::printf("mp3 %-8s %-5s %016llx\n", name, b == zeltest::Mp3Backend::kFixed ? "fixed" : "float",
                    static_cast<unsigned long long>(f.h));
    }
    return true;
}

bool AacChecksum(const zeltest::AacFixtureSpec& spec) {
    std::vector<uint8_t> adts;
    if (!zeltest::EncodeAdts(spec, zeltest::MakeFixtureSignal(spec), &adts)) return false;
    const auto frames = zeltest::SplitAdtsStream(adts.data(), adts.size());
    zeltest::AacTestDecoder decoder;
    std::vector<std::vector<int16_t>> pcm;
    Fnv1a f;
    int64_t decoded = 0;
    for (const auto& fr : frames) {
        if (decoder.DecodeFrame(adts.data() + fr.offset, fr.size, &pcm) != StatusOk) continue;
        ++decoded;
        for (const auto& plane : pcm) f.Add(plane.data(), plane.size() * sizeof(int16_t));
    }
    std::printf("aac %-8s %lld/%zu frames %016llx\n", spec.name.c_str(), static_cast<long long>(decoded),
                frames.size(), static_cast<unsigned long long>(f.h));
    return true;
}

}  // namespace

int main() {
    bool ok = Mp3Checksums(zeltest::Mp3Signal::kChirp, 2.0, "chirp");
    ok = Mp3Checksums(zeltest::Mp3Signal::kClicks, 2.0, "clicks") && ok;
    ok = Mp3Checksums(zeltest::Mp3Signal::kNoise, 2.0, "noise") && ok;
    ok = AacChecksum({"bench", 44100, 2, 128000, 10.0, false, {}, 21}) && ok;
    ok = AacChecksum({"short", 44100, 2, 128000, 3.0, true, {"-aac_pns", "0"}, 5}) && ok;
    return ok ? 0 : 1;
}
