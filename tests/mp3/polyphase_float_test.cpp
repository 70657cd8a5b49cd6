// Float polyphase filter objects: sizes, construction and release, tags and checks, ring
// positions, strides and alignment, spot values, the standard's filterbank as reference, and the
// fixed-point filters beside them.
#include "mp3/polyphase_float.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/common/alloc_fault.h"
#include "tests/mp3/polyphase_reference.h"
#include "vector/rounding_control.h"
#include "zelac.h"

namespace {

using AnState = AnalysisFilterState_PQMF_MP3_32f;
using SyState = SynthesisFilterState_PQMF_MP3_32f;

// The two tags differ only in their last byte, 0x68 against 0x67, and that difference is what lets
// a filter or a Free refuse a handle of the other kind.
constexpr uint32_t kAnalysisTag = 0x434D4168, kSynthesisTag = 0x434D4167;

// Memory for a record whose start is `misalign` bytes past a 16-byte boundary.
struct Memory {
    // The 64 spare bytes cover the step to the boundary, at most 15, plus the misalignment a test
    // asks for. The 0xAB fill is neither zero nor a valid tag, so a history that reads as zero was
    // cleared by Init, and a block that never went through Init fails the tag check.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(2091 + 64, 0xAB);
    uint8_t* At(int misalign) {
        // The outer remainder keeps an address that is already aligned where it is. With a % 16 ==
        // 8 the step is 8; with a % 16 == 0 the inner difference is 16 and the step becomes 0. The
        // pointer stays valid only as long as this object and its vector live.
        const uintptr_t a = reinterpret_cast<uintptr_t>(bytes.data());
        return bytes.data() + ((16 - a % 16) % 16) + misalign;
    }
};

// The view is const, so a test that looks at a record cannot change it. The one test that has to
// damage a record calls zel::RecordOf itself to get a writable pointer.
template <typename State>
const zel::PolyphaseRecord32f* Rec(State* handle) {
    return zel::RecordOf(handle);
}

TEST(PolyphaseFloatObjects, GetSize) {
    int32_t a = 0, s = 0;
    EXPECT_EQ(zelsAnalysisFilterGetSize_PQMF_MP3_32f(&a), StatusOk);
    EXPECT_EQ(zelsSynthesisFilterGetSize_PQMF_MP3_32f(&s), StatusOk);
    // The history starts at byte 16 and takes 512 floats, so it ends at byte 2064. The 27 bytes
    // after that leave room for moving the record up to the next 16-byte boundary, a shift of at
    // most 15.
    EXPECT_EQ(a, 2091);
    EXPECT_EQ(s, 2091);
    EXPECT_EQ(zelsAnalysisFilterGetSize_PQMF_MP3_32f(nullptr), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilterGetSize_PQMF_MP3_32f(nullptr), StatusNullPointer);
}

// Init at 4 mod 16 places the record 12 bytes on, inside the 2091 bytes, and returns it; a
// Free of it returns 0 and changes nothing.
TEST(PolyphaseFloatObjects, InitPlacesTheRecordAtTheNextBoundary) {
    Memory mem;
    uint8_t* p = mem.At(4);
    AnState* an = nullptr;
    ASSERT_EQ(zelsAnalysisFilterInit_PQMF_MP3_32f(&an, p), StatusOk);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(an), p + 12);
    const zel::PolyphaseRecord32f* r = Rec(an);
    EXPECT_EQ(r->tag, kAnalysisTag);
    // A new ring starts at its highest position and counts down from there with each filter call.
    EXPECT_EQ(r->position, 15);
    // Zero marks memory that belongs to the caller. Free must then leave the block alone, which
    // the byte comparison below confirms.
    EXPECT_EQ(r->owned, 0);
    EXPECT_EQ(r->historyOffset, 16u);
    EXPECT_TRUE(std::all_of(r->history, r->history + 512, [](float v) { return v == 0.0f; }));
    // The record starts 12 bytes into the block, so this holds only while its size is at most 2079
    // bytes. A field added to the record has to respect that limit or the reported size must grow
    // too.
    EXPECT_LE(reinterpret_cast<const uint8_t*>(r) + sizeof *r, p + 2091);

    // The copy takes in the spare bytes as well, so a write by Free on either side of the record
    // would show. As the tag also survives, a second Free of the same record can still succeed.
    const std::vector<uint8_t> before = mem.bytes;
    EXPECT_EQ(zelsAnalysisFilterFree_PQMF_MP3_32f(an), StatusOk);
    EXPECT_EQ(mem.bytes, before);
    // The raw memory address is a handle too.
    EXPECT_EQ(zelsAnalysisFilterFree_PQMF_MP3_32f(reinterpret_cast<AnState*>(p)), StatusOk);

    // The synthesis record goes to the start of the same memory and overlaps the analysis record
    // placed 16 bytes further on. From here on the old analysis handle no longer refers to a
    // usable record.
    SyState* sy = nullptr;
    ASSERT_EQ(zelsSynthesisFilterInit_PQMF_MP3_32f(&sy, mem.At(0)), StatusOk);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(sy), mem.At(0));
    EXPECT_EQ(Rec(sy)->tag, kSynthesisTag);
    EXPECT_EQ(zelsSynthesisFilterInit_PQMF_MP3_32f(nullptr, p), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilterInit_PQMF_MP3_32f(&sy, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterInit_PQMF_MP3_32f(nullptr, p), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterInit_PQMF_MP3_32f(&an, nullptr), StatusNullPointer);
}

// InitAlloc hands out the block start; the filter and Free take it. Under ASan a Free that
// released anything but the block, or did not release it, is reported.
TEST(PolyphaseFloatObjects, InitAllocThenFree) {
    AnState* an = nullptr;
    SyState* sy = nullptr;
    ASSERT_EQ(zelsAnalysisFilterInitAlloc_PQMF_MP3_32f(&an), StatusOk);
    ASSERT_EQ(zelsSynthesisFilterInitAlloc_PQMF_MP3_32f(&sy), StatusOk);
    // Since the handle is the block start and lies on a 64-byte boundary, the record needs no
    // shift: handle and record have the same address.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(an) % 64, 0u);
    EXPECT_EQ(Rec(an)->owned, 1);
    EXPECT_EQ(Rec(sy)->owned, 1);
    // One call in each direction shows that an allocated object is ready for use without a
    // separate Init. With mode 1 each call takes 32 floats and gives 32.
    std::vector<float> in(32, 100.0f), out(32);
    EXPECT_EQ(zelsAnalysisFilter_PQMF_MP3_32f(in.data(), out.data(), an, 1), StatusOk);
    EXPECT_EQ(zelsSynthesisFilter_PQMF_MP3_32f(in.data(), out.data(), sy, 1), StatusOk);
    // Both handles dangle after these two calls, so the null checks that follow pass literal null
    // pointers and do not use them again.
    EXPECT_EQ(zelsAnalysisFilterFree_PQMF_MP3_32f(an), StatusOk);
    EXPECT_EQ(zelsSynthesisFilterFree_PQMF_MP3_32f(sy), StatusOk);
    EXPECT_EQ(zelsAnalysisFilterInitAlloc_PQMF_MP3_32f(nullptr), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilterInitAlloc_PQMF_MP3_32f(nullptr), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisFilterFree_PQMF_MP3_32f(nullptr), StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilterFree_PQMF_MP3_32f(nullptr), StatusNullPointer);
}

TEST(PolyphaseFloatObjects, AllocationFailureWritesNoHandle) {
    // The made-up address is only compared, never followed. Being neither null nor a real block,
    // it shows a failed call that stores a null pointer just as well as one that stores a stray
    // address.
    auto* const sentinel = reinterpret_cast<AnState*>(uintptr_t{0x1234});
    AnState* an = sentinel;
    {
        // The inner block limits the life of this object to the one call under test; the synthesis
        // half below makes its own.
        zeltest::FailAllocation fail(1);
        EXPECT_EQ(zelsAnalysisFilterInitAlloc_PQMF_MP3_32f(&an), StatusNoMemory);
    }
    EXPECT_EQ(an, sentinel);
    auto* const sySentinel = reinterpret_cast<SyState*>(uintptr_t{0x1234});
    SyState* sy = sySentinel;
    {
        zeltest::FailAllocation fail(1);
        EXPECT_EQ(zelsSynthesisFilterInitAlloc_PQMF_MP3_32f(&sy), StatusNoMemory);
    }
    EXPECT_EQ(sy, sySentinel);
}

// Checks in order: nulls, mode (before the tag), tag; nothing written on failure.
TEST(PolyphaseFloatObjects, ChecksAndTagsBothWays) {
    // The junk block never goes through Init, so its bytes are still 0xAB and the word read as its
    // tag matches neither kind.
    Memory ma, ms, junk;
    AnState* an = nullptr;
    SyState* sy = nullptr;
    ASSERT_EQ(zelsAnalysisFilterInit_PQMF_MP3_32f(&an, ma.At(0)), StatusOk);
    ASSERT_EQ(zelsSynthesisFilterInit_PQMF_MP3_32f(&sy, ms.At(0)), StatusOk);
    // These handles point at properly initialised records of the opposite kind. Only the tag tells
    // them apart, so they test the tag comparison and not some other damage.
    auto* wrongAn = reinterpret_cast<AnState*>(sy);
    auto* wrongSy = reinterpret_cast<SyState*>(an);
    auto* junkAn = reinterpret_cast<AnState*>(junk.At(3));
    auto* junkSy = reinterpret_cast<SyState*>(junk.At(3));
    std::vector<float> in(64, 1.0f), out(64, -7.0f);
    // Both blocks are copied before the failing calls. Comparing them at the end shows that no
    // rejected call moved a position or stored input in a history.
    const std::vector<uint8_t> a0 = ma.bytes, s0 = ms.bytes;
    // If both flags were set, useWrong would win. The row with a wrong handle and mode 0 fixes the
    // order of the checks: it has two faults and must report the mode. The last row uses mode 2 on
    // junk and gets the tag error, which shows that 2 passes the mode check.
    struct Case {
        const float* src;
        float* dst;
        bool useWrong, useJunk;
        int32_t mode;
        ZelStatus expected;
    } cases[] = {
        {nullptr, out.data(), false, false, 1, StatusNullPointer},
        {in.data(), nullptr, false, false, 1, StatusNullPointer},
        {in.data(), out.data(), false, false, 0, StatusBadArgument},
        {in.data(), out.data(), false, false, 3, StatusBadArgument},
        {in.data(), out.data(), true, false, 0, StatusBadArgument},
        {in.data(), out.data(), true, false, 1, StatusTagMismatch},
        {in.data(), out.data(), false, true, 2, StatusTagMismatch},
    };
    for (const Case& c : cases) {
        AnState* a = c.useWrong ? wrongAn : (c.useJunk ? junkAn : an);
        SyState* s = c.useWrong ? wrongSy : (c.useJunk ? junkSy : sy);
        EXPECT_EQ(zelsAnalysisFilter_PQMF_MP3_32f(c.src, c.dst, a, c.mode), c.expected);
        EXPECT_EQ(zelsSynthesisFilter_PQMF_MP3_32f(c.src, c.dst, s, c.mode), c.expected);
    }
    EXPECT_EQ(zelsAnalysisFilter_PQMF_MP3_32f(in.data(), out.data(), nullptr, 1),
              StatusNullPointer);
    EXPECT_EQ(zelsSynthesisFilter_PQMF_MP3_32f(in.data(), out.data(), nullptr, 1),
              StatusNullPointer);
    // Free checks the tag as well. Otherwise it would act on the owned field of a record it does
    // not understand.
    EXPECT_EQ(zelsAnalysisFilterFree_PQMF_MP3_32f(wrongAn), StatusTagMismatch);
    EXPECT_EQ(zelsSynthesisFilterFree_PQMF_MP3_32f(wrongSy), StatusTagMismatch);
    EXPECT_EQ(zelsAnalysisFilterFree_PQMF_MP3_32f(junkAn), StatusTagMismatch);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == -7.0f; }));
    EXPECT_EQ(ma.bytes, a0);
    EXPECT_EQ(ms.bytes, s0);
}

// A filter pair in memory of its own, its handles at a chosen misalignment.
struct Filters {
    Memory ma, ms;
    // Both handles point into the vectors of this same object. A copy of the struct would get new
    // vectors but keep handles into the old ones, so it must be used in place.
    AnState* an = nullptr;
    SyState* sy = nullptr;
    explicit Filters(int misalign = 0) {
        // The non-fatal EXPECT form is needed here and in the two methods below, because the fatal
        // ASSERT macros return without a value and so work only in functions returning void.
        EXPECT_EQ(zelsAnalysisFilterInit_PQMF_MP3_32f(&an, ma.At(misalign)), StatusOk);
        EXPECT_EQ(zelsSynthesisFilterInit_PQMF_MP3_32f(&sy, ms.At(misalign)), StatusOk);
    }
    // The result is always 32 floats, but the input must reach further in mode 2: the last sample
    // is then in[62].
    std::vector<float> Analyse(const float* in, int32_t mode = 1) {
        std::vector<float> out(32);
        EXPECT_EQ(zelsAnalysisFilter_PQMF_MP3_32f(in, out.data(), an, mode), StatusOk);
        return out;
    }
    // The stride is fixed at 1 because the result has room for just 32 floats. A test that wants
    // stride 2 calls the filter directly with a buffer of its own.
    std::vector<float> Synthesise(const float* in) {
        std::vector<float> out(32);
        EXPECT_EQ(zelsSynthesisFilter_PQMF_MP3_32f(in, out.data(), sy, 1), StatusOk);
        return out;
    }
};

TEST(PolyphaseFloatObjects, PositionsCycle) {
    Filters f;
    std::vector<float> in(32, 0.0f);
    for (int call = 1; call <= 16; ++call) {
        f.Analyse(in.data());
        f.Synthesise(in.data());
        // Each call steps the position down by one, and adding 16 keeps the dividend from going
        // negative. After call 1 it is 14, after call 15 it is 0, and call 16 wraps it to 15,
        // where -1 + 16 gives 15.
        EXPECT_EQ(Rec(f.an)->position, (15 - call + 16) % 16);
        EXPECT_EQ(Rec(f.sy)->position, (15 - call + 16) % 16);
    }
    EXPECT_EQ(Rec(f.an)->position, 15);
}

// A record whose position or history offset was overwritten (foreign memory under a valid tag)
// stays inside its memory: the history is the one at byte 16 whatever the offset field says, and
// a position outside 0..15 restarts at 15. Each corrupt record then gives the bits of a twin
// that holds the same history at position 15. The records sit in blocks of exactly GetSize
// bytes, so that under ASan any access beyond them is reported.
TEST(PolyphaseFloatObjects, CorruptPositionOrOffsetStaysInsideTheRecord) {
    std::mt19937 rng(45);
    std::uniform_real_distribution<float> dist(-20000.0f, 20000.0f);
    auto block = [&] {
        std::vector<float> b(32);
        for (float& v : b) v = dist(rng);
        return b;
    };
    // The positions lie just outside the range on both sides and at the extremes of the type. Of
    // the offsets, 0 would put the history over the header, 2064 would start it right after its
    // real end, and 0xFFFFFFF0 would be -16 in 32-bit arithmetic. The last row damages both fields
    // at once.
    struct Case {
        int32_t position;
        uint32_t offset;
    } cases[] = {{1000, 16}, {-1, 16},   {16, 16},          {INT32_MIN, 16}, {INT32_MAX, 16},
                 {15, 0},    {15, 2064}, {15, 0xFFFFFFF0u}, {-1, 1u << 20}};
    for (const Case& c : cases) {
        for (bool synthesis : {false, true}) {
            std::vector<uint8_t> memA(2091), memB(2091);
            uint8_t *handleA = nullptr, *handleB = nullptr;
            if (synthesis) {
                ASSERT_EQ(zelsSynthesisFilterInit_PQMF_MP3_32f(
                              reinterpret_cast<SyState**>(&handleA), memA.data()),
                          StatusOk);
                ASSERT_EQ(zelsSynthesisFilterInit_PQMF_MP3_32f(
                              reinterpret_cast<SyState**>(&handleB), memB.data()),
                          StatusOk);
            } else {
                ASSERT_EQ(zelsAnalysisFilterInit_PQMF_MP3_32f(reinterpret_cast<AnState**>(&handleA),
                                                              memA.data()),
                          StatusOk);
                ASSERT_EQ(zelsAnalysisFilterInit_PQMF_MP3_32f(reinterpret_cast<AnState**>(&handleB),
                                                              memB.data()),
                          StatusOk);
            }
            // One lambda serves both kinds of filter, choosing by the loop's synthesis flag. The
            // two handles of a round are always of the same kind.
            auto run = [&](uint8_t* handle, const std::vector<float>& in) {
                std::vector<float> out(32);
                const ZelStatus st =
                    synthesis ? zelsSynthesisFilter_PQMF_MP3_32f(
                                    in.data(), out.data(), reinterpret_cast<SyState*>(handle), 1)
                              : zelsAnalysisFilter_PQMF_MP3_32f(
                                    in.data(), out.data(), reinterpret_cast<AnState*>(handle), 1);
                EXPECT_EQ(st, StatusOk);
                return out;
            };
            // Five calls on equal input fill both histories with the same nonzero values and bring
            // the positions to 10. With an empty history, a wrong restart position could go
            // unseen.
            for (int call = 0; call < 5; ++call) {
                const std::vector<float> in = block();
                run(handleA, in);
                run(handleB, in);
            }
            auto* a = zel::RecordOf(handleA);
            auto* b = zel::RecordOf(handleB);
            // The twin is set to the position at which the damaged record is expected to restart,
            // so both read the shared history from the same slot. For the rows with position 15,
            // only the offset differs between them.
            a->position = 15;
            b->position = c.position;
            b->historyOffset = c.offset;
            // Twenty calls go once round the 16 positions and on into a second round, so every
            // slot is written again after the damage.
            for (int call = 0; call < 20; ++call) {
                const std::vector<float> in = block();
                ASSERT_EQ(run(handleB, in), run(handleA, in))
                    << c.position << " " << c.offset << " " << synthesis << " " << call;
                ASSERT_EQ(b->position, a->position);
            }
            // The field still holds the bad value after all the calls, so the filter ignores it
            // rather than repairing it.
            EXPECT_EQ(b->historyOffset, c.offset);
            EXPECT_EQ(0, std::memcmp(a->history, b->history, sizeof a->history));
        }
    }
}

TEST(PolyphaseFloatSynthesis, ImpulseSpotValues) {
    Filters f;
    std::vector<float> in(32, 0.0f);
    // The filter is new, so its history holds zeros apart from what this one block adds, and the
    // output depends on the impulse alone.
    in[0] = 1.0f;
    const std::vector<float> out = f.Synthesise(in.data());
    EXPECT_EQ(out[0], 0.0f);
    // The two tolerances are about a ten-thousandth of the expected value or less, tight enough to
    // catch a wrong coefficient or sign.
    EXPECT_NEAR(out[1], -1.0247e-5, 1e-9);
    EXPECT_NEAR(out[31], 2.6643e-4, 1e-8);
}

// From the 16th call on the history holds only the constant, whatever the ring position.
TEST(PolyphaseFloatAnalysis, ConstantInputFromTheSixteenthCall) {
    Filters f;
    std::vector<float> in(32, 1000.0f);
    for (int call = 1; call <= 40; ++call) {
        // The position is read before the call because the call moves it; the message then names
        // the slot the block went into.
        const int32_t startPosition = Rec(f.an)->position;
        const std::vector<float> out = f.Analyse(in.data());
        // Sixteen blocks of 32 samples make the 512 the history holds, and earlier calls still see
        // zeros from Init. Calls 16 to 40 are 25 in number, so each of the 16 start positions is
        // checked at least once.
        if (call < 16) continue;
        // The output is on a scale where 32768 is 1, so 1000 becomes about 0.03052. A constant
        // belongs in the lowest band, which is why the other 31 must be close to zero.
        EXPECT_NEAR(out[0], 0.0305186, 1e-7) << call << " at " << startPosition;
        for (int i = 1; i < 32; ++i) EXPECT_LT(std::fabs(out[i]), 2e-7) << call << " " << i;
    }
}

// Strides: analysis reads only even input floats; synthesis writes only even output floats.
TEST(PolyphaseFloatObjects, StrideTwo) {
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> dist(-30000.0f, 30000.0f);
    Filters a, b;
    for (int call = 0; call < 20; ++call) {
        std::vector<float> wide(64), narrow(32);
        for (int k = 0; k < 32; ++k) {
            narrow[k] = wide[2 * k] = dist(rng);
            // The odd places get random values of their own, so an analysis that read any of them
            // would give a result different from the one for the packed input.
            wide[2 * k + 1] = dist(rng);
        }
        // The two filters get the same samples call after call, one spread out and one packed.
        // Their histories should stay equal, so a slip in one call would also show in later ones.
        EXPECT_EQ(a.Analyse(wide.data(), 2), b.Analyse(narrow.data(), 1));

        // The value 55 marks the gaps: a write to an odd place would replace it.
        std::vector<float> sub(32), out(64, 55.0f);
        for (float& v : sub) v = dist(rng) / 30000.0f;
        ASSERT_EQ(zelsSynthesisFilter_PQMF_MP3_32f(sub.data(), out.data(), a.sy, 2), StatusOk);
        const std::vector<float> ref = b.Synthesise(sub.data());
        for (int j = 0; j < 32; ++j) {
            EXPECT_EQ(out[2 * j], ref[j]);
            EXPECT_EQ(out[2 * j + 1], 55.0f);
        }
    }
}

// Records at 4 mod 16, and sources and destinations at every float offset, give the bits of the
// aligned case.
TEST(PolyphaseFloatObjects, ResultsDoNotDependOnAlignment) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<std::vector<float>> blocks(24, std::vector<float>(32));
    for (auto& b : blocks)
        for (float& v : b) v = dist(rng);
    auto run = [&](int recordMisalign, int dataOffset) {
        Filters f(recordMisalign);
        // Forty floats leave room for the largest offset, since 3 + 32 is 35. Offsets 0 to 3 step
        // by 4 bytes and so cover each float position within a 16-byte unit, wherever the vector
        // itself starts.
        std::vector<float> src(40), dst(40), all;
        for (const auto& b : blocks) {
            std::copy(b.begin(), b.end(), src.begin() + dataOffset);
            EXPECT_EQ(zelsAnalysisFilter_PQMF_MP3_32f(src.data() + dataOffset,
                                                      dst.data() + dataOffset, f.an, 1),
                      StatusOk);
            all.insert(all.end(), dst.begin() + dataOffset, dst.begin() + dataOffset + 32);
            EXPECT_EQ(zelsSynthesisFilter_PQMF_MP3_32f(src.data() + dataOffset,
                                                       dst.data() + dataOffset, f.sy, 1),
                      StatusOk);
            all.insert(all.end(), dst.begin() + dataOffset, dst.begin() + dataOffset + 32);
        }
        return all;
    };
    // The loop below repeats this same case at 0 and 0, so it also checks that a fresh pair of
    // filters repeats its results.
    const std::vector<float> base = run(0, 0);
    for (int rm : {0, 4})
        for (int off = 0; off < 4; ++off) EXPECT_EQ(run(rm, off), base) << rm << " " << off;
}

// The synthesis against its plain scalar form, bit for bit (outputs and history), under every
// rounding mode, with the record at 0 and 4 mod 16, the source and destination at every float
// offset and both strides. Inputs of every scale, zeros of both signs among them, reach each slot
// position several times.
TEST(PolyphaseFloatSynthesis, BitsOfThePlainForm) {
    constexpr uint32_t kModes[] = {zel::kMxcsrRoundNearest, zel::kMxcsrRoundDown,
                                   zel::kMxcsrRoundUp, zel::kMxcsrRoundTowardZero};
    std::mt19937 rng(46);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> scale(-40, 40), kind(0, 9);
    const uint32_t saved = zel::ReadMxcsr();
    for (uint32_t rounding : kModes) {
        // Only the rounding bits are replaced and the other bits of the control word stay as they
        // were. The filter and the plain form both run under this setting, so their roundings can
        // be compared bit for bit.
        zel::WriteMxcsr((saved & ~zel::kMxcsrRoundMask) | rounding);
        for (int misalign : {0, 4}) {
            for (int offset = 0; offset < 4; ++offset) {
                for (int32_t mode : {1, 2}) {
                    Filters f(misalign);
                    // This history and position are the plain form's own state, started as Init
                    // leaves a record: all zeros, at position 15. They must carry over from call
                    // to call like the filter's.
                    std::vector<float> v(512, 0.0f);
                    int32_t position = 15;
                    for (int call = 0; call < 40; ++call) {
                        // The largest destination index is 3 + 2 * 31 + 1 = 66, so 72 floats are
                        // enough for both strides at every offset. The fill of 3 shows up writes
                        // into the gaps.
                        std::vector<float> src(36), dst(72, 3.0f), ref(32);
                        for (int k = 0; k < 32; ++k) {
                            const int c = kind(rng);
                            // About one value in ten is +0 and one in ten is -0. The rest are
                            // spread over powers of two from -40 to 40, so that large and tiny
                            // terms meet in one sum and a changed order of additions is likely to
                            // alter the bits.
                            src[offset + k] = c == 0   ? 0.0f
                                              : c == 1 ? -0.0f
                                                       : std::ldexp(unit(rng), scale(rng));
                        }
                        ASSERT_EQ(zelsSynthesisFilter_PQMF_MP3_32f(src.data() + offset,
                                                                   dst.data() + offset, f.sy, mode),
                                  StatusOk);
                        zeltest::PlainFloatSynthesis(src.data() + offset, ref.data(), v.data(),
                                                     &position);
                        // Comparing bytes tells -0 from +0, which == would treat as equal. The
                        // mode doubles as the step between outputs, being 1 or 2.
                        for (int j = 0; j < 32; ++j)
                            ASSERT_EQ(std::memcmp(&dst[offset + j * mode], &ref[j], 4), 0)
                                << rounding << " " << misalign << " " << offset << " " << mode
                                << " call " << call << " j " << j << ": " << dst[offset + j * mode]
                                << " " << ref[j];
                        if (mode == 2) {
                            for (int j = 0; j < 32; ++j) ASSERT_EQ(dst[offset + 2 * j + 1], 3.0f);
                        }
                        // The 2048 bytes are all 512 floats. Checking them after each call finds a
                        // wrong store at once, before it reaches an output.
                        ASSERT_EQ(std::memcmp(Rec(f.sy)->history, v.data(), 2048), 0) << call;
                        ASSERT_EQ(Rec(f.sy)->position, position);
                    }
                }
            }
        }
    }
    zel::WriteMxcsr(saved);
}

// Both objects against the standard's filterbank in long double.
TEST(PolyphaseFloatObjects, MatchTheStandardFilterbank) {
    std::mt19937 rng(43);
    std::uniform_real_distribution<float> dist(-32768.0f, 32767.0f);
    Filters f;
    zeltest::ReferenceAnalysis an;
    zeltest::ReferenceSynthesis sy;
    long double worstAn = 0, worstSy = 0;
    for (int call = 0; call < 100; ++call) {
        std::vector<float> in(32);
        long double sIn[32], sSub[32];
        for (int k = 0; k < 32; ++k) {
            in[k] = dist(rng);
            // The reference takes samples scaled to the range -1 to 1, while the float analysis
            // takes them at 16-bit scale and does this scaling itself.
            sIn[k] = in[k] / 32768.0L;
        }
        const std::vector<float> sub = f.Analyse(in.data());
        const std::vector<long double> refSub = an.Run(sIn);
        for (int k = 0; k < 32; ++k) {
            worstAn = std::max(worstAn, std::fabs(sub[k] - refSub[k]));
            // The reference synthesis is fed the float analysis output, not the reference
            // subbands. Both syntheses therefore see the same input, and worstSy measures the
            // synthesis error alone.
            sSub[k] = sub[k];
        }
        const std::vector<float> out = f.Synthesise(sub.data());
        const std::vector<long double> refOut = sy.Run(sSub);
        for (int j = 0; j < 32; ++j) worstSy = std::max(worstSy, std::fabs(out[j] - refOut[j]));
    }
    // In 16-bit output units these limits are small: 5e-7 * 32768 is about 0.016 and 1.5e-6 *
    // 32768 about 0.05.
    EXPECT_LT(worstAn, 5e-7L) << worstAn;    // measured 2.3e-7
    EXPECT_LT(worstSy, 1.5e-6L) << worstSy;  // measured 7.5e-7
}

// The fixed-point and float synthesis agree within one 16-bit unit on the same subband samples;
// the analyses agree within a few Q24 units, a hundredth of a 16-bit input unit.
TEST(PolyphaseFloatObjects, FixedAndFloatFiltersAgree) {
    std::mt19937 rng(44);
    std::uniform_int_distribution<int32_t> sub(-(1 << 22), 1 << 22);
    std::uniform_int_distribution<int> pcm(-32768, 32767);
    Filters f;
    // The fixed-point synthesis keeps its state in this buffer and position, both held by the
    // caller. Its position starts at 0, not 15, so the two rings cannot be compared slot by slot,
    // only by their output.
    std::vector<int32_t> vbuf(512, 0);
    int32_t vpos = 0;
    std::vector<int16_t> window(512, 0);
    float worstAnalysis = 0;
    for (int call = 0; call < 200; ++call) {
        std::vector<int32_t> y(32);
        std::vector<float> yf(32);
        // The conversion from Q24 is exact: the values stay within 2^22, which a float holds
        // without rounding, and dividing by 2^24 only changes the exponent. Any difference in the
        // output thus comes from the filters.
        for (int k = 0; k < 32; ++k) yf[k] = static_cast<float>((y[k] = sub(rng)) / 16777216.0);
        std::vector<int16_t> fixedOut(32);
        ASSERT_EQ(zelsSynthPQMF_MP3_32s16s(y.data(), fixedOut.data(), vbuf.data(), &vpos, 1),
                  StatusOk);
        const std::vector<float> floatOut = f.Synthesise(yf.data());
        // The fixed output is a 16-bit integer and cannot leave that range, while the float output
        // can, so the float value is clamped first. An output of 1.2 would scale to 39321.6 and be
        // compared as 32767.
        for (int j = 0; j < 32; ++j)
            ASSERT_LE(
                std::fabs(fixedOut[j] - std::clamp(floatOut[j] * 32768.0f, -32768.0f, 32767.0f)),
                1.0f)
                << call << " " << j;

        std::vector<float> in(32);
        // The fixed-point analysis has no history of its own and is given all 512 samples each
        // time, oldest first. The window moves down by 32 and the new block goes in at 480 to 511.
        // Copying forward is correct for this overlap because the destination starts before the
        // source.
        std::copy(window.begin() + 32, window.end(), window.begin());
        for (int k = 0; k < 32; ++k) in[k] = window[480 + k] = static_cast<int16_t>(pcm(rng));
        std::vector<int32_t> fixedSub(32);
        ASSERT_EQ(zelsAnalysisPQMF_MP3_16s32s(window.data(), fixedSub.data(), 1), StatusOk);
        const std::vector<float> floatSub = f.Analyse(in.data());
        // The window began as zeros, like the float filter's history, so the two can be compared
        // from the first call. The float result is multiplied by 2^24 to bring it to the Q24
        // scale.
        for (int i = 0; i < 32; ++i)
            worstAnalysis =
                std::max(worstAnalysis, std::fabs(fixedSub[i] - floatSub[i] * 16777216.0f));
    }
    // One 16-bit input unit is 512 Q24 units; measured 5.75 (the fixed roundings and float's own).
    EXPECT_LT(worstAnalysis, 8.0f) << worstAnalysis;
}

}  // namespace
