// A Layer III decoder built only from the library's exports: frames and main data from the test
// fixtures; per granule and channel the scale factors and Huffman data at one cursor; per granule
// the requantisation; per channel the IMDCT with its overlap and 18 polyphase synthesis calls.
// Two back ends: the fixed-point synthesis (16-bit output) and the float synthesis objects (Q24
// subband samples times 2^-24 in, full scale 1.0 out).
#ifndef ZELAC_TESTS_MP3_DECODER_MP3_TEST_DECODER_H
#define ZELAC_TESTS_MP3_DECODER_MP3_TEST_DECODER_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/mp3_streams.h"
#include "zelac.h"

namespace zeltest {

enum class Mp3Backend { kFixed, kFloat };

struct Mp3Pcm {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> pcm16;  // fixed back end, interleaved
    std::vector<float> pcm;      // float back end, interleaved, full scale 1.0
};

class Mp3TestDecoder {
public:
    explicit Mp3TestDecoder(Mp3Backend backend);
    ~Mp3TestDecoder();
    Mp3TestDecoder(const Mp3TestDecoder&) = delete;
    Mp3TestDecoder& operator=(const Mp3TestDecoder&) = delete;

    // Decodes every frame of the stream (already split and assembled); false and a message on
    // the first export that fails.
    bool Decode(const std::vector<uint8_t>& stream, const std::vector<Mp3FrameView>& frames,
                const std::vector<std::vector<uint8_t>>& mainData, Mp3Pcm* out, std::string* error);

private:
    struct Channel;
    bool DecodeFrame(const uint8_t* frame, const std::vector<uint8_t>& mainData, Mp3Pcm* out,
                     std::string* error);
    bool DecodeGranule(const FrameHeader_MP3& h, GranuleSideInfo_MP3* si, const int32_t* scfsi,
                       int gr, uint8_t** cursor, int32_t* offset, Mp3Pcm* out, std::string* error);
    void Synthesise(int ch, int nch, const int32_t* y, Mp3Pcm* out, size_t first);

    Mp3Backend backend_;
    std::vector<Channel*> channels_;
    int8_t scaleFactors_[2][40] = {};
    std::vector<uint8_t> mainData_;  // the current frame's main data and 16 zero bytes
};

}  // namespace zeltest

#endif  // ZELAC_TESTS_MP3_DECODER_MP3_TEST_DECODER_H
