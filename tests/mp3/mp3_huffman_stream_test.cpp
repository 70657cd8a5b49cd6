// Huffman data of real lame streams: every granule and channel decodes to exactly its
// part2_3_length, and MPEG-1 spectra encoded again give lame's bits.
#include <gtest/gtest.h>

#include <vector>

#include "tests/common/test_bit_writer.h"
#include "tests/mp3/mp3_granule_walk.h"
#include "tests/mp3/mp3_stream_cases.h"
#include "zelac.h"

namespace {

using zeltest::BitAt;

// The code bits of an encoding: the smallest hufSize the encoder accepts.
int32_t CodeBits(const int32_t* is, const FrameHeader_MP3& h, const GranuleSideInfo_MP3& g,
                 int32_t count1Len, int32_t upTo) {
    std::vector<uint8_t> scratch(1200);
    // Binary search for the boundary between refused and accepted sizes. It relies on upTo being
    // accepted already, since that end is returned untested when all smaller sizes fail. With upTo
    // 100 and 60 code bits, 50 is refused (lo = 51), 75 is accepted (hi = 75), and the range
    // closes on 60.
    int32_t lo = 0, hi = upTo;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        // The encoder advances pointer and offset, so each probe starts again from the buffer's
        // first bit.
        uint8_t* p = scratch.data();
        int32_t off = 0;
        const ZelStatus s = zelsHuffmanEncode_MP3_32s1u(is, &p, &off, &h, &g, count1Len, mid);
        if (s == StatusOk) {
            hi = mid;
        } else {
            // Another error would steer the search just like a size that is too small, so it has
            // to fail the test here.
            EXPECT_EQ(s, StatusBadArgument);
            lo = mid + 1;
        }
    }
    return lo;
}

class Mp3HuffmanStream : public testing::TestWithParam<zeltest::Mp3Encoding> {};

TEST_P(Mp3HuffmanStream, DecodesToTheBudgetAndEncodesBack) {
    const std::vector<uint8_t> stream = zeltest::MakeMp3Stream(GetParam());
    int granules = 0, shortBlocks = 0, reencoded = 0, escapes = 0;
    // Kept outside the callback, one row per channel, so values unpacked for one granule are still
    // there for that channel's next one.
    int8_t sf[2][40] = {};
    zeltest::ForEachMp3Granule(stream, [&](zeltest::Mp3Granule& q) {
        SCOPED_TRACE(testing::Message() << "frame " << q.frame << " gr " << q.gr << " ch " << q.ch);
        uint8_t* md = q.md->data();
        uint8_t* p;
        int32_t off;
        const int32_t hufSize = zeltest::UnpackMp3ScaleFactors(q, sf[q.ch], &p, &off);
        ASSERT_GE(hufSize, 0);
        // Bits taken by the scale factors: with part2_3_length 1000 and hufSize 940, the codes
        // start 60 bits after q.bit.
        const int64_t part2 = q.g->part2_3_length - hufSize;
        int32_t is[576], bound = -1;
        ASSERT_EQ(zelsHuffmanDecode_MP3_1u32s(&p, &off, is, &bound, q.g, q.h, hufSize), StatusOk);
        ASSERT_EQ((p - md) * 8 + off, q.bit + q.g->part2_3_length);
        ASSERT_GE(bound, 0);
        ASSERT_LE(bound, 576);
        for (int i = bound; i < 576; ++i) ASSERT_EQ(is[i], 0) << i;
        // The bound is one past the last nonzero value, and 0 for a silent granule.
        if (bound > 0) {
            ASSERT_NE(is[bound - 1], 0);
        }
        ++granules;
        shortBlocks += q.g->block_type == 2;
        for (int i = 0; i < 2 * q.g->big_values; ++i) escapes += is[i] >= 15 || is[i] <= -15;

        // Encoded again with the same side information: lame's bits up to the end of count1.
        if (q.h->ID != 1) return;
        const int32_t b = 2 * q.g->big_values;
        // Rounded up to whole quadruples: b = 100 and bound = 105 give 8.
        const int32_t count1Len = bound > b ? (bound - b + 3) / 4 * 4 : 0;
        std::vector<uint8_t> out(q.md->size(), 0);
        const int64_t start = q.bit + part2;
        // The codes may start inside a byte, so the preceding bits are copied in and the
        // comparison below can run from bit 0.
        for (int64_t i = 0; i < start; ++i) out[i >> 3] |= static_cast<uint8_t>(BitAt(md, i) << (7 - (i & 7)));
        uint8_t* w = out.data() + start / 8;
        int32_t woff = static_cast<int32_t>(start % 8);
        ASSERT_EQ(zelsHuffmanEncode_MP3_32s1u(is, &w, &woff, q.h, q.g, count1Len, hufSize), StatusOk);
        ASSERT_EQ((w - out.data()) * 8 + woff, start + hufSize);
        const int32_t codeBits = CodeBits(is, *q.h, *q.g, count1Len, hufSize);
        for (int64_t i = 0; i < start + codeBits; ++i) ASSERT_EQ(BitAt(out.data(), i), BitAt(md, i)) << "bit " << i;
        // Past the last code the encoder fills the budget with ones, which need not be lame's
        // bits.
        for (int64_t i = start + codeBits; i < start + hufSize; ++i) ASSERT_EQ(BitAt(out.data(), i), 1);
        ++reencoded;
    });
    // Guards against a walk that visits too few granules and so passes without checking much.
    EXPECT_GE(granules, 25);
    const zeltest::Mp3Encoding& e = GetParam();
    if (e.signal == zeltest::Mp3Signal::kClicks) {
        EXPECT_GT(shortBlocks, 0);
    }
    RecordProperty("granules", granules);
    RecordProperty("reencoded", reencoded);
    RecordProperty("escapedValues", escapes);
}

INSTANTIATE_TEST_SUITE_P(Lame, Mp3HuffmanStream, testing::ValuesIn(zeltest::Mp3SyntaxEncodings()),
                         zeltest::Mp3EncodingParamName);

}  // namespace
