// A test-side element loop over one AAC raw data block, built from the library's exports: each
// element identifier read here, each element handed to its parser, every channel's noiseless
// data decoded. Later AAC test decoders build on the channel records it fills.
#ifndef ZELAC_TESTS_COMMON_AAC_RAW_BLOCK_H
#define ZELAC_TESTS_COMMON_AAC_RAW_BLOCK_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "zelac.h"

namespace zeltest {

enum AacElementId { kAacSce = 0, kAacCpe = 1, kAacCce = 2, kAacLfe = 3, kAacDse = 4,
                    kAacPce = 5, kAacFil = 6, kAacEnd = 7 };

// Which noiseless decoder runs: zelsNoiselessDecoder_LC_AAC, or zelsNoiselessDecode_AAC with the
// given object type (non-scalable).
struct AacDecodeMode {
    bool mp4 = false;
    int32_t audioObjectType = 2;
};

// One decoded channel. info.ics_info points at ics of the same record.
struct AacChannel {
    int elementId = 0;
    int tag = 0;
    int indexInPair = 0;       // 0 or 1 in a channel pair
    bool commonWindow = false;
    ChanPairElt pair{};        // the pair's M/S mask (channel pairs with a common window)
    MainHeader holder{};       // LTP data (MPEG-4 decoder)
    IcsInfo ics{};
    NoiselessChannelInfo info{};
    int16_t scaleFactor[120] = {};
    int32_t quantSpec[1024] = {};
    uint8_t sfbCb[120] = {};
    int8_t tnsCoef[60] = {};
};

struct AacRawBlock {
    std::deque<AacChannel> channels;
    std::vector<PrgCfgElt> programConfigs;
    std::vector<std::vector<uint8_t>> fills;
    std::vector<std::vector<uint8_t>> dataStreams;
    std::vector<int> elementOrder;  // element identifiers as read, ID_END included
    ZelStatus status = StatusOk;    // first failure of a parser, if any
    std::string failure;            // where it failed
    int64_t consumedBytes = 0;      // from the block's first byte to the byte after ID_END,
                                    // byte-aligned (valid when status is StatusOk)
};

// Decodes the raw data block at p (the bytes after the ADTS header); the caller keeps at least
// four readable bytes after the block.
void DecodeAacRawBlock(const uint8_t* p, int32_t samplingIndex, const AacDecodeMode& mode,
                       AacRawBlock* out);

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_AAC_RAW_BLOCK_H
