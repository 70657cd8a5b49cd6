/*
 * Checks the float to 16-bit join, which turns channel rows into interleaved frames, against a
 * scalar reference in each variant. CallJoin selects the variant, loads the caller's MXCSR, makes
 * the call and reads the register back before the scopes close; the tests then judge the samples,
 * the register and the bytes around the destination. NaN results depend on channel count and
 * variant, so their expected values come from NanResult and not from one fixed rule. One test
 * calls the contiguous kernels directly to see which layouts they accept.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/common/variant.h"
#include "tests/vector/pcm_test_support.h"
#include "vector/join_kernels.h"
#include "zelac.h"

namespace {

using zeltest::FloatBits;
using zeltest::Get;
using zeltest::MxcsrScope;

constexpr float kInf = std::numeric_limits<float>::infinity();

// NaN gives 0 with one channel, 32767 (q5) or 0 (j5) with two, 32767 with three or more.
int16_t NanResult(int32_t nChannels, uint32_t variant) {
    if (nChannels == 1) return 0;
    if (nChannels == 2) return variant == 0 ? 32767 : 0;
    return 32767;
}

// NaN and infinity are settled first, so only finite values reach the rounding helper. Rounding
// comes before saturation: 32766.5 gives the even 32766, while 32767.5 goes to 32768 and is cut to
// 32767.
int16_t Reference(float x, int32_t nChannels, uint32_t variant) {
    if (std::isnan(x)) return NanResult(nChannels, variant);
    if (std::isinf(x)) return x > 0 ? 32767 : -32768;
    return zeltest::Saturate16(zeltest::RoundHalfEven(double(x)));
}

// Mostly ordinary samples, with ties, limits, NaNs of any payload and infinities mixed in.
float RandomSample(std::mt19937& rng) {
    static const float kSpecial[] = {0.5f,
                                     1.5f,
                                     2.5f,
                                     -0.5f,
                                     -2.5f,
                                     -0.0f,
                                     32766.5f,
                                     32767.5f,
                                     -32768.5f,
                                     -32767.5f,
                                     3e9f,
                                     -3e9f,
                                     kInf,
                                     -kInf,
                                     FloatBits(0x7FC00000u),
                                     FloatBits(0xFF800001u),
                                     FloatBits(0x7FBFFFFFu),
                                     FloatBits(0x00000001u)};
    // One draw in 16 is a listed special, one in 16 a tie between -39999.5 and 40000.5, and the
    // rest spread to just past the 16-bit limits so that some saturate.
    const uint32_t pick = rng() % 16;
    if (pick == 0) return kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0])];
    if (pick == 1) return float(int(rng() % 80001) - 40000) + 0.5f;
    return std::uniform_real_distribution<float>(-34000.0f, 34000.0f)(rng);
}

enum class Rows { Separate, BackToBack, BackToBackOff };

// Source rows laid out as asked, in an arena: separate rows each at its own odd offset, or one
// back-to-back block, 16-byte aligned or not.
struct Source {
    Source(int32_t nChannels, int32_t len, Rows rows, uint32_t seed)
        : arena(size_t(nChannels) * (4 * size_t(len) + 32)) {
        std::mt19937 rng(seed);
        values.resize(size_t(nChannels) * size_t(len));
        for (float& v : values) v = RandomSample(rng);
        size_t offset = rows == Rows::BackToBackOff ? 4 : 0;
        for (int32_t c = 0; c < nChannels; ++c) {
            // c * 5 % 16 gives 0, 5, 10, 15, 4 and so on. The slots are 32 bytes longer than a
            // row, so the shifted rows stay apart and inside the arena.
            if (rows == Rows::Separate)
                offset = size_t(c) * (4 * size_t(len) + 32) + size_t(c * 5 % 16);
            float* row = arena.At<float>(offset);
            // Copied as bytes, since the row may start at an address that is no multiple of 4 and
            // NaN payloads have to survive.
            std::memcpy(row, &values[size_t(c) * size_t(len)], 4 * size_t(len));
            pointers.push_back(row);
            if (rows != Rows::Separate) offset += 4 * size_t(len);
        }
    }
    // Reads the kept copy, stored channel after channel; len must be the one given to the
    // constructor, as it is the stride.
    float Sample(int32_t c, int32_t i, int32_t len) const {
        return values[size_t(c) * size_t(len) + size_t(i)];
    }

    zeltest::ByteArena arena;
    std::vector<float> values;
    std::vector<const float*> pointers;
};

// The variants to run: both while zelsJoin_32f16s_D2L has two implementations.
std::vector<uint32_t> JoinVariants() { return zeltest::DistinctVariants({"zelsJoin_32f16s_D2L"}); }

struct Outcome {
    ZelStatus status;
    uint32_t csrAfter;
};

Outcome CallJoin(uint32_t variant, const float** pSrc, int32_t nChannels, int32_t len,
                 int16_t* pDst, uint32_t callerCsr) {
    zeltest::VariantScope v(variant);
    MxcsrScope caller(callerCsr);
    const ZelStatus status = zelsJoin_32f16s_D2L(pSrc, nChannels, len, pDst);
    // The return value is built before the locals are destroyed, so csrAfter is the register as
    // the call left it, read while the caller scope is still open.
    return {status, _mm_getcsr()};
}

// Checks the caller's register after a call: the rounding control always; the invalid flag
// where the path restores it; the whole register where a kernel had to change the rounding.
void CheckMxcsr(uint32_t before, uint32_t after, int32_t nChannels, uint32_t variant) {
    // Bits 6 to 15 hold the exception masks, the rounding control and the two denormal modes; the
    // sticky flags in bits 0 to 5 are left out, because conversions may raise them.
    EXPECT_EQ(after & 0xFFC0, before & 0xFFC0) << std::hex << before << " -> " << after;
    // One channel, and two channels in variant 1, must hand back the invalid flag as it was. The
    // other paths owe the full register only if the caller's rounding was not to nearest; with
    // nearest rounding their flags go unchecked.
    if (nChannels == 1 || (nChannels == 2 && variant == 1)) {
        EXPECT_EQ(after & zeltest::kInvalidFlag, before & zeltest::kInvalidFlag);
    } else if ((before & zeltest::kRoundingField) != 0) {
        EXPECT_EQ(after, before);
    }
}

void CheckJoin(uint32_t variant, int32_t nChannels, int32_t len, Rows rows, size_t dstOffset,
               uint32_t callerCsr) {
    SCOPED_TRACE(testing::Message()
                 << "variant " << variant << " channels " << nChannels << " len " << len << " rows "
                 << int(rows) << " dst +" << dstOffset << " mxcsr " << std::hex << callerCsr);
    // The seed depends on channel count and length alone, so each variant, layout, destination
    // offset and register setting gets the same samples.
    Source src(nChannels, len, rows, uint32_t(nChannels * 1000 + len));
    const size_t total = size_t(nChannels) * size_t(len);
    zeltest::ByteArena dstArena(2 * total + 16);
    int16_t* dst = dstArena.At<int16_t>(dstOffset);
    const Outcome out = CallJoin(variant, src.pointers.data(), nChannels, len, dst, callerCsr);
    ASSERT_EQ(out.status, StatusOk);
    CheckMxcsr(callerCsr, out.csrAfter, nChannels, variant);
    EXPECT_TRUE(dstArena.UntouchedOutside(dst, dst + total));
    for (int32_t i = 0; i < len; ++i) {
        for (int32_t c = 0; c < nChannels; ++c) {
            const float x = src.Sample(c, i, len);
            // Frame i holds one sample of each channel: with 3 channels, channel 1 of frame 2 is
            // dst[7]. It is read through Get, as dst may be at an odd address.
            ASSERT_EQ(Get(dst, size_t(i) * size_t(nChannels) + size_t(c)),
                      Reference(x, nChannels, variant))
                << "frame " << i << " channel " << c << " x " << x;
        }
    }
}

// Every kernel against the reference: each channel count, lengths around every step and block
// size, rows separate and back to back (aligned or not), destinations aligned, 2, 6 or 8 bytes
// off and odd, under each caller rounding mode and invalid-flag state, in each variant.
TEST(Join, EveryPathMatchesTheReference) {
    const int32_t lens[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 40, 67};
    const size_t dstOffsets[] = {0, 2, 6, 8, 1};
    int k = 0;
    for (uint32_t variant : JoinVariants()) {
        for (int32_t nChannels : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 23}) {
            for (int32_t len : lens) {
                for (Rows rows : {Rows::Separate, Rows::BackToBack, Rows::BackToBackOff}) {
                    for (size_t dstOffset : dstOffsets) {
                        // k runs through eight register states: the rounding changes with each
                        // call, the invalid flag after every four. Each length takes 15 calls, and
                        // as 15 shares no factor with 8, the 16 lengths bring every channel count,
                        // layout and offset together with all eight states.
                        const uint32_t csr = zeltest::kDefaultMxcsr |
                                             zeltest::kCallerRoundings[k % 4] |
                                             (k / 4 % 2 ? zeltest::kInvalidFlag : 0);
                        ++k;
                        CheckJoin(variant, nChannels, len, rows, dstOffset, csr);
                        // A failed ASSERT in CheckJoin only leaves that function; this stops the
                        // loops too.
                        if (HasFatalFailure()) return;
                    }
                }
            }
        }
    }
}

TEST(Join, KnownValuesAndNanPerChannelCount) {
    struct Case {
        float x;
        int16_t expected;
    };
    // The float just below 0.5 catches rounding by adding one half, where the sum itself becomes
    // 1.0. 2^31 and 3e9 do not fit a 32-bit integer: the x86 conversion turns them into INT32_MIN,
    // which would saturate to -32768 without a repair.
    const Case cases[] = {
        {0.5f, 0},
        {1.5f, 2},
        {2.5f, 2},
        {-0.5f, 0},
        {-0.0f, 0},
        {-1.5f, -2},
        {-2.5f, -2},
        {std::nextafter(0.5f, 0.0f), 0},
        {32766.5f, 32766},
        {32767.5f, 32767},
        {2147483648.0f, 32767},
        {3e9f, 32767},
        {kInf, 32767},
        {-32767.5f, -32768},
        {-32768.5f, -32768},
        {-2147483648.0f, -32768},
        {-3e9f, -32768},
        {-kInf, -32768},
        {100.0f, 100},
        {-7.0f, -7},
    };
    const int32_t len = 8;
    for (uint32_t variant : JoinVariants()) {
        for (int32_t nChannels : {1, 2, 3, 7, 8, 11}) {
            for (uint32_t rounding : zeltest::kCallerRoundings) {
                for (const Case& c : cases) {
                    // Channel 0 holds the value in frame 3, NaNs of both signs sit in frames 1 and
                    // 6 of the last channel, everything else is 1.25 (gives 1).
                    std::vector<std::vector<float>> rows(size_t(nChannels),
                                                         std::vector<float>(len, 1.25f));
                    // With one channel this is the same row as rows.back(), and frame 3 keeps the
                    // value clear of the NaNs in frames 1 and 6.
                    rows[0][3] = c.x;
                    rows.back()[1] = FloatBits(0x7FC01234u);
                    rows.back()[6] = FloatBits(0xFFC00000u);
                    std::vector<const float*> ptrs;
                    for (auto& r : rows) ptrs.push_back(r.data());
                    std::vector<int16_t> dst(size_t(nChannels) * len);
                    const uint32_t csr = zeltest::kDefaultMxcsr | rounding;
                    const Outcome out =
                        CallJoin(variant, ptrs.data(), nChannels, len, dst.data(), csr);
                    ASSERT_EQ(out.status, StatusOk);
                    EXPECT_EQ(out.csrAfter & 0xFFC0, csr & 0xFFC0);
                    for (int32_t i = 0; i < len; ++i) {
                        for (int32_t ch = 0; ch < nChannels; ++ch) {
                            // 1.25 rounds to 1 to nearest but to 2 upward, so the filler samples
                            // also show whether an upward mode of the caller leaked into the
                            // conversion.
                            int16_t expected = 1;
                            if (ch == 0 && i == 3) expected = c.expected;
                            if (ch == nChannels - 1 && (i == 1 || i == 6))
                                expected = NanResult(nChannels, variant);
                            ASSERT_EQ(dst[size_t(i * nChannels + ch)], expected)
                                << "x " << c.x << " variant " << variant << " channels "
                                << nChannels << " frame " << i << " channel " << ch;
                        }
                    }
                }
            }
        }
    }
}

// The two-channel kernel of j5 masks the invalid exception for its own conversions: a caller
// that unmasked it gets no trap, the repaired values, and its register back.
TEST(Join, J5StereoMasksInvalidForItsOwnWork) {
    const float left[5] = {FloatBits(0x7FC00000u), 3e9f, -3e9f, kInf, 4.5f};
    const float right[5] = {-kInf, FloatBits(0xFFC00001u), 2147483648.0f, 1.0f, -32768.0f};
    const float* rows[2] = {left, right};
    int16_t dst[10];
    for (uint32_t flag : {0u, zeltest::kInvalidFlag}) {
        // Clearing the mask bit makes an invalid conversion trap, so the process would die on the
        // NaNs and large values if the kernel converted under this setting. 0x2000 selects
        // rounding down.
        const uint32_t csr = (zeltest::kDefaultMxcsr & ~zeltest::kInvalidMask) | 0x2000 | flag;
        const Outcome out = CallJoin(1, rows, 2, 5, dst, csr);
        ASSERT_EQ(out.status, StatusOk);
        EXPECT_EQ(out.csrAfter & zeltest::kControlAndInvalid, csr & zeltest::kControlAndInvalid);
        // Pairs are left, right per frame: NaN and -inf give 0 and -32768, 3e9 and NaN give 32767
        // and 0, and the tie 4.5 gives the even 4.
        EXPECT_EQ(std::vector<int16_t>(dst, dst + 10),
                  (std::vector<int16_t>{0, -32768, 32767, 0, -32768, 32767, 32767, 1, 4, -32768}));
    }
}

// Rows and destination against inaccessible pages: nothing is read or written past either end.
TEST(Join, TouchesNothingBeyondRowsAndDestination) {
    for (uint32_t variant : JoinVariants()) {
        for (int32_t nChannels = 1; nChannels <= 11; ++nChannels) {
            for (int32_t len : {1, 3, 4, 8, 13, 16}) {
                // The data are far smaller than a page, 704 bytes at the most, so one run can
                // touch only one fence: the end for accesses past the last sample, the start for
                // accesses before the first.
                for (bool atEnd : {true, false}) {
                    std::vector<const float*> ptrs;
                    std::vector<float> values;
                    std::mt19937 rng{uint32_t(len)};
                    // Back to back in one fenced block, so the contiguous kernels run too.
                    const size_t rowBytes = 4 * size_t(len);
                    zeltest::FencedPages srcPages(rowBytes * size_t(nChannels));
                    ASSERT_TRUE(srcPages.ok());
                    uint8_t* block =
                        atEnd ? srcPages.AtEnd(rowBytes * size_t(nChannels)) : srcPages.AtStart();
                    for (int32_t c = 0; c < nChannels; ++c) {
                        float* row = reinterpret_cast<float*>(block + size_t(c) * rowBytes);
                        for (int32_t i = 0; i < len; ++i)
                            values.push_back(row[i] = RandomSample(rng));
                        ptrs.push_back(row);
                    }
                    const size_t dstBytes = 2 * size_t(nChannels) * size_t(len);
                    zeltest::FencedPages dstPages(dstBytes);
                    ASSERT_TRUE(dstPages.ok());
                    int16_t* dst = reinterpret_cast<int16_t*>(atEnd ? dstPages.AtEnd(dstBytes)
                                                                    : dstPages.AtStart());
                    const Outcome out =
                        CallJoin(variant, ptrs.data(), nChannels, len, dst, zeltest::kDefaultMxcsr);
                    ASSERT_EQ(out.status, StatusOk);
                    for (int32_t i = 0; i < len; ++i) {
                        for (int32_t c = 0; c < nChannels; ++c) {
                            ASSERT_EQ(Get(dst, size_t(i * nChannels + c)),
                                      Reference(values[size_t(c * len + i)], nChannels, variant));
                        }
                    }
                }
            }
        }
    }
}

// Which back-to-back layouts the contiguous kernels take on; a declining kernel writes nothing
// and leaves MXCSR alone.
TEST(Join, ContiguousKernelsTakeExactlyTheirLayouts) {
    struct Case {
        int32_t nChannels, len;
        size_t srcOffset, dstOffset;
        bool backToBack;
        int32_t taken;
    };
    // In these cases 3, 4 and 6 channels are declined with the destination 8 bytes off, while 5,
    // 7, 8 and 11 are taken at offsets such as 1, 2, 3 or 6. Separate rows, a source off its
    // boundary and lengths of 6 or 10 are declined. For 3 channels a multiple of 4 is not enough:
    // 12 is declined, 16 taken.
    const Case cases[] = {
        {3, 16, 0, 0, true, 1},  {3, 12, 0, 0, true, 0},  {3, 16, 4, 0, true, 0},
        {3, 16, 0, 8, true, 0},  {3, 16, 0, 0, false, 0}, {4, 4, 0, 0, true, 1},
        {4, 12, 0, 8, true, 0},  {4, 6, 0, 0, true, 0},   {5, 8, 0, 2, true, 1},
        {5, 8, 0, 1, true, 1},   {5, 6, 0, 0, true, 0},   {6, 12, 0, 0, true, 1},
        {6, 12, 0, 8, true, 0},  {7, 4, 0, 6, true, 1},   {7, 4, 8, 0, true, 0},
        {8, 8, 0, 3, true, 1},   {11, 12, 0, 2, true, 1}, {9, 10, 0, 0, true, 0},
        {10, 4, 0, 0, false, 0}, {9, 4, 12, 0, true, 0},
    };
    using Kernel = int32_t (*)(const float* const*, int32_t, int16_t*);
    // Indexed by nChannels - 3; from 8 channels on, the overload that takes the count is called
    // instead.
    const Kernel kernels[] = {zel::JoinContiguousKernel<3>, zel::JoinContiguousKernel<4>,
                              zel::JoinContiguousKernel<5>, zel::JoinContiguousKernel<6>,
                              zel::JoinContiguousKernel<7>};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nChannels << " channels, len " << c.len);
        const size_t total = size_t(c.nChannels) * size_t(c.len);
        zeltest::ByteArena srcArena(4 * total + 64 * size_t(c.nChannels));
        std::vector<const float*> ptrs;
        for (int32_t ch = 0; ch < c.nChannels; ++ch) {
            const size_t rowStart =
                c.backToBack ? 4 * size_t(ch * c.len) : size_t(ch) * (4 * size_t(c.len) + 64);
            float* row = srcArena.At<float>(c.srcOffset + rowStart);
            // Each sample is a tie and, as len stays below 100, distinct: a misplaced sample
            // shows, and so does the caller's truncation, which would turn 1.5 into 1 instead of
            // 2.
            for (int32_t i = 0; i < c.len; ++i)
                zeltest::Put(row, size_t(i), float(ch * 100 + i) + 0.5f);
            ptrs.push_back(row);
        }
        zeltest::ByteArena dstArena(2 * total + 16);
        int16_t* dst = dstArena.At<int16_t>(c.dstOffset);
        // 0x6000 selects truncation, which a taken kernel must replace for its work; comparing the
        // whole register afterwards also covers the inexact flag that converting ties raises.
        const uint32_t csr = zeltest::kDefaultMxcsr | 0x6000 | zeltest::kInvalidFlag;
        int32_t taken;
        uint32_t after;
        {
            MxcsrScope caller(csr);
            taken = c.nChannels <= 7
                        ? kernels[c.nChannels - 3](ptrs.data(), c.len, dst)
                        : zel::JoinContiguousKernel(ptrs.data(), c.nChannels, c.len, dst);
            after = _mm_getcsr();
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(after, csr);
        if (!taken) {
            // dst to dst is an empty range, so the whole arena has to be unchanged.
            EXPECT_TRUE(dstArena.UntouchedOutside(dst, dst));
            continue;
        }
        for (int32_t i = 0; i < c.len; ++i) {
            for (int32_t ch = 0; ch < c.nChannels; ++ch) {
                const float x = float(ch * 100 + i) + 0.5f;
                ASSERT_EQ(Get(dst, size_t(i * c.nChannels + ch)),
                          int16_t(zeltest::RoundHalfEven(x)));
            }
        }
    }
}

TEST(Join, ArgumentChecksInOrderWriteNothing) {
    float row[4] = {1, 2, 3, 4};
    const float* seven[7] = {row, row, row, row, row, row, nullptr};
    const float* one[1] = {row};
    const float* nullRow[1] = {nullptr};
    int16_t dst[28];
    struct Case {
        const float** pSrc;
        int32_t nChannels, len;
        int16_t* pDst;
        ZelStatus expected;
    };
    // The order shown is null pDst, then channel count or length below 1, then null pSrc, then
    // null rows. The second case has all the faults at once and reports the null pointer; the
    // third has a null pSrc but reports the size. Seven rows with only the last one null show that
    // the row pointers are checked before any sample is written.
    const Case cases[] = {
        {one, 1, 4, nullptr, StatusNullPointer}, {nullptr, 0, 0, nullptr, StatusNullPointer},
        {nullptr, 0, 4, dst, StatusBadSize},     {one, -1, 4, dst, StatusBadSize},
        {one, 1, 0, dst, StatusBadSize},         {nullptr, 1, 0, dst, StatusBadSize},
        {nullptr, 1, 4, dst, StatusNullPointer}, {nullRow, 1, 4, dst, StatusNullPointer},
        {seven, 7, 4, dst, StatusNullPointer},
    };
    const uint32_t csr = zeltest::kDefaultMxcsr | 0x4000;
    for (uint32_t variant : JoinVariants()) {
        for (const Case& c : cases) {
            std::fill(dst, dst + 28, int16_t(0x5A5A));
            const Outcome out = CallJoin(variant, c.pSrc, c.nChannels, c.len, c.pDst, csr);
            EXPECT_EQ(out.status, c.expected) << "channels " << c.nChannels << " len " << c.len;
            EXPECT_EQ(out.csrAfter, csr);
            for (int16_t v : dst) ASSERT_EQ(v, int16_t(0x5A5A));
        }
    }
}

}  // namespace
