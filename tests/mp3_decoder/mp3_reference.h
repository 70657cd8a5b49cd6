// The reference decoding of a Layer III stream by libmpg123: 32-bit float output at full scale
// 1.0, no gapless trimming (every frame's 1152 or 576 samples, as the test decoder gives them),
// its generic decoder where the build has one.
#ifndef ZELAC_TESTS_MP3_DECODER_MP3_REFERENCE_H
#define ZELAC_TESTS_MP3_DECODER_MP3_REFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

struct Mpg123Pcm {
    int channels = 0;
    long rate = 0;
    std::vector<float> pcm;  // interleaved
    std::string decoder;     // the decoder libmpg123 ran
};

// The whole stream; returns false when libmpg123 cannot decode it.
bool DecodeWithMpg123(const std::vector<uint8_t>& stream, Mpg123Pcm* out);

// A libmpg123 handle for the benchmark, set up as above (16-bit or float output, no gapless
// trimming) with the decoder named (null: libmpg123's default, its fastest for this processor):
// open_feed, feed, decode in a loop.
struct Mpg123Session {
    void* handle = nullptr;
    std::string decoder;  // the decoder that runs; empty when the one named is not built in
    Mpg123Session(bool floatOutput, const char* decoderName);
    ~Mpg123Session();
    Mpg123Session(const Mpg123Session&) = delete;
    Mpg123Session& operator=(const Mpg123Session&) = delete;
    // Decodes the stream into buf (reused); returns the bytes produced.
    size_t DecodeAll(const std::vector<uint8_t>& stream, std::vector<unsigned char>* buf);
};

}  // namespace zeltest

#endif  // ZELAC_TESTS_MP3_DECODER_MP3_REFERENCE_H
