// Float MDCT exports against the direct O(N^2) formula in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/common/alloc_fault.h"
#include "tests/common/variant.h"
#include "tests/transform/fft_test_support.h"
#include "zelac.h"

namespace {

using ffttest::RandomFloats;
using ffttest::RelativeError;

// The textbook pair: X[k] = sum_n x[n] cos(2 pi/N (n + 1/2 + N/4)(k + 1/2)) and
// y[n] = sum_k X[k] cos(...). The exports return 2 X and (2/N) y.
double Basis(int N, int n, int k) {
    const double pi = 3.14159265358979323846;
    // The angle is computed in double from left to right, so neither 2 pi/N nor N/4.0 is
    // truncated. For N = 12, n = 0, k = 0 it is 2 pi/12 * 3.5 * 0.5 = 0.9163, and the result is
    // about 0.6088.
    return std::cos(2.0 * pi / N * (n + 0.5 + N / 4.0) * (k + 0.5));
}

// N is taken from the input length and N/2 coefficients come back. The sums start at zero because
// the vector value-initialises its doubles. The cost is N * N/2 cosines, about 33.5 million at N =
// 8192.
std::vector<double> DirectForward(const std::vector<float>& x) {
    const int N = static_cast<int>(x.size());
    std::vector<double> X(N / 2);
    for (int k = 0; k < N / 2; ++k)
        for (int n = 0; n < N; ++n) X[k] += 2.0 * x[n] * Basis(N, n, k);
    return X;
}

// N is passed in because X holds only N/2 values. Chained after DirectForward the gain is 2 * 2/N
// * N/4 = 1, so the round trip gives the input plus its time-reversed alias, with no further
// scaling.
std::vector<double> DirectInverse(const std::vector<float>& X, int N) {
    std::vector<double> y(N);
    for (int n = 0; n < N; ++n)
        for (int k = 0; k < N / 2; ++k) y[n] += 2.0 / N * X[k] * Basis(N, n, k);
    return y;
}

// A specification of either direction built in caller memory, with the buffers it asks for.
template <bool Forward>
struct Mdct {
    using Spec = std::conditional_t<Forward, MdctForwardSpec32f, MdctInverseSpec32f>;
    // Both directions take their sizes from the forward query, which holds because MdctSizes
    // checks that the two queries agree. The checks are EXPECT, not ASSERT, since a fatal
    // assertion cannot return from a constructor. The record lives in mem, so a copied Mdct would
    // still point into the original's memory.
    explicit Mdct(int32_t N) : N(N) {
        int32_t specBytes = 0, initBytes = 0, workBytes = 0;
        EXPECT_EQ(zelsMDCTFwdGetSize_32f(N, &specBytes, &initBytes, &workBytes), StatusOk);
        mem.resize(specBytes);
        // Most lengths report 0 init bytes, and an empty vector may give a null data(). The extra
        // byte keeps the pointer non-null, which initialisation demands for powers of two.
        init.resize(initBytes + 1);
        work.resize(workBytes);
        ZelStatus status;
        if constexpr (Forward)
            status = zelsMDCTFwdInit_32f(&spec, N, mem.data(), init.data());
        else
            status = zelsMDCTInvInit_32f(&spec, N, mem.data(), init.data());
        EXPECT_EQ(status, StatusOk);
    }
    // A null buffer makes the transform allocate its own working memory, so such a call can also
    // return StatusNoMemory. Callers pass work.data() to avoid that.
    ZelStatus Run(const float* src, float* dst, uint8_t* buffer) const {
        if constexpr (Forward)
            return zelsMDCTFwd_32f(src, dst, spec, buffer);
        else
            return zelsMDCTInv_32f(src, dst, spec, buffer);
    }
    int32_t N;
    Spec* spec = nullptr;
    std::vector<uint8_t> mem, init, work;
};

// 12 and 36 are the lengths that are not powers of two, and the powers of two start at 32. 8192 is
// here as the one length in the size table below that reports init bytes.
const int32_t kLengths[] = {12, 36, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};

// The parameter is the code variant first, then the length N.
class MdctAccuracy : public ::testing::TestWithParam<std::tuple<uint32_t, int32_t>> {};

TEST_P(MdctAccuracy, MatchesTheDirectFormula) {
    // The scope opens before any Mdct is built, so initialisation and transform both run inside
    // it.
    zeltest::VariantScope variant(std::get<0>(GetParam()));
    const int32_t N = std::get<1>(GetParam());
    // The allowed relative error grows with the logarithm of the length: 2e-7 * (5 + 4) = 1.8e-6
    // at N = 32 and 2e-7 * (13 + 4) = 3.4e-6 at N = 8192.
    const double tolerance = 2e-7 * (std::log2(N) + 4);

    const std::vector<float> x = RandomFloats(N, N);
    Mdct<true> fwd(N);
    std::vector<float> X(N / 2);
    ASSERT_EQ(fwd.Run(x.data(), X.data(), fwd.work.data()), StatusOk);
    EXPECT_LT(RelativeError(X.data(), DirectForward(x)), tolerance);

    const std::vector<float> coef = RandomFloats(N / 2, N + 1);
    Mdct<false> inv(N);
    std::vector<float> y(N);
    ASSERT_EQ(inv.Run(coef.data(), y.data(), inv.work.data()), StatusOk);
    const std::vector<double> want = DirectInverse(coef, N);
    // Only the inverse gets the looser absolute bound at these two lengths; the forward result
    // above is held to the relative tolerance at every length.
    if (N == 12 || N == 36) {
        // Closed forms with six-decimal constants: within 2e-5 of the largest input.
        for (int n = 0; n < N; ++n) EXPECT_NEAR(y[n], want[n], 2e-5) << "n " << n;
    } else {
        EXPECT_LT(RelativeError(y.data(), want), tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, MdctAccuracy,
    ::testing::Combine(ZELTEST_VARIANTS_OF("zelsMDCTFwdGetSize_32f", "zelsMDCTFwdInit_32f",
                                           "zelsMDCTInvInit_32f", "zelsMDCTFwd_32f",
                                           "zelsMDCTInv_32f"),
                       ::testing::ValuesIn(kLengths)));

// Sine-windowed blocks at hop N/2, forward then inverse and overlap-add, give the input back.
TEST(MdctRoundTrip, OverlapAddReconstructsTheSignal) {
    for (int32_t N : {256, 2048}) {
        const int32_t hop = N / 2;
        const int blocks = 6;
        // Block b covers samples b * hop up to b * hop + N, so six blocks need seven hops. With N
        // = 256 that is 7 * 128 = 896 samples.
        const std::vector<float> signal = RandomFloats(hop * (blocks + 1), 7);
        std::vector<double> window(N);
        // The window is applied before the forward and again after the inverse, so its squares
        // must add to one across the overlap: half a block later the sine becomes a cosine, and
        // sin^2 + cos^2 = 1.
        for (int n = 0; n < N; ++n) window[n] = std::sin(3.14159265358979323846 * (n + 0.5) / N);

        Mdct<true> fwd(N);
        Mdct<false> inv(N);
        std::vector<double> out(signal.size());
        std::vector<float> block(N), X(N / 2), y(N);
        for (int b = 0; b < blocks; ++b) {
            for (int n = 0; n < N; ++n) block[n] = static_cast<float>(signal[b * hop + n] * window[n]);
            ASSERT_EQ(fwd.Run(block.data(), X.data(), nullptr), StatusOk);
            ASSERT_EQ(inv.Run(X.data(), y.data(), nullptr), StatusOk);
            // Each inverse block still holds a time-reversed alias. Neighbouring blocks carry it
            // with opposite sign in their shared half, so it vanishes only once both have been
            // added.
            for (int n = 0; n < N; ++n) out[b * hop + n] += y[n] * window[n];
        }
        // The first and last hop are covered by a single block and keep their alias, so they are
        // left out. For N = 256 the compared samples are 128 to 767.
        for (size_t i = hop; i < static_cast<size_t>(blocks * hop); ++i)
            ASSERT_NEAR(out[i], signal[i], 2e-5) << "N " << N << " sample " << i;
    }
}

// In place, every work buffer choice and every float alignment give the same bits.
TEST(MdctPaths, ResultsDoNotDependOnBuffersOrAlignment) {
    for (int32_t N : {12, 36, 32, 64, 1024}) {
        for (bool forward : {true, false}) {
            const int32_t inLen = forward ? N : N / 2, outLen = forward ? N / 2 : N;
            const std::vector<float> src = RandomFloats(inLen, 3);
            Mdct<true> f(N);
            Mdct<false> i(N);
            auto run = [&](const float* s, float* d, uint8_t* buf) {
                return forward ? f.Run(s, d, buf) : i.Run(s, d, buf);
            };
            std::vector<float> reference(outLen);
            ASSERT_EQ(run(src.data(), reference.data(), nullptr), StatusOk);

            int32_t bufSize = 0;
            if (forward)
                ASSERT_EQ(zelsMDCTFwdGetBufSize_32f(f.spec, &bufSize), StatusOk);
            else
                ASSERT_EQ(zelsMDCTInvGetBufSize_32f(i.spec, &bufSize), StatusOk);
            // The start of the work buffer moves by 0, 7, 14 and 21 bytes below, so the 64 spare
            // bytes keep bufSize bytes available after each shift.
            std::vector<uint8_t> buffer(bufSize + 64);
            for (int offset = 0; offset < 4; ++offset) {
                // These are created afresh for each offset because the in-place call overwrites
                // in. The size is N + 8 for either direction, as the in-place inverse reads N/2
                // floats but writes N, starting up to 3 floats in.
                std::vector<float> in(N + 8), out(N + 8);
                std::memcpy(in.data() + offset, src.data(), inLen * sizeof(float));
                ASSERT_EQ(run(in.data() + offset, out.data() + offset, buffer.data() + 7 * offset), StatusOk);
                // The comparison is of bytes, not values, so even a differing sign of zero would
                // fail.
                EXPECT_EQ(std::memcmp(out.data() + offset, reference.data(), outLen * sizeof(float)), 0)
                    << "N " << N << " offset " << offset;
                // In place: the array holds N floats.
                ASSERT_EQ(forward ? zelsMDCTFwd_32f_I(in.data() + offset, f.spec, nullptr)
                                  : zelsMDCTInv_32f_I(in.data() + offset, i.spec, f.work.data()),
                          StatusOk);
                EXPECT_EQ(std::memcmp(in.data() + offset, reference.data(), outLen * sizeof(float)), 0);
            }
        }
    }
}

// In the rows below, work exceeds bufSize by 64 for lengths 12 and 36 (176 - 112) and by 128 for
// the powers of two (320 - 192).
struct SizeRow {
    int32_t N, spec, init, work, bufSize;
};

TEST(MdctSizes, ReportedSizes) {
    const SizeRow rows[] = {{12, 180, 0, 176, 112},          {36, 228, 0, 272, 208},
                            {32, 432, 0, 320, 192},          {64, 496, 0, 448, 320},
                            {128, 624, 0, 704, 576},         {256, 1628, 0, 1792, 1664},
                            {1024, 4892, 0, 6400, 6272},     {4096, 17948, 0, 24832, 24704},
                            {8192, 35356, 2176, 49408, 49280}};
    for (const SizeRow& r : rows) {
        // The first index is the direction, the second is spec, init, work. Both directions are
        // held to the same row.
        int32_t sizes[2][3];
        ASSERT_EQ(zelsMDCTFwdGetSize_32f(r.N, &sizes[0][0], &sizes[0][1], &sizes[0][2]), StatusOk);
        ASSERT_EQ(zelsMDCTInvGetSize_32f(r.N, &sizes[1][0], &sizes[1][1], &sizes[1][2]), StatusOk);
        for (auto& s : sizes) {
            EXPECT_EQ(s[0], r.spec) << r.N;
            EXPECT_EQ(s[1], r.init) << r.N;
            EXPECT_EQ(s[2], r.work) << r.N;
        }
        Mdct<true> f(r.N);
        Mdct<false> i(r.N);
        int32_t fwdBuf = 0, invBuf = 0;
        EXPECT_EQ(zelsMDCTFwdGetBufSize_32f(f.spec, &fwdBuf), StatusOk);
        EXPECT_EQ(zelsMDCTInvGetBufSize_32f(i.spec, &invBuf), StatusOk);
        EXPECT_EQ(fwdBuf, r.bufSize);
        EXPECT_EQ(invBuf, r.bufSize);
    }
}

TEST(MdctSizes, LargestLengthsFitAndBeyondAreRefused) {
    int32_t spec = 0, init = 0, work = 0;
    // Only sizes are queried here, so nothing large is allocated. The checks for positive values
    // catch a sum that wrapped around int32.
    EXPECT_EQ(zelsMDCTFwdGetSize_32f(1 << 28, &spec, &init, &work), StatusOk);
    EXPECT_GT(spec, 0);
    EXPECT_GT(work, 0);
    // 2^29 and 2^30 have sizes beyond int32: refused like any other bad length.
    for (int32_t N : {16, 24, 48, 0, -32, 33, 1 << 29, 1 << 30, INT32_MIN}) {
        // INT32_MIN has a single bit set, so a bare one-bit test would take it for a power of two;
        // the sign has to be checked as well.
        EXPECT_EQ(zelsMDCTFwdGetSize_32f(N, &spec, &init, &work), StatusBadSize) << N;
        EXPECT_EQ(zelsMDCTInvGetSize_32f(N, &spec, &init, &work), StatusBadSize) << N;
        // 64 bytes are less than the smallest record in the size table (180), which is enough only
        // because the length is refused before the memory is used.
        uint8_t mem[64];
        MdctForwardSpec32f* f = nullptr;
        MdctInverseSpec32f* i = nullptr;
        EXPECT_EQ(zelsMDCTFwdInit_32f(&f, N, mem, mem), StatusBadSize) << N;
        EXPECT_EQ(zelsMDCTInvInit_32f(&i, N, mem, mem), StatusBadSize) << N;
        EXPECT_EQ(zelsMDCTFwdInitAlloc_32f(&f, N), StatusBadSize) << N;
        EXPECT_EQ(zelsMDCTInvInitAlloc_32f(&i, N), StatusBadSize) << N;
    }
}

TEST(MdctChecks, ArgumentOrder) {
    int32_t a = 0, b = 0;
    uint8_t mem[64];
    MdctForwardSpec32f* f = nullptr;
    // 20 is a bad length, so passing it with a null pointer shows which check comes first. The
    // size query looks at pointers first, Init at the length, and InitAlloc at the pointer again.
    EXPECT_EQ(zelsMDCTFwdGetSize_32f(20, nullptr, &a, &b), StatusNullPointer);
    EXPECT_EQ(zelsMDCTInvGetSize_32f(32, &a, &b, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwdInit_32f(nullptr, 20, mem, mem), StatusBadSize);
    EXPECT_EQ(zelsMDCTFwdInit_32f(nullptr, 32, mem, mem), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwdInit_32f(&f, 32, nullptr, mem), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwdInitAlloc_32f(nullptr, 20), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwdGetBufSize_32f(nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwdFree_32f(nullptr), StatusNullPointer);

    // The record is tested before the data pointers, its tag before them too.
    Mdct<true> fwd(32);
    Mdct<false> inv(32);
    float data[64] = {};
    EXPECT_EQ(zelsMDCTFwd_32f(nullptr, data, nullptr, nullptr), StatusNullPointer);
    // The source is null too, so this status proves that the tag is tested before the data. The
    // tag also tells a forward record from an inverse one, which the cast hides from the compiler.
    EXPECT_EQ(zelsMDCTFwd_32f(nullptr, data, reinterpret_cast<MdctForwardSpec32f*>(inv.spec), nullptr),
              StatusTagMismatch);
    EXPECT_EQ(zelsMDCTInv_32f(data, data, reinterpret_cast<MdctInverseSpec32f*>(fwd.spec), nullptr),
              StatusTagMismatch);
    EXPECT_EQ(zelsMDCTFwd_32f(data, nullptr, fwd.spec, nullptr), StatusNullPointer);
    int32_t size = 0;
    EXPECT_EQ(zelsMDCTInvGetBufSize_32f(reinterpret_cast<MdctInverseSpec32f*>(fwd.spec), &size),
              StatusTagMismatch);
    EXPECT_EQ(zelsMDCTInvFree_32f(reinterpret_cast<MdctInverseSpec32f*>(fwd.spec)), StatusTagMismatch);

    // Foreign memory at any alignment is refused by its tag, read without assuming alignment.
    alignas(64) uint8_t foreign[128] = {};
    // The array is aligned to 64 bytes, so these offsets are certain to misalign any field wider
    // than a byte.
    for (int offset : {1, 2, 3}) {
        auto* fs = reinterpret_cast<MdctForwardSpec32f*>(foreign + offset);
        auto* is = reinterpret_cast<MdctInverseSpec32f*>(foreign + offset);
        EXPECT_EQ(zelsMDCTFwd_32f(data, data, fs, nullptr), StatusTagMismatch) << offset;
        EXPECT_EQ(zelsMDCTInv_32f(data, data, is, nullptr), StatusTagMismatch) << offset;
        EXPECT_EQ(zelsMDCTFwdGetBufSize_32f(fs, &size), StatusTagMismatch) << offset;
        EXPECT_EQ(zelsMDCTInvGetBufSize_32f(is, &size), StatusTagMismatch) << offset;
        EXPECT_EQ(zelsMDCTFwdFree_32f(fs), StatusTagMismatch) << offset;
        EXPECT_EQ(zelsMDCTInvFree_32f(is), StatusTagMismatch) << offset;
    }
}

TEST(MdctLifecycle, FreeRetiresTheRecord) {
    Mdct<true> fwd(64);
    float data[64] = {};
    EXPECT_EQ(zelsMDCTFwdFree_32f(fwd.spec), StatusOk);
    // The second call can still read the retired tag because the bytes belong to fwd.mem, which
    // outlives the free.
    EXPECT_EQ(zelsMDCTFwdFree_32f(fwd.spec), StatusTagMismatch);
    EXPECT_EQ(zelsMDCTFwd_32f(data, data, fwd.spec, nullptr), StatusTagMismatch);

    // Short lengths accept a null init buffer; powers of two require one, even if unused.
    MdctForwardSpec32f* f = nullptr;
    uint8_t mem[512];
    EXPECT_EQ(zelsMDCTFwdInit_32f(&f, 12, mem, nullptr), StatusOk);
    // fwd.mem was sized for 64 points (496 bytes) while 1024 points need 4892, so the null init
    // buffer must be refused before anything is written.
    EXPECT_EQ(zelsMDCTFwdInit_32f(&f, 1024, fwd.mem.data(), nullptr), StatusNullPointer);
}

TEST(MdctLifecycle, InitStaysWithinTheReportedBytesAtEveryAlignment) {
    for (int32_t N : {12, 36, 32, 256}) {
        int32_t specBytes = 0, initBytes = 0, workBytes = 0;
        ASSERT_EQ(zelsMDCTFwdGetSize_32f(N, &specBytes, &initBytes, &workBytes), StatusOk);
        // With the largest offset, 63, at least 65 guard bytes remain behind the reported size,
        // and with offset 0 there are 128.
        std::vector<uint8_t> block(specBytes + 128);
        for (int offset = 0; offset < 64; ++offset) {
            std::fill(block.begin(), block.end(), 0xCD);
            uint8_t init = 0xCD;
            MdctInverseSpec32f* spec = nullptr;
            ASSERT_EQ(zelsMDCTInvInit_32f(&spec, N, block.data() + offset, &init), StatusOk);
            for (size_t i = offset + specBytes; i < block.size(); ++i)
                ASSERT_EQ(block[i], 0xCD) << "N " << N << " offset " << offset;
            EXPECT_EQ(init, 0xCD) << "init buffer untouched below 8192 points";
            // The 64 offsets run through every start position modulo 64, so the reported size has
            // to include the padding needed to reach an aligned record.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(spec) % 64, 0u);
        }
    }
}

TEST(MdctLifecycle, InitAllocMatchesInitAndSurvivesAllocationFailures) {
    for (int32_t N : {36, 256}) {
        MdctForwardSpec32f* owned = nullptr;
        ASSERT_EQ(zelsMDCTFwdInitAlloc_32f(&owned, N), StatusOk);
        Mdct<true> inCaller(N);
        const std::vector<float> x = RandomFloats(N, 11);
        std::vector<float> a(N / 2), b(N / 2);
        ASSERT_EQ(zelsMDCTFwd_32f(x.data(), a.data(), owned, nullptr), StatusOk);
        ASSERT_EQ(inCaller.Run(x.data(), b.data(), nullptr), StatusOk);
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);

        // Without a buffer, a failed allocation stops the transform before any output.
        std::fill(a.begin(), a.end(), 5.0f);
        {
            // The braces end the forced failure before the record is freed and the next
            // allocations are made.
            zeltest::FailAllocation fail(1);
            EXPECT_EQ(zelsMDCTFwd_32f(x.data(), a.data(), owned, nullptr), StatusNoMemory);
        }
        EXPECT_EQ(a[0], 5.0f);
        EXPECT_EQ(zelsMDCTFwdFree_32f(owned), StatusOk);

        // Every allocation of InitAlloc may fail; each failure releases what was taken.
        for (int k = 1; k <= 4; ++k) {
            // Reset to null on each pass, so the check below shows that a failed call hands out no
            // pointer. When k is beyond the number of allocations made, the call succeeds and the
            // record must be freed here.
            MdctInverseSpec32f* spec = nullptr;
            zeltest::FailAllocation fail(k);
            const ZelStatus status = zelsMDCTInvInitAlloc_32f(&spec, N);
            if (status == StatusOk) {
                EXPECT_EQ(zelsMDCTInvFree_32f(spec), StatusOk);
            } else {
                EXPECT_EQ(status, StatusNoMemory) << "allocation " << k;
                EXPECT_EQ(spec, nullptr);
            }
        }
    }
}

}  // namespace
