// Large-order complex FFT (orders 16 to 28): results against FFTW's double-precision DFT in
// every layout and placement, the record's table layout, and one order with a second level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/reference_dft.h"
#include "tests/transform/fft_test_support.h"
#include "transform/complex_fft.h"
#include "transform/fft_large.h"
#include "transform/fft_permute.h"
#include "transform/fft_tables.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZELAC_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELAC_TEST_ASAN 1
#endif
#endif

namespace {

using zeltest::ComplexVector;
using zeltest::ReferenceDft;
using zeltest::RelativeL2Error;
using ffttest::ErrorBound;
using ffttest::Floats;
using ffttest::RandomFloats;
using ffttest::ReferenceScale;

// A tag-4 and a tag-5 record of one order and flag, and a caller work buffer.
struct Records {
    std::vector<uint8_t> specMem, splitMem, initMem, workMem;
    zel::ComplexFftSpec* spec = nullptr;
    zel::SplitComplexFftSpec* split = nullptr;

    Records(int32_t order, int32_t flag) {
        int32_t s = 0, i = 0, w = 0;
        EXPECT_EQ(zel::ComplexFftGetSize(order, flag, 0, &s, &i, &w), StatusOk);
        specMem.resize(s);
        splitMem.resize(s);
        initMem.resize(i);
        workMem.resize(w);
        EXPECT_EQ(zel::ComplexFftInit(&spec, order, flag, 0, specMem.data(), initMem.data()), StatusOk);
        EXPECT_EQ(zel::SplitComplexFftInit(&split, order, flag, 0, splitMem.data(), initMem.data()),
                  StatusOk);
    }
};

using Transform = ZelStatus (*)(const float*, float*, const zel::ComplexFftSpec*, uint8_t*);

// Placements of one interleaved call: source and destination offsets from a 16-byte boundary,
// in place or not, with the caller's work buffer or none (the entry point allocates it).
struct Placement {
    int32_t srcOffset;
    int32_t dstOffset;
    bool inPlace;
    bool callerWork;
};
constexpr Placement kPlacements[] = {
    {0, 0, false, true}, {0, 0, true, false}, {4, 12, false, false}, {8, 8, true, true},
};

// Runs the transform in every placement: the first against FFTW, the others bit for bit equal to
// it; an out-of-place call leaves its source unchanged. first receives the first result.
void CheckInterleaved(Transform transform, Records& rec, const std::vector<float>& x,
                      const ComplexVector& ref, int32_t order, Floats& first) {
    const int64_t floats = static_cast<int64_t>(x.size());
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE("src offset " + std::to_string(p.srcOffset) + (p.inPlace ? ", in place" : "") +
                     (p.callerWork ? ", caller work" : ""));
        Floats src(floats, p.srcOffset);
        src.Fill(x);
        Floats out(p.inPlace ? 1 : floats, p.dstOffset);
        float* dst = p.inPlace ? src.data() : out.data();
        uint8_t* work = p.callerWork ? rec.workMem.data() : nullptr;
        ASSERT_EQ(transform(src.data(), dst, rec.spec, work), StatusOk);
        if (&p == &kPlacements[0]) {
            EXPECT_LT(RelativeL2Error(dst, ref), ErrorBound(order));
            first.CopyFrom(dst);
        } else {
            EXPECT_TRUE(first.Equals(dst));
        }
        if (!p.inPlace) {
            EXPECT_EQ(std::memcmp(src.data(), x.data(), x.size() * sizeof(float)), 0);
        }
    }
}

// The split forward transform equals the interleaved one bit for bit: both arrays in place, both
// out of place, and one of each at 4-byte offsets.
void CheckSplit(Records& rec, const std::vector<float>& x, Floats& interleaved, int64_t n) {
    std::vector<float> re(n), im(n), wantRe(n), wantIm(n);
    for (int64_t i = 0; i < n; ++i) {
        re[i] = x[2 * i];
        im[i] = x[2 * i + 1];
        wantRe[i] = interleaved.data()[2 * i];
        wantIm[i] = interleaved.data()[2 * i + 1];
    }
    struct Case {
        int32_t offset;
        bool reInPlace;
        bool imInPlace;
    };
    for (const Case c : {Case{0, false, false}, Case{0, true, true}, Case{4, true, false}, Case{8, false, true}}) {
        SCOPED_TRACE("split offset " + std::to_string(c.offset));
        Floats srcRe(n, c.offset), srcIm(n, c.offset), outRe(n, 0), outIm(n, 12);
        srcRe.Fill(re);
        srcIm.Fill(im);
        float* dstRe = c.reInPlace ? srcRe.data() : outRe.data();
        float* dstIm = c.imInPlace ? srcIm.data() : outIm.data();
        ASSERT_EQ(zel::SplitComplexFftForward(srcRe.data(), srcIm.data(), dstRe, dstIm, rec.split,
                                              rec.workMem.data()),
                  StatusOk);
        EXPECT_EQ(std::memcmp(dstRe, wantRe.data(), 4 * n), 0);
        EXPECT_EQ(std::memcmp(dstIm, wantIm.data(), 4 * n), 0);
        if (!c.reInPlace) {
            EXPECT_EQ(std::memcmp(srcRe.data(), re.data(), 4 * n), 0);
        }
        if (!c.imInPlace) {
            EXPECT_EQ(std::memcmp(srcIm.data(), im.data(), 4 * n), 0);
        }
    }
}

// Forward, inverse and split transforms of random data under one flag.
void CheckOrder(int32_t order, int32_t flag) {
    const int64_t n = int64_t{1} << order;
    Records rec(order, flag);
    const std::vector<float> x = RandomFloats(2 * n, 1000 + order);
    {
        SCOPED_TRACE("forward");
        Floats fwd(2 * n, 0);
        CheckInterleaved(zel::ComplexFftForward, rec, x,
                         ReferenceDft(x.data(), n, -1, ReferenceScale(flag, order, true)), order, fwd);
        CheckSplit(rec, x, fwd, n);
    }
    SCOPED_TRACE("inverse");
    Floats inv(2 * n, 0);
    CheckInterleaved(zel::ComplexFftInverse, rec, x,
                     ReferenceDft(x.data(), n, +1, ReferenceScale(flag, order, false)), order, inv);
}

class LargeFftOrder : public testing::TestWithParam<int32_t> {};

TEST_P(LargeFftOrder, MatchesFftwInEveryPlacementAndLayout) { CheckOrder(GetParam(), zel::FftNormNone); }

INSTANTIATE_TEST_SUITE_P(Orders, LargeFftOrder, testing::Values(16, 17, 18, 19, 20, 22));

// Each flag scales its directions once, also where the rows are scaled before the column stages.
TEST(LargeFft, ScalesByTheRecordsFlag) {
    for (const int32_t flag : {zel::FftNormForwardByN, zel::FftNormInverseByN, zel::FftNormBySqrtN}) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        CheckOrder(17, flag);
    }
}

// ---- tables -------------------------------------------------------------------------------------

const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

uint32_t BitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

constexpr uint8_t kPattern = 0xA5;

// A record built in memory pre-filled with a pattern, so untouched bytes can be recognised.
struct PatternRecord {
    std::vector<uint8_t> specMem, initMem;
    zel::ComplexFftSpec* spec = nullptr;
    int32_t specTerm = 0, workTerm = 0;

    explicit PatternRecord(int32_t order) {
        int32_t s = 0, i = 0, w = 0;
        EXPECT_EQ(zel::ComplexFftGetSize(order, zel::FftNormNone, 0, &s, &i, &w), StatusOk);
        specMem.assign(s, kPattern);
        initMem.resize(i);
        EXPECT_EQ(zel::ComplexFftInit(&spec, order, zel::FftNormNone, 0, specMem.data(), initMem.data()),
                  StatusOk);
        int32_t unusedInit = 0;
        zel::LargeFftGetSize(order, &specTerm, &unusedInit, &workTerm);
    }
    int64_t OffsetOf(const void* p) const { return Bytes(p) - Bytes(spec); }
};

TEST(LargeFftTables, OrderSixteenAndSeventeenLayout) {
    struct Case {
        int32_t order;
        int64_t twiddleOffset, columnOffset;
        int32_t workBytes;
        int32_t firstEntries[5];
    };
    for (const Case c : {Case{16, 65664, 98432, 32768, {0, 16384, 8192, 24576, 4096}},
                         Case{17, 1664, 67200, 65536, {0, 2048, 1024, 3072, 512}}}) {
        SCOPED_TRACE("order " + std::to_string(c.order));
        const PatternRecord rec(c.order);
        const zel::ComplexFftSpec& h = *rec.spec;
        EXPECT_EQ(rec.OffsetOf(h.bitReversalTable), static_cast<int64_t>(sizeof(zel::FftSpecHeader)));
        EXPECT_EQ(rec.OffsetOf(h.twiddleTable), c.twiddleOffset);
        EXPECT_EQ(rec.OffsetOf(h.levelTwiddles1), c.columnOffset);
        EXPECT_EQ(h.levelTwiddles2, nullptr);
        EXPECT_EQ(h.workBytes, c.workBytes);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(h.bitReversalTable[i], c.firstEntries[i]) << i;
    }
}

// Order 17: 128 tile offsets 32 rev_7(i), then at once the swap table of 1024 values.
TEST(LargeFftTables, BlockBitReversalTableOfOrderSeventeen) {
    const PatternRecord rec(17);
    const int32_t* e = rec.spec->bitReversalTable;
    for (int32_t i = 0; i < 128; ++i) {
        int32_t r = 0;
        for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
        ASSERT_EQ(e[i], 32 * r) << i;
    }
    std::vector<int32_t> swap(257 + 16);
    zel::BuildBitReversalSwapTable(10, swap.data());
    EXPECT_EQ(std::memcmp(e + 128, swap.data(), 257 * sizeof(int32_t)), 0);
}

// For orders 16 to 22: the column table ends at the spec term, its last 8C bytes stay unwritten,
// the work bytes equal the work term, and no second level exists.
TEST(LargeFftTables, ColumnTablesEndAtTheSpecTerm) {
    for (int32_t order = 16; order <= 22; ++order) {
        SCOPED_TRACE("order " + std::to_string(order));
        const PatternRecord rec(order);
        const zel::ComplexFftSpec& h = *rec.spec;
        const int64_t n = int64_t{1} << order;
        const int64_t c = n >> zel::LargeFftSplitTables[order - 16].rowBits;
        EXPECT_EQ(rec.OffsetOf(h.levelTwiddles1) + 4 * n, rec.specTerm);
        EXPECT_EQ(h.workBytes, rec.workTerm);
        EXPECT_EQ(h.levelTwiddles2, nullptr);
        const uint8_t* unwritten = Bytes(h.levelTwiddles1) + 4 * n - 8 * c;
        int64_t patternBytes = 0;
        for (int64_t i = 0; i < 8 * c; ++i) patternBytes += unwritten[i] == kPattern;
        EXPECT_EQ(patternBytes, 8 * c);
        EXPECT_NE(std::memcmp(unwritten - 16, unwritten, 16), 0);
    }
}

// Every column twiddle against cos and -sin of 2 pi m kappa / P in double, walking the table in
// its documented order; kappa = 0 stores +0.0, never -0.0.
void CheckColumnTwiddles(const float* table, int32_t order) {
    const int32_t b = zel::LargeFftSplitTables[order - 16].rowBits;
    const int64_t wc = int64_t{1} << (zel::LargeFftSplitTables[order - 16].blockOrder - b);
    const int64_t cols = int64_t{1} << (order - b);
    const double twoPi = 6.283185307179586;
    const float* w = table;
    double worst = 0.0;
    for (int64_t c0 = 0; c0 < cols; c0 += wc) {
        for (int32_t t = 0; t < b / 2; ++t) {
            const bool last = t == b / 2 - 1;
            const double p = std::ldexp(static_cast<double>(cols), 2 * (t + 1));
            const int64_t l = wc << (2 * t);
            for (int64_t kk = 0; kk < (last ? l / 2 : l); kk += 4) {
                for (int m = 1; m <= (last ? 2 : 3); ++m, w += 8) {
                    for (int r = 0; r < 4; ++r) {
                        const int64_t kappa = ((kk + r) / wc) * cols + c0 + (kk + r) % wc;
                        const double a = twoPi * static_cast<double>(m * kappa) / p;
                        worst = std::max(worst, std::fabs(w[r] - std::cos(a)));
                        worst = std::max(worst, std::fabs(w[4 + r] + std::sin(a)));
                        if (kappa == 0) {
                            EXPECT_EQ(BitsOf(w[r]), BitsOf(1.0f));
                            EXPECT_EQ(BitsOf(w[4 + r]), 0u);
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(w - table, (int64_t{1} << order) - 2 * cols);
    EXPECT_LT(worst, 6e-8);
}

TEST(LargeFftTables, ColumnTwiddlesFollowTheClosedFormula) {
    for (const int32_t order : {16, 20, 22}) {
        SCOPED_TRACE("order " + std::to_string(order));
        const PatternRecord rec(order);
        CheckColumnTwiddles(rec.spec->levelTwiddles1, order);
    }
}

// ---- order 24: a second level -------------------------------------------------------------------

int64_t AvailableMemoryBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t kb = 0;
    std::string unit;
    while (meminfo >> key >> kb >> unit) {
        if (key == "MemAvailable:") return kb * 1024;
    }
    return 0;
}

// Rows of 65536 values run as a second level of order 16 with its own column table, which lies
// before the top level's; the scale is applied once, at the leaf rows.
TEST(LargeFft, OrderTwentyFourWithASecondLevel) {
#ifdef ZELAC_TEST_ASAN
    GTEST_SKIP() << "order 24 needs about 2 GiB and minutes under AddressSanitizer";
#endif
    constexpr int64_t kNeeded = int64_t{4} << 30;
    if (AvailableMemoryBytes() < kNeeded) {
        GTEST_SKIP() << "order 24 needs 4 GiB of available memory; MemAvailable is "
                     << AvailableMemoryBytes() / (1 << 20) << " MiB";
    }
    constexpr int32_t kOrder = 24;
    const int64_t n = int64_t{1} << kOrder;
    const int32_t flag = zel::FftNormBySqrtN;
    Records rec(kOrder, flag);
    const zel::ComplexFftSpec& h = *rec.spec;
    ASSERT_NE(h.levelTwiddles2, nullptr);
    EXPECT_LT(Bytes(h.levelTwiddles2), Bytes(h.levelTwiddles1));
    EXPECT_EQ(Bytes(h.levelTwiddles2) - Bytes(h.twiddleTable), 8 * 4096);  // leaf order 12
    CheckColumnTwiddles(h.levelTwiddles2, 16);

    const std::vector<float> x = RandomFloats(2 * n, 24);
    const double scale = ReferenceScale(flag, kOrder, true);
    Floats fwd(2 * n, 4);
    ASSERT_EQ(zel::ComplexFftForward(x.data(), fwd.data(), rec.spec, rec.workMem.data()), StatusOk);
    EXPECT_LT(RelativeL2Error(fwd.data(), ReferenceDft(x.data(), n, -1, scale)), ErrorBound(kOrder));

    Floats inv(2 * n, 0);
    inv.Fill(x);
    ASSERT_EQ(zel::ComplexFftInverse(inv.data(), inv.data(), rec.spec, nullptr), StatusOk);
    EXPECT_LT(RelativeL2Error(inv.data(), ReferenceDft(x.data(), n, +1, scale)), ErrorBound(kOrder));

    std::vector<float> re(n), im(n);
    for (int64_t i = 0; i < n; ++i) {
        re[i] = x[2 * i];
        im[i] = x[2 * i + 1];
    }
    ASSERT_EQ(zel::SplitComplexFftForward(re.data(), im.data(), re.data(), im.data(), rec.split,
                                          rec.workMem.data()),
              StatusOk);
    int64_t differing = 0;
    for (int64_t i = 0; i < n; ++i) {
        differing += BitsOf(re[i]) != BitsOf(fwd.data()[2 * i]) || BitsOf(im[i]) != BitsOf(fwd.data()[2 * i + 1]);
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
