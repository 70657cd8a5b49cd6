// The raw data blocks of a real AAC stream: the stream made at test time, each ADTS frame's header
// unpacked and its block decoded by the test-side element loop.
#ifndef ZELAC_TESTS_COMMON_AAC_STREAM_BLOCKS_H
#define ZELAC_TESTS_COMMON_AAC_STREAM_BLOCKS_H

#include <cstddef>
#include <functional>

#include "tests/common/aac_raw_block.h"
#include "tests/common/aac_streams.h"
#include "zelac.h"

namespace zeltest {

using AacBlockVisitor = std::function<void(size_t frame, const ADTSFrameHeader& header, AacRawBlock& block)>;

// Makes the stream of options, with four zero bytes after it for the readers, and calls f for each
// frame whose header unpacks and whose block decodes. A stream that cannot be made, a header or
// block that fails, or a fatal failure inside f records a test failure and ends the walk: false.
// The stream is left in *stream when it is not null.
bool ForEachAacRawBlock(const AacStreamOptions& options, const AacDecodeMode& mode, const AacBlockVisitor& f,
                        AacStream* stream = nullptr);

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_AAC_STREAM_BLOCKS_H
