// Walks the granules of a real Layer III stream with the library's header and side-information
// readers: for each granule and channel, the records and the main data at its first bit.
#ifndef ZELAC_TESTS_MP3_MP3_GRANULE_WALK_H
#define ZELAC_TESTS_MP3_MP3_GRANULE_WALK_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/common/mp3_streams.h"
#include "zelac.h"

namespace zeltest {

struct Mp3Granule {
    size_t frame;
    int gr, ch;
    FrameHeader_MP3* h;
    GranuleSideInfo_MP3* g;
    const int32_t* scfsi;      // this channel's four flags
    std::vector<uint8_t>* md;  // the frame's main data, with 16 zero bytes after it
    int64_t bit;               // first bit of this granule and channel in md
};

// Calls f(Mp3Granule&) for every granule and channel in stream order; frames whose main data
// reaches before the stream are skipped.
template <typename F>
void ForEachMp3Granule(const std::vector<uint8_t>& stream, F&& f) {
    const std::vector<Mp3FrameView> frames = SplitMp3Frames(stream);
    const auto mainData = AssembleMainData(stream, frames);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (mainData[i].empty()) continue;
        uint8_t* p = const_cast<uint8_t*>(stream.data()) + frames[i].offset;
        FrameHeader_MP3 h;
        ASSERT_EQ(zelsUnpackFrameHeader_MP3(&p, &h), StatusOk);
        GranuleSideInfo_MP3 si[4];
        int32_t mdb, priv, scfsi[8] = {};
        ASSERT_EQ(zelsUnpackSideInfo_MP3(&p, si, &mdb, &priv, scfsi, &h), StatusOk);
        std::vector<uint8_t> md = mainData[i];
        md.resize(md.size() + 16, 0);
        const int nch = h.mode == 3 ? 1 : 2;
        int64_t bit = 0;
        for (int gr = 0; gr < (h.ID == 1 ? 2 : 1); ++gr) {
            for (int ch = 0; ch < nch; ++ch) {
                Mp3Granule g{i, gr, ch, &h, &si[gr * nch + ch], scfsi + 4 * ch, &md, bit};
                f(g);
                bit += si[gr * nch + ch].part2_3_length;
            }
        }
    }
}

// Reads the granule's scale factors into sf from its first bit and leaves the cursor (*p, *off)
// after them. Returns the bits left for its Huffman data (part2_3_length less the scale-factor
// bits), or -1 with a failure recorded when the reader fails.
inline int32_t UnpackMp3ScaleFactors(const Mp3Granule& q, int8_t* sf, uint8_t** p, int32_t* off) {
    *p = q.md->data() + q.bit / 8;
    *off = static_cast<int32_t>(q.bit % 8);
    const ZelStatus s =
        zelsUnpackScaleFactors_MP3_1u8s(p, off, sf, q.g, q.scfsi, q.h, q.gr, q.ch);
    EXPECT_EQ(s, StatusOk);
    if (s != StatusOk) return -1;
    return static_cast<int32_t>(q.g->part2_3_length - ((*p - q.md->data()) * 8 + *off - q.bit));
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_MP3_MP3_GRANULE_WALK_H
