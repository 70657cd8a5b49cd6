// Decodes the Layer III benchmark streams (2 s of sox chirp, clicks and noise, lame 128 kb/s joint
// stereo) through both back ends of the test decoder, a given number of times, so a profiler
// (valgrind --tool=callgrind --toggle-collect='zeltest::Mp3TestDecoder::Decode*') sees the chain
// alone. Usage: zelac_mp3_chain_profile [repeats] [fixed|float|both] [chirp|clicks|noise|all]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/mp3_streams.h"
#include "tests/mp3_decoder/mp3_test_decoder.h"

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 1;
    const std::string which = argc > 2 ? argv[2] : "both";
    const std::string stream = argc > 3 ? argv[3] : "all";
    std::vector<zeltest::Mp3Backend> backends;
    if (which != "float") backends.push_back(zeltest::Mp3Backend::kFixed);
    if (which != "fixed") backends.push_back(zeltest::Mp3Backend::kFloat);
    for (zeltest::Mp3Signal s : {zeltest::Mp3Signal::kChirp, zeltest::Mp3Signal::kClicks,
                                 zeltest::Mp3Signal::kNoise}) {
        static const char* const kNames[] = {"chirp", "clicks", "noise"};
        const char* name = s == zeltest::Mp3Signal::kChirp    ? kNames[0]
                           : s == zeltest::Mp3Signal::kClicks ? kNames[1]
                                                              : kNames[2];
        if (stream != "all" && stream != name) continue;
        zeltest::Mp3Encoding e;
        e.signal = s;
        e.seconds = 2.0;
        const zeltest::PreparedMp3Stream p = zeltest::MakePreparedMp3Stream(e);
        for (zeltest::Mp3Backend b : backends) {
            for (int r = 0; r < repeats; ++r) {
                zeltest::Mp3TestDecoder decoder(b);
                zeltest::Mp3Pcm out;
                std::string error;
                if (!decoder.Decode(p.stream, p.frames, p.mainData, &out, &error)) {
                    std::fprintf(stderr, "decode failed: %s\n", error.c_str());
                    return 1;
                }
            }
        }
    }
    return 0;
}
