// 16-bit forward MDCT: sizes and records, the result against the double-precision MDCT, a
// bit-exact model of its integer steps, buffers and failures; its vector operations against
// exact formulas. Every export test runs under each distinct code variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/common/alloc_fault.h"
#include "tests/common/variant.h"
#include "tests/transform/fft_test_support.h"
#include "transform/complex_fft16.h"
#include "transform/mdct16.h"
#include "transform/mdct16_vector.h"
#include "zelac.h"

namespace {

// Calls the exported 16-bit MDCT functions under each code variant, and the vector operations
// beneath them directly. Mdct16 follows the order of calls that a user needs: ask for the sizes,
// provide the memory, initialise the record, then transform through Run. Results are held against
// two references: DoubleMdct within an error bound, and ModelMdct16 bit for bit. The model repeats
// the integer steps around the library's own 16-bit FFT, so an error inside that FFT would show
// only against DoubleMdct. HeadroomOf supplies the block shift to both comparisons.
class Mdct16Export : public testing::TestWithParam<uint32_t> {
protected:
    // As a member of the fixture it exists before the test body starts and until after it ends, so
    // the chosen variant covers all calls of the test.
    zeltest::VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, Mdct16Export,
                         ZELTEST_VARIANTS_OF("zelsMDCTFwdGetSize_16s", "zelsMDCTFwdGetBufSize_16s",
                                             "zelsMDCTFwdInit_16s", "zelsMDCTFwdInitAlloc_16s",
                                             "zelsMDCTFwdFree_16s", "zelsMDCTFwd_16s_Sfs"));

// Rounding up skips at most 63 bytes, so the vector needs 63 + offset bytes beyond those the
// caller will use.
uint8_t* Aligned64(std::vector<uint8_t>& v, int32_t offset) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(v.data()) + 63) & ~uintptr_t{63}) + offset;
}

// A record built by zelsMDCTFwdInit_16s in memory of its own.
struct Mdct16 {
    // These vectors hold the memory that the record was built in, so p can be used only while this
    // object lives.
    std::vector<uint8_t> spec, init;
    MdctForwardSpec16s* p = nullptr;
    int32_t workBytes = 0;
    explicit Mdct16(int32_t n) {
        int32_t s = 0, i = 0;
        EXPECT_EQ(zelsMDCTFwdGetSize_16s(n, &s, &i, &workBytes), StatusOk);
        spec.resize(s);
        init.resize(i);
        EXPECT_EQ(zelsMDCTFwdInit_16s(&p, n, spec.data(), init.data()), StatusOk);
    }
    // The public pointer is read as the internal record type, which gives tests access to fields
    // that no export returns.
    const zel::Mdct16Record& record() const { return *reinterpret_cast<const zel::Mdct16Record*>(p); }
    std::vector<int16_t> Run(const std::vector<int16_t>& x, int32_t sf) const {
        // The 0x5555 fill makes a coefficient that was never written stand out, also where zeros
        // are expected.
        std::vector<int16_t> y(x.size() / 2, 0x5555);
        // With a null buffer the function has to get its work memory itself.
        EXPECT_EQ(zelsMDCTFwd_16s_Sfs(x.data(), y.data(), p, sf, nullptr), StatusOk);
        return y;
    }
};

// The float forward MDCT's result, 2 sum x[n] cos(2 pi/N (n + 1/2 + N/4)(k + 1/2)), in double.
std::vector<double> DoubleMdct(const std::vector<int16_t>& x) {
    const int32_t n = static_cast<int32_t>(x.size());
    std::vector<double> out(n / 2);
    for (int32_t k = 0; k < n / 2; ++k) {
        long double sum = 0;
        for (int32_t t = 0; t < n; ++t) {
            // The cosine repeats when the product grows by n, so the product is reduced first. The
            // angle then stays below 2 pi and the rounding of pi isn't magnified by large t and k.
            const long double phase =
                (2.0L * M_PI / n) * std::fmod((t + 0.5L + n / 4.0L) * (k + 0.5L), 1.0L * n);
            sum += x[t] * std::cos(phase);
        }
        out[k] = static_cast<double>(2 * sum);
    }
    return out;
}

// The largest s with m 2^s <= 46336 for the block's peak m.
int32_t HeadroomOf(const std::vector<int16_t>& x) {
    int32_t m = 0;
    // Widening to int32 first matters for -32768, whose absolute value doesn't fit an int16.
    for (int16_t v : x) m = std::max(m, std::abs(int32_t{v}));
    // A peak of 11584 gives s = 2, since 11584 * 4 = 46336 is still allowed. The block needs a
    // nonzero sample, because with m = 0 the loop condition would hold at each shift.
    int32_t s = 0;
    while (int64_t{m} << (s + 1) <= 46336) ++s;
    return s;
}

TEST_P(Mdct16Export, SizesOfEveryTabulatedLength) {
    struct Row {
        int32_t n, spec, init, work;
    };
    // The work bytes are 5n + 64 up to n = 128 and 5n + 192 from n = 256 on: 5 * 128 + 64 = 704
    // and 5 * 256 + 192 = 1472.
    const Row rows[] = {{32, 508, 128, 224},        {64, 560, 64, 384},       {128, 624, 64, 704},
                        {256, 1500, 64, 1472},      {512, 2332, 64, 2752},    {1024, 3996, 64, 5312},
                        {2048, 7324, 64, 10432},    {4096, 13980, 64, 20672}, {8192, 27292, 2240, 41152},
                        {16384, 53916, 4288, 82112}};
    for (const Row& r : rows) {
        int32_t s = 0, i = 0, w = 0;
        ASSERT_EQ(zelsMDCTFwdGetSize_16s(r.n, &s, &i, &w), StatusOk);
        EXPECT_EQ(s, r.spec) << r.n;
        EXPECT_EQ(i, r.init) << r.n;
        EXPECT_EQ(w, r.work) << r.n;
        const Mdct16 mdct(r.n);
        int32_t buf = 0;
        EXPECT_EQ(zelsMDCTFwdGetBufSize_16s(mdct.p, &buf), StatusOk);
        EXPECT_EQ(buf, r.work) << r.n;
        // The inner FFT has n / 4 complex points, so a length of 256 needs an FFT of order 6.
        EXPECT_EQ(mdct.record().fftOrder, std::ilogb(r.n / 4));
    }
    // 2^28 is the largest length whose sizes fit an int32.
    int32_t s = 0, i = 0, w = 0;
    ASSERT_EQ(zelsMDCTFwdGetSize_16s(1 << 28, &s, &i, &w), StatusOk);
    EXPECT_GT(s, 1 << 28);
    EXPECT_GT(w, 5 << 28);
}

TEST_P(Mdct16Export, BadLengthsAndNullPointers) {
    // The starting values 1, 2 and 3 are checked after the loop, to show that a refused length
    // leaves the outputs alone.
    int32_t s = 1, i = 2, w = 3;
    std::vector<uint8_t> mem(4096), init(256);
    MdctForwardSpec16s* p = nullptr;
    // 2^29 and 2^30 pass the power-of-two test, but their sizes do not fit an int32.
    for (int32_t n : {16, 12, 36, 48, 0, -32, 20, 33, INT32_MIN, 1 << 29, 1 << 30}) {
        EXPECT_EQ(zelsMDCTFwdGetSize_16s(n, &s, &i, &w), StatusBadSize) << n;
        EXPECT_EQ(zelsMDCTFwdInit_16s(&p, n, mem.data(), init.data()), StatusBadSize) << n;
        EXPECT_EQ(zelsMDCTFwdInitAlloc_16s(&p, n), StatusBadSize) << n;
    }
    EXPECT_EQ(s, 1);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(p, nullptr);
    // A length of 20 is bad as well, so this result shows that null pointers are reported before
    // the length is judged.
    EXPECT_EQ(zelsMDCTFwdGetSize_16s(20, nullptr, &i, &w), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwdGetSize_16s(32, &s, &i, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwdInit_16s(nullptr, 32, mem.data(), init.data()), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwdInit_16s(&p, 32, nullptr, init.data()), StatusNullPointer);
    // The missing init memory is reported for a bad length and for good ones alike.
    for (int32_t n : {20, 32, 1024})
        EXPECT_EQ(zelsMDCTFwdInit_16s(&p, n, mem.data(), nullptr), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwdInitAlloc_16s(nullptr, 32), StatusNullPointer);
    EXPECT_EQ(p, nullptr);
}

TEST_P(Mdct16Export, InitStaysWithinTheReportedBytes) {
    for (int32_t n : {32, 64, 256, 8192}) {
        int32_t s = 0, i = 0, w = 0;
        ASSERT_EQ(zelsMDCTFwdGetSize_16s(n, &s, &i, &w), StatusOk);
        // The shortest length is tried at all 64 offsets, the others at 0, 7, ... 63 to save time.
        for (int32_t offset = 0; offset < 64; offset += (n == 32 ? 1 : 7)) {
            // Alignment and offset use up to 126 of the 128 spare bytes, so at least 2 filled
            // bytes remain behind the region to catch a write past its end.
            std::vector<uint8_t> spec(s + 128, 0xC3), init(i + 128, 0xC3);
            uint8_t* sp = Aligned64(spec, offset);
            // The init memory moves the opposite way, so the two regions have different
            // alignments: offset 0 for one goes with 63 for the other.
            uint8_t* ip = Aligned64(init, 63 - offset);
            MdctForwardSpec16s* p = nullptr;
            ASSERT_EQ(zelsMDCTFwdInit_16s(&p, n, sp, ip), StatusOk);
            for (size_t b = 0; b < spec.size(); ++b) {
                const uint8_t* at = spec.data() + b;
                if (at < sp || at >= sp + s) {
                    ASSERT_EQ(*at, 0xC3) << n << " spec byte " << (at - sp);
                }
            }
            for (size_t b = 0; b < init.size(); ++b) {
                const uint8_t* at = init.data() + b;
                if (at < ip || at >= ip + i) {
                    ASSERT_EQ(*at, 0xC3) << n << " init byte " << (at - ip);
                }
            }
        }
    }
}

TEST_P(Mdct16Export, InitAllocMatchesInitAndReleasesOnFailure) {
    for (int32_t n : {32, 64, 1024, 8192}) {
        MdctForwardSpec16s* p = nullptr;
        ASSERT_EQ(zelsMDCTFwdInitAlloc_16s(&p, n), StatusOk);
        const Mdct16 ref(n);
        const auto* r = reinterpret_cast<const zel::Mdct16Record*>(p);
        EXPECT_EQ(r->workBytes, ref.record().workBytes);
        // The two records lie at different addresses, so single fields and the first n bytes of
        // the table are compared, not the records as a whole.
        EXPECT_EQ(std::memcmp(r->table, ref.record().table, n), 0);
        const auto x = ffttest::RandomInt16(n, 20000, n);
        std::vector<int16_t> y(n / 2);
        ASSERT_EQ(zelsMDCTFwd_16s_Sfs(x.data(), y.data(), p, 3, nullptr), StatusOk);
        EXPECT_EQ(y, ref.Run(x, 3));
        EXPECT_EQ(zelsMDCTFwdFree_16s(p), StatusOk);
        // The record's block, the inner record's block, the inner init block.
        for (int k = 1; k <= 3; ++k) {
            MdctForwardSpec16s* q = nullptr;
            zeltest::FailAllocation fail(k);
            const ZelStatus status = zelsMDCTFwdInitAlloc_16s(&q, n);
            // A record may be built with fewer than k allocations, in which case the planned
            // failure is never reached. Success is then correct, and the record must be freed.
            if (status == StatusOk) {
                EXPECT_EQ(zelsMDCTFwdFree_16s(q), StatusOk);
            } else {
                EXPECT_EQ(status, StatusNoMemory) << n << " allocation " << k;
                EXPECT_EQ(q, nullptr);
            }
        }
    }
}

TEST_P(Mdct16Export, TagsAndFailuresInTheirOrder) {
    Mdct16 mdct(64);
    std::vector<int16_t> x(64, 5), y(32, 7);
    alignas(64) uint32_t floatSpec[16] = {55};  // the float forward MDCT's tag
    auto* wrong = reinterpret_cast<MdctForwardSpec16s*>(floatSpec);
    int32_t size = 0;
    EXPECT_EQ(zelsMDCTFwd_16s_Sfs(x.data(), y.data(), wrong, 0, nullptr), StatusTagMismatch);
    EXPECT_EQ(zelsMDCTFwdGetBufSize_16s(wrong, &size), StatusTagMismatch);
    EXPECT_EQ(zelsMDCTFwdFree_16s(wrong), StatusTagMismatch);
    EXPECT_EQ(zelsMDCTFwd_16s_Sfs(nullptr, nullptr, nullptr, 0, nullptr), StatusNullPointer);
    // The source is null as well, but the wrong tag is reported first, so the record is checked
    // before the data pointers.
    EXPECT_EQ(zelsMDCTFwd_16s_Sfs(nullptr, y.data(), wrong, 0, nullptr), StatusTagMismatch);
    EXPECT_EQ(zelsMDCTFwd_16s_Sfs(nullptr, y.data(), mdct.p, 0, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwd_16s_Sfs(x.data(), nullptr, mdct.p, 0, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwdGetBufSize_16s(mdct.p, nullptr), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwdGetBufSize_16s(nullptr, &size), StatusNullPointer);
    EXPECT_EQ(zelsMDCTFwdFree_16s(nullptr), StatusNullPointer);
    {
        zeltest::FailAllocation fail(1);
        // The null buffer forces an allocation, which fails here. The coefficients must still hold
        // their 7s afterwards.
        EXPECT_EQ(zelsMDCTFwd_16s_Sfs(x.data(), y.data(), mdct.p, 0, nullptr), StatusNoMemory);
    }
    EXPECT_EQ(y, std::vector<int16_t>(32, 7));
    // Freeing a record that lives in the caller's memory succeeds and ends its use: the calls
    // below then find no valid tag. The bytes still belong to mdct.spec, so reading the tag again
    // is allowed.
    EXPECT_EQ(zelsMDCTFwdFree_16s(mdct.p), StatusOk);
    EXPECT_EQ(zelsMDCTFwdFree_16s(mdct.p), StatusTagMismatch);
    EXPECT_EQ(zelsMDCTFwd_16s_Sfs(x.data(), y.data(), mdct.p, 0, nullptr), StatusTagMismatch);
}

TEST_P(Mdct16Export, AllZeroBlockGivesZeros) {
    for (int32_t n : {32, 256}) {
        const Mdct16 mdct(n);
        // Zeros must come out at both ends of the int32 range too, where adding anything to sf in
        // int32 could overflow.
        for (int32_t sf : {INT32_MIN, -20, 0, 7, INT32_MAX}) {
            EXPECT_EQ(mdct.Run(std::vector<int16_t>(n, 0), sf), std::vector<int16_t>(n / 2, 0))
                << n << " sf " << sf;
        }
    }
}

TEST(Mdct16Headroom, LargestShiftKeepingThePeakBelow46336) {
    // A product equal to 46336 is still allowed: 23168 * 2 = 46336 gives shift 1, while 23169 * 2
    // = 46338 is too large and gives 0. For a peak of 1, 2^15 = 32768 fits and 2^16 doesn't.
    const std::pair<int32_t, int32_t> cases[] = {{32768, 0}, {23169, 0}, {23168, 1}, {11585, 1},
                                                 {11584, 2}, {3, 13},    {2, 14},    {1, 15}};
    for (auto [m, s] : cases) EXPECT_EQ(zel::Mdct16Headroom(m), s) << m;
}

// The integer steps, modelled from their definitions: the fold as the float MDCT's u[] sequence,
// Q14 pre-rotation with halves up, the library's 16-bit FFT, exact post-rotation, ties to even.
std::vector<int16_t> ModelMdct16(const std::vector<int16_t>& x, int32_t sf) {
    const int32_t n = static_cast<int32_t>(x.size()), m = n / 4, order = std::ilogb(m);
    std::vector<int32_t> u(n / 2);
    for (int32_t t = 0; t < n / 2; ++t) {
        // For n = 32, u[0] is -x[24] - x[23], u[8] is x[0] - x[15] and u[15] is x[7] - x[8].
        u[t] = t < n / 4 ? -x[3 * n / 4 + t] - x[3 * n / 4 - 1 - t] : x[t - n / 4] - x[3 * n / 4 - 1 - t];
    }
    const int32_t s = HeadroomOf(x);
    std::vector<int16_t> z(2 * m);
    std::vector<int64_t> sk(m), ck(m);
    for (int32_t k = 0; k < m; ++k) {
        // In Q14 the value 1.0 is 16384. For n = 32 and k = 0 the angle is about 0.02454, which
        // gives a sine of 402 and a cosine of 16379.
        const double theta = (k + 0.125) * (6.283185307179586 / n);
        sk[k] = static_cast<int64_t>(std::floor(16384.0 * std::sin(theta) + 0.5));
        ck[k] = static_cast<int64_t>(std::floor(16384.0 * std::cos(theta) + 0.5));
        const int64_t a = u[2 * k], b = u[n / 2 - 1 - 2 * k];
        // Dividing the Q14 products by 2^(16 - s) leaves a scale of 2^(s - 2). A folded value is
        // at most twice the peak m and the rotation adds at most a factor sqrt(2), so a part stays
        // within m 2^s / sqrt(2). With m 2^s up to 46336 that is about 32765, which fits an int16.
        const double unit = std::ldexp(1.0, 16 - s);
        z[2 * k] = static_cast<int16_t>(std::floor((ck[k] * a + sk[k] * b) / unit + 0.5));
        z[2 * k + 1] = static_cast<int16_t>(std::floor((ck[k] * b - sk[k] * a) / unit + 0.5));
    }
    int32_t specSize = 0, initSize = 0, workSize = 0;
    zel::ComplexFft16GetSize(order, zel::FftNormNone, 0, &specSize, &initSize, &workSize);
    std::vector<uint8_t> spec(specSize), init(initSize);
    zel::ComplexFft16Spec* fft = nullptr;
    zel::ComplexFft16Init(&fft, order, zel::FftNormNone, 0, spec.data(), init.data());
    // The scale factor order + 1 divides by twice the number of points. The sum of 2^order points
    // can't exceed 2^order times the largest magnitude, so half of that still fits an int16.
    zel::ComplexFft16Forward(z.data(), z.data(), fft, order + 1, nullptr);
    std::vector<int16_t> out(n / 2);
    // The final shift undoes the scales gathered so far: s - 2 from the pre-rotation, -(order + 1)
    // from the FFT and 14 from the Q14 factors, less 1 for the factor 2 of the MDCT. That makes s
    // - order + 10, and sf is added on top.
    const int32_t v = sf - order + s + 10;
    for (int32_t k = 0; k < m; ++k) {
        const int64_t p = z[2 * k], q = z[2 * k + 1];
        const int64_t y[2] = {ck[k] * p + sk[k] * q, sk[k] * p - ck[k] * q};
        // The coefficients are filled from both ends toward the middle: for n = 32, k = 0 gives
        // places 0 and 15, and k = 1 gives 2 and 13.
        const int32_t at[2] = {2 * k, n / 2 - 1 - 2 * k};
        for (int i = 0; i < 2; ++i) {
            const long double scaled =
                std::nearbyint(std::ldexp(static_cast<long double>(y[i]), -v));  // ties to even
            // The clamp must come before the cast, because a value outside int16 would not
            // saturate by itself.
            out[at[i]] = static_cast<int16_t>(std::min(32767.0L, std::max(-32768.0L, scaled)));
        }
    }
    return out;
}

TEST_P(Mdct16Export, BitExactWithTheModelOfItsIntegerSteps) {
    for (int32_t n : {32, 64, 512}) {
        const Mdct16 mdct(n);
        const int32_t order = std::ilogb(n / 4);
        // The limits lead to different headroom shifts, from 0 for blocks near full scale to 15
        // for a block of -1, 0 and 1.
        for (int32_t limit : {32767, 23169, 11584, 300, 1}) {
            const auto x = ffttest::RandomInt16(n, limit, n + limit);
            // The output shift is sf - order + s + 10, so order - 12 gives s - 2, a left shift by
            // 2 for a loud block with s = 0, and order + 9 gives s + 19.
            for (int32_t sf : {order - 12, order - 4, order, order + 3, order + 9}) {
                EXPECT_EQ(mdct.Run(x, sf), ModelMdct16(x, sf))
                    << "N " << n << " peak " << limit << " sf " << sf;
            }
        }
    }
}

// Against the double MDCT times 2^-sf (saturated): 1.5 units from an output shift of 14 up,
// the 16-bit intermediate error doubling with each step below.
TEST_P(Mdct16Export, WithinTheBoundOfTheDoubleMdct) {
    for (int32_t n : {32, 64, 256, 2048}) {
        const Mdct16 mdct(n);
        const int32_t order = std::ilogb(n / 4);
        for (int32_t limit : {32767, 1000, 3}) {
            const auto x = ffttest::RandomInt16(n, limit, 3 * n + limit);
            const auto ref = DoubleMdct(x);
            const int32_t s = HeadroomOf(x);
            for (int32_t v : {12, 13, 14, 16, 20, 26}) {
                // This solves the output shift formula for sf, so that v is the same whatever the
                // peak. For n = 32, order 3, s = 0 and v = 14, sf is 7.
                const int32_t sf = v + order - s - 10;
                const auto y = mdct.Run(x, sf);
                const double bound = v >= 14 ? 1.5 : v == 13 ? 2.0 : 3.5;
                double worst = 0;
                for (int32_t k = 0; k < n / 2; ++k) {
                    // The reference is clamped like the output, so a saturated coefficient doesn't
                    // count as an error.
                    const double want = std::min(32767.0, std::max(-32768.0, std::ldexp(ref[k], -sf)));
                    worst = std::max(worst, std::abs(y[k] - want));
                }
                EXPECT_LE(worst, bound) << "N " << n << " peak " << limit << " v " << v;
            }
        }
    }
}

TEST_P(Mdct16Export, SaturationAndExtremeScaleFactors) {
    const Mdct16 mdct(256);
    std::vector<int16_t> full(256);
    // The mix of both int16 limits gives the largest possible peak, 32768, and so no headroom.
    for (int32_t t = 0; t < 256; ++t) full[t] = t % 3 == 0 ? -32768 : 32767;
    const auto sat = mdct.Run(full, 0);
    EXPECT_TRUE(std::count(sat.begin(), sat.end(), int16_t{32767}) +
                    std::count(sat.begin(), sat.end(), int16_t{-32768}) >
                0);
    EXPECT_EQ(mdct.Run(full, INT32_MAX), std::vector<int16_t>(128, 0));
    const auto x = ffttest::RandomInt16(256, 9000, 1);
    const auto ref = DoubleMdct(x);
    const auto y = mdct.Run(x, INT32_MIN);
    for (int32_t k = 0; k < 128; ++k) {
        // Coefficients close to zero are left out, because the rounding of the integer steps could
        // turn them to zero or flip their sign.
        if (std::abs(ref[k]) > 1.0) {
            EXPECT_EQ(y[k], ref[k] > 0 ? 32767 : -32768) << k;
        }
    }
}

TEST_P(Mdct16Export, BuffersAndInPlaceGiveTheSameCoefficients) {
    for (int32_t n : {32, 128, 2048}) {
        const Mdct16 mdct(n);
        const auto x = ffttest::RandomInt16(n, 32767, 77 + n);
        const auto want = mdct.Run(x, 5);
        for (int32_t offset : {0, 1, 2, 31, 63}) {
            // The largest offset, 63, leaves 17 of the 80 spare bytes behind the buffer, and these
            // must keep their fill.
            std::vector<uint8_t> buffer(mdct.workBytes + 64 + 16, 0x99);
            uint8_t* b = buffer.data() + offset;
            std::vector<int16_t> y(n / 2);
            ASSERT_EQ(zelsMDCTFwd_16s_Sfs(x.data(), y.data(), mdct.p, 5, b), StatusOk);
            EXPECT_EQ(y, want) << n << " offset " << offset;
            for (uint8_t* g = b + mdct.workBytes; g < buffer.data() + buffer.size(); ++g) ASSERT_EQ(*g, 0x99);
        }
        std::vector<int16_t> inPlace = x;
        // The n / 2 coefficients go over the first half of the samples, so the input must have
        // been fully used before the first write.
        ASSERT_EQ(zelsMDCTFwd_16s_Sfs(inPlace.data(), inPlace.data(), mdct.p, 5, nullptr), StatusOk);
        EXPECT_EQ(std::vector<int16_t>(inPlace.begin(), inPlace.begin() + n / 2), want);
        // Unaligned samples and coefficients.
        std::vector<int16_t> src(n + 1), dst(n / 2 + 1);
        std::copy(x.begin(), x.end(), src.begin() + 1);
        ASSERT_EQ(zelsMDCTFwd_16s_Sfs(src.data() + 1, dst.data() + 1, mdct.p, 5, nullptr), StatusOk);
        EXPECT_EQ(std::vector<int16_t>(dst.begin() + 1, dst.end()), want);
    }
}

TEST(Mdct16Vector, MinMaxAtEveryLengthAndOffset) {
    std::mt19937 rng(9);
    // The largest offset and length reach index 7 + 64 = 71, inside the 80 elements.
    std::vector<int16_t> data(80);
    for (int16_t& v : data) v = static_cast<int16_t>(rng());
    for (int32_t offset = 0; offset < 8; ++offset) {
        // Taking each length from 1 to 64 covers whole vectors as well as the leftover elements
        // after them.
        for (int32_t n = 1; n <= 64; ++n) {
            const int16_t* p = data.data() + offset;
            int16_t lo = 0, hi = 0;
            ASSERT_EQ(zel::MinMaxInt16(p, n, &lo, &hi), StatusOk);
            EXPECT_EQ(lo, *std::min_element(p, p + n)) << n;
            EXPECT_EQ(hi, *std::max_element(p, p + n)) << n;
        }
    }
    int16_t lo = 0, hi = 0;
    EXPECT_EQ(zel::MinMaxInt16(nullptr, 4, &lo, &hi), StatusNullPointer);
    EXPECT_EQ(zel::MinMaxInt16(data.data(), 4, &lo, nullptr), StatusNullPointer);
    EXPECT_EQ(zel::MinMaxInt16(data.data(), 0, &lo, &hi), StatusBadSize);
    EXPECT_EQ(zel::ZeroVector16(nullptr, 4), StatusNullPointer);
    EXPECT_EQ(zel::ZeroVector16(data.data(), 0), StatusBadSize);
    // The odd start and the length of 7 make this an unaligned run shorter than one 16-byte
    // vector.
    ASSERT_EQ(zel::ZeroVector16(data.data() + 1, 7), StatusOk);
    EXPECT_EQ(std::count(data.begin() + 1, data.begin() + 8, int16_t{0}), 7);
}

// sat16(x 2^-v) with ties to even (v clamped to 31 and -15), at every offset and tail length.
TEST(Mdct16Vector, ConvertInt32ToInt16MatchesTheExactRounding) {
    // The list holds values that become ties: at v = 1, 1 gives 0.5 and rounds to 0, while 3 gives
    // 1.5 and rounds to 2. At v = 16, 98304 is 1.5 as well.
    std::vector<int32_t> values = {
        INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, 0,      1,     -1,     2,          -2,         3,
        -3,        32767,         32768,     -32768,        -32769, 98304, -98304, 0x40000000, -0x40000000};
    std::mt19937 rng(3);
    while (values.size() < 45) values.push_back(static_cast<int32_t>(rng()));
    for (int32_t v : {INT32_MIN, -40, -15, -3, -1, 0, 1, 2, 3, 15, 16, 30, 31, 32, 45, INT32_MAX}) {
        for (int32_t offset = 0; offset < 4; ++offset) {
            std::vector<int32_t> src(values.size() + 4);
            std::copy(values.begin(), values.end(), src.begin() + offset);
            // The count falls from 45 to 42 as the offset grows, so the lengths leave each
            // remainder modulo 4 once.
            const int32_t n = static_cast<int32_t>(values.size()) - offset;
            std::vector<int16_t> dst(values.size() + 4, 0x7777);
            // The destination starts one element later than the source offset. This leaves a
            // filled element in front to check, and another remains behind the last result.
            ASSERT_EQ(zel::ConvertInt32ToInt16(src.data() + offset, dst.data() + offset + 1, n, v), StatusOk);
            // The lower clamp loses nothing, because a nonzero value shifted left by 15 is already
            // at or beyond the int16 limits: 1 becomes 32768 and saturates. The upper one matters,
            // since INT32_MIN still gives -1 at a shift of 31 and must do so for v = 45 too.
            const int32_t shift = v > 31 ? 31 : v < -15 ? -15 : v;
            for (int32_t j = 0; j < n; ++j) {
                const long double scaled =
                    std::nearbyint(std::ldexp(static_cast<long double>(values[j]), -shift));
                const int16_t want = static_cast<int16_t>(std::min(32767.0L, std::max(-32768.0L, scaled)));
                ASSERT_EQ(dst[offset + 1 + j], want) << values[j] << " v " << v;
            }
            EXPECT_EQ(dst[offset], 0x7777);
            EXPECT_EQ(dst[offset + 1 + n], 0x7777);
        }
    }
    int16_t d = 0;
    int32_t s = 0;
    EXPECT_EQ(zel::ConvertInt32ToInt16(nullptr, &d, 1, 0), StatusNullPointer);
    EXPECT_EQ(zel::ConvertInt32ToInt16(&s, nullptr, 1, 0), StatusNullPointer);
    EXPECT_EQ(zel::ConvertInt32ToInt16(&s, &d, 0, 0), StatusBadSize);
}

}  // namespace
