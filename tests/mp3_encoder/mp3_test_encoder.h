// A Layer III (MPEG-1) encoder assembled from the library's exports: fixed-point polyphase
// analysis, the psychoacoustic model, the forward MDCT, joint stereo, quantisation under the bit
// reservoir, and packing of header (padding, optional CRC), side information and main data placed
// by main_data_begin. Test code: it measures the exports, it is not a product.
#ifndef ZELAC_TESTS_MP3_ENCODER_MP3_TEST_ENCODER_H
#define ZELAC_TESTS_MP3_ENCODER_MP3_TEST_ENCODER_H

#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

struct Mp3EncoderConfig {
    int rate = 44100;   // 32000, 44100 or 48000
    int channels = 2;
    int kbps = 128;     // 32..320
    int mode = 1;       // 0 stereo, 1 joint stereo (the model decides M/S and intensity), 3 mono
    bool crc = false;
    bool scfsi = false;  // reuse granule 0's scale factors in granule 1 where both are long blocks
};

// Where one frame's bits went. The frame's own main-data bits (meanBits) plus what the reservoir
// held before are either coded (part2_3_length: scale factors, Huffman code bits and the '1' bits
// that pad the Huffman data), held in the reservoir for later frames, or left unused.
struct Mp3FrameBits {
    int meanBits = 0;         // main-data bits of the frame's own slots
    int heldBefore = 0, heldAfter = 0;  // reservoir bits before and after the frame
    int part23 = 0;           // sum of part2_3_length over the granule-channels
    int scaleFactorBits = 0;  // of which scale factors
    int codeBits = 0;         // Huffman codes (the least hufSize the Huffman encoder accepts)
    int stuffing = 0;         // padding bits in the Huffman data: part23 - scaleFactorBits - codeBits
    // Frame bits coded by nobody: neither in part2_3_length nor kept by the reservoir.
    int Unused() const { return meanBits + heldBefore - heldAfter - part23; }
};

// Facts about the stream that the encoder checked as it went.
struct Mp3EncodeReport {
    int frames = 0;
    int firstError = 0;          // the first export status other than StatusOk
    std::string errorAt;         // which call gave it
    bool reservoirOk = true;     // 0 <= bitsHeld <= maxBits, a multiple of 8, after every frame
    bool hufSizeOk = true;       // the Huffman encoder wrote exactly hufSize bits, scale factors
                                 // the rest of part2_3_length
    bool mainDataFits = true;    // each frame's main data ends within its own slots
    int maxPart23 = 0;
    int maxGlobalGain = 0;
    int msFrames = 0, intensityFrames = 0, shortBlocks = 0, scfsiGroups = 0;
    // What each frame codes, in frame order: 2 x nch blocks of 576 signed quantised values and
    // of 40 scale-factor bytes.
    std::vector<int32_t> lines;
    std::vector<int8_t> scaleFactors;
    std::vector<Mp3FrameBits> bits;  // per frame
};

// Encodes interleaved 16-bit PCM; the stream holds enough frames to cover the input plus the
// filterbank delay.
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& pcm, const Mp3EncoderConfig& config,
                               Mp3EncodeReport* report);

}  // namespace zeltest

#endif  // ZELAC_TESTS_MP3_ENCODER_MP3_TEST_ENCODER_H
