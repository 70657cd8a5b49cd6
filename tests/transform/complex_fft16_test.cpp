// 16-bit complex FFT: sizes and records, the integer path exactly and the float path against a
// correctly rounded double DFT (FFTW), saturation, ties, buffers and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "tests/common/alloc_fault.h"
#include "tests/common/reference_dft.h"
#include "tests/transform/fft_test_support.h"
#include "transform/complex_fft16.h"
#include "transform/complex_fft16_kernels.h"
#include "transform/fft_permute.h"

namespace {

using zel::ComplexFft16Spec;
// The exact integer test and most single-purpose tests pass flags as plain numbers. The tests
// treat 1 as dividing the forward result by n and 4 as dividing it by sqrt n.
constexpr int32_t kFlags[] = {zel::FftNormNone, zel::FftNormForwardByN, zel::FftNormInverseByN,
                              zel::FftNormBySqrtN};

// A record built by ComplexFft16Init in memory of its own.
struct Fft16 {
    // The vectors own the storage and p points into spec, at its first 64-byte boundary. A copied
    // Fft16 would still point into the source's vector, so keep one object per record.
    std::vector<uint8_t> spec, init;
    ComplexFft16Spec* p = nullptr;
    int32_t bufSize = 0;
    Fft16(int32_t order, int32_t flag, int32_t hint) {
        int32_t s = 0, i = 0, w = 0;
        EXPECT_EQ(zel::ComplexFft16GetSize(order, flag, hint, &s, &i, &w), StatusOk);
        spec.resize(s);
        // The extra byte keeps init.data() non-null for order 0, whose reported init size is 0.
        init.resize(i + 1);
        // EXPECT is used because gtest's ASSERT macros return from the enclosing function and
        // cannot compile in a constructor. After a failed build p stays null and the later checks
        // report it too.
        EXPECT_EQ(zel::ComplexFft16Init(&p, order, flag, hint, spec.data(), init.data()), StatusOk);
        EXPECT_EQ(zel::ComplexFft16GetBufSize(p, &bufSize), StatusOk);
    }
    // Transforms out of place with a null work buffer, so Forward has to find its own work memory.
    // x holds interleaved re, im pairs and must have 2n entries for the record's n.
    std::vector<int16_t> Run(const std::vector<int16_t>& x, int32_t sf) const {
        std::vector<int16_t> y(x.size());
        EXPECT_EQ(zel::ComplexFft16Forward(x.data(), y.data(), p, sf, nullptr), StatusOk);
        return y;
    }
};

// Unscaled forward DFT in double; the -1 is the sign of the exponent. Normalisation and the scale
// factor are left to the caller, so one reference serves each flag and sf.
zeltest::ComplexVector Dft(const std::vector<int16_t>& x) {
    zeltest::ComplexVector in(x.size() / 2);
    for (size_t i = 0; i < in.size(); ++i) in[i] = {double(x[2 * i]), double(x[2 * i + 1])};
    return zeltest::ReferenceDft(in, -1);
}

// n complex values with parts drawn uniformly from -limit .. limit.
std::vector<int16_t> RandomData(int32_t n, int32_t limit, uint32_t seed) {
    return ffttest::RandomInt16(2 * static_cast<size_t>(n), limit, seed);
}

// Largest distance from the correctly rounded, saturated g 2^-sf DFT.
int32_t DistanceFromRoundedDft(const std::vector<int16_t>& x, const std::vector<int16_t>& y, int32_t order,
                               int32_t flag, int32_t sf) {
    // Takes the double DFT, applies the flag's gain and 2^-sf in one product, then rounds and
    // clamps as the library's output would be. The result is the worst error over both parts of
    // each bin, in output units.
    const auto ref = Dft(x);
    const double g = ffttest::ReferenceScale(flag, order, true) * std::ldexp(1.0, -sf);
    int32_t worst = 0;
    for (size_t k = 0; k < ref.size(); ++k) {
        for (int part = 0; part < 2; ++part) {
            const double exact = (part == 0 ? ref[k].real() : ref[k].imag()) * g;
            // nearbyint rounds ties to even in the default mode, while the integer path rounds
            // them up. An exact tie can therefore count as a distance of 1, which the callers'
            // limit of one unit allows.
            const double want = std::min(32767.0, std::max(-32768.0, std::nearbyint(exact)));
            worst = std::max(worst, int32_t(std::abs(y[2 * k + part] - want)));
        }
    }
    return worst;
}

TEST(ComplexFft16Sizes, ReportTheDocumentedBytes) {
    // The expected sizes are for the record, the init buffer and the work buffer, in bytes. The
    // hint is part of the key because orders 1 and 3 appear with both paths and differ in record
    // and init size.
    struct Row {
        int32_t order, hint, spec, init, work;
    };
    // Up to order 5 the work size is 8n + 64, or 0 for order 0: order 3 gives 8 * 8 + 64 = 128.
    // From order 6 to 15 it is 16n + 128, so order 10 gives 16384 + 128 = 16512. From order 16 the
    // n-proportional part is 8n again plus a smaller extra, which is how order 27 still fits in an
    // int32_t.
    const Row rows[] = {
        {0, 0, 116, 0, 0},
        {1, 0, 256, 128, 80},
        {2, 1, 256, 128, 96},
        {3, 0, 256, 128, 128},
        {1, 2, 276, 64, 80},
        {3, 2, 276, 64, 128},
        {5, 0, 276, 64, 320},
        {6, 0, 1024, 64, 1152},
        {7, 0, 1600, 64, 2176},
        {8, 0, 2752, 64, 4224},
        {9, 0, 5056, 64, 8320},
        {10, 0, 9664, 64, 16512},
        {11, 0, 18880, 2240, 32896},
        {12, 0, 37312, 4288, 65664},
        {15, 0, 295360, 32960, 524416},
        {16, 0, 360896, 65728, 557184},
        {20, 0, 4330944, 1048768, 8519808},
        {24, 0, 67470784, 16777408, 134348928},
        {27, 0, 539755968, 134217920, 1074004096},
    };
    for (const Row& r : rows) {
        // Starting from -1 makes an output that the query forgot to write fail the comparison,
        // even in the rows where 0 is expected.
        int32_t s = -1, i = -1, w = -1;
        ASSERT_EQ(zel::ComplexFft16GetSize(r.order, zel::FftNormNone, r.hint, &s, &i, &w), StatusOk)
            << r.order;
        EXPECT_EQ(s, r.spec) << "order " << r.order << " hint " << r.hint;
        EXPECT_EQ(i, r.init) << "order " << r.order;
        EXPECT_EQ(w, r.work) << "order " << r.order;
    }
}

TEST(ComplexFft16Sizes, RefuseWhatCannotBeReported) {
    // The 7s are sentinels: after the refused calls below they must still be there, so a caller's
    // variables survive a failed query.
    int32_t s = 7, i = 7, w = 7;
    // With both the order and the pointers bad, the order error wins; this pins the order of the
    // checks.
    EXPECT_EQ(zel::ComplexFft16GetSize(31, 8, 0, nullptr, nullptr, nullptr), StatusBadFftOrder);
    EXPECT_EQ(zel::ComplexFft16GetSize(-1, 8, 0, &s, &i, &w), StatusBadFftOrder);
    EXPECT_EQ(zel::ComplexFft16GetSize(3, 8, 0, &s, nullptr, &w), StatusNullPointer);
    EXPECT_EQ(zel::ComplexFft16GetSize(3, 3, 0, &s, &i, &w), StatusBadFftFlag);
    // Order 28's work size passes 2^31 - 1; 29 and 30 fail in the inner size query.
    for (int32_t order : {28, 29, 30})
        EXPECT_EQ(zel::ComplexFft16GetSize(order, 8, 0, &s, &i, &w), StatusBadFftOrder);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(w, 7);
}

TEST(ComplexFft16Init, ChoosesThePathAndPlacesTheTables) {
    // Hint 1 keeps order 3 on the integer path. Its 64 work bytes are 8 points times two int32_t
    // parts; the size query adds 64 more, which leaves room to align a caller's buffer.
    const Fft16 integer(3, 8, 1);
    EXPECT_EQ(integer.p->usesFloat, 0);
    EXPECT_EQ(integer.p->workBytes, 64);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(integer.p);
    // Table positions are byte offsets from the record, not pointers. The swap entries start at 48
    // and the twiddles follow at the next 64-byte boundary.
    EXPECT_EQ(integer.p->swapTableOffset, 48);
    int32_t swap[3];
    std::memcpy(swap, base + 48, sizeof swap);
    EXPECT_EQ(swap[0], 0);
    EXPECT_EQ(swap[1], 4);
    EXPECT_EQ(swap[2], 0);
    EXPECT_EQ(integer.p->twiddleTableOffset, 64);
    const int16_t* tw = reinterpret_cast<const int16_t*>(base + 64);
    // cos and sin of 2 pi k / 8 in Q14, where 16384 stands for 1. For k = 1 the value is 0.70711 *
    // 16384 = 11585.2, stored as 11585.
    const int16_t want[8][2] = {{16384, 0},  {11585, 11585},   {0, 16384},  {-11585, 11585},
                                {-16384, 0}, {-11585, -11585}, {0, -16384}, {11585, -11585}};
    // Each twiddle takes four values c, s, -s, c. The pairs (c, s) and (-s, c) multiplied into
    // (re, im) and summed give the real and imaginary parts of a rotation by e^(-ia), so the sign
    // lives in the table.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(tw[4 * k], want[k][0]);
        EXPECT_EQ(tw[4 * k + 1], want[k][1]);
        EXPECT_EQ(tw[4 * k + 2], -want[k][1]);
        EXPECT_EQ(tw[4 * k + 3], want[k][0]);
    }
    const Fft16 order1(1, 8, 0);
    EXPECT_EQ(order1.p->twiddleTableOffset, 48);  // directly behind the header: no swap table
    // Hint 2 moves order 3 to the float path, and order 4 takes it even with hint 0. Work bytes
    // stay at 8 per point on both paths here.
    const Fft16 floatOrder3(3, 8, 2), floatOrder4(4, 8, 0);
    EXPECT_EQ(floatOrder3.p->usesFloat, 1);
    EXPECT_EQ(floatOrder3.p->workBytes, 64);
    EXPECT_EQ(floatOrder4.p->usesFloat, 1);
    EXPECT_EQ(floatOrder4.p->workBytes, 128);
    // 1/sqrt 8 is 2^-1.5: the shift takes the whole part, 3 / 2 = 1, and oddFlag marks the
    // remaining factor 1/sqrt 2. Dividing by n = 32 is a plain shift of 5.
    const Fft16 sqrt3(3, zel::FftNormBySqrtN, 0), byN(5, zel::FftNormForwardByN, 0);
    EXPECT_EQ(sqrt3.p->forwardShift, 1);
    EXPECT_EQ(sqrt3.p->inverseShift, 1);
    EXPECT_EQ(sqrt3.p->oddFlag, 1);
    EXPECT_EQ(byN.p->forwardShift, 5);
}

TEST(ComplexFft16Tables, QuarterSineTables) {
    // Entry i is sin(2 pi i / 1024) in Q14: entry 128 is sin 45 degrees, and entry 255 is
    // 16383.69, which rounds to the full 16384.
    EXPECT_EQ(zel::QuarterSineTable1024Q14[0], 0);
    EXPECT_EQ(zel::QuarterSineTable1024Q14[128], 11585);
    EXPECT_EQ(zel::QuarterSineTable1024Q14[255], 16384);
    alignas(64) int16_t t[32];
    // Order 3 needs just three entries, sin 0, 45 and 90 degrees, yet the returned pointer is 32
    // values on. That is the next 64-byte boundary, where a following table can start.
    EXPECT_EQ(zel::BuildQuarterSineTable16(3, t), t + 32);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 11585);
    EXPECT_EQ(t[2], 16384);
    // Order 1 stores 16384 in its first entry, not the sine of 0. The twiddle builder below
    // depends on that to give the angles 0 and pi in the c, s, -s, c layout.
    zel::BuildQuarterSineTable16(1, t);
    EXPECT_EQ(t[0], 16384);
    alignas(64) int16_t tw[8];
    zel::BuildTwiddles16(1, t, 1, tw);
    EXPECT_EQ(std::vector<int16_t>(tw, tw + 8),
              (std::vector<int16_t>{16384, 0, 0, 16384, -16384, 0, 0, -16384}));
}

TEST(ComplexFft16Init, FailuresInTheirOrder) {
    // The 0xAB fill is a non-zero start, so the tag of 0 checked below must have been written by
    // Init.
    std::vector<uint8_t> mem(1024, 0xAB), init(256);
    ComplexFft16Spec* p = nullptr;
    EXPECT_EQ(zel::ComplexFft16Init(nullptr, 3, 8, 0, mem.data(), init.data()), StatusNullPointer);
    EXPECT_EQ(zel::ComplexFft16Init(&p, 31, 8, 0, mem.data(), init.data()), StatusBadFftOrder);
    EXPECT_EQ(zel::ComplexFft16Init(&p, 3, 8, 0, nullptr, init.data()), StatusNullPointer);
    // The flag is tested before the init buffer; a rejected flag leaves tag 0.
    EXPECT_EQ(zel::ComplexFft16Init(&p, 3, 5, 0, mem.data(), nullptr), StatusBadFftFlag);
    // Repeats Init's alignment step to find the header inside mem, since a failed Init does not
    // hand back a pointer.
    auto* header =
        reinterpret_cast<ComplexFft16Spec*>((reinterpret_cast<uintptr_t>(mem.data()) + 63) & ~uintptr_t{63});
    EXPECT_EQ(header->tag, 0u);
    // This failure comes later than the flag's: tag 1 is already in the header while p is still
    // null. A caller must judge a build by its status and not by the tag.
    EXPECT_EQ(zel::ComplexFft16Init(&p, 1, 8, 0, mem.data(), nullptr), StatusNullPointer);
    EXPECT_EQ(header->tag, 1u);
    EXPECT_EQ(p, nullptr);
    // Order 0 has no tables to compute, so it accepts a null init buffer and reports a work size
    // of 0.
    EXPECT_EQ(zel::ComplexFft16Init(&p, 0, 8, 0, mem.data(), nullptr), StatusOk);
    EXPECT_EQ(p, header);
    int32_t size = -1;
    EXPECT_EQ(zel::ComplexFft16GetBufSize(p, &size), StatusOk);
    EXPECT_EQ(size, 0);
    // Free on a record in caller memory invalidates the tag but leaves the memory alone. That is
    // why the same address can be passed again and answers with a tag mismatch.
    EXPECT_EQ(zel::ComplexFft16Free(p), StatusOk);
    EXPECT_EQ(zel::ComplexFft16Free(p), StatusTagMismatch);
    EXPECT_EQ(zel::ComplexFft16GetBufSize(p, &size), StatusTagMismatch);
    // The record is already invalid here, yet the null output pointer is what gets reported:
    // pointers are tested before the tag.
    EXPECT_EQ(zel::ComplexFft16GetBufSize(p, nullptr), StatusNullPointer);
    EXPECT_EQ(zel::ComplexFft16Free(nullptr), StatusNullPointer);
    // Orders 28 to 30 pass the first test but are refused at the inner build, with tag 0.
    ComplexFft16Spec* q = nullptr;
    // The refusal comes before the tables are written, which is why the 1024 bytes of mem are
    // enough for these orders.
    for (int32_t order : {28, 29, 30}) {
        EXPECT_EQ(zel::ComplexFft16Init(&q, order, 8, 0, mem.data(), init.data()), StatusBadFftOrder);
        EXPECT_EQ(header->tag, 0u);
        EXPECT_EQ(zel::ComplexFft16InitAlloc(&q, order, 8, 0), StatusBadFftOrder);
    }
    EXPECT_EQ(q, nullptr);
}

// Every order up to 12, both paths, every alignment: nothing written past the reported bytes.
TEST(ComplexFft16Init, StaysWithinTheReportedBytes) {
    for (int32_t order = 0; order <= 12; ++order) {
        for (int32_t hint : {0, 2}) {
            int32_t s = 0, i = 0, w = 0;
            ASSERT_EQ(zel::ComplexFft16GetSize(order, 4, hint, &s, &i, &w), StatusOk);
            // Small orders try each of the 64 byte positions. Larger ones step by 9, which gives
            // 0, 9, 18 up to 63 and so eight different alignments at less cost.
            for (int32_t shift = 0; shift < 64; shift += (order <= 3 ? 1 : 9)) {
                // Aligning costs up to 63 bytes and the shift up to 63 more, so 128 spare bytes
                // leave at least 2 guard bytes behind the reported size.
                std::vector<uint8_t> spec(s + 128, 0x5A), init(i + 128, 0x5A);
                uint8_t* sp = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(spec.data()) + 63) &
                                                         ~uintptr_t{63}) +
                              shift;
                // The init buffer is shifted the opposite way, so the two buffers never share an
                // alignment: shift 0 pairs with 63, shift 1 with 62.
                uint8_t* ip = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(init.data()) + 63) &
                                                         ~uintptr_t{63}) +
                              (63 - shift);
                ComplexFft16Spec* p = nullptr;
                ASSERT_EQ(zel::ComplexFft16Init(&p, order, 4, hint, sp, ip), StatusOk);
                // Scans the whole vector, so writes before the given address are caught as well as
                // writes past its end.
                for (uint8_t* b = spec.data(); b < spec.data() + spec.size(); ++b) {
                    if (b < sp || b >= sp + s) {
                        ASSERT_EQ(*b, 0x5A) << "order " << order << " spec byte " << (b - sp);
                    }
                }
                for (uint8_t* b = init.data(); b < init.data() + init.size(); ++b) {
                    if (b < ip || b >= ip + i) {
                        ASSERT_EQ(*b, 0x5A) << "order " << order << " init byte " << (b - ip);
                    }
                }
            }
        }
    }
}

// Orders 1 and 2 multiply by nothing: the exact DFT over 2^(shift + sf), halves rounded up.
TEST(ComplexFft16Integer, ExactAtOrdersOneAndTwo) {
    for (int32_t order : {1, 2}) {
        const int32_t n = 1 << order;
        for (int32_t flag : {8, 1, 2, 4}) {
            if (flag == 4 && order == 1) continue;  // odd order: the 1/sqrt 2 step rounds
            const Fft16 fft(order, flag, 0);
            // The forward shift the record should hold: the order for flag 1, half the order for
            // flag 4, and none for flags 8 and 2, which leave the forward direction unscaled.
            const int32_t fwdShift = flag == 1 ? order : flag == 4 ? order / 2 : 0;
            for (int32_t sf : {-3, 0, 1, 2, 5}) {
                // The limit, 8192 for order 1 and 4096 for order 2, keeps each sum within 16384.
                // Clamping can then come only from the negative sf, where -3 multiplies by 8.
                const auto x = RandomData(n, 32768 >> (order + 1), 1000 + sf + 10 * flag);
                const auto y = fft.Run(x, sf);
                for (int32_t k = 0; k < n; ++k) {
                    int64_t re = 0, im = 0;  // sum x[m] (-i)^(mk) exactly
                    for (int32_t m = 0; m < n; ++m) {
                        // Counts quarter turns: order 2 uses m * k and order 1 uses 2 * m * k,
                        // since its one non-trivial factor is -1. One turn maps a + ib to b - ia,
                        // the product with -i.
                        const int32_t turn = (m * k * (4 / n)) % 4;
                        const int64_t a = x[2 * m], b = x[2 * m + 1];
                        re += turn == 0 ? a : turn == 1 ? b : turn == 2 ? -a : -b;
                        im += turn == 0 ? b : turn == 1 ? -a : turn == 2 ? -b : a;
                    }
                    const int32_t t = fwdShift + sf;
                    // Adding half before the arithmetic shift rounds halves up: with t = 1, 3
                    // becomes 2 and -3 becomes -1. For t of 0 or less the value is multiplied,
                    // since left-shifting a negative number was undefined before C++20.
                    auto scale = [t](int64_t v) {
                        const int64_t r = t > 0 ? (v + (int64_t{1} << (t - 1))) >> t : v * (int64_t{1} << -t);
                        return std::min<int64_t>(32767, std::max<int64_t>(-32768, r));
                    };
                    EXPECT_EQ(y[2 * k], scale(re)) << "order " << order << " flag " << flag << " sf " << sf;
                    EXPECT_EQ(y[2 * k + 1], scale(im))
                        << "order " << order << " flag " << flag << " sf " << sf;
                }
            }
        }
    }
}

TEST(ComplexFft16, TiesRoundByPath) {
    // A unit impulse gives 1 in both bins, and sf = 1 halves it to exactly 0.5. The integer path
    // rounds that up to 1; the float path rounds to even and gives 0.
    const std::vector<int16_t> x{1, 0, 0, 0};
    EXPECT_EQ(Fft16(1, 8, 0).Run(x, 1), (std::vector<int16_t>{1, 0, 1, 0}));
    EXPECT_EQ(Fft16(1, 8, 2).Run(x, 1), (std::vector<int16_t>{0, 0, 0, 0}));
    // Order 0 rounds halves up whatever the hint.
    for (int32_t hint : {0, 2}) {
        EXPECT_EQ(Fft16(0, 8, hint).Run({1, -1}, 1), (std::vector<int16_t>{1, 0}));
        // 1.5 gives 2 under either rule, but -1.5 gives -1 only when halves go up; rounding to
        // even would give -2.
        EXPECT_EQ(Fft16(0, 8, hint).Run({3, -3}, 1), (std::vector<int16_t>{2, -1}));
        EXPECT_EQ(Fft16(0, 8, hint).Run({-32768, 32767}, -1), (std::vector<int16_t>{-32768, 32767}));
    }
}

// Integer order 3 and float orders 1 to 12: within one unit of the rounded DFT, every flag.
TEST(ComplexFft16, WithinOneUnitOfTheRoundedDft) {
    for (int32_t order = 1; order <= 12; ++order) {
        const int32_t n = 1 << order;
        for (int32_t hint : {0, 2}) {
            if (hint == 0 && order < 3) continue;  // exact above
            for (int32_t flag : kFlags) {
                const Fft16 fft(order, flag, hint);
                // Tops the flag's own scaling up to about 1/n so that random full-range input does
                // not drown in clamping. For flag 4 at order 3 the gain is 2^-1.5 * 2^-2 = 2^-3.5.
                const int32_t sf = flag == 1 ? 0 : flag == 4 ? (order + 1) / 2 : order;
                for (uint32_t seed = 0; seed < 3; ++seed) {
                    const auto x = RandomData(n, 32767, seed * 31 + order);
                    const auto y = fft.Run(x, sf);
                    EXPECT_LE(DistanceFromRoundedDft(x, y, order, flag, sf), 1)
                        << "order " << order << " hint " << hint << " flag " << flag;
                }
            }
        }
    }
}

TEST(ComplexFft16, SaturatesOnBothPaths) {
    // A constant input puts everything into bin 0: 8 * 32767 = 262136 per part, far above int16_t.
    // The other bins cancel to 0, which stays 0 under the extra factor 32 of sf = -5.
    const std::vector<int16_t> full(16, 32767);
    for (int32_t hint : {0, 2}) {
        const Fft16 fft(3, 8, hint);
        for (int32_t sf : {0, -5}) {
            const auto y = fft.Run(full, sf);
            for (int k = 0; k < 8; ++k) {
                EXPECT_EQ(y[2 * k], k == 0 ? 32767 : 0) << "hint " << hint << " sf " << sf;
                EXPECT_EQ(y[2 * k + 1], k == 0 ? 32767 : 0) << "hint " << hint << " sf " << sf;
            }
        }
        // 262136 / 2^40 is below one half and rounds to 0. The shift is wider than an int32_t, so
        // it cannot be done as a plain 32-bit shift.
        EXPECT_EQ(fft.Run(full, 40), std::vector<int16_t>(16, 0));
    }
}

// The shift sum is formed in 64 bits: the extreme scale factors keep their meaning.
TEST(ComplexFft16, ExtremeScaleFactors) {
    // An impulse of 100 - 100i gives that same value in each bin, so one input predicts the result
    // for both orders and both signs.
    std::vector<int16_t> x(16, 0);
    x[0] = 100;
    x[1] = -100;
    for (int32_t order : {0, 3}) {
        for (int32_t hint : {0, 2}) {
            const Fft16 fft(order, 4, hint);
            const std::vector<int16_t> in(x.begin(), x.begin() + 2 * (1 << order));
            // At order 3 the flag contributes a shift of 1, and INT32_MAX + 1 would wrap in 32
            // bits and turn a huge division into a huge gain.
            const auto big = fft.Run(in, INT32_MAX);
            EXPECT_EQ(big, std::vector<int16_t>(in.size(), 0));
            // The largest gain drives each part to the limit of its own sign: 32767 for the real
            // parts and -32768 for the imaginary ones.
            const auto small = fft.Run(in, INT32_MIN);
            for (size_t j = 0; j < in.size(); ++j) EXPECT_EQ(small[j], j % 2 == 0 ? 32767 : -32768) << j;
        }
    }
}

TEST(ComplexFft16, BuffersAndInPlaceGiveTheSameResult) {
    // Orders 2 and 3 take the integer path with hint 0, 6 and 11 the float path.
    for (int32_t order : {2, 3, 6, 11}) {
        const Fft16 fft(order, 8, 0);
        const auto x = RandomData(1 << order, 32767, order);
        const auto want = fft.Run(x, order);
        // The 64 spare bytes let the largest offset, 63, still leave bufSize bytes. Odd offsets
        // show that the caller need not align the buffer.
        std::vector<uint8_t> buffer(fft.bufSize + 64);
        for (int32_t offset : {0, 1, 13, 63}) {
            std::vector<int16_t> y = x;
            ASSERT_EQ(zel::ComplexFft16Forward(y.data(), y.data(), fft.p, order, buffer.data() + offset),
                      StatusOk);
            EXPECT_EQ(y, want) << "order " << order << " offset " << offset;
        }
    }
}

TEST(ComplexFft16, ForwardFailures) {
    const Fft16 fft(3, 8, 0);
    std::vector<int16_t> x(16, 1), y(16, 7);
    EXPECT_EQ(zel::ComplexFft16Forward(nullptr, y.data(), nullptr, 0, nullptr), StatusNullPointer);
    // The first word is where the tag is read, and 4 is not this record's tag. With src null as
    // well, the mismatch is reported first, so the tag is tested before the data pointers.
    uint32_t wrongTag[16] = {4};
    EXPECT_EQ(zel::ComplexFft16Forward(nullptr, y.data(), reinterpret_cast<ComplexFft16Spec*>(wrongTag), 0,
                                       nullptr),
              StatusTagMismatch);
    EXPECT_EQ(zel::ComplexFft16Forward(nullptr, y.data(), fft.p, 0, nullptr), StatusNullPointer);
    EXPECT_EQ(zel::ComplexFft16Forward(x.data(), nullptr, fft.p, 0, nullptr), StatusNullPointer);
    {
        // The null work buffer makes Forward allocate. The failure must surface before dst is
        // written, which the check of the 7s after this block confirms.
        zeltest::FailAllocation fail(1);
        EXPECT_EQ(zel::ComplexFft16Forward(x.data(), y.data(), fft.p, 0, nullptr), StatusNoMemory);
    }
    EXPECT_EQ(y, std::vector<int16_t>(16, 7));
    const Fft16 one(0, 8, 0);
    zeltest::FailAllocation fail(1);  // order 0 allocates nothing
    EXPECT_EQ(zel::ComplexFft16Forward(x.data(), y.data(), one.p, 0, nullptr), StatusOk);
}

TEST(ComplexFft16InitAlloc, BuildsLikeInitAndReleasesOnFailure) {
    for (int32_t order : {0, 3, 7, 12}) {
        for (int32_t hint : {0, 2}) {
            ComplexFft16Spec* p = nullptr;
            ASSERT_EQ(zel::ComplexFft16InitAlloc(&p, order, 4, hint), StatusOk);
            // A record built in caller memory serves as the reference: same work size and
            // bit-identical output. The one difference checked is ownsMemory, which tells Free to
            // release the block.
            const Fft16 ref(order, 4, hint);
            EXPECT_EQ(p->workBytes, ref.p->workBytes);
            EXPECT_EQ(p->ownsMemory, 1);
            const auto x = RandomData(1 << order, 32767, 5);
            std::vector<int16_t> y(x.size());
            ASSERT_EQ(zel::ComplexFft16Forward(x.data(), y.data(), p, 3, nullptr), StatusOk);
            EXPECT_EQ(y, ref.Run(x, 3));
            EXPECT_EQ(zel::ComplexFft16Free(p), StatusOk);
            // The record's block, then the init block (where one is needed), then the inner build.
            for (int k = 1; k <= 3; ++k) {
                // k picks which allocation fails. A build with fewer than k allocations succeeds,
                // and its record must then be freed; otherwise q has to stay null.
                ComplexFft16Spec* q = nullptr;
                zeltest::FailAllocation fail(k);
                const ZelStatus status = zel::ComplexFft16InitAlloc(&q, order, 4, hint);
                if (status == StatusOk) {
                    zel::ComplexFft16Free(q);
                } else {
                    EXPECT_EQ(status, StatusNoMemory);
                    EXPECT_EQ(q, nullptr);
                }
            }
        }
    }
    ComplexFft16Spec* p = nullptr;
    EXPECT_EQ(zel::ComplexFft16InitAlloc(nullptr, 3, 8, 0), StatusNullPointer);
    EXPECT_EQ(zel::ComplexFft16InitAlloc(&p, 3, 7, 0), StatusBadFftFlag);  // integer path: after the block
    EXPECT_EQ(zel::ComplexFft16InitAlloc(&p, 9, 7, 0), StatusBadFftFlag);  // float path: from the size query
    EXPECT_EQ(p, nullptr);
}

// The general radix-4 butterflies (twiddled j, not reached by orders 1 to 3): bit-reversed DFT.
TEST(ComplexFft16Butterflies, SixtyFourPointsInBitReversedOrder) {
    const int32_t order = 6, n = 64;
    alignas(64) int16_t sine[64];
    // Four values per twiddle for 64 points, plus 32 values of slack. The sine table has to be
    // built first because the twiddles are read from it.
    std::vector<int16_t> twiddles(4 * n + 32);
    zel::BuildQuarterSineTable16(order, sine);
    zel::BuildTwiddles16(order, sine, order, twiddles.data());
    const auto x = RandomData(n, 32767, 64);
    std::vector<int32_t> d(2 * n);
    // Scales the input by 2^9 = 512, undone by the division below. The headroom is tight: 2^15 *
    // 2^9 * 2^6 = 2^30 per part, and a rotation can add a factor sqrt 2, still under 2^31.
    zel::Int16ToInt32Shift(x.data(), d.data(), 2 * n, 15 - order);
    zel::ComplexFft16Butterflies(d.data(), n, 1, twiddles.data());
    const auto ref = Dft(x);
    for (int32_t k = 0; k < n; ++k) {
        int32_t p = 0;
        // Reverses the six bits of k, since the butterflies leave their output unsorted: bin 1 is
        // found at 32 and bin 3 at 48.
        for (int b = 0; b < order; ++b) p |= ((k >> b) & 1) << (order - 1 - b);
        // Q14 twiddles: about 3e-5 relative per rotation on outputs of some 3e5.
        EXPECT_NEAR(d[2 * p] / 512.0, ref[k].real(), 64.0) << k;
        EXPECT_NEAR(d[2 * p + 1] / 512.0, ref[k].imag(), 64.0) << k;
    }
}

TEST(ComplexFft16Kernels, NarrowingIsExactForEveryShift) {
    // 32768 and the two values 98304 and -98304 are exact ties at shift 16: 0.5, 1.5 and -1.5 must
    // give 1, 2 and -1. The extremes test overflow when the rounding half is added.
    const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -65536 - 32768, -3,       -1, 0, 1, 3,
                              32768,     98304,         INT32_MAX - 1,  INT32_MAX};
    for (int32_t shift : {-40, -16, -1, 0, 1, 2, 15, 16, 17, 31, 32, 33, 60}) {
        for (int32_t v : values) {
            int16_t out = 0;
            zel::Int32ToInt16Shift(&v, &out, 1, shift);
            // floor((v + 2^(shift-1)) / 2^shift) in long double, exact for these magnitudes.
            const long double scaled = std::ldexp(static_cast<long double>(v), -shift);
            const long double want = shift > 0 ? std::floor(scaled + 0.5L) : scaled;
            // Clamping comes before the cast because converting an out-of-range floating value to
            // int16_t is undefined. INT32_MAX at shift 16 rounds to 32768 and needs the clamp.
            EXPECT_EQ(out, static_cast<int16_t>(std::min(32767.0L, std::max(-32768.0L, want))))
                << v << " >> " << shift;
        }
    }
    // The product is floored, not rounded: 7 * 0.70709 = 4.95 gives 4 and -7 gives -5.
    int32_t d[4] = {INT32_MIN, INT32_MAX, -7, 7};
    zel::MulInvSqrt2Int32(d, 4);
    EXPECT_EQ(d[0], -1518469120);  // floor(-2^31 * 23170 / 32768)
    EXPECT_EQ(d[1], 1518469119);
    EXPECT_EQ(d[2], -5);
    EXPECT_EQ(d[3], 4);
}

}  // namespace
