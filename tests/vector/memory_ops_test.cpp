/*
 * Checks the status-returning vector operations: which arguments they refuse, with which status,
 * and what they write when they accept. The refusal tests drive the operations through a common
 * call shape or directly; the write tests compare a guarded buffer, or a plain vector, with an
 * expected image made by the C library or by hand. Counts are in elements, so the 32-bit
 * operations cover four bytes per count, while guarded images are indexed in bytes from the front
 * guard.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

#include "tests/vector/guard_bands.h"
#include "vector/memory_ops.h"

namespace {

using zeltest::bands::GuardBandBuffer;

// Calls one operation with or without its pointers, with a given count, on real buffers.
struct Op {
    const char* name;
    // With 1 the call ignores its src argument, which the argument test relies on when it picks
    // the cases that apply.
    int pointers;  // 1: dst only; 2: src, dst
    std::function<ZelStatus(const void* src, void* dst, int32_t n)> call;
};

// Adapts the operations to one signature so that a single loop can run them; the list is built on
// the first call and shared after that.
const std::vector<Op>& Ops() {
    static const std::vector<Op> ops = {
        {"ZeroVector8", 1, [](const void*, void* d, int32_t n) { return zel::ZeroVector8(d, n); }},
        {"ZeroVector32", 1, [](const void*, void* d, int32_t n) { return zel::ZeroVector32(d, n); }},
        {"SetVector32", 1, [](const void*, void* d, int32_t n) { return zel::SetVector32(0xA1B2C3D4, d, n); }},
        {"CopyVector8", 2, [](const void* s, void* d, int32_t n) { return zel::CopyVector8(s, d, n); }},
        {"CopyVector32", 2, [](const void* s, void* d, int32_t n) { return zel::CopyVector32(s, d, n); }},
        {"MoveVector8", 2, [](const void* s, void* d, int32_t n) { return zel::MoveVector8(s, d, n); }},
        {"MoveVector32", 2, [](const void* s, void* d, int32_t n) { return zel::MoveVector32(s, d, n); }},
    };
    return ops;
}

// Pointers are tested in argument order before the count, and a failed check writes nothing.
TEST(MemoryOps, ArgumentChecksInOrderAndWriteNothing) {
    struct Case {
        bool srcNull, dstNull;
        int32_t n;
        ZelStatus expected;
    };
    // Some rows are wrong in two ways to fix the order of the checks: a null destination with a
    // count of -1 must report the pointer, not the size.
    const Case cases[] = {
        {true, true, 0, StatusNullPointer},  {true, false, 5, StatusNullPointer},
        {false, true, 5, StatusNullPointer}, {false, true, -1, StatusNullPointer},
        {false, false, 0, StatusBadSize},    {false, false, -1, StatusBadSize},
        {false, false, INT32_MIN, StatusBadSize},
    };
    GuardBandBuffer src(64, 64, 1), dst(64, 64, 2);
    const std::vector<uint8_t> clean = dst.Snapshot();
    for (const Op& op : Ops()) {
        for (const Case& c : cases) {
            // For an operation without a source, the row with a null source, a valid destination
            // and a count of 5 is a correct call that would succeed and write.
            if (op.pointers == 1 && c.srcNull && !c.dstNull) continue;  // no source to omit
            const void* s = c.srcNull ? nullptr : src.data();
            void* d = c.dstNull ? nullptr : dst.data();
            EXPECT_EQ(op.call(s, d, c.n), c.expected)
                << op.name << " src " << (c.srcNull ? "null" : "set") << " dst " << (c.dstNull ? "null" : "set")
                << " n " << c.n;
            // The destination is not restored between cases, because a refused call must leave it,
            // guards included, as it was.
            EXPECT_TRUE(dst.Equals(clean)) << op.name;
        }
    }
}

// Element counts whose byte count does not fit an int32 are refused instead of wrapping.
TEST(MemoryOps, ElementCountsBeyondTheByteRangeAreRefused) {
    // These only have to be non-null to get past the pointer checks. Their 16 bytes are far too
    // few for the counts below, so the refusal must come before memory is touched.
    uint8_t a[16] = {}, b[16] = {};
    // 536870912 is the first count that fails: times 4 it is 2147483648, one more than INT32_MAX.
    // In 32 bits that would wrap to a negative size, and INT32_MAX times 4 would wrap to -4.
    for (int32_t n : {536870912, INT32_MAX}) {
        EXPECT_EQ(zel::ZeroVector32(b, n), StatusBadSize);
        EXPECT_EQ(zel::CopyVector32(a, b, n), StatusBadSize);
        EXPECT_EQ(zel::MoveVector32(a, b, n), StatusBadSize);
    }
}

TEST(MemoryOps, WriteExactlyTheirCount) {
    GuardBandBuffer src(64, 64, 3), dst(64, 64, 4);
    const std::vector<uint8_t> clean = dst.Snapshot();
    // Turns an offset from dst.data() into an index in the snapshot, so dst.data() + 3 matches e[g
    // + 3].
    const size_t g = dst.guard();
    struct Case {
        const char* name;
        // Captures the buffers by reference and runs when the loop below calls it, so building the
        // table writes nothing.
        std::function<ZelStatus()> call;
        std::function<void(std::vector<uint8_t>&)> expect;
    };
    const Case cases[] = {
        {"ZeroVector8 1", [&] { return zel::ZeroVector8(dst.data() + 3, 1); },
         [&](std::vector<uint8_t>& e) { e[g + 3] = 0; }},
        {"ZeroVector32 3", [&] { return zel::ZeroVector32(dst.data() + 1, 3); },
         [&](std::vector<uint8_t>& e) { std::fill_n(&e[g + 1], 12, 0); }},
        {"CopyVector32 1", [&] { return zel::CopyVector32(src.data() + 5, dst.data() + 2, 1); },
         [&](std::vector<uint8_t>& e) { std::memcpy(&e[g + 2], src.data() + 5, 4); }},
        {"CopyVector8 37", [&] { return zel::CopyVector8(src.data(), dst.data() + 9, 37); },
         [&](std::vector<uint8_t>& e) { std::memcpy(&e[g + 9], src.data(), 37); }},
        {"SetVector32 3", [&] { return zel::SetVector32(0xA1B2C3D4, dst.data() + 2, 3); },
         [&](std::vector<uint8_t>& e) {
             // The value as it lies in memory, low byte first. Three elements repeat it over 12
             // bytes from offset 2, which also shows that the destination need not start on a
             // multiple of four.
             const uint8_t le[4] = {0xD4, 0xC3, 0xB2, 0xA1};
             for (int i = 0; i < 12; ++i) e[g + 2 + size_t(i)] = le[i % 4];
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> expected = clean;
        c.expect(expected);
        EXPECT_EQ(c.call(), StatusOk) << c.name;
        EXPECT_TRUE(dst.Equals(expected)) << c.name;
        // The cases write overlapping parts of the same buffer, so each one needs the clean
        // contents its expected image was built from.
        dst.Restore(clean);
    }
}

// The two overlapping moves the codecs make: the long-term prediction history slides 8192 bytes
// down by 4096, and the synthesis history slides 480 elements up by 32.
TEST(MemoryOps, MovesOfTheCodecHistories) {
    std::vector<uint8_t> history(12288);
    std::iota(history.begin(), history.end(), uint8_t(0));
    std::vector<uint8_t> expected(history);
    // Reads bytes 4096 to 12287 and writes 0 to 8191, so the two ranges share 4096 bytes.
    std::memmove(expected.data(), expected.data() + 4096, 8192);
    EXPECT_EQ(zel::MoveVector8(history.data() + 4096, history.data(), 8192), StatusOk);
    EXPECT_EQ(history, expected);

    // The move ends at element 32 + 480 = 512, which leaves three elements after it to show a
    // write past the end.
    std::vector<int32_t> synth(512 + 3);
    std::iota(synth.begin(), synth.end(), 1000);
    std::vector<int32_t> expected32(synth);
    // memmove counts bytes, hence the factor of 4, whereas MoveVector32 takes 480 elements. The
    // destination starts inside the source, so a plain front-to-back copy would overwrite element
    // 32 before reading it.
    std::memmove(expected32.data() + 32, expected32.data(), 480 * 4);
    EXPECT_EQ(zel::MoveVector32(synth.data(), synth.data() + 32, 480), StatusOk);
    EXPECT_EQ(synth, expected32);

    // A move onto itself must succeed and change nothing, so the image from the previous move
    // still applies.
    EXPECT_EQ(zel::MoveVector32(synth.data(), synth.data(), 480), StatusOk);  // src equal to dst
    EXPECT_EQ(synth, expected32);
}

}  // namespace
