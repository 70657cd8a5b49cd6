// An AAC decoder assembled from the library's exports, for tests and benchmarks: ADTS frames of
// the LC, Main and LTP profiles in, 16-bit PCM out. Test code: it holds the stream state the exports
// leave to their caller (per-channel side information, overlap buffers, previous window shapes,
// the noise generator's seed) and drives the tools in the standard's order.
#ifndef ZELAC_TESTS_AAC_DECODER_AAC_TEST_DECODER_H
#define ZELAC_TESTS_AAC_DECODER_AAC_TEST_DECODER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zelac.h"

namespace zeltest {

// One ADTS frame located by the decoder's own sync check.
struct AdtsFrameSpan {
    size_t offset;
    size_t size;
};

// Frames from the first byte: sync word 0xFFF, layer 0, a frame length of at least the header
// and inside the buffer; stops at the first position that does not start such a frame.
std::vector<AdtsFrameSpan> SplitAdtsStream(const uint8_t* bytes, size_t size);

// What the decoded frames used, per channel and frame.
struct AacDecodeStats {
    int64_t frames = 0;
    int64_t windowSequences[4] = {0, 0, 0, 0};  // channel-frames per sequence
    int64_t shapes[2] = {0, 0};
    int64_t shapeChanges = 0;                   // channel-frames whose shape differs from the last
    int64_t msFrames = 0;                       // pairs with ms_mask_present 1 or 2
    int64_t intensityBands = 0;
    int64_t noiseBands = 0;
    int64_t tnsChannels = 0;
    int64_t predictionFrames = 0;               // Main: long channel-frames with predictor data
    int64_t predictorResets = 0;                // Main: reset groups served
    int64_t ltpFrames = 0;                      // LTP: channel-frames with ltp_data
    int64_t ltpTnsFrames = 0;                   // LTP: of those, frames with TNS data
};

class AacTestDecoder {
public:
    AacTestDecoder();
    ~AacTestDecoder();
    AacTestDecoder(const AacTestDecoder&) = delete;
    AacTestDecoder& operator=(const AacTestDecoder&) = delete;

    // Decodes one ADTS frame (header included). On success pcm holds channels() planes of 1024
    // samples each, channels in element order, and the status is StatusOk; otherwise the frame is
    // rejected (corrupt or unsupported: coupling channels, several raw data blocks, a cursor past
    // the frame's end) and the status says why (StatusBadData for a stream-level rejection).
    ZelStatus DecodeFrame(const uint8_t* frame, size_t size, std::vector<std::vector<int16_t>>* pcm);

    int channels() const;
    int sampleRate() const;
    int profile() const;  // ADTS profile field: 0 Main, 1 LC, 3 LTP
    const AacDecodeStats& stats() const;

    // Zero bytes the decoder places behind its copy of a frame: every element starts inside the
    // frame (a cursor past its end rejects the frame), and one export call reads at most 4026
    // bytes from its cursor's byte on corrupt data.
    static constexpr size_t kFramePadding = 4096;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zeltest

#endif  // ZELAC_TESTS_AAC_DECODER_AAC_TEST_DECODER_H
