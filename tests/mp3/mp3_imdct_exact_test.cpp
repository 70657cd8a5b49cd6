// The inverse hybrid filterbank's vector form (two subbands per double vector, four per int32
// vector) against the plain scalar form of mp3_imdct_plain.h, bit for bit: runs of granules of
// every block type, mixed blocks, bounds and previous counts of every kind, runs of silent
// subbands, overlaps up to the rails, inputs from small to overloaded, misaligned buffers and all
// four rounding modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/mp3/mp3_imdct_plain.h"
#include "vector/rounding_control.h"
#include "zelac.h"

namespace {

const uint32_t kModes[] = {zel::kMxcsrRoundNearest, zel::kMxcsrRoundDown, zel::kMxcsrRoundUp,
                           zel::kMxcsrRoundTowardZero};

// A value of magnitude class c: small, decoder-sized, large, any int32, or a rail.
int32_t Value(std::mt19937& rng, int c) {
    switch (c) {
        case 0: return static_cast<int32_t>(rng() % 2001) - 1000;
        case 1: return static_cast<int32_t>(rng() % (1u << 25)) - (1 << 24);
        case 2: return static_cast<int32_t>(rng() % (1u << 30)) - (1 << 29);
        case 3: return static_cast<int32_t>(rng());
        default: return rng() & 1 ? INT32_MAX : (rng() & 1 ? INT32_MIN : -INT32_MAX);
    }
}

// A buffer of n int32 at a chosen offset (in words) from a 16-byte boundary.
struct Placed {
    std::vector<int32_t> storage;
    int32_t* p;
    Placed(int n, int offset) : storage(n + 8) {
        uintptr_t a = reinterpret_cast<uintptr_t>(storage.data());
        const int lead = static_cast<int>(((16 - a % 16) % 16) / 4);
        p = storage.data() + lead + offset;
    }
};

class RoundingMode {
public:
    explicit RoundingMode(uint32_t mode) : saved_(zel::ReadMxcsr()) {
        zel::WriteMxcsr((saved_ & ~zel::kMxcsrRoundMask) | mode);
    }
    ~RoundingMode() { zel::WriteMxcsr(saved_); }

private:
    uint32_t saved_;
};

TEST(Mp3ImdctExact, GranulesMatchThePlainFormBitForBit) {
    std::mt19937 rng(47);
    for (int run = 0; run < 400; ++run) {
        const uint32_t mode = kModes[run % 4];
        const int offset = run / 4 % 4;
        Placed xr(576, offset), y(576, (offset + 1) % 4), overlap(576, (offset + 2) % 4);
        std::vector<int32_t> refOverlap(576, 0);
        const int valueClass = static_cast<int>(rng() % 5), overlapClass = static_cast<int>(rng() % 5);
        int32_t prev = 0, refPrev = 0;
        for (int i = 0; i < 576; ++i) overlap.p[i] = refOverlap[i] = 0;
        for (int gr = 0; gr < 6; ++gr) {
            const int blockType = static_cast<int>(rng() % 4);
            const int mixed = blockType == 2 ? static_cast<int>(rng() % 2) : 0;
            const int bound = rng() % 3 == 0 ? static_cast<int>(rng() % 60) : static_cast<int>(rng() % 577);
            std::vector<int32_t> in(576);
            for (int i = 0; i < 576; ++i) in[i] = Value(rng, valueClass);
            // Most granules get a run of silent subbands below the bound (quads of zeros the
            // filterbank may pass over, overlap still to flush), from a generator of their own.
            std::mt19937 gaps(static_cast<uint32_t>(6 * run + gr));
            if (gaps() % 4 != 0) {
                const int from = static_cast<int>(gaps() % 32), count = static_cast<int>(gaps() % 17);
                std::fill(in.begin() + 18 * from, in.begin() + 18 * std::min(32, from + count), 0);
            }
            if (gr == 3) {
                // A carried-over state the filterbank did not make: any overlap below the count.
                for (int i = 0; i < 18 * prev; ++i) overlap.p[i] = refOverlap[i] = Value(rng, overlapClass);
            }
            std::vector<int32_t> refXr = in, refY(576);
            for (int i = 0; i < 576; ++i) {
                xr.p[i] = in[i];
                y.p[i] = 0x5A5A5A5A;
            }
            SCOPED_TRACE(testing::Message() << "run " << run << " granule " << gr << " block " << blockType
                                            << " mixed " << mixed << " bound " << bound << " prev " << prev
                                            << " mode " << mode << " offset " << offset);
            {
                RoundingMode rm(mode);
                ASSERT_EQ(zelsMDCTInv_MP3_32s(xr.p, y.p, overlap.p, bound, &prev, blockType, mixed), StatusOk);
                zeltest::PlainGranule(refXr.data(), refY.data(), refOverlap.data(), bound, &refPrev, blockType,
                                      mixed);
            }
            ASSERT_EQ(prev, refPrev);
            ASSERT_EQ(std::vector<int32_t>(xr.p, xr.p + 576), refXr);
            ASSERT_EQ(std::vector<int32_t>(y.p, y.p + 576), refY);
            ASSERT_EQ(std::vector<int32_t>(overlap.p, overlap.p + 576), refOverlap);
        }
    }
}

// Overlap of subbands at or above both counts is left alone (the invariant keeps it zero; a
// caller's other values survive), and their output is zero.
TEST(Mp3ImdctExact, OverlapAboveTheCountsIsLeftAlone) {
    std::mt19937 rng(48);
    for (int prevCount : {0, 3, 5, 6, 7, 30}) {
        std::vector<int32_t> xr(576), y(576, 1), overlap(576), refXr, refY(576), refOverlap;
        for (int32_t& v : xr) v = Value(rng, 1);
        for (int32_t& v : overlap) v = Value(rng, 3);
        refXr = xr;
        refOverlap = overlap;
        int32_t prev = prevCount, refPrev = prevCount;
        const int bound = 40;  // 3 long subbands
        ASSERT_EQ(zelsMDCTInv_MP3_32s(xr.data(), y.data(), overlap.data(), bound, &prev, 0, 0), StatusOk);
        zeltest::PlainGranule(refXr.data(), refY.data(), refOverlap.data(), bound, &refPrev, 0, 0);
        EXPECT_EQ(y, refY) << prevCount;
        EXPECT_EQ(overlap, refOverlap) << prevCount;
        const int m = std::max(prevCount, 3);
        for (int i = 18 * m; i < 576; ++i) ASSERT_EQ(overlap[i], refOverlap[i]);
    }
}

// Rounded outputs rarely show a change in the order of operations, so the transform pair is
// also compared before conversion: each lane's 36 doubles equal the plain form's bit for bit,
// whatever the other lane holds.
TEST(Mp3ImdctExact, PairLanesMatchThePlainFormBeforeConversion) {
    std::mt19937 rng(50);
    for (int trial = 0; trial < 800; ++trial) {
        const int window = trial % 4;
        const uint32_t mode = kModes[trial / 4 % 4];
        int32_t a[18], b[18];
        for (int k = 0; k < 18; ++k) {
            a[k] = Value(rng, trial / 16 % 5);
            b[k] = Value(rng, static_cast<int>(rng() % 5));
        }
        __m128d y[36];
        double ra[36], rb[36], la[36], lb[36];
        {
            RoundingMode rm(mode);
            zel::InverseSubbandPairMP3(a, b, window, y);
            zeltest::PlainSubbandUnconverted(a, window, ra);
            zeltest::PlainSubbandUnconverted(b, window, rb);
        }
        for (int j = 0; j < 36; ++j) {
            _mm_storel_pd(la + j, y[j]);
            _mm_storeh_pd(lb + j, y[j]);
        }
        ASSERT_EQ(std::memcmp(la, ra, sizeof ra), 0) << "window " << window << " mode " << mode << " trial " << trial;
        ASSERT_EQ(std::memcmp(lb, rb, sizeof rb), 0) << "window " << window << " mode " << mode << " trial " << trial;
    }
}

// The long quad kernel converts inside the transform: each of its lanes equals the pair
// transform's double for that subband, saturated and rounded under the mode, for any mix of
// long windows in the two pairs and inputs up to the rails.
TEST(Mp3ImdctExact, LongQuadLanesEqualThePairsConverted) {
    std::mt19937 rng(51);
    const int longWindows[] = {0, 1, 3};
    for (int trial = 0; trial < 720; ++trial) {
        const int wLo = longWindows[trial % 3], wHi = longWindows[trial / 3 % 3];
        const uint32_t mode = kModes[trial / 9 % 4];
        int32_t in[4][18];
        for (auto& row : in)
            for (int32_t& v : row) v = Value(rng, static_cast<int>(rng() % 5));
        const int32_t* rows[4] = {in[0], in[1], in[2], in[3]};
        __m128d lo[36], hi[36];
        __m128i quad[36];
        int32_t ref[36][4];
        {
            RoundingMode rm(mode);
            zel::InverseLongQuadMP3(rows, zel::kImdctMP3.longOut[wLo], zel::kImdctMP3.longOut[wHi], quad);
            zel::InverseSubbandPairMP3(in[0], in[1], wLo, lo);
            zel::InverseSubbandPairMP3(in[2], in[3], wHi, hi);
            for (int j = 0; j < 36; ++j) {
                ref[j][0] = zel::RoundSaturateUnderMode(_mm_cvtsd_f64(lo[j]));
                ref[j][1] = zel::RoundSaturateUnderMode(_mm_cvtsd_f64(_mm_unpackhi_pd(lo[j], lo[j])));
                ref[j][2] = zel::RoundSaturateUnderMode(_mm_cvtsd_f64(hi[j]));
                ref[j][3] = zel::RoundSaturateUnderMode(_mm_cvtsd_f64(_mm_unpackhi_pd(hi[j], hi[j])));
            }
        }
        for (int j = 0; j < 36; ++j) {
            int32_t got[4];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(got), quad[j]);
            ASSERT_EQ(std::memcmp(got, ref[j], sizeof got), 0)
                << "windows " << wLo << " " << wHi << " mode " << mode << " trial " << trial << " j " << j;
        }
    }
}

// The one-subband export against the plain form for every block type, alignment and mode.
TEST(Mp3ImdctExact, SingleSubbandMatchesThePlainForm) {
    std::mt19937 rng(49);
    for (int trial = 0; trial < 400; ++trial) {
        const int type = trial % 4, offset = trial / 4 % 4;
        const uint32_t mode = kModes[trial / 16 % 4];
        const int valueClass = static_cast<int>(rng() % 5);
        Placed x(18, offset), out(36, (offset + 3) % 4);
        for (int k = 0; k < 18; ++k) x.p[k] = Value(rng, valueClass);
        int32_t ref[36];
        {
            RoundingMode rm(mode);
            ASSERT_EQ(zelsMDCTInvWindow_MP3_32s(x.p, out.p, type), StatusOk);
            zeltest::PlainSubband(x.p, ref, type);
        }
        ASSERT_EQ(std::vector<int32_t>(out.p, out.p + 36), std::vector<int32_t>(ref, ref + 36))
            << "type " << type << " offset " << offset << " mode " << mode << " class " << valueClass;
    }
}

}  // namespace
