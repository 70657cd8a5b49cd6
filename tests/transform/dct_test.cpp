// Orthonormal DCT records and transforms against FFTW's REDFT10 / REDFT01 in double precision.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "core/zelcore.h"
#include "frame/record.h"
#include "tests/common/alloc_fault.h"
#include "tests/transform/fft_test_support.h"
#include "tests/transform/real_fft_test_support.h"
#include "transform/dct.h"
#include "transform/dct_record.h"
#include "transform/dct_tables.h"

namespace {

using ffttest::Floats;
using ffttest::RandomFloats;

// A record of either direction built in vector memory.
struct DctRecord {
    // Owns the record; forward or inverse points into it, so a copied DctRecord would refer to the
    // source's memory.
    std::vector<uint8_t> specMem;
    std::vector<uint8_t> initMem;
    zel::DctForwardSpec* forward = nullptr;
    zel::DctInverseSpec* inverse = nullptr;
    // As reported by the size query: the record's workBytes plus 64 bytes of alignment room, or 0
    // for the fixed kernels.
    int32_t workSize = 0;

    DctRecord(int32_t len, bool isForward, int32_t hint = 0) {
        int32_t s = 0, i = 0;
        EXPECT_EQ(zel::DctGetSize(len, hint, &s, &i, &workSize), StatusOk);
        specMem.assign(s, 0);
        initMem.assign(i > 0 ? i : 1, 0);
        // Passes null when no init bytes are reported, so the tests also show that those lengths
        // build without the buffer.
        uint8_t* init = i > 0 ? initMem.data() : nullptr;
        if (isForward) {
            EXPECT_EQ(zel::DctForwardInit(&forward, len, hint, specMem.data(), init), StatusOk);
        } else {
            EXPECT_EQ(zel::DctInverseInit(&inverse, len, hint, specMem.data(), init), StatusOk);
        }
    }
    // Exactly one of the two pointers is set after a good build. The cast gives the conditional a
    // common type, since pointers to the two direction types do not convert to each other.
    const zel::DctSpec* spec() const {
        return forward != nullptr ? static_cast<const zel::DctSpec*>(forward) : inverse;
    }
    // Runs whichever direction was built. A null work pointer is passed on and makes the transform
    // allocate for itself where it needs work memory.
    ZelStatus Run(const float* src, float* dst, uint8_t* work) const {
        return forward != nullptr ? zel::DctForward(src, dst, forward, work)
                                  : zel::DctInverse(src, dst, inverse, work);
    }
};

// These weights make the cosine matrix orthogonal, so the DCT-III with the same weights is the
// exact inverse of the DCT-II.
double Weight(int64_t k, int64_t n) { return k == 0 ? std::sqrt(1.0 / n) : std::sqrt(2.0 / n); }

// Orthonormal DCT-II: FFTW's REDFT10 gives 2 sum x cos(...).
std::vector<double> ReferenceDct2(const std::vector<float>& x) {
    const int n = static_cast<int>(x.size());
    std::vector<double> in(x.begin(), x.end()), out(n);
    // FFTW_ESTIMATE plans without touching the arrays, so in may be filled beforehand; measuring
    // plans would overwrite it.
    fftw_plan p = fftw_plan_r2r_1d(n, in.data(), out.data(), FFTW_REDFT10, FFTW_ESTIMATE);
    fftw_execute(p);
    fftw_destroy_plan(p);
    // The 0.5 removes FFTW's factor 2. For x = {3, 1} bin 0 is 8 from FFTW, then 8 * 0.5 *
    // sqrt(1/2) = 2.83, which is 4 / sqrt 2.
    for (int k = 0; k < n; ++k) out[k] *= 0.5 * Weight(k, n);
    return out;
}

// Orthonormal DCT-III: FFTW's REDFT01 gives X_0 + 2 sum_(k>=1) X_k cos(...).
std::vector<double> ReferenceDct3(const std::vector<float>& x) {
    const int n = static_cast<int>(x.size());
    std::vector<double> in(n), out(n);
    // FFTW doubles each term except the first, so the terms from k = 1 on are halved in advance
    // and X_0 is not.
    for (int k = 0; k < n; ++k) in[k] = x[k] * Weight(k, n) * (k == 0 ? 1.0 : 0.5);
    fftw_plan p = fftw_plan_r2r_1d(n, in.data(), out.data(), FFTW_REDFT01, FFTW_ESTIMATE);
    fftw_execute(p);
    fftw_destroy_plan(p);
    return out;
}

struct DctSizeCase {
    int32_t len;
    int32_t spec;
    int32_t init;
    int32_t work;
};

TEST(DctGetSize, ReportsTheSizesOfEveryPath) {
    // The first row holds the fixed kernels, which need no work memory. Lengths 3 and 35 use a
    // cosine table, 16 to 64 the power-of-two path, 36 and 37 Bluestein. Outside Bluestein the
    // non-zero work sizes are 4n + 64: length 35 gives 140 + 64 = 204.
    const DctSizeCase cases[] = {
        {1, 132, 0, 0},     {2, 132, 0, 0},     {4, 132, 0, 0},        {8, 132, 0, 0},
        {3, 240, 0, 76},    {35, 752, 0, 204},  {16, 404, 0, 128},     {32, 640, 0, 192},
        {64, 896, 0, 320},  {36, 2032, 640, 1152}, {37, 3576, 1152, 2176},
    };
    for (const DctSizeCase& c : cases) {
        // Both directions must report the same sizes, which lets a caller share one work buffer
        // between them. The odd hint value 9 must be accepted and change nothing.
        for (auto* query : {zel::DctGetSize, zel::DctInverseGetSize}) {
            int32_t s = -1, i = -1, w = -1;
            ASSERT_EQ(query(c.len, 9, &s, &i, &w), StatusOk) << c.len;
            EXPECT_EQ(s, c.spec) << "length " << c.len;
            EXPECT_EQ(i, c.init) << "length " << c.len;
            EXPECT_EQ(w, c.work) << "length " << c.len;
        }
    }
}

TEST(DctGetSize, RejectsLengthsAndPointersInOrder) {
    int32_t s = -1, i = -1, w = -1;
    // Length errors win over null pointers, so these calls never reach the outputs.
    EXPECT_EQ(zel::DctGetSize(0, 0, nullptr, nullptr, nullptr), StatusBadSize);
    EXPECT_EQ(zel::DctGetSize(-5, 0, nullptr, nullptr, nullptr), StatusBadSize);
    EXPECT_EQ(zel::DctGetSize(16, 0, &s, nullptr, &w), StatusNullPointer);
    EXPECT_EQ(zel::DctGetSize(1 << 28, 0, &s, &i, &w), StatusBadSize);
    // The limit depends on the path: this length needs Bluestein and is refused just above 2^25,
    // while the larger power of two 2^27 is accepted below.
    EXPECT_EQ(zel::DctGetSize((1 << 25) + 1, 0, &s, &i, &w), StatusBadSize);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(zel::DctGetSize(1 << 27, 0, &s, &i, &w), StatusOk);
    // A positive size above 2^29 also shows that the byte count did not wrap in 32 bits.
    EXPECT_GT(s, 1 << 29);
    EXPECT_EQ(zel::DctGetSize((1 << 25) - 1, 0, &s, &i, &w), StatusOk);
    EXPECT_GT(s, 1 << 30);
}

TEST(DctInit, ChecksLengthPointersAndLimitsAndLeavesTag0OnLateFailures) {
    std::vector<uint8_t> mem(8192, 0xEE);
    zel::DctForwardSpec* f = nullptr;
    zel::DctInverseSpec* inv = nullptr;
    // Everything is wrong in this call and the length is reported, so the length is tested first,
    // then the pointers.
    EXPECT_EQ(zel::DctForwardInit(nullptr, 0, 0, nullptr, nullptr), StatusBadSize);
    EXPECT_EQ(zel::DctInverseInit(nullptr, -1, 0, nullptr, nullptr), StatusBadSize);
    EXPECT_EQ(zel::DctForwardInit(nullptr, 16, 0, mem.data(), nullptr), StatusNullPointer);
    EXPECT_EQ(zel::DctInverseInit(&inv, 16, 0, nullptr, nullptr), StatusNullPointer);
    // The failures so far were found before anything was written, so the fill is intact. The later
    // ones below do reach the header.
    EXPECT_EQ(mem, std::vector<uint8_t>(8192, 0xEE));

    auto* rec = reinterpret_cast<const zel::DctSpec*>(zel::AlignUp64(mem.data()));
    // The header is written before the limit is tested, so the length is recorded but the tag is
    // 0, which keeps the record from being used. The tables are not reached, so 8192 bytes are
    // enough.
    EXPECT_EQ(zel::DctForwardInit(&f, (1 << 25) + 1, 3, mem.data(), nullptr), StatusBadSize);
    EXPECT_EQ(rec->tag, 0);
    EXPECT_EQ(rec->length, (1 << 25) + 1);
    EXPECT_EQ(zel::DctInverseInit(&inv, 1 << 28, 3, mem.data(), nullptr), StatusBadSize);
    EXPECT_EQ(rec->tag, 0);
    // A Bluestein length whose FFT (L = 2048) needs the init buffer.
    int32_t s = 0, i = 0, w = 0;
    ASSERT_EQ(zel::DctGetSize(1001, 0, &s, &i, &w), StatusOk);
    // resize may move the storage, so the header address has to be computed again afterwards.
    mem.resize(s);
    rec = reinterpret_cast<const zel::DctSpec*>(zel::AlignUp64(mem.data()));
    EXPECT_EQ(zel::DctInverseInit(&inv, 1001, 0, mem.data(), nullptr), StatusNullPointer);
    EXPECT_EQ(rec->tag, 0);
    EXPECT_EQ(rec->length, 1001);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(inv, nullptr);
}

// Up to L = 1024 the Bluestein build may go without its init buffer: the FFT of the chirp then
// allocates its work for that call. The record equals one built with the buffer.
TEST(DctInit, BluesteinBuildsWithoutInitBufferUpToL1024) {
    for (int32_t len : {36, 37, 1000}) {
        DctRecord withBuffer(len, true);
        int32_t s = 0, i = 0, w = 0;
        ASSERT_EQ(zel::DctGetSize(len, 0, &s, &i, &w), StatusOk);
        ASSERT_GT(i, 0);
        std::vector<uint8_t> mem(s, 0);
        zel::DctForwardSpec* spec = nullptr;
        // The counter is read right before Init, so the difference of one belongs to that call
        // alone.
        const int64_t before = zelcoreTestAllocationCount();
        ASSERT_EQ(zel::DctForwardInit(&spec, len, 0, mem.data(), nullptr), StatusOk) << len;
        EXPECT_EQ(zelcoreTestAllocationCount(), before + 1);
        const std::vector<float> x = RandomFloats(len, 2);
        std::vector<float> a(len), b(len);
        ASSERT_EQ(zel::DctForward(x.data(), a.data(), spec, nullptr), StatusOk);
        ASSERT_EQ(withBuffer.Run(x.data(), b.data(), nullptr), StatusOk);
        // Exact float equality is intended: the missing buffer changes where the work is done, not
        // the arithmetic.
        EXPECT_EQ(a, b) << len;
        zeltest::FailAllocation fail(1);
        EXPECT_EQ(zel::DctForwardInit(&spec, len, 0, mem.data(), nullptr), StatusNoMemory);
        // The failed Init did not replace spec, which still points at the record from the
        // successful build in the same memory. Its tag now reads 0, so the old record is no longer
        // usable.
        EXPECT_EQ(reinterpret_cast<zel::DctSpec*>(spec)->tag, 0);
    }
}

TEST(DctInit, ChoosesThePathByLength) {
    struct Case {
        int32_t len;
        // At most one of the three path flags is set; with none, as for 3 and 35, the cosine table
        // is used. The FFT lengths fit the first power of two from 2m - 1 on, with m = n / 2 for
        // even n and m = n for odd n: 36 gives 35 and so 64, 37 gives 73 and so 128.
        int32_t fixed, pow2, bluestein, fftLength;
    };
    const Case cases[] = {{1, 1, 0, 0, 0},  {8, 1, 0, 0, 0},   {3, 0, 0, 0, 0},
                          {35, 0, 0, 0, 0}, {16, 0, 1, 0, 0},  {64, 0, 1, 0, 0},
                          {36, 0, 0, 1, 64}, {37, 0, 0, 1, 128}, {100, 0, 0, 1, 128}};
    for (const Case& c : cases) {
        for (bool isForward : {true, false}) {
            DctRecord r(c.len, isForward);
            const zel::DctSpec* s = r.spec();
            ASSERT_NE(s, nullptr);
            // The tag carries the direction, which is how each transform rejects the other's
            // record.
            EXPECT_EQ(s->tag, isForward ? 21 : 22);
            EXPECT_EQ(s->fixedKernel, c.fixed) << c.len;
            EXPECT_EQ(s->powerOfTwo, c.pow2) << c.len;
            EXPECT_EQ(s->bluestein, c.bluestein) << c.len;
            EXPECT_EQ(s->fftLength, c.fftLength) << c.len;
            // The fixed kernels do not take their scale from the record, so both fields stay 0.
            if (c.fixed == 1) {
                EXPECT_EQ(s->workBytes, 0);
                EXPECT_EQ(s->firstScale, 0.0f);
                EXPECT_EQ(s->otherScale, 0.0f);
            } else {
                EXPECT_NEAR(s->firstScale, 1 / std::sqrt(c.len), 2e-7);
                EXPECT_FLOAT_EQ(s->otherScale, std::sqrt(2.0 / c.len));
                // The record keeps the net work bytes; the query adds 64 so that any caller
                // pointer can be aligned.
                EXPECT_EQ(s->workBytes + 64, r.workSize);
            }
        }
    }
}

// Any placement of pMem: the record lands on the next 64-byte boundary and nothing past the spec
// bytes is written; the hint changes nothing but its own field.
TEST(DctInit, StaysInsideTheSpecBytesAndIgnoresTheHint) {
    constexpr uint8_t kFill = 0x3A;
    for (int32_t len : {1, 8, 5, 35, 16, 32, 64, 512, 36, 37, 100}) {
        int32_t s = 0, i = 0, w = 0;
        ASSERT_EQ(zel::DctGetSize(len, 0, &s, &i, &w), StatusOk);
        std::vector<uint8_t> reference;
        for (size_t offset : {size_t{0}, size_t{1}, size_t{63}}) {
            for (int32_t hint : {0, 2}) {
                // The start lies at most 63 + 64 + 63 = 190 bytes into the vector, so 256 spare
                // bytes leave at least 66 guard bytes behind the spec.
                std::vector<uint8_t> mem(s + 256, kFill);
                std::vector<uint8_t> init(i + 1, 0);
                // The added 64 puts guard bytes in front even at offset 0.
                uint8_t* at = zel::AlignUp64(mem.data()) + 64 + offset;
                zel::DctInverseSpec* spec = nullptr;
                ASSERT_EQ(zel::DctInverseInit(&spec, len, hint, at, i > 0 ? init.data() : nullptr),
                          StatusOk);
                EXPECT_EQ(reinterpret_cast<uint8_t*>(spec), zel::AlignUp64(at));
                for (uint8_t* p = mem.data(); p < at; ++p) ASSERT_EQ(*p, kFill) << len;
                for (uint8_t* p = at + s; p < mem.data() + mem.size(); ++p) {
                    ASSERT_EQ(*p, kFill) << "length " << len << " offset " << offset;
                }
                // The record (without its hint) and its tables up to the inner record read the
                // same for every build: table references are offsets from the record.
                const zel::DctSpec* rec = reinterpret_cast<const zel::DctSpec*>(spec);
                // Finds where the comparable bytes end: at the inner record if there is one, after
                // a cosine table of 16 bytes per sample starting at 128, or after the 64-byte
                // header for the fixed kernels.
                const size_t tableEnd = rec->inner != 0 ? rec->inner
                                        : rec->cosineTable != 0 ? 128 + 16 * len
                                                                : 64;
                std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(spec),
                                           reinterpret_cast<uint8_t*>(spec) + tableEnd);
                // Bytes 8 to 11 hold the hint, the one field allowed to differ between the builds.
                bytes[8] = bytes[9] = bytes[10] = bytes[11] = 0;
                // Bytes 64 to 127 are left out of the comparison. With a tableEnd of 64 the range
                // is empty, so the fill stays inside the vector.
                std::fill(bytes.begin() + 64, bytes.begin() + std::min<size_t>(128, tableEnd), 0);
                // The first build of a length becomes the reference for its other offsets and
                // hints.
                if (reference.empty()) reference = bytes;
                EXPECT_EQ(bytes, reference) << "length " << len;
            }
        }
    }
}

class DctLength : public ::testing::TestWithParam<int32_t> {};

// Both directions against FFTW, in place and out of place, and the round trip.
TEST_P(DctLength, MatchesFftwInBothDirections) {
    const int32_t n = GetParam();
    const std::vector<float> x = RandomFloats(n, 500 + n);
    DctRecord fwd(n, true);
    DctRecord inv(n, false);
    // One byte more than reported, so that work.data() + 1 below is still a full-sized but
    // misaligned buffer.
    std::vector<uint8_t> work(fwd.workSize + 1);
    std::vector<float> y(n), z(n);
    ASSERT_EQ(zel::DctForward(x.data(), y.data(), fwd.forward, work.data()), StatusOk);
    // The allowed error grows with the number of FFT stages: 2e-7 for n = 1 and about 2.6e-6 for n
    // = 4097.
    EXPECT_LT(ffttest::RelativeError(y.data(), ReferenceDct2(x)), 2e-7 * std::log2(2.0 * n))
        << "forward";
    // The inverse gets x, not the forward result, so that errors cancelling between the two
    // directions would still show.
    ASSERT_EQ(zel::DctInverse(x.data(), z.data(), inv.inverse, work.data()), StatusOk);
    EXPECT_LT(ffttest::RelativeError(z.data(), ReferenceDct3(x)), 2e-7 * std::log2(2.0 * n))
        << "inverse";

    std::vector<float> back(n);
    // The round trip collects the errors of both directions, hence twice the tolerance. It also
    // runs the inverse without a caller buffer.
    ASSERT_EQ(zel::DctInverse(y.data(), back.data(), inv.inverse, nullptr), StatusOk);
    EXPECT_LT(ffttest::RelativeError(back.data(), rffttest::ToDouble(x.data(), n)),
              4e-7 * std::log2(2.0 * n));

    for (size_t offset : {4, 8}) {
        Floats a(n, offset), b(n, offset);
        a.Fill(x);
        b.Fill(x);
        ASSERT_EQ(zel::DctForward(a.data(), a.data(), fwd.forward, work.data()), StatusOk);
        ASSERT_EQ(zel::DctInverse(b.data(), b.data(), inv.inverse, work.data() + 1), StatusOk);
        // In-place results must match the out-of-place ones bit for bit, whatever the placement of
        // the data or the work buffer.
        EXPECT_EQ(a.Copy(), y) << "in place forward";
        EXPECT_EQ(b.Copy(), z) << "in place inverse";
    }
}

// 35 and 36 sit on either side of the switch from the cosine table to Bluestein. 37 and 4097 cover
// odd Bluestein lengths, 36, 100 and 1000 even ones.
INSTANTIATE_TEST_SUITE_P(EveryPath, DctLength,
                         ::testing::Values(1, 2, 3, 4, 5, 8, 16, 32, 35, 36, 37, 64, 100, 128,
                                           1000, 2048, 4096, 4097));

TEST(DctTransforms, GiveTheClosedFormsOfSmallAndConstantInputs) {
    DctRecord f1(1, true), i1(1, false), f2(2, true), i2(2, false);
    const float one[1] = {-2.5f};
    float out[2] = {0, 0};
    ASSERT_EQ(f1.Run(one, out, nullptr), StatusOk);
    EXPECT_EQ(out[0], -2.5f);
    ASSERT_EQ(i1.Run(one, out, nullptr), StatusOk);
    EXPECT_EQ(out[0], -2.5f);
    // The two-point matrix is symmetric, so both directions give the same result: (3 + 1) / sqrt 2
    // and (3 - 1) / sqrt 2.
    const float two[2] = {3.0f, 1.0f};
    for (const DctRecord* r : {&f2, &i2}) {
        ASSERT_EQ(r->Run(two, out, nullptr), StatusOk);
        EXPECT_FLOAT_EQ(out[0], 4 / std::sqrt(2.0f));
        EXPECT_FLOAT_EQ(out[1], 2 / std::sqrt(2.0f));
    }
    // A constant input has energy in bin 0 alone: n * sqrt(1/n) = sqrt n, for example 4 at n = 16.
    for (int32_t n : {4, 8, 16, 20, 36, 64}) {
        DctRecord f(n, true);
        std::vector<float> ones(n, 1.0f), y(n);
        ASSERT_EQ(f.Run(ones.data(), y.data(), nullptr), StatusOk);
        EXPECT_NEAR(y[0], std::sqrt(n), 2e-6 * n) << n;
        for (int32_t k = 1; k < n; ++k) EXPECT_NEAR(y[k], 0.0f, 2e-6) << n << " " << k;
    }
}

TEST(DctTransforms, CheckPointersBeforeTheTag) {
    DctRecord f(32, true);
    DctRecord i(32, false);
    std::vector<float> x(32, 1.0f), y(32, 5.0f);
    // A valid record of the wrong direction, so the tag is the only thing the mismatch checks
    // below can object to.
    const auto* asInverse = reinterpret_cast<const zel::DctInverseSpec*>(f.forward);
    const auto* asForward = reinterpret_cast<const zel::DctForwardSpec*>(i.inverse);
    EXPECT_EQ(zel::DctForward(x.data(), y.data(), nullptr, nullptr), StatusNullPointer);
    // Both the source and the tag are wrong and the pointer is reported. ComplexFft16Forward does
    // it the other way round, testing the tag before the data pointers.
    EXPECT_EQ(zel::DctForward(nullptr, y.data(), asForward, nullptr), StatusNullPointer);
    EXPECT_EQ(zel::DctInverse(x.data(), nullptr, asInverse, nullptr), StatusNullPointer);
    EXPECT_EQ(zel::DctForward(x.data(), y.data(), asForward, nullptr), StatusTagMismatch);
    EXPECT_EQ(zel::DctInverse(x.data(), y.data(), asInverse, nullptr), StatusTagMismatch);
    EXPECT_EQ(y, std::vector<float>(32, 5.0f));
}

// Without a caller buffer a call allocates exactly the record's work bytes and releases them;
// the fixed kernels never allocate; a failed allocation leaves pDst unwritten.
TEST(DctTransforms, AllocateTheWorkBytesOnlyWithoutACallerBuffer) {
    for (int32_t n : {8, 12, 32, 36, 37}) {
        for (bool isForward : {true, false}) {
            DctRecord r(n, isForward);
            const std::vector<float> x = RandomFloats(n, 1);
            std::vector<float> y(n, 6.0f);
            const int64_t before = zelcoreTestAllocationCount();
            ASSERT_EQ(r.Run(x.data(), y.data(), nullptr), StatusOk);
            if (n == 8) {
                EXPECT_EQ(zelcoreTestAllocationCount(), before);
                continue;
            }
            EXPECT_EQ(zelcoreTestAllocationCount(), before + 1);
            // The allocation is the net workBytes without the 64 bytes of alignment room that a
            // caller's buffer needs.
            EXPECT_EQ(zelcoreTestLastAllocationSize(), r.spec()->workBytes);
            // The successful run has overwritten y, so it is refilled to show that the failing run
            // leaves it alone.
            std::fill(y.begin(), y.end(), 6.0f);
            zeltest::FailAllocation fail(1);
            EXPECT_EQ(r.Run(x.data(), y.data(), nullptr), StatusNoMemory);
            EXPECT_EQ(y, std::vector<float>(n, 6.0f));
        }
    }
}

TEST(DctTables, UnitCircleHoldsTheRootsOfUnityForEveryResidueOfItsCount) {
    // The counts leave remainders 0, 4, 2, 5 and 2 modulo 8, so a table builder that mirrors part
    // of the circle is tested where the count does not divide evenly.
    for (int32_t p : {8, 36, 74, 37, 2}) {
        std::vector<float> u(2 * p);
        zel::BuildUnitCircleTable(p, u.data());
        for (int32_t k = 0; k < p; ++k) {
            const double a = 2 * M_PI * k / p;
            // The tolerance is about one step between floats just below 1. Entries are cos and
            // -sin, the root e^(-2 pi i k / p).
            EXPECT_NEAR(u[2 * k], std::cos(a), 6e-8) << p << " " << k;
            EXPECT_NEAR(u[2 * k + 1], -std::sin(a), 6e-8) << p << " " << k;
        }
    }
}

}  // namespace
