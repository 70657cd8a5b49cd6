// Every side-information parser on random and all-ones bytes at every start offset, its buffer
// ending at an unreadable page exactly its documented read bound after the cursor's byte, or
// starting at one at the cursor's byte. Reads outside fault (and ASan sees them).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "aac/aac_read_bounds.h"
#include "tests/common/guarded_buffer.h"
#include "zelac.h"

namespace {

using zeltest::GuardedBuffer;

// Runs a parser from (pointer, offset); returns the bytes its cursor moved past the start byte.
using Parser = std::function<int64_t(uint8_t* p, int32_t off)>;

struct Target {
    std::string name;
    // Also the size of the test buffer, so that the unreadable page begins right after the last
    // byte the parser may read.
    int64_t bound;
    bool byteAligned;  // takes the byte pointer alone
    Parser run;
};

std::vector<Target> Targets() {
    std::vector<Target> t;
    // StatusOk is expected for random bytes as well: this parser unpacks the fields and does not
    // reject a header for its contents.
    t.push_back({"adts", zel::kAacAdtsMaxBytes, true, [](uint8_t* p, int32_t) {
                     uint8_t* q = p;
                     ADTSFrameHeader h;
                     EXPECT_EQ(zelsUnpackADTSFrameHeader_AAC(&q, &h), StatusOk);
                     return int64_t(q - p);
                 }});
    t.push_back({"adif", zel::kAacAdifMaxBytes, true, [](uint8_t* p, int32_t) {
                     uint8_t* q = p;
                     ADIFHeader h;
                     static PrgCfgElt pce[16];
                     const ZelStatus s = zelsUnpackADIFHeader_AAC(&q, &h, pce, 16);
                     EXPECT_EQ(s, StatusOk);
                     return int64_t(q - p);
                 }});
    // Adapts a parser with a bit cursor to the Parser signature. It works on local copies of
    // pointer and offset, so one buffer can be parsed again, and it requires a final offset of 0
    // to 7. A partly used byte counts as read: 9 bits from offset 7 end at bit 16 and give 2
    // bytes, 10 bits give 3.
    auto cursor = [](auto&& call) {
        // The callable is captured by value because the returned lambda is kept in a Target long
        // after this call has ended.
        return [call](uint8_t* p, int32_t off) {
            uint8_t* q = p;
            int32_t o = off;
            call(&q, &o);
            EXPECT_GE(o, 0);
            EXPECT_LE(o, 7);
            return int64_t(q - p) + (o != 0);
        };
    };
    t.push_back({"pce", zel::kAacPceMaxBytes, false, cursor([](uint8_t** q, int32_t* o) {
                     PrgCfgElt e;
                     EXPECT_EQ(zelsDecodePrgCfgElt_AAC(q, o, &e), StatusOk);
                 })});
    t.push_back({"dse", zel::kAacDataStreamMaxBytes, false, cursor([](uint8_t** q, int32_t* o) {
                     int32_t tag, cnt;
                     // The count is 8 bits plus an 8-bit extension: 255 + 255 = 510 bytes at most.
                     uint8_t buf[510];
                     EXPECT_EQ(zelsDecodeDatStrElt_AAC(q, o, &tag, &cnt, buf), StatusOk);
                     EXPECT_LE(cnt, 510);
                 })});
    t.push_back({"fil", zel::kAacFillMaxBytes, false, cursor([](uint8_t** q, int32_t* o) {
                     int32_t cnt;
                     // The 4-bit count escapes at 15, and the extension byte then adds up to 255
                     // less one: 15 + 255 - 1 = 269.
                     uint8_t buf[269];
                     EXPECT_EQ(zelsDecodeFillElt_AAC(q, o, &cnt, buf), StatusOk);
                     EXPECT_LE(cnt, 269);
                 })});
    t.push_back({"cpe", zel::kAacChanPairMaxBytes, false, cursor([](uint8_t** q, int32_t* o) {
                     IcsInfo ics;
                     ChanPairElt cpe;
                     const ZelStatus s = zelsDecodeChanPairElt_AAC(q, o, &ics, &cpe, 41);
                     // Random bits can hold a max_sfb that is too large, so that refusal is as
                     // good as success here. The cursor is still measured against the bound after
                     // it.
                     EXPECT_TRUE(s == StatusOk || s == StatusAacBadMaxSfb) << s;
                 })});
    for (int aot : {1, 2, 4}) {
        t.push_back({"cpe-mp4-" + std::to_string(aot), zel::kAacChanPairMp4MaxBytes, false,
                     cursor([aot](uint8_t** q, int32_t* o) {
                         IcsInfo ics;
                         ChanPairElt cpe;
                         MainHeader holder;
                         const ZelStatus s =
                             zelsDecodeChanPairElt_MP4_AAC(q, o, &ics, &cpe, &holder, 41, aot);
                         EXPECT_TRUE(s == StatusOk || s == StatusAacBadMaxSfb) << s;
                     })});
    }
    t.push_back({"main", zel::kAacMainHeaderMaxBytes, false, cursor([](uint8_t** q, int32_t* o) {
                     MainHeader h;
                     uint8_t mask[480];
                     h.ms_used = mask;
                     // ms_used is a pointer in the record, so it has to be aimed at storage of the
                     // caller before the call.
                     const ZelStatus s = zelsDecodeMainHeader_AAC(q, o, &h, 2, 0);
                     EXPECT_TRUE(s == StatusOk || s == StatusAacBadTnsOrder) << s;
                 })});
    for (int ws = 0; ws < 4; ++ws) {
        t.push_back({"ext-" + std::to_string(ws), zel::kAacExtensionHeaderMaxBytes, false,
                     cursor([ws](uint8_t** q, int32_t* o) {
                         ExtensionHeader h;
                         uint8_t mask[480] = {};
                         h.ms_used = mask;
                         const ZelStatus s = zelsDecodeExtensionHeader_AAC(q, o, &h, 1, 1, 1, 0, 51, ws);
                         EXPECT_TRUE(s == StatusOk || s == StatusAacBadTnsOrder ||
                                     s == StatusAacBadMaxSfb)
                             << s;
                     })});
    }
    return t;
}

// Runs the parser twice on the same bytes. With the end at the guard page a read past the buffer
// faults, and with the start there a read before it does. Both runs must move the cursor equally
// far, so the result cannot depend on memory around the buffer. The bytes must number exactly
// t.bound for the first run to test the bound.
int64_t RunOn(const Target& t, const std::vector<uint8_t>& bytes, int32_t off) {
    GuardedBuffer end(bytes, GuardedBuffer::kEndAtGuard);
    const int64_t used = t.run(end.data(), off);
    EXPECT_LE(used, t.bound) << t.name;
    GuardedBuffer start(bytes, GuardedBuffer::kStartAtGuard);
    EXPECT_EQ(t.run(start.data(), off), used) << t.name;
    return used;
}

TEST(AacParserRobustness, RandomAndAllOnesStayWithinTheReadBound) {
    // The fixed seed makes every run use the same bytes, so a failure can be repeated. Adding or
    // reordering targets changes the bytes that later ones receive.
    std::mt19937 rng(4101);
    for (const Target& t : Targets()) {
        std::vector<uint8_t> bytes(static_cast<size_t>(t.bound));
        for (int32_t off = 0; off < (t.byteAligned ? 1 : 8); ++off) {
            // All ones set each count and presence flag to its maximum.
            std::fill(bytes.begin(), bytes.end(), 0xFF);
            const int64_t used = RunOn(t, bytes, off);
            // All ones at offset 7 is the longest element of these three: the bound is reached.
            if (off == 7 && (t.name == "pce" || t.name == "dse" || t.name == "fil")) {
                EXPECT_EQ(used, t.bound) << t.name;
            }
            for (int trial = 0; trial < 40; ++trial) {
                for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
                RunOn(t, bytes, off);
            }
        }
    }
}

// The bounds follow from the syntax maxima; a change of one shows here.
TEST(AacParserRobustness, ReadBounds) {
    EXPECT_EQ(zel::kAacAdtsMaxBytes, 9);
    // At offset 7: 7 + 31 bits up to the counts, 14 for the mixdowns and 340 for the lists make
    // 392 bits or 49 bytes, then a length byte and 255 comment bytes give 305.
    EXPECT_EQ(zel::kAacPceMaxBytes, 305);
    EXPECT_EQ(zel::kAacAdifMaxBytes, 4929);
    // At offset 7 the tag, align flag and two counts end at bit 28, which aligns to 4 bytes, and
    // 510 data bytes follow.
    EXPECT_EQ(zel::kAacDataStreamMaxBytes, 514);
    // Without alignment: 7 + 4 + 8 bits and 269 bytes are 2171 bits, which touch 272 bytes.
    EXPECT_EQ(zel::kAacFillMaxBytes, 272);
    EXPECT_EQ(zel::kAacChanPairMaxBytes, 19);
    EXPECT_EQ(zel::kAacChanPairMp4MaxBytes, 23);
    EXPECT_EQ(zel::kAacMainHeaderMaxBytes, 114);
    EXPECT_EQ(zel::kAacExtensionHeaderMaxBytes, 90);
}

}  // namespace
