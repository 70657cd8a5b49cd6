// Robustness of the VLC builders and decoders on random input. Random code tables (lengths
// outside 1..32, duplicate and prefix-conflicting codes, random level splits, bad tuple shapes)
// go through GetSize, Init (into a buffer of exactly the GetSize bytes that ends at an unreadable
// page) and InitAlloc; each must succeed or return a documented status. Every table that builds
// then decodes random bytes with every decoder, from every bit offset, with the stream followed by
// its four readable bytes and then an unreadable page (and, separately, starting right after
// one). Each call returns a documented status, leaves the cursor at its entry position on an
// error, never moves it past the stream, and writes nothing past its output. The block forms must
// agree with repeated one-value calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "tests/common/alloc_fault.h"
#include "tests/common/guarded_buffer.h"
#include "tests/common/variant.h"
#include "tests/vlc/vlc_decode_test_codes.h"
#include "zelac.h"

namespace {

using zeltest::GuardedBuffer;

constexpr int kPadding = 4;                  // readable bytes after the last stream byte
constexpr int32_t kMaxBuiltBytes = 1 << 18;  // larger tables are only sized, not built
constexpr int16_t kSentinel = 0x5A5A;

std::mt19937& Rng() {
    static std::mt19937 rng;
    return rng;
}
int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Rng()); }
bool OneIn(int n) { return Uniform(1, n) == 1; }

// A builder input: code table, sub-table counts (numSubTables may be below levels.size()) and,
// for the tuple kind, the shape.
struct TableCase {
    std::vector<VLCCodeEntry> entries;  // never empty
    int32_t inputCount;                 // entries.size(), sometimes 0 or negative
    std::vector<int32_t> levels;
    int32_t numSubTables;
    bool tuple;
    int32_t tupleSize;
    int32_t elementBits;
};

int32_t RandomLength() {
    static const int32_t kBad[] = {0, -1, 33, 64, INT32_MIN, INT32_MAX};
    if (OneIn(40)) return kBad[Uniform(0, 5)];
    return Uniform(1, 32);
}

// A value fitting the table's purpose: small plain values, signed pairs x * 256 + y + 128 with
// escape flags, packed unsigned fields (often 15 or 16), or any int32.
int32_t RandomValue(int mode, int32_t tupleBits, int32_t elementBits) {
    switch (mode) {
        case 0: return Uniform(-20, 20);
        case 1: return Uniform(-16, 16) * 256 + Uniform(-16, 16) + 128;
        case 2: {
            uint32_t v = 0;
            const int eb = std::clamp(elementBits, 1, 16);
            for (int b = 0; b < std::clamp(tupleBits, 0, 32); b += eb) {
                const uint32_t f = OneIn(3) ? static_cast<uint32_t>(Uniform(15, 16)) : Rng()();
                v = (v << eb) | (f & ((1u << eb) - 1));
            }
            return static_cast<int32_t>(v);
        }
        default: return static_cast<int32_t>(Rng()());
    }
}

// Code words: a complete prefix code, the same with records dropped, fully random records, or a
// prefix code with a few records damaged (duplicated, lengthened, shortened, bad length). Mostly
// up to 40 records, rarely over 1000.
std::vector<VLCCodeEntry> RandomCodes(int valueMode, int32_t tupleBits, int32_t elementBits) {
    const int shape = Uniform(0, 3);
    const bool large = OneIn(100);  // 1024 records or more are counted by another means
    std::vector<VLCCodeEntry> t;
    if (shape == 2) {
        const int n = large ? Uniform(1000, 1100) : Uniform(1, 40);
        for (int i = 0; i < n; ++i) {
            t.push_back({0, static_cast<int32_t>(Rng()()), RandomLength()});
        }
    } else {
        const int maxDepth = Uniform(large ? 11 : 1, 32);
        const int n = large ? Uniform(1000, 1100) : Uniform(2, maxDepth < 6 ? 1 << maxDepth : 40);
        const auto lengths = vlctest::RandomLengths(Rng(), n, maxDepth, n > maxDepth && OneIn(2));
        for (const auto& c : vlctest::CanonicalCodes(lengths)) {
            // Bits above the length are ignored: fill them with garbage.
            const uint32_t high = c.length < 32 ? static_cast<uint32_t>(Rng()()) << c.length : 0;
            t.push_back({0, static_cast<int32_t>(c.bits | high), c.length});
        }
        if (shape == 1) {
            for (int k = Uniform(1, 3); k > 0 && t.size() > 1; --k) {
                t.erase(t.begin() + Uniform(0, static_cast<int>(t.size()) - 1));
            }
        }
        if (shape == 3) {
            for (int k = Uniform(1, 3); k > 0; --k) {
                VLCCodeEntry& e = t[Uniform(0, static_cast<int>(t.size()) - 1)];
                switch (Uniform(0, 3)) {
                    case 0: t.push_back(e); break;
                    case 1:
                        e.length = std::min(32, std::clamp(e.length, 0, 32) + Uniform(1, 4));
                        break;
                    case 2:
                        e.length = std::max(1, std::clamp(e.length, 1, 33) - Uniform(1, 4));
                        break;
                    default: e.length = RandomLength(); break;
                }
            }
        }
        std::shuffle(t.begin(), t.end(), Rng());
    }
    for (auto& e : t) e.value = RandomValue(valueMode, tupleBits, elementBits);
    return t;
}

// Sub-table counts: mostly small and enough to reach the longest code, sometimes with a zero or
// negative count, too few counts, or a big level.
std::vector<int32_t> RandomLevels(int32_t* pNumSubTables) {
    std::vector<int32_t> levels;
    int sum = 0;
    const int maxLevel = OneIn(8) ? 32 : Uniform(1, 10);
    while (sum < 32 && static_cast<int>(levels.size()) < 34) {
        int32_t b = Uniform(1, maxLevel);
        if (OneIn(30)) b = OneIn(2) ? 0 : -Uniform(1, 40);
        levels.push_back(b);
        sum += std::max(b, 0);
    }
    *pNumSubTables =
        OneIn(20) ? Uniform(0, static_cast<int>(levels.size())) : int32_t(levels.size());
    return levels;
}

TableCase RandomTableCase() {
    TableCase c;
    c.tuple = OneIn(2);
    c.tupleSize = Uniform(1, 4);
    c.elementBits = Uniform(1, 6);
    if (c.tuple && OneIn(20)) {
        static const int32_t kOdd[] = {0, -1, 40, 1 << 20};
        (OneIn(2) ? c.tupleSize : c.elementBits) = kOdd[Uniform(0, 3)];
    }
    const int valueMode = c.tuple ? (OneIn(4) ? 3 : 2) : Uniform(0, 3);
    const int32_t tupleBits = c.tuple ? c.tupleSize * std::clamp(c.elementBits, 0, 16) : 0;
    c.entries = RandomCodes(valueMode, tupleBits, c.elementBits);
    c.inputCount = OneIn(50) ? Uniform(-1, 0) : static_cast<int32_t>(c.entries.size());
    c.levels = RandomLevels(&c.numSubTables);
    return c;
}

// A specification built by Init into a buffer of exactly the GetSize bytes before an unreadable
// page: the build must stay inside it, and so must the decoders' table reads.
struct BuiltSpec {
    std::unique_ptr<GuardedBuffer> mem;
    int32_t maxLen = 0;
    void* spec() const { return mem->data(); }
};

int32_t MaxLenOf(const TableCase& c) {
    int32_t m = 0;
    for (int32_t i = 0; i < c.inputCount; ++i) m = std::max(m, c.entries[i].length);
    return m;
}

ZelStatus GetSizeOf(const TableCase& c, int32_t* pSize) {
    const int32_t n = c.inputCount;
    return c.tuple
               ? zelsVLCDecodeUTupleGetSize_32s(c.entries.data(), n, c.levels.data(),
                                                c.numSubTables, c.tupleSize, c.elementBits, pSize)
               : zelsVLCDecodeGetSize_32s(c.entries.data(), n, c.levels.data(), c.numSubTables,
                                          pSize);
}

ZelStatus InitOf(const TableCase& c, void* mem) {
    const int32_t n = c.inputCount;
    return c.tuple ? zelsVLCDecodeUTupleInit_32s(c.entries.data(), n, c.levels.data(),
                                                 c.numSubTables, c.tupleSize, c.elementBits,
                                                 static_cast<VLCDecodeUTupleSpec*>(mem))
                   : zelsVLCDecodeInit_32s(c.entries.data(), n, c.levels.data(), c.numSubTables,
                                           static_cast<VLCDecodeSpec*>(mem));
}

// InitAlloc's status; the block it stored, if any, is freed.
ZelStatus InitAllocOf(const TableCase& c, bool* pStored) {
    const int32_t n = c.inputCount;
    ZelStatus s;
    if (c.tuple) {
        VLCDecodeUTupleSpec* p = nullptr;
        s = zelsVLCDecodeUTupleInitAlloc_32s(c.entries.data(), n, c.levels.data(), c.numSubTables,
                                             c.tupleSize, c.elementBits, &p);
        *pStored = p != nullptr;
        zelsVLCDecodeUTupleFree_32s(p);
    } else {
        VLCDecodeSpec* p = nullptr;
        s = zelsVLCDecodeInitAlloc_32s(c.entries.data(), n, c.levels.data(), c.numSubTables, &p);
        *pStored = p != nullptr;
        zelsVLCDecodeFree_32s(p);
    }
    return s;
}

// Runs the three builders and checks their statuses; gives the built specification, or none.
BuiltSpec BuildChecked(const TableCase& c) {
    const std::set<ZelStatus> sizeOk =
        c.tuple ? std::set<ZelStatus>{StatusOk, StatusBadCodeTable, StatusBadArgument}
                : std::set<ZelStatus>{StatusOk, StatusBadCodeTable};
    int32_t size = -1;
    const ZelStatus sizeStatus = GetSizeOf(c, &size);
    EXPECT_TRUE(sizeOk.count(sizeStatus)) << sizeStatus;
    BuiltSpec b;
    if (sizeStatus != StatusOk) {
        EXPECT_EQ(size, -1);
        EXPECT_EQ(InitOf(c, &size), sizeStatus);  // refused before anything is written
        bool stored = true;
        EXPECT_EQ(InitAllocOf(c, &stored), sizeStatus);
        EXPECT_FALSE(stored);
        return b;
    }
    EXPECT_GE(size, c.tuple ? 164 : 152);
    if (size > kMaxBuiltBytes) return b;
    auto mem =
        std::make_unique<GuardedBuffer>(std::vector<uint8_t>(size), GuardedBuffer::kEndAtGuard);
    const ZelStatus initStatus = InitOf(c, mem->data());
    EXPECT_TRUE(initStatus == StatusOk || initStatus == StatusBadCodeTable) << initStatus;
    bool stored = false;
    EXPECT_EQ(InitAllocOf(c, &stored), initStatus);
    EXPECT_TRUE(stored);
    if (OneIn(16)) {
        zeltest::FailAllocation fail(1);
        EXPECT_EQ(InitAllocOf(c, &stored), StatusNoMemory);
        EXPECT_FALSE(stored);
    }
    if (initStatus == StatusOk) {
        b.mem = std::move(mem);
        b.maxLen = MaxLenOf(c);
    }
    return b;
}

// A cursor on a stream, as a bit position from the stream start.
struct Cursor {
    uint8_t* p;
    int32_t off;
    int64_t BitPos(const uint8_t* base) const { return 8 * (p - base) + off; }
};

// The eight decoders, called through one signature (Call).
enum class Dec {
    PlainOne,
    PlainBlock,
    TupleOne,
    TupleBlock,
    AacSigned,
    AacUnsigned,
    Mp3Signed,
    Mp3Unsigned
};
constexpr Dec kDecoders[] = {Dec::PlainOne,  Dec::PlainBlock,  Dec::TupleOne,  Dec::TupleBlock,
                             Dec::AacSigned, Dec::AacUnsigned, Dec::Mp3Signed, Dec::Mp3Unsigned};

ZelStatus Call(Dec d, Cursor* cur, int32_t linbits, int16_t* dst, int32_t dstLen, void* spec) {
    auto* ps = static_cast<const VLCDecodeSpec*>(spec);
    auto* ts = static_cast<const VLCDecodeUTupleSpec*>(spec);
    switch (d) {
        case Dec::PlainOne: return zelsVLCDecodeOne_1u16s(&cur->p, &cur->off, dst, ps);
        case Dec::PlainBlock: return zelsVLCDecodeBlock_1u16s(&cur->p, &cur->off, dst, dstLen, ps);
        case Dec::TupleOne: return zelsVLCDecodeUTupleOne_1u16s(&cur->p, &cur->off, dst, ts);
        case Dec::TupleBlock:
            return zelsVLCDecodeUTupleBlock_1u16s(&cur->p, &cur->off, dst, dstLen, ts);
        case Dec::AacSigned:
            return zelsVLCDecodeEscBlock_AAC_1u16s(&cur->p, &cur->off, dst, dstLen, ps);
        case Dec::AacUnsigned:
            return zelsVLCDecodeUTupleEscBlock_AAC_1u16s(&cur->p, &cur->off, dst, dstLen, ts);
        case Dec::Mp3Signed:
            return zelsVLCDecodeEscBlock_MP3_1u16s(&cur->p, &cur->off, linbits, dst, dstLen, ps);
        case Dec::Mp3Unsigned:
            return zelsVLCDecodeUTupleEscBlock_MP3_1u16s(&cur->p, &cur->off, linbits, dst, dstLen,
                                                         ts);
    }
    return StatusOk;
}

// What a call may do: outputs per unit (a value, a tuple, a pair), the most bits a unit takes,
// whether it decodes exactly one unit.
struct CallShape {
    int32_t outputsPerUnit;
    int64_t bitsPerUnit;
    bool one;
};

CallShape ShapeOf(Dec d, const TableCase& c, int32_t maxLen, int32_t linbits) {
    const int32_t ts = c.tuple ? c.tupleSize : 1;  // a plain spec makes the tuple forms refuse
    const int64_t lin = std::clamp(linbits, 0, 31) + 1;
    switch (d) {
        case Dec::PlainOne: return {1, maxLen, true};
        case Dec::PlainBlock: return {1, maxLen, false};
        case Dec::TupleOne: return {ts, maxLen + ts, true};
        case Dec::TupleBlock: return {ts, maxLen + ts, false};
        case Dec::AacSigned:
        case Dec::AacUnsigned: return {2, maxLen + 2 + 2 * 21, false};  // signs, two escapes
        default: return {2, maxLen + 2 * lin, false};  // linbits and sign of each element
    }
}

// A random stream: len bytes of stream bits, then kPadding readable bytes, held in a buffer that
// ends at an unreadable page or starts right after one.
struct StreamBuf {
    std::vector<uint8_t> bytes;  // stream and padding
    int64_t bits;                // stream bits: 8 * len
    const GuardedBuffer* g;
    bool endAtGuard;
    uint8_t* base() const { return g->data(); }
};

struct CallArgs {
    Dec d;
    int32_t linbits;
    int32_t dstLen;
    CallShape sh;
    int32_t units;  // units the call may decode
    int32_t written() const { return units * sh.outputsPerUnit; }
};

// Random arguments for a call with `room` stream bits left, every unit it may decode fitting in
// them (more would be the caller's fault); false for a one form without room for a unit.
bool RandomArgs(Dec d, const TableCase& c, const BuiltSpec& b, int64_t room, CallArgs* a) {
    a->d = d;
    a->linbits = OneIn(30) ? (OneIn(2) ? -1 : 32) : Uniform(0, 31);
    a->sh = ShapeOf(d, c, b.maxLen, a->linbits);
    const int64_t maxUnits = room / a->sh.bitsPerUnit;
    if (a->sh.one) {
        a->dstLen = 0;
        a->units = 1;
        return maxUnits >= 1;
    }
    // Up to 64 units, with a partial unit that is not decoded, or less than one unit.
    const int32_t opu = a->sh.outputsPerUnit;
    const int32_t fit = static_cast<int32_t>(std::min<int64_t>(maxUnits, 64));
    a->dstLen = OneIn(4) ? Uniform(-2, opu - 1) : Uniform(0, fit * opu + opu - 1);
    if (a->dstLen / opu > fit) a->dstLen = fit * opu;
    a->units = std::max(a->dstLen, 0) / opu;
    return true;
}

struct Outcome {
    ZelStatus s;
    Cursor cur;
    std::vector<int16_t> out;  // the outputs the call may write
};

// Runs the call from entry; checks that it writes no output past its own.
Outcome Run(const CallArgs& a, const BuiltSpec& b, Cursor entry) {
    Outcome o{StatusOk, entry,
              std::vector<int16_t>(static_cast<size_t>(a.written() + 8), kSentinel)};
    o.s = Call(a.d, &o.cur, a.linbits, o.out.data(), a.dstLen, b.spec());
    for (size_t i = static_cast<size_t>(a.written()); i < o.out.size(); ++i) {
        EXPECT_EQ(o.out[i], kSentinel) << "output written past its end at " << i;
    }
    o.out.resize(static_cast<size_t>(a.written()));
    return o;
}

// The same call with only the bytes through the last one holding decoded bits, and the padding
// after them, before the unreadable page: it must give the same result.
void CheckTightEnd(const CallArgs& a, const BuiltSpec& b, const StreamBuf& st, Cursor entry,
                   const Outcome& o) {
    const int64_t n = static_cast<int64_t>(st.bytes.size());
    const int64_t entryByte = entry.p - st.base();
    const int64_t endBit = o.cur.BitPos(st.base());
    const int64_t e = std::min(std::max((endBit + 7) / 8, entryByte + 1) + kPadding, n);
    uint8_t* tight = st.base() + (n - e);
    std::memmove(tight, st.bytes.data(), static_cast<size_t>(e));
    const Outcome t = Run(a, b, Cursor{tight + entryByte, entry.off});
    std::memcpy(st.base(), st.bytes.data(), static_cast<size_t>(n));
    EXPECT_EQ(t.s, o.s);
    EXPECT_EQ(t.out, o.out);
    EXPECT_EQ(t.cur.BitPos(tight), endBit);
}

// One random call of decoder d from *cur: a documented status; on an error the cursor stays at
// its entry position; on success it moves forward, at most the units' bits and never past the
// stream. Updates *cur and gives the outputs.
ZelStatus CheckedCall(Dec d, const TableCase& c, const BuiltSpec& b, const StreamBuf& st,
                      Cursor* cur, std::vector<int16_t>* out) {
    out->clear();
    const int64_t at = cur->BitPos(st.base());
    CallArgs a;
    if (!RandomArgs(d, c, b, std::max<int64_t>(st.bits - at, 0), &a)) return StatusOk;
    const Outcome o = Run(a, b, *cur);
    const bool mp3 = d == Dec::Mp3Signed || d == Dec::Mp3Unsigned;
    if (mp3 && (a.linbits < 0 || a.linbits > 31)) {
        EXPECT_EQ(o.s, StatusBadArgument);
    } else {
        EXPECT_TRUE(o.s == StatusOk || o.s == StatusVLCError) << o.s;
    }
    EXPECT_TRUE(o.cur.off >= 0 && o.cur.off <= 7);
    const int64_t moved = o.cur.BitPos(st.base()) - at;
    if (o.s != StatusOk || a.units == 0) {
        EXPECT_TRUE(o.cur.p == cur->p && o.cur.off == cur->off) << "cursor moved, status " << o.s;
    } else {
        EXPECT_GE(moved, a.units);
        EXPECT_LE(moved, a.units * a.sh.bitsPerUnit);
        EXPECT_LE(at + moved, st.bits) << "cursor past the stream";
        if (st.endAtGuard) CheckTightEnd(a, b, st, *cur, o);
    }
    *cur = o.cur;
    *out = o.out;
    return o.s;
}

// The block form against as many one-value calls from the same cursor: same values up to the
// first failing code, same status and the same final cursor.
void CheckBlockAgainstOnes(Dec one, Dec block, const TableCase& c, const BuiltSpec& b,
                           const StreamBuf& st, Cursor start) {
    Cursor blockCur = start;
    std::vector<int16_t> blockOut;
    const ZelStatus bs = CheckedCall(block, c, b, st, &blockCur, &blockOut);
    const CallShape sh = ShapeOf(one, c, b.maxLen, 0);
    const size_t units = blockOut.size() / static_cast<size_t>(sh.outputsPerUnit);
    if (units == 0) {  // only a plain specification, which the tuple forms refuse, fails here
        if (one == Dec::PlainOne || c.tuple) {
            EXPECT_EQ(bs, StatusOk);
        }
        return;
    }
    Cursor cur = start;
    ZelStatus s = StatusOk;
    std::vector<int16_t> got, unit;
    for (size_t u = 0; u < units && s == StatusOk; ++u) {
        s = CheckedCall(one, c, b, st, &cur, &unit);
        if (s == StatusOk) got.insert(got.end(), unit.begin(), unit.end());
    }
    ASSERT_EQ(bs, s);
    ASSERT_LE(got.size(), blockOut.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), blockOut.begin()));
    if (bs == StatusOk) {
        EXPECT_TRUE(cur.p == blockCur.p && cur.off == blockCur.off);
    }
}

// Every decoder on random bytes (often 0xFF, for long AAC escapes) from every bit offset.
void FuzzDecoders(const TableCase& c, const BuiltSpec& b) {
    const int len = OneIn(8) ? Uniform(0, 3) : Uniform(4, 48);
    std::vector<uint8_t> bytes(static_cast<size_t>(len + kPadding));
    for (auto& v : bytes) v = static_cast<uint8_t>(OneIn(4) ? 0xFF : Rng()());
    for (auto edge : {GuardedBuffer::kEndAtGuard, GuardedBuffer::kStartAtGuard}) {
        const GuardedBuffer g(bytes, edge);
        const StreamBuf st{bytes, 8 * int64_t{len}, &g, edge == GuardedBuffer::kEndAtGuard};
        for (int32_t off = 0; off < 8; ++off) {
            const Cursor start{g.data(), off};
            for (Dec d : kDecoders) {
                Cursor cur = start;
                std::vector<int16_t> out;
                CheckedCall(d, c, b, st, &cur, &out);
            }
            CheckBlockAgainstOnes(Dec::PlainOne, Dec::PlainBlock, c, b, st, start);
            CheckBlockAgainstOnes(Dec::TupleOne, Dec::TupleBlock, c, b, st, start);
        }
    }
}

struct Robustness : ::testing::TestWithParam<uint32_t> {
    zeltest::VariantScope scope{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(
    Variants, Robustness,
    ZELTEST_VARIANTS_OF("zelsVLCDecodeGetSize_32s", "zelsVLCDecodeInit_32s",
                        "zelsVLCDecodeInitAlloc_32s", "zelsVLCDecodeFree_32s",
                        "zelsVLCDecodeOne_1u16s", "zelsVLCDecodeBlock_1u16s",
                        "zelsVLCDecodeEscBlock_AAC_1u16s", "zelsVLCDecodeEscBlock_MP3_1u16s",
                        "zelsVLCDecodeUTupleGetSize_32s", "zelsVLCDecodeUTupleInit_32s",
                        "zelsVLCDecodeUTupleInitAlloc_32s", "zelsVLCDecodeUTupleFree_32s",
                        "zelsVLCDecodeUTupleOne_1u16s", "zelsVLCDecodeUTupleBlock_1u16s",
                        "zelsVLCDecodeUTupleEscBlock_AAC_1u16s",
                        "zelsVLCDecodeUTupleEscBlock_MP3_1u16s"));

// 3000 random tables per variant from a fixed seed; a failure names the table case.
TEST_P(Robustness, RandomTablesAndStreams) {
    Rng().seed(0x5EED0000u + GetParam());
    int built = 0;
    for (int i = 0; i < 3000; ++i) {
        const TableCase c = RandomTableCase();
        const BuiltSpec b = BuildChecked(c);
        if (!b.mem) continue;
        ++built;
        FuzzDecoders(c, b);
        if (::testing::Test::HasFailure()) FAIL() << "table case " << i;
    }
    EXPECT_GT(built, 1200);
}

}  // namespace
