// Decode specification builders: reported sizes, table layout, refusals, allocation and release.
#include "vlc/vlc_decode_spec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "tests/common/alloc_fault.h"
#include "tests/common/variant.h"
#include "tests/vlc/vlc_decode_test_codes.h"
#include "zelac.h"

namespace {

using vlctest::BuildPlain;

// A fixture member is constructed before the test body runs and destroyed after the body's locals,
// so whatever the scope sets up for the parameter also covers the release of specs held in local
// variables.
struct SpecVariant : ::testing::TestWithParam<uint32_t> {
    zeltest::VariantScope scope{GetParam()};
};
// zelsVLCDecodeOne_1u16s is listed among the builders because the unaligned-buffer test decodes
// with the spec it has built.
INSTANTIATE_TEST_SUITE_P(Variants, SpecVariant,
                         ZELTEST_VARIANTS_OF("zelsVLCDecodeGetSize_32s", "zelsVLCDecodeInit_32s",
                                             "zelsVLCDecodeInitAlloc_32s", "zelsVLCDecodeFree_32s",
                                             "zelsVLCDecodeOne_1u16s",
                                             "zelsVLCDecodeUTupleGetSize_32s",
                                             "zelsVLCDecodeUTupleInit_32s",
                                             "zelsVLCDecodeUTupleInitAlloc_32s",
                                             "zelsVLCDecodeUTupleFree_32s"));

// Folds both results into one number: the size on StatusOk, otherwise the status itself. An
// expected size and an expected refusal can then be compared in the same way.
int32_t PlainSize(const std::vector<VLCCodeEntry>& t, const std::vector<int32_t>& levels) {
    int32_t size = -1;
    const ZelStatus s =
        zelsVLCDecodeGetSize_32s(t.data(), static_cast<int32_t>(t.size()), levels.data(),
                                 static_cast<int32_t>(levels.size()), &size);
    return s == StatusOk ? size : s;
}

int32_t TupleSize(const std::vector<VLCCodeEntry>& t, const std::vector<int32_t>& levels,
                  int32_t tupleSize, int32_t elementBits) {
    int32_t size = -1;
    const ZelStatus s = zelsVLCDecodeUTupleGetSize_32s(
        t.data(), static_cast<int32_t>(t.size()), levels.data(),
        static_cast<int32_t>(levels.size()), tupleSize, elementBits, &size);
    return s == StatusOk ? size : s;
}

// Each record is value, code bits, code length. The codes 0, 10 and 11 fill a 2-bit table
// completely: 0 takes slots 00 and 01, the other two take one slot each.
const std::vector<VLCCodeEntry> kExample = {{0, 0b0, 1}, {1, 0b10, 2}, {-1, 0b11, 2}};

// The 1024 twelve-bit codes 0..count-1, value = code.
std::vector<VLCCodeEntry> TwelveBitCodes(int count) {
    std::vector<VLCCodeEntry> t;
    for (int c = 0; c < count; ++c) t.push_back({c, c, 12});
    return t;
}

// From bit 0 up, a leaf entry holds a flag of 1, the length in lenBits bits and the signed value.
// With lenBits 2, value 1 and length 2 give 1*8 + 2*2 + 1 = 0x0D, and value -1 gives 0xF8 + 5 =
// 0xFD. The leading 0x02 is the header, the level's index width; slots 00 and 01 both hold 0x03,
// value 0 with length 1.
TEST_P(SpecVariant, ExampleTableLayout) {
    // 157 is 152 fixed bytes plus 5 one-byte entries: the header and four slots.
    ASSERT_EQ(PlainSize(kExample, {2}), 157);
    std::vector<uint8_t> mem(157);
    ASSERT_EQ(zelsVLCDecodeInit_32s(kExample.data(), 3, std::vector<int32_t>{2}.data(), 1,
                                    reinterpret_cast<VLCDecodeSpec*>(mem.data())),
              StatusOk);
    // The record can start later than the buffer, at a 64-byte boundary, so it has to be looked up
    // through VLCRecordAt.
    const zel::VLCDecodeRecord* r = zel::VLCRecordAt(mem.data());
    EXPECT_EQ(r->tag, 0x434D4160u);
    EXPECT_EQ(r->allocated, 0);
    EXPECT_EQ(r->maxLen, 2);
    EXPECT_EQ(r->entryBits, 8);
    EXPECT_EQ(r->lenBits, 2);
    const uint8_t* t = zel::VLCTableOf(r);
    EXPECT_EQ(t, reinterpret_cast<const uint8_t*>(r) + 64);
    EXPECT_EQ(std::vector<uint8_t>(t, t + 5), (std::vector<uint8_t>{0x02, 0x03, 0x03, 0x0D, 0xFD}));
}

TEST_P(SpecVariant, ReportedSizes) {
    const std::vector<VLCCodeEntry> twelve = {{0, 0, 1}, {1, 0b100000000000, 12}, {2, 0b11, 2}};
    const std::vector<VLCCodeEntry> magnitude8 = {{8, 0b0000, 4}, {-3, 0b0001, 4}, {1, 0b1, 1}};
    // `expected` is either a size or a status. For the 1024-code case, all codes share the top
    // bits 00, so levels 2,10 need 5 + 1025 = 1030 entries; 10 value bits, 4 length bits, a sign
    // and a flag make 16 bits, and 152 + 1030 * 2 = 2212.
    struct Case {
        const char* what;
        std::vector<VLCCodeEntry> table;
        std::vector<int32_t> levels;
        int32_t expected;
    } cases[] = {
        {"one 1-bit code, one level", {{5, 1, 1}}, {1}, 155},
        // levels 5, 5, 2 (cut): 33 entries, then one sub-table for code 1's 5-bit prefix and
        // one for its 10-bit prefix; 8-bit entries; the fourth count is never read
        {"levels 5,5,5,-7 for 12 bits", twelve, {5, 5, 5, -7}, 152 + 33 + 33 + 5},
        // valueBits 4, lenBits 3: need 9
        {"magnitude 8 needs 16-bit entries", magnitude8, {4}, 152 + 2 * 17},
        {"1024 twelve-bit codes, levels 2,10", TwelveBitCodes(1024), {2, 10}, 2212},
        {"1023 of them (other counting means)", TwelveBitCodes(1023), {2, 10}, 2212},
        {"count 0 before maxLen", kExample, {0, 2}, StatusBadCodeTable},
        {"counts short of maxLen", twelve, {5, 5}, StatusBadCodeTable},
        {"no counts", kExample, {}, StatusBadCodeTable},
        {"empty code table", {}, {2}, StatusBadCodeTable},
        {"record length 33", {{0, 0, 1}, {1, 1, 33}}, {8, 8, 8, 9}, StatusBadCodeTable},
        {"record length 0", {{0, 0, 1}, {1, 1, 0}}, {2}, StatusBadCodeTable},
        // links of 2^32 + 1 entries do not fit 32 bits
        {"link width above 32", {{0, 0, 32}, {1, -1, 32}}, {1, 31}, StatusBadCodeTable},
        // 2^30 + 1 entries of 32 bits: more than 2^31 bytes
        {"size above int32", {{0, 0, 30}, {1, 1, 30}}, {30}, StatusBadCodeTable},
    };
    // data() of an empty vector may be null, which would be answered with StatusNullPointer. The
    // empty-table case therefore passes this record with a count of 0.
    const VLCCodeEntry dummy{0, 0, 1};
    for (const Case& c : cases) {
        std::vector<int32_t> levels = c.levels;
        if (levels.empty()) levels.push_back(99);  // a readable array, counted as 0 entries
        int32_t size = -1;
        const ZelStatus s = zelsVLCDecodeGetSize_32s(
            c.table.empty() ? &dummy : c.table.data(), static_cast<int32_t>(c.table.size()),
            levels.data(), static_cast<int32_t>(c.levels.size()), &size);
        EXPECT_EQ(s == StatusOk ? size : s, c.expected) << c.what;
    }
}

TEST_P(SpecVariant, LevelsAreCutAndLenBitsFollowTheLargest) {
    const std::vector<VLCCodeEntry> twelve = {{0, 0, 1}, {1, 0b100000000000, 12}, {2, 0b11, 2}};
    // Only 12 bits are needed, so the widths used are 5, 5 and 2. The largest, 5, is 101 in
    // binary, hence lenBits 3.
    auto spec = BuildPlain(twelve, {5, 5, 5, -7});
    const zel::VLCDecodeRecord* r = zel::VLCRecordAt(spec.get());
    EXPECT_EQ(r->lenBits, 3);
    EXPECT_EQ(r->maxLen, 12);
    ASSERT_EQ(r->entryBits, 8);
    const uint8_t* t = zel::VLCTableOf(r);
    // headers: level 0 (5 bits), then the 5-bit and 2-bit sub-tables of code 1's prefixes
    EXPECT_EQ(t[0], 5);
    // A 5-bit table takes 1 + 32 entries, so the three tables start at entries 0, 33 and 66.
    EXPECT_EQ(t[33], 5);
    EXPECT_EQ(t[66], 2);
    // Slot 10000 lies one past its index because of the header. A link stores the target's entry
    // offset doubled, which leaves bit 0 clear where a leaf has it set.
    EXPECT_EQ(t[1 + 0b10000], 2 * 33);  // the link to the second level

    // Counts up to INT32_MAX are cut the same way, with no overflow on the way.
    EXPECT_EQ(PlainSize(twelve, {INT32_MAX}), PlainSize(twelve, {12}));
    // After the first 5 bits only 7 remain, so the huge count acts as 7. Adding it to the running
    // sum before cutting it would overflow int32.
    EXPECT_EQ(PlainSize(twelve, {5, INT32_MAX}), PlainSize(twelve, {5, 7}));
    EXPECT_EQ(PlainSize(twelve, {5, 5, INT32_MAX - 1, INT32_MAX}), PlainSize(twelve, {5, 5, 2}));
    auto cut = BuildPlain(twelve, {5, INT32_MAX});
    EXPECT_EQ(zel::VLCRecordAt(cut.get())->lenBits, 3);
}

// A tuple leaf holds the packed elements without a sign bit, because the signs follow the code in
// the stream. Its width is tupleSize * elementBits plus the length field and the flag, and the
// fixed part is 164 bytes.
TEST_P(SpecVariant, TupleSizesAndRefusals) {
    const std::vector<VLCCodeEntry> pairs = {{0x00, 0b0, 1}, {0x12, 0b10, 2}, {0x21, 0b11, 2}};
    // need max(2*4 + 2 + 1, 4) = 11: 16-bit entries, 5 of them
    EXPECT_EQ(TupleSize(pairs, {2}, 2, 4), 164 + 10);
    EXPECT_EQ(TupleSize({{0, 0, 40}}, {0}, 0, 4), StatusBadArgument);  // before the table faults
    EXPECT_EQ(TupleSize(pairs, {2}, 2, 0), StatusBadArgument);
    EXPECT_EQ(TupleSize(pairs, {2}, -1, 4), StatusBadArgument);
    EXPECT_EQ(TupleSize(pairs, {2}, 4, 8), StatusBadArgument);  // need 35
    EXPECT_EQ(TupleSize(pairs, {0}, 2, 4), StatusBadCodeTable);
    // codes of 31 bits with 2 sign bits: a 33-bit window
    const std::vector<VLCCodeEntry> deep = {{0, 0, 1}, {1, 0x40000000, 31}, {2, 0x7FFFFFFF, 31}};
    EXPECT_EQ(TupleSize(deep, {8, 8, 8, 7}, 2, 1), StatusBadCodeTable);
    // 31 code bits and one sign bit make exactly 32, which is still accepted.
    EXPECT_GT(TupleSize(deep, {8, 8, 8, 7}, 1, 1), 0);
}

// Some calls carry a second fault, such as an empty code table or a tuple size of 0, so the null
// check has to win over it.
TEST_P(SpecVariant, NullPointersFirst) {
    const int32_t levels[] = {2};
    int32_t size;
    uint8_t mem[256];
    EXPECT_EQ(zelsVLCDecodeGetSize_32s(nullptr, 3, levels, 1, &size), StatusNullPointer);
    EXPECT_EQ(zelsVLCDecodeGetSize_32s(kExample.data(), 0, nullptr, 0, &size), StatusNullPointer);
    EXPECT_EQ(zelsVLCDecodeGetSize_32s(kExample.data(), 0, levels, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsVLCDecodeInit_32s(kExample.data(), 3, levels, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsVLCDecodeInitAlloc_32s(kExample.data(), 3, levels, 1, nullptr),
              StatusNullPointer);
    EXPECT_EQ(zelsVLCDecodeUTupleGetSize_32s(kExample.data(), 3, levels, 1, 0, 0, nullptr),
              StatusNullPointer);
    EXPECT_EQ(zelsVLCDecodeUTupleInit_32s(kExample.data(), 3, nullptr, 1, 2, 1,
                                          reinterpret_cast<VLCDecodeUTupleSpec*>(mem)),
              StatusNullPointer);
}

TEST_P(SpecVariant, InitAtUnalignedBufferAndFree) {
    // The 128 spare bytes cover up to 63 for rounding up to the boundary and up to 63 for the
    // shift.
    std::vector<uint8_t> mem(157 + 128);
    for (size_t shift : {1, 13, 63}) {
        uint8_t* base = zel::AlignUp64(mem.data()) + shift;
        auto* spec = reinterpret_cast<VLCDecodeSpec*>(base);
        ASSERT_EQ(
            zelsVLCDecodeInit_32s(kExample.data(), 3, std::vector<int32_t>{2}.data(), 1, spec),
            StatusOk);
        // For shifts 1 to 63 the next boundary is the same address, so the record must land there
        // wherever the buffer begins.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(zel::VLCRecordAt(spec)), base - shift + 64);
        uint8_t stream[8] = {0xB0};  // 10 11 0000: the code 10 is the value 1
        uint8_t* p = stream;
        int32_t off = 0;
        int16_t v = 99;
        EXPECT_EQ(zelsVLCDecodeOne_1u16s(&p, &off, &v, spec), StatusOk);
        EXPECT_EQ(v, 1);
        zelsVLCDecodeFree_32s(spec);  // clears the tag, releases nothing
        EXPECT_EQ(zel::VLCRecordAt(spec)->tag, 0u);
        // The stream pointer and the offset, now 2, are still valid, so the refusal comes from the
        // cleared tag.
        EXPECT_EQ(zelsVLCDecodeOne_1u16s(&p, &off, &v, spec), StatusVLCError);
    }
    zelsVLCDecodeFree_32s(nullptr);
    zelsVLCDecodeUTupleFree_32s(nullptr);
}

TEST_P(SpecVariant, InitAllocStoresTheBlock) {
    VLCDecodeSpec* spec = nullptr;
    const int32_t levels[] = {2};
    ASSERT_EQ(zelsVLCDecodeInitAlloc_32s(kExample.data(), 3, levels, 1, &spec), StatusOk);
    // This field is 1 for a block the library allocated and 0 after Init on the caller's memory,
    // where Free releases nothing.
    EXPECT_EQ(zel::VLCRecordAt(spec)->allocated, 1);
    zelsVLCDecodeFree_32s(spec);  // ASan reports a leak if the block stays
    {
        zeltest::FailAllocation fail(1);
        // The old pointer dangles after Free. Starting from null also shows that a failed
        // allocation stores no pointer.
        spec = nullptr;
        EXPECT_EQ(zelsVLCDecodeInitAlloc_32s(kExample.data(), 3, levels, 1, &spec), StatusNoMemory);
        EXPECT_EQ(spec, nullptr);
        VLCDecodeUTupleSpec* tuple = nullptr;
        zeltest::FailAllocation failAgain(1);
        EXPECT_EQ(zelsVLCDecodeUTupleInitAlloc_32s(kExample.data(), 3, levels, 1, 2, 1, &tuple),
                  StatusNoMemory);
    }
    // a conflict found during the build: the block is stored and released by Free
    const std::vector<VLCCodeEntry> conflict = {{0, 0b0, 1}, {1, 0b01010, 5}};
    const int32_t twoLevels[] = {2, 3};
    // The allocation succeeds here and the failure comes while the table is filled, so the caller
    // owns a block despite the error status and must free it.
    spec = nullptr;
    EXPECT_EQ(zelsVLCDecodeInitAlloc_32s(conflict.data(), 2, twoLevels, 2, &spec),
              StatusBadCodeTable);
    ASSERT_NE(spec, nullptr);
    zelsVLCDecodeFree_32s(spec);
}

TEST_P(SpecVariant, ConflictsFoundOnlyOnTheWayDown) {
    const int32_t levels[] = {2, 3};
    std::vector<uint8_t> mem(1024);
    auto* spec = reinterpret_cast<VLCDecodeSpec*>(mem.data());
    // "0" fills level 0's slots 00 and 01; "01010" must pass slot 01 to a deeper level
    const std::vector<VLCCodeEntry> shortFirst = {{0, 0b0, 1}, {1, 0b01010, 5}};
    EXPECT_EQ(zelsVLCDecodeInit_32s(shortFirst.data(), 2, levels, 2, spec), StatusBadCodeTable);
    // the other order is not reported: the later, shorter code takes the slots
    const std::vector<VLCCodeEntry> longFirst = {{1, 0b01010, 5}, {0, 0b0, 1}};
    // "01010" first turns slot 01 into a link, then "0" overwrites slots 00 and 01 with leaves.
    // The long code becomes unreachable, yet Init returns StatusOk.
    EXPECT_EQ(zelsVLCDecodeInit_32s(longFirst.data(), 2, levels, 2, spec), StatusOk);
}

// The entry count from its definition, with std::set: distinct prefixes at each boundary.
int64_t DefinitionSize(const std::vector<VLCCodeEntry>& t, const std::vector<int32_t>& levels,
                       int64_t maxAbs, int64_t extra, int64_t leafExtra) {
    // `extra` is the fixed byte count, and a negative `leafExtra` selects the plain leaf width.
    // The levels must be non-empty and reach the longest code, since used[0] is read
    // unconditionally. For widths 5,5,2 with one long code: 33 + 33 + 5 = 71 entries, and the link
    // width bits(72) + 1 = 8 keeps them at one byte.
    int maxLen = 0;
    for (const auto& e : t) maxLen = std::max(maxLen, e.length);
    std::vector<int> used;
    int sum = 0, largest = 0;
    for (int b : levels) {
        used.push_back(std::min(b, maxLen - sum));
        sum += used.back();
        largest = std::max(largest, used.back());
        if (sum >= maxLen) break;
    }
    int64_t entries = (int64_t{1} << used[0]) + 1;
    int s = 0;
    for (size_t l = 0; l + 1 < used.size(); ++l) {
        s += used[l];
        std::set<uint32_t> prefixes;
        for (const auto& e : t) {
            // Codes that end at or before the boundary need no deeper table. The unsigned cast
            // makes a 32-bit code with its top bit set shift in zeros.
            if (e.length > s) prefixes.insert(static_cast<uint32_t>(e.code) >> (e.length - s));
        }
        entries += ((int64_t{1} << used[l + 1]) + 1) * static_cast<int64_t>(prefixes.size());
    }
    // Number of significant bits: 0 gives 0, 5 gives 3.
    auto bits = [](int64_t v) {
        int n = 0;
        while ((v >> n) != 0) ++n;
        return n;
    };
    const int lenBits = bits(largest);
    // An entry must hold the wider of a leaf and a link. A plain leaf adds a sign bit and a flag
    // to magnitude and length; a link adds only the flag.
    const int need = std::max<int>(
        leafExtra >= 0 ? static_cast<int>(leafExtra) + lenBits + 1 : bits(maxAbs) + lenBits + 2,
        bits(entries + 1) + 1);
    return entries * (need <= 8 ? 1 : need <= 16 ? 2 : 4) + extra;
}

TEST_P(SpecVariant, RandomTablesMatchTheSizeDefinition) {
    // The fixed seed makes a failing trial number reproducible.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 40; ++trial) {
        const int n = std::uniform_int_distribution<int>(2, trial < 30 ? 300 : 1500)(rng);
        int minDepth = 0;  // ceil(log2(n)): room for n leaves
        while ((1 << minDepth) < n) ++minDepth;
        // The upper bound of 20 is always reachable: 1500 symbols need a depth of only 11.
        const int depth = std::uniform_int_distribution<int>(minDepth, 20)(rng);
        const auto codes = vlctest::CanonicalCodes(vlctest::RandomLengths(rng, n, depth, false));
        std::vector<int32_t> values(n);
        for (int i = 0; i < n; ++i) values[i] = std::uniform_int_distribution<int>(-300, 300)(rng);
        const auto table = vlctest::Entries(codes, values);
        int64_t maxAbs = 0;
        for (int v : values) maxAbs = std::max<int64_t>(maxAbs, std::abs(v));
        int maxLen = 0;
        for (const auto& c : codes) maxLen = std::max(maxLen, c.length);
        const auto levels = vlctest::RandomLevels(rng, maxLen, 9);
        EXPECT_EQ(PlainSize(table, levels), DefinitionSize(table, levels, maxAbs, 152, -1))
            << "trial " << trial;
        // Two elements of 5 bits give leafExtra 10, so the magnitude of the values plays no part
        // and 0 is passed for it.
        EXPECT_EQ(TupleSize(table, levels, 2, 5), DefinitionSize(table, levels, 0, 164, 10))
            << "trial " << trial;
    }
}

}  // namespace
