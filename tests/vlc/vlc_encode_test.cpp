// Plain VLC encode specifications, encoding and bit counting.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "tests/common/alloc_fault.h"
#include "tests/common/variant.h"
#include "tests/vlc/vlc_encode_test_bits.h"
#include "zelac.h"

namespace {

using zeltest::BitString;
using zeltest::ReadBits;

// A specification built with zelsVLCEncodeInit_32s in an owned buffer, at `shift` bytes past
// a 64-byte boundary.
class OwnedSpec {
public:
    explicit OwnedSpec(const std::vector<VLCCodeEntry>& table, int shift = 0) {
        int32_t size = 0;
        EXPECT_EQ(zelsVLCEncodeGetSize_32s(table.data(), static_cast<int32_t>(table.size()), &size),
                  StatusOk);
        buf_.assign(static_cast<size_t>(size) + 64, 0xA5);
        const uintptr_t a = reinterpret_cast<uintptr_t>(buf_.data());
        spec_ = reinterpret_cast<VLCEncodeSpec*>(buf_.data() + ((64 - a % 64) % 64) + shift);
        EXPECT_EQ(zelsVLCEncodeInit_32s(table.data(), static_cast<int32_t>(table.size()), spec_),
                  StatusOk);
    }
    VLCEncodeSpec* get() const { return spec_; }

private:
    std::vector<uint8_t> buf_;
    VLCEncodeSpec* spec_;
};

class VlcEncode : public ::testing::TestWithParam<uint32_t> {
protected:
    zeltest::VariantScope variant_{GetParam()};
};

std::vector<VLCCodeEntry> ValueTable(std::initializer_list<int32_t> values) {
    std::vector<VLCCodeEntry> t;
    for (int32_t v : values) t.push_back(VLCCodeEntry{v, 1, 1});
    return t;
}

TEST_P(VlcEncode, SizeFollowsTheValueRange) {
    struct Case {
        std::vector<VLCCodeEntry> table;
        int32_t size;
    };
    const Case cases[] = {
        {ValueTable({3, -2, 5, 0}), (7 + 16) * 4 + 132},  // range 7, k = 4
        {ValueTable({-7}), 140},                            // range 0, k = 1
        {ValueTable({0, 1}), (1 + 4) * 4 + 132},            // range + 1 = 2 needs k = 2
        {ValueTable({0, 1 << 27}), ((1 << 27) + (1 << 28)) * 4 + 132},  // the largest k that fits
    };
    for (const Case& c : cases) {
        int32_t size = -1;
        EXPECT_EQ(zelsVLCEncodeGetSize_32s(c.table.data(), static_cast<int32_t>(c.table.size()), &size),
                  StatusOk);
        EXPECT_EQ(size, c.size);
    }
}

TEST_P(VlcEncode, RangeTooWideForAnInt32SizeIsRefused) {
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    for (const auto& table : {ValueTable({lo, hi}), ValueTable({hi, 0, lo}), ValueTable({0, 1 << 28})}) {
        const int32_t n = static_cast<int32_t>(table.size());
        int32_t size = -1;
        EXPECT_EQ(zelsVLCEncodeGetSize_32s(table.data(), n, &size), StatusVLCError);
        EXPECT_EQ(size, -1);
        alignas(64) uint8_t small[256];
        EXPECT_EQ(zelsVLCEncodeInit_32s(table.data(), n, reinterpret_cast<VLCEncodeSpec*>(small)),
                  StatusVLCError);
        VLCEncodeSpec* spec = nullptr;
        EXPECT_EQ(zelsVLCEncodeInitAlloc_32s(table.data(), n, &spec), StatusVLCError);
        EXPECT_EQ(spec, nullptr);
    }
}

TEST_P(VlcEncode, BuilderArgumentChecks) {
    const auto table = ValueTable({1, 2});
    int32_t size;
    alignas(64) uint8_t mem[256];
    auto* spec = reinterpret_cast<VLCEncodeSpec*>(mem);
    VLCEncodeSpec* out = nullptr;
    EXPECT_EQ(zelsVLCEncodeGetSize_32s(nullptr, 2, &size), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeGetSize_32s(table.data(), 2, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeGetSize_32s(nullptr, 0, &size), StatusNullPointer);  // nulls first
    EXPECT_EQ(zelsVLCEncodeGetSize_32s(table.data(), 0, &size), StatusVLCError);
    EXPECT_EQ(zelsVLCEncodeGetSize_32s(table.data(), -1, &size), StatusVLCError);
    EXPECT_EQ(zelsVLCEncodeInit_32s(nullptr, 2, spec), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeInit_32s(table.data(), 2, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeInit_32s(table.data(), 0, spec), StatusVLCError);
    EXPECT_EQ(zelsVLCEncodeInitAlloc_32s(nullptr, 2, &out), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeInitAlloc_32s(table.data(), 2, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeInitAlloc_32s(table.data(), 0, &out), StatusVLCError);
    EXPECT_EQ(out, nullptr);
    {
        zeltest::FailAllocation fail(1);
        EXPECT_EQ(zelsVLCEncodeInitAlloc_32s(table.data(), 2, &out), StatusNoMemory);
    }
    EXPECT_EQ(out, nullptr);
}

// The byte-exact examples: a code written over known bytes at a given place.
TEST_P(VlcEncode, WritesWordsWithTheFillRule) {
    struct Case {
        uint32_t code;
        int32_t length;
        int32_t byte, offset;  // cursor within an aligned 8-byte buffer
        uint8_t before[8];
        uint8_t after[8];
        int32_t endByte, endOffset;
    };
    const Case cases[] = {
        // 101 at an aligned word: the rest of the word becomes ones.
        {0b101, 3, 0, 0, {0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44},
         {0xBF, 0xFF, 0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44}, 0, 3},
        // 01 at byte 1, offset 2: byte 0 untouched, byte 1 keeps its top two bits.
        {0b01, 2, 1, 2, {0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0x44},
         {0xAA, 0x9F, 0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44}, 1, 4},
        // 10110 with three bits left in the word: the next word keeps its other 30 bits.
        {0b10110, 5, 3, 5, {0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0x44},
         {0xAA, 0xBB, 0xCC, 0xDD, 0x91, 0x22, 0x33, 0x44}, 4, 2},
        // A code that ends exactly at the word's end: the next word is not touched.
        {0b0110, 4, 3, 4, {0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0x44},
         {0xAA, 0xBB, 0xCC, 0xD6, 0x11, 0x22, 0x33, 0x44}, 4, 0},
        // A 32-bit code at offset 0 of an aligned word replaces that word.
        {0x01234567, 32, 0, 0, {0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0x44},
         {0x01, 0x23, 0x45, 0x67, 0x11, 0x22, 0x33, 0x44}, 4, 0},
        // A 32-bit code from the middle of a word spills 16 bits into the next.
        {0x89ABCDEF, 32, 2, 0, {0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0x44},
         {0xAA, 0xBB, 0x89, 0xAB, 0xCD, 0xEF, 0x33, 0x44}, 6, 0},
    };
    for (const Case& c : cases) {
        const OwnedSpec spec({VLCCodeEntry{-3, static_cast<int32_t>(c.code), c.length}});
        alignas(16) uint8_t buf[8];
        std::memcpy(buf, c.before, 8);
        uint8_t* p = buf + c.byte;
        int32_t offset = c.offset;
        ASSERT_EQ(zelsVLCEncodeOne_16s1u(-3, &p, &offset, spec.get()), StatusOk);
        EXPECT_EQ(0, std::memcmp(buf, c.after, 8)) << "code length " << c.length;
        EXPECT_EQ(p - buf, c.endByte);
        EXPECT_EQ(offset, c.endOffset);
    }
}

// A model of the encoder's word-wise rewrite, word by word (it rereads and rewrites
// the whole aligned word, bytes before the cursor included): the expected stream.
void ReferenceEncode(uint8_t* base, int64_t* pos, int32_t* offset, uint32_t c, int32_t len) {
    auto load = [&](int64_t at) {
        return uint32_t{base[at]} << 24 | uint32_t{base[at + 1]} << 16 | uint32_t{base[at + 2]} << 8 | base[at + 3];
    };
    auto store = [&](int64_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) base[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    auto mask = [](int32_t n) { return static_cast<uint32_t>((uint64_t{1} << n) - 1); };
    const int64_t w = *pos & ~int64_t{3};
    const int32_t avail = 32 - 8 * static_cast<int32_t>(*pos - w) - *offset;
    const uint32_t keep = load(w) & ~mask(avail);
    if (len < avail) {
        store(w, keep | (c << (avail - len)) | mask(avail - len));
        *pos += (*offset + len) / 8;
        *offset = (*offset + len) % 8;
    } else if (len == avail) {
        store(w, keep | c);
        *pos = w + 4;
        *offset = 0;
    } else {
        const int32_t r = len - avail;
        store(w, keep | (c >> r));
        store(w + 4, ((c & mask(r)) << (32 - r)) | (load(w + 4) & mask(32 - r)));
        *pos = w + 4 + r / 8;
        *offset = r % 8;
    }
}

// Codes of every length 1..32 from every start position of a word: the block encoder, value
// by value encoding and the word-wise model give the same bytes and cursor, and the
// counter gives the bits the cursor moved.
TEST_P(VlcEncode, BlockMatchesOneByOneAndTheWordModel) {
    const auto table = zeltest::UnaryTable(-5, 32);  // value v: length v + 6
    const OwnedSpec spec(table);
    std::mt19937 rng(7);
    for (int trial = 0; trial < 64; ++trial) {
        const int32_t startByte = trial % 8, startOffset = (trial / 8) % 8;
        std::vector<int16_t> src(1 + rng() % 40);
        for (auto& v : src) v = static_cast<int16_t>(-5 + static_cast<int32_t>(rng() % 32));
        const auto fill = zeltest::PatternBytes(256, static_cast<uint32_t>(trial));
        alignas(16) uint8_t block[256], single[256], model[256];
        std::memcpy(block, fill.data(), 256);
        std::memcpy(single, fill.data(), 256);
        std::memcpy(model, fill.data(), 256);

        uint8_t* pb = block + startByte;
        int32_t ob = startOffset;
        ASSERT_EQ(zelsVLCEncodeBlock_16s1u(src.data(), static_cast<int32_t>(src.size()), &pb, &ob,
                                           spec.get()),
                  StatusOk);
        uint8_t* ps = single + startByte;
        int32_t os = startOffset;
        int64_t pm = startByte;
        int32_t om = startOffset;
        for (int16_t v : src) {
            ASSERT_EQ(zelsVLCEncodeOne_16s1u(v, &ps, &os, spec.get()), StatusOk);
            const VLCCodeEntry& e = table[static_cast<size_t>(v + 5)];
            ReferenceEncode(model, &pm, &om, static_cast<uint32_t>(e.code), e.length);
        }
        ASSERT_EQ(0, std::memcmp(block, model, 256)) << "trial " << trial;
        ASSERT_EQ(0, std::memcmp(single, model, 256)) << "trial " << trial;
        EXPECT_EQ(pb - block, pm);
        EXPECT_EQ(ob, om);
        EXPECT_EQ(ps - single, pm);
        EXPECT_EQ(os, om);

        int32_t count = -1;
        ASSERT_EQ(zelsVLCCountBits_16s32s(src.data(), static_cast<int32_t>(src.size()), &count,
                                          spec.get()),
                  StatusOk);
        EXPECT_EQ(count, zeltest::BitPos(block, pb, ob) - (8 * startByte + startOffset));
    }
}

TEST_P(VlcEncode, EarlierRecordOfAValueWins) {
    const OwnedSpec spec({{4, 0b11, 2}, {9, 0b0, 1}, {4, 0b0101, 4}});
    alignas(16) uint8_t buf[8] = {};
    uint8_t* p = buf;
    int32_t offset = 0;
    ASSERT_EQ(zelsVLCEncodeOne_16s1u(4, &p, &offset, spec.get()), StatusOk);
    EXPECT_EQ(offset, 2);
    EXPECT_EQ(ReadBits(buf, 0, 2), "11");
    int16_t v = 4;
    int32_t count = 0;
    ASSERT_EQ(zelsVLCCountBits_16s32s(&v, 1, &count, spec.get()), StatusOk);
    EXPECT_EQ(count, 2);
}

// Values outside the table's range, and values inside it that no record names, have no code:
// the coders refuse them before writing anything.
TEST_P(VlcEncode, ValuesWithoutACodeAreRefused) {
    const OwnedSpec spec({{-2, 0b10, 2}, {3, 0b0, 1}, {1, 0b11, 2}});
    for (int16_t bad : {int16_t{-3}, int16_t{0}, int16_t{2}, int16_t{4}, int16_t{-32768}, int16_t{32767}}) {
        const int16_t block[3] = {1, bad, 3};
        alignas(16) uint8_t buf[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
        uint8_t* p = buf + 1;
        int32_t offset = 3;
        EXPECT_EQ(zelsVLCEncodeOne_16s1u(bad, &p, &offset, spec.get()), StatusVLCError);
        EXPECT_EQ(zelsVLCEncodeBlock_16s1u(block, 3, &p, &offset, spec.get()), StatusVLCError);
        int32_t count = -1;
        EXPECT_EQ(zelsVLCCountBits_16s32s(block, 3, &count, spec.get()), StatusVLCError);
        EXPECT_EQ(count, -1);
        EXPECT_EQ(p, buf + 1);
        EXPECT_EQ(offset, 3);
        for (uint8_t b : buf) EXPECT_EQ(b, 0x5A);
    }
}

// Argument checks in their order; every failure leaves the stream and the cursor alone.
// Totals past INT32_MAX are refused with the count untouched; INT32_MAX itself is counted.
TEST_P(VlcEncode, CountsThatDoNotFitAnInt32AreRefused) {
    const std::vector<VLCCodeEntry> table = {{0, 0, 32}, {1, 1, 31}};
    OwnedSpec spec(table);
    const int32_t n = 1 << 26;  // 2^26 codes of 32 bits: 2^31
    zeltest::MappedZeros zeros(n);
    ASSERT_NE(zeros.data(), nullptr);
    int32_t count = 77;
    EXPECT_EQ(zelsVLCCountBits_16s32s(zeros.data(), n, &count, spec.get()), StatusVLCError);
    EXPECT_EQ(count, 77);
    zeros.data()[n - 1] = 1;
    EXPECT_EQ(zelsVLCCountBits_16s32s(zeros.data(), n, &count, spec.get()), StatusOk);
    EXPECT_EQ(count, INT32_MAX);
}

TEST_P(VlcEncode, CoderArgumentChecks) {
    const auto table = zeltest::UnaryTable(0, 4);
    OwnedSpec live(table), freed(table);
    zelsVLCEncodeFree_32s(freed.get());
    const VLCEncodeSpec* ok = live.get();
    const VLCEncodeSpec* dead = freed.get();
    alignas(16) uint8_t buf[8] = {};
    uint8_t* p = buf;
    uint8_t* nullStream = nullptr;
    const int16_t src[2] = {1, 2};
    int32_t off0 = 0, off8 = 8, offNeg = -1, count = -7;

    EXPECT_EQ(zelsVLCEncodeOne_16s1u(1, &p, &off0, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeOne_16s1u(1, nullptr, &off0, ok), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeOne_16s1u(1, &p, nullptr, dead), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeOne_16s1u(1, &p, &off0, dead), StatusVLCError);
    EXPECT_EQ(zelsVLCEncodeOne_16s1u(1, &p, &off8, ok), StatusVLCError);
    EXPECT_EQ(zelsVLCEncodeOne_16s1u(1, &nullStream, &off0, ok), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeOne_16s1u(1, &nullStream, &off0, dead), StatusVLCError);

    EXPECT_EQ(zelsVLCEncodeBlock_16s1u(nullptr, 0, &p, &off0, ok), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeBlock_16s1u(src, 2, &p, &off0, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeBlock_16s1u(src, 2, nullptr, &off0, ok), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeBlock_16s1u(src, 2, &p, nullptr, ok), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeBlock_16s1u(src, 0, &p, &off0, ok), StatusVLCError);
    EXPECT_EQ(zelsVLCEncodeBlock_16s1u(src, 2, &p, &off8, ok), StatusVLCError);
    EXPECT_EQ(zelsVLCEncodeBlock_16s1u(src, 2, &p, &offNeg, ok), StatusVLCError);
    EXPECT_EQ(zelsVLCEncodeBlock_16s1u(src, 2, &p, &off0, dead), StatusVLCError);
    EXPECT_EQ(zelsVLCEncodeBlock_16s1u(src, 2, &nullStream, &off0, ok), StatusNullPointer);
    EXPECT_EQ(zelsVLCEncodeBlock_16s1u(src, 0, &nullStream, &off0, ok), StatusVLCError);

    EXPECT_EQ(zelsVLCCountBits_16s32s(nullptr, 2, &count, ok), StatusNullPointer);
    EXPECT_EQ(zelsVLCCountBits_16s32s(src, 2, nullptr, ok), StatusNullPointer);
    EXPECT_EQ(zelsVLCCountBits_16s32s(src, 0, &count, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsVLCCountBits_16s32s(src, 0, &count, ok), StatusVLCError);
    EXPECT_EQ(zelsVLCCountBits_16s32s(src, 2, &count, dead), StatusVLCError);

    EXPECT_EQ(p, buf);
    EXPECT_EQ(off0, 0);
    EXPECT_EQ(off8, 8);
    EXPECT_EQ(count, -7);
    for (uint8_t b : buf) EXPECT_EQ(b, 0);
}

// A specification in an unaligned caller buffer, and one from InitAlloc, encode alike; Free
// of a caller-buffer specification only clears its tag.
TEST_P(VlcEncode, SpecLifecycle) {
    const auto table = zeltest::UnaryTable(10, 6);
    const OwnedSpec unaligned(table, 13);
    VLCEncodeSpec* allocated = nullptr;
    ASSERT_EQ(zelsVLCEncodeInitAlloc_32s(table.data(), 6, &allocated), StatusOk);
    const int16_t src[4] = {15, 10, 12, 11};
    alignas(16) uint8_t a[8] = {}, b[8] = {};
    uint8_t *pa = a, *pb = b;
    int32_t oa = 1, ob = 1;
    ASSERT_EQ(zelsVLCEncodeBlock_16s1u(src, 4, &pa, &oa, unaligned.get()), StatusOk);
    ASSERT_EQ(zelsVLCEncodeBlock_16s1u(src, 4, &pb, &ob, allocated), StatusOk);
    EXPECT_EQ(0, std::memcmp(a, b, 8));
    EXPECT_EQ(ReadBits(a, 1, 6 + 1 + 3 + 2), "111110" "0" "110" "10");
    EXPECT_EQ(pa - a, pb - b);
    EXPECT_EQ(oa, ob);
    zelsVLCEncodeFree_32s(allocated);  // released (the sanitizer build sees a leak otherwise)
    zelsVLCEncodeFree_32s(nullptr);
    zelsVLCEncodeFree_32s(unaligned.get());
    EXPECT_EQ(zelsVLCEncodeOne_16s1u(10, &pa, &oa, unaligned.get()), StatusVLCError);
}

// Two encoders writing neighbouring bytes of one aligned word from two threads: a write never
// rewrites the bytes before its cursor, so neither thread's bytes are lost.
TEST_P(VlcEncode, BytesBeforeTheCursorAreNotRewritten) {
    const OwnedSpec spec({{0, 0b101, 3}});
    alignas(16) static uint8_t word[8];
    std::memset(word, 0, sizeof word);
    std::atomic<bool> lost{false}, done{false};
    std::thread neighbour([&] {
        volatile uint8_t* head = word;
        for (uint32_t i = 0; !done && !lost; ++i) {
            head[0] = static_cast<uint8_t>(i);
            head[1] = static_cast<uint8_t>(~i);
            if (head[0] != static_cast<uint8_t>(i) || head[1] != static_cast<uint8_t>(~i)) lost = true;
        }
    });
    for (int i = 0; i < 500000 && !lost; ++i) {
        uint8_t* p = word + 2;
        int32_t offset = i % 8;
        if (zelsVLCEncodeOne_16s1u(0, &p, &offset, spec.get()) != StatusOk) lost = true;
    }
    done = true;
    neighbour.join();
    EXPECT_FALSE(lost);
}

INSTANTIATE_TEST_SUITE_P(Variants, VlcEncode,
                         ZELTEST_VARIANTS_OF("zelsVLCEncodeGetSize_32s", "zelsVLCEncodeInit_32s",
                                             "zelsVLCEncodeInitAlloc_32s", "zelsVLCEncodeFree_32s",
                                             "zelsVLCEncodeOne_16s1u", "zelsVLCEncodeBlock_16s1u",
                                             "zelsVLCCountBits_16s32s"));

}  // namespace
