/*
 * Runs a callback over the decoded blocks of a freshly made stream: MakeAacStream supplies the
 * bytes and frame offsets, the header unpacker moves p past the header, and DecodeAacRawBlock
 * starts from there.
 */
#include "tests/common/aac_stream_blocks.h"

#include <gtest/gtest.h>

namespace zeltest {

bool ForEachAacRawBlock(const AacStreamOptions& options, const AacDecodeMode& mode, const AacBlockVisitor& f,
                        AacStream* stream) {
    AacStream local;
    AacStream& s = stream != nullptr ? *stream : local;
    if (!MakeAacStream(options, &s)) return false;
    // Gives the last frame its readable tail. p is taken only after this insert, because growing
    // the vector can move its storage.
    s.bytes.insert(s.bytes.end(), 4, 0);
    for (size_t i = 0; i < s.frames.size(); ++i) {
        uint8_t* p = s.bytes.data() + s.frames[i].offset;
        ADTSFrameHeader h;
        const ZelStatus hs = zelsUnpackADTSFrameHeader_AAC(&p, &h);
        if (hs != StatusOk) {
            ADD_FAILURE() << "frame " << i << ": ADTS header status " << hs;
            return false;
        }
        AacRawBlock block;
        DecodeAacRawBlock(p, h.sampling_frequency_index, mode, &block);
        if (block.status != StatusOk) {
            ADD_FAILURE() << "frame " << i << ": status " << block.status << " " << block.failure;
            return false;
        }
        f(i, h, block);
        if (::testing::Test::HasFatalFailure()) return false;
    }
    return true;
}

}  // namespace zeltest
