/*
 * Checks the float and complex vector functions mostly by comparing whole memory images. A test
 * copies the clean image of a guarded buffer, patches in the words the call should write, runs the
 * call at some byte offset and length, and requires the entire buffer to match, so a stray write
 * shows up as surely as a wrong result. The buffer is then put back to its clean image before the
 * next case. Functions that only move bits get arbitrary patterns, while products are compared
 * with references computed in double and rounded to float. Separate tests cover refused arguments
 * and special values.
 */
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "tests/vector/guard_bands.h"
#include "vector/float_vector.h"

namespace {

using zeltest::bands::GuardBandBuffer;

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
float FromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
uint32_t WordAt(const uint8_t* p, size_t i) {
    uint32_t u;
    std::memcpy(&u, p + 4 * i, 4);
    return u;
}
// The position counts bytes from the start of the image, front guard included, and need not be a
// multiple of 4.
void PutWord(std::vector<uint8_t>& image, size_t at, uint32_t u) { std::memcpy(&image[at], &u, 4); }
// The result may be misaligned for float. The tests only pass it to the functions under test and
// look at the memory itself through byte copies.
float* F(uint8_t* p) { return reinterpret_cast<float*>(p); }

// Arbitrary bit patterns: NaNs with payloads, infinities, signed zeros and ordinary values.
std::vector<uint32_t> PatternWords(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    const uint32_t specials[] = {0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00001, 0xFFA5A5A5, 0x00000001};
    std::vector<uint32_t> w(n);
    // Every fifth word is a special, taken in turn: word 0 is +0.0, word 5 is -0.0, and word 35
    // starts the cycle again. Since 35 is odd, a special that fell on a real part (even index)
    // falls on an imaginary part the next time round.
    for (size_t i = 0; i < n; ++i) w[i] = (i % 5 == 0) ? specials[(i / 5) % 7] : uint32_t(rng());
    return w;
}

// Each function and its argument-check cases: which pointers are null, the length, the status.
TEST(FloatVector, ArgumentChecksInOrderAndWriteNothing) {
    GuardBandBuffer a(64, 64, 1), b(64, 64, 2), c(64, 64, 3);
    using Call = std::function<ZelStatus(float*, float*, float*, int32_t)>;
    struct Case {
        const char* name;
        Call call;
        const char* nulls;  // characters 'a', 'b', 'c': arguments passed as null
        int32_t len;
        ZelStatus expected;
    };
    // These adapters give the functions one signature so that a single table can drive them. The
    // letters in a case mean adapter positions, not roles: 'c' is the destination for
    // RealImagToComplex but the imaginary output for ComplexToRealImag. Adapters with unnamed
    // parameters ignore those positions.
    const Call riToC = [](float* re, float* im, float* d, int32_t n) { return zel::RealImagToComplex(re, im, d, n); };
    const Call cToRI = [](float* s, float* re, float* im, int32_t n) { return zel::ComplexToRealImag(s, re, im, n); };
    const Call mul = [](float* s1, float* s2, float* d, int32_t n) { return zel::MultiplyComplex(s1, s2, d, n); };
    const Call mulIp = [](float* s, float* sd, float*, int32_t n) { return zel::MultiplyComplexInPlace(s, sd, n); };
    const Call scale = [](float* sd, float*, float*, int32_t n) { return zel::ScaleFloatVector(2.5f, sd, n); };
    const Call conj = [](float* s, float* d, float*, int32_t n) { return zel::ConjugateComplexCopy(s, d, n); };
    const Call zero = [](float* d, float*, float*, int32_t n) { return zel::ZeroComplexVector(d, n); };
    // Rows with two faults fix the order of the checks. For RealImagToComplex a null destination
    // wins over length 0, but length 0 wins over two null sources. In the other functions a null
    // pointer is reported before a bad length.
    const Case cases[] = {
        {"RealImagToComplex", riToC, "abc", 4, StatusNullPointer},
        {"RealImagToComplex", riToC, "ab", 0, StatusBadSize},  // length before the sources
        {"RealImagToComplex", riToC, "ab", 4, StatusNullPointer},
        {"RealImagToComplex", riToC, "c", 0, StatusNullPointer},
        {"RealImagToComplex", riToC, "", -3, StatusBadSize},
        {"ComplexToRealImag", cToRI, "a", 0, StatusNullPointer},
        {"ComplexToRealImag", cToRI, "b", 4, StatusNullPointer},
        {"ComplexToRealImag", cToRI, "c", 4, StatusNullPointer},
        {"ComplexToRealImag", cToRI, "", 0, StatusBadSize},
        {"MultiplyComplex", mul, "a", 4, StatusNullPointer},
        {"MultiplyComplex", mul, "b", 4, StatusNullPointer},
        {"MultiplyComplex", mul, "c", 0, StatusNullPointer},
        {"MultiplyComplex", mul, "", 0, StatusBadSize},
        {"MultiplyComplexInPlace", mulIp, "a", 4, StatusNullPointer},
        {"MultiplyComplexInPlace", mulIp, "b", 0, StatusNullPointer},
        {"MultiplyComplexInPlace", mulIp, "", -1, StatusBadSize},
        {"ScaleFloatVector", scale, "a", 0, StatusNullPointer},
        {"ScaleFloatVector", scale, "", 0, StatusBadSize},
        {"ConjugateComplexCopy", conj, "a", 4, StatusNullPointer},
        {"ConjugateComplexCopy", conj, "b", 0, StatusNullPointer},
        {"ConjugateComplexCopy", conj, "", 0, StatusBadSize},
        {"ZeroComplexVector", zero, "a", 0, StatusNullPointer},
        {"ZeroComplexVector", zero, "", 0, StatusBadSize},
        {"ZeroComplexVector", zero, "", 268435456, StatusBadSize},  // 8 * len would not fit an int32
    };
    // One set of images serves the whole table, because no call in it may write anything.
    const auto ia = a.Snapshot(), ib = b.Snapshot(), ic = c.Snapshot();
    for (const Case& k : cases) {
        auto arg = [&](char name, GuardBandBuffer& buf) {
            return std::strchr(k.nulls, name) ? nullptr : F(buf.data());
        };
        EXPECT_EQ(k.call(arg('a', a), arg('b', b), arg('c', c), k.len), k.expected) << k.name << " nulls '" << k.nulls
                                                                                    << "' len " << k.len;
        EXPECT_TRUE(a.Equals(ia) && b.Equals(ib) && c.Equals(ic)) << k.name << " wrote on failure";
    }
}

// Split and combine move bits unchanged at any byte offset and length; a missing part is +0.0.
TEST(FloatVector, SplitAndCombineMoveBitsAtAnyOffset) {
    const int kMax = 70;
    const std::vector<uint32_t> re = PatternWords(kMax, 5), im = PatternWords(kMax, 6), cx = PatternWords(2 * kMax, 7);
    // The largest offset is 15 and the longest complex vector takes 8 * 70 = 560 bytes, so the
    // last byte used is number 575 of the 576 available.
    GuardBandBuffer srcA(16 + 8 * kMax, 64, 8), srcB(16 + 8 * kMax, 64, 9);
    GuardBandBuffer dstA(16 + 8 * kMax, 64, 10), dstB(16 + 8 * kMax, 64, 11);
    const auto cleanA = dstA.Snapshot(), cleanB = dstB.Snapshot();
    // Snapshots begin with the front guard, so byte 0 of the data is at index g. The value also
    // serves dstB, which is built with the same guard size.
    const size_t g = dstA.guard();
    for (int so : {0, 1, 4, 8, 12}) {
        std::memcpy(srcA.data() + so, re.data(), 4 * kMax);
        std::memcpy(srcB.data() + so, im.data(), 4 * kMax);
        for (int dof = 0; dof < 16; ++dof) {
            for (int32_t n = 1; n <= kMax; ++n) {
                for (int which = 0; which < 3; ++which) {  // both parts, real only, imaginary only
                    const float* pRe = which == 2 ? nullptr : F(srcA.data() + so);
                    const float* pIm = which == 1 ? nullptr : F(srcB.data() + so);
                    std::vector<uint8_t> expected = cleanA;
                    for (int32_t k = 0; k < n; ++k) {
                        PutWord(expected, g + size_t(dof) + 8 * size_t(k), pRe ? re[size_t(k)] : 0);
                        PutWord(expected, g + size_t(dof) + 8 * size_t(k) + 4, pIm ? im[size_t(k)] : 0);
                    }
                    ASSERT_EQ(zel::RealImagToComplex(pRe, pIm, F(dstA.data() + dof), n), StatusOk);
                    ASSERT_TRUE(dstA.Equals(expected)) << "combine " << which << " src+" << so << " dst+" << dof << " n " << n;
                    // Without this, words left from one offset would differ from the clean image
                    // that the next expectation starts from.
                    dstA.Restore(cleanA);
                }
            }
        }
        // The split half reuses srcA for interleaved input, overwriting the real parts. The next
        // source offset copies them in again.
        std::memcpy(srcA.data() + so, cx.data(), 8 * kMax);
        for (int dof = 0; dof < 16; ++dof) {
            for (int32_t n = 1; n <= kMax; ++n) {
                std::vector<uint8_t> expRe = cleanA, expIm = cleanB;
                for (int32_t k = 0; k < n; ++k) {
                    PutWord(expRe, g + size_t(dof) + 4 * size_t(k), cx[2 * size_t(k)]);
                    // The two outputs get offsets that add up to 15, such as 4 and 11. One is even
                    // and the other odd, so they never share an alignment, and code that aligns
                    // for one output cannot rely on it for the other.
                    PutWord(expIm, g + size_t(15 - dof) + 4 * size_t(k), cx[2 * size_t(k) + 1]);
                }
                ASSERT_EQ(zel::ComplexToRealImag(F(srcA.data() + so), F(dstA.data() + dof), F(dstB.data() + 15 - dof), n),
                          StatusOk);
                ASSERT_TRUE(dstA.Equals(expRe) && dstB.Equals(expIm)) << "split src+" << so << " dst+" << dof << " n " << n;
                dstA.Restore(cleanA);
                dstB.Restore(cleanB);
            }
        }
    }
}

TEST(FloatVector, ConjugateFlipsOnlyTheImaginarySignBit) {
    const int kMax = 40;
    const std::vector<uint32_t> cx = PatternWords(2 * kMax, 12);
    GuardBandBuffer src(16 + 8 * kMax, 64, 13), dst(16 + 8 * kMax, 64, 14);
    const auto clean = dst.Snapshot();
    const size_t g = dst.guard();
    for (int so : {0, 4, 8, 3}) {
        std::memcpy(src.data() + so, cx.data(), 8 * kMax);
        for (int dof = 0; dof < 16; ++dof) {
            for (int32_t n = 1; n <= kMax; ++n) {
                std::vector<uint8_t> expected = clean;
                for (size_t k = 0; k < size_t(n); ++k) {
                    PutWord(expected, g + size_t(dof) + 8 * k, cx[2 * k]);
                    // The expectation flips the sign bit as an integer operation. Comparing bits
                    // matters here: as floats, +0.0 and -0.0 would compare equal and a NaN would
                    // not even equal itself.
                    PutWord(expected, g + size_t(dof) + 8 * k + 4, cx[2 * k + 1] ^ 0x80000000u);
                }
                ASSERT_EQ(zel::ConjugateComplexCopy(F(src.data() + so), F(dst.data() + dof), n), StatusOk);
                ASSERT_TRUE(dst.Equals(expected)) << "src+" << so << " dst+" << dof << " n " << n;
                dst.Restore(clean);
            }
        }
    }
    // In place: +0.0 becomes -0.0, a NaN keeps its payload.
    for (int off : {0, 4, 8, 12, 1}) {
        for (int32_t n : {1, 2, 3, 9, 17, 40}) {
            // The input is copied in afresh for each length, since the previous call has already
            // conjugated the buffer and a second pass would flip the signs back.
            std::memcpy(dst.data() + off, cx.data(), 8 * size_t(n));
            ASSERT_EQ(zel::ConjugateComplexCopy(F(dst.data() + off), F(dst.data() + off), n), StatusOk);
            for (size_t k = 0; k < size_t(n); ++k) {
                ASSERT_EQ(WordAt(dst.data() + off, 2 * k), cx[2 * k]);
                ASSERT_EQ(WordAt(dst.data() + off, 2 * k + 1), cx[2 * k + 1] ^ 0x80000000u) << "in place, n " << n;
            }
        }
    }
}

// Random parts of magnitude 0.5 to 2: the products differ in exponent by at most a few binades,
// so the double-precision sums below are exact and their rounding to float is the reference.
std::vector<float> ModerateValues(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> mag(0.5f, 2.0f);
    std::vector<float> v(n);
    for (float& x : v) x = (rng() & 1) ? -mag(rng) : mag(rng);
    return v;
}

// One complex product: every product rounded to float, then the sum and difference rounded.
void ReferenceProduct(const float* a, const float* b, float* out) {
    // Two 24-bit significands multiply to at most 48 bits, which double holds exactly, so the
    // conversion to float is the only rounding. It follows the current rounding mode, so the
    // caller has to set that mode first. Fusing a product into the sum would skip this step and
    // could change the last bit.
    const float p1 = float(double(a[0]) * b[0]), p2 = float(double(a[1]) * b[1]);
    const float p3 = float(double(a[1]) * b[0]), p4 = float(double(a[0]) * b[1]);
    out[0] = float(double(p1) - double(p2));
    out[1] = float(double(p3) + double(p4));
}

TEST(FloatVector, ComplexProductsMatchTheTwoStepEvaluation) {
    const int kMax = 40;
    const std::vector<float> va = ModerateValues(2 * kMax, 15), vb = ModerateValues(2 * kMax, 16);
    GuardBandBuffer a(16 + 8 * kMax, 64, 17), b(16 + 8 * kMax, 64, 18), d(16 + 8 * kMax, 64, 19);
    const auto clean = d.Snapshot();
    const size_t g = d.guard();
    for (unsigned mode : {_MM_ROUND_NEAREST, _MM_ROUND_UP, _MM_ROUND_TOWARD_ZERO}) {
        const unsigned saved = _MM_GET_ROUNDING_MODE();
        // The reference is computed under the same rounding mode as the calls below. The saved
        // mode is put back right after each computation, so that the comparisons and messages run
        // under the mode the test started with.
        _MM_SET_ROUNDING_MODE(mode);
        std::vector<float> ref(2 * kMax);
        for (int k = 0; k < kMax; ++k) ReferenceProduct(&va[2 * size_t(k)], &vb[2 * size_t(k)], &ref[2 * size_t(k)]);
        _MM_SET_ROUNDING_MODE(saved);
        for (auto [ao, bo] : {std::pair{0, 0}, {4, 8}, {8, 4}, {12, 1}}) {
            std::memcpy(a.data() + ao, va.data(), 8 * kMax);
            std::memcpy(b.data() + bo, vb.data(), 8 * kMax);
            for (int dof : {0, 4, 8, 12, 2}) {
                for (int32_t n = 1; n <= kMax; ++n) {
                    std::vector<uint8_t> expected = clean;
                    std::memcpy(&expected[g + size_t(dof)], ref.data(), 8 * size_t(n));
                    _MM_SET_ROUNDING_MODE(mode);
                    const ZelStatus st = zel::MultiplyComplex(F(a.data() + ao), F(b.data() + bo), F(d.data() + dof), n);
                    _MM_SET_ROUNDING_MODE(saved);
                    ASSERT_EQ(st, StatusOk);
                    ASSERT_TRUE(d.Equals(expected)) << "mode " << mode << " a+" << ao << " b+" << bo << " dst+" << dof
                                                    << " n " << n;
                    // In place over the second operand, and over the first (the product commutes).
                    std::memcpy(d.data() + dof, vb.data(), 8 * size_t(n));
                    _MM_SET_ROUNDING_MODE(mode);
                    // The buffer needs no restore before this check: the second operand was copied
                    // over exactly the 8 * n bytes that hold the result, so the same expected
                    // image still applies.
                    zel::MultiplyComplexInPlace(F(a.data() + ao), F(d.data() + dof), n);
                    _MM_SET_ROUNDING_MODE(saved);
                    ASSERT_TRUE(d.Equals(expected)) << "in place, n " << n;
                    std::memcpy(d.data() + dof, va.data(), 8 * size_t(n));
                    _MM_SET_ROUNDING_MODE(mode);
                    // Here the destination is the first source, so each element's parts must both
                    // be read before either is written. Storing the new real part first would
                    // spoil the imaginary part.
                    zel::MultiplyComplex(F(d.data() + dof), F(b.data() + bo), F(d.data() + dof), n);
                    _MM_SET_ROUNDING_MODE(saved);
                    ASSERT_TRUE(d.Equals(expected)) << "dst equal to the first source, n " << n;
                    d.Restore(clean);
                }
            }
        }
    }
}

TEST(FloatVector, ComplexProductCases) {
    const float inf = std::numeric_limits<float>::infinity();
    float a[2] = {1, 2}, b[2] = {3, 4}, out[2];
    ASSERT_EQ(zel::MultiplyComplex(a, b, out, 1), StatusOk);
    EXPECT_EQ(out[0], -5.0f);
    EXPECT_EQ(out[1], 10.0f);
    // b is unchanged by the first call, so (1 + 2i)(3 + 4i) = (3 - 8) + (4 + 6)i must come out the
    // same when written over a.
    ASSERT_EQ(zel::MultiplyComplex(a, b, a, 1), StatusOk);  // over the first source
    EXPECT_EQ(a[0], -5.0f);
    EXPECT_EQ(a[1], 10.0f);
    // Squaring in place; (1 + i)^2 = 2i with re exactly +0.0.
    float sq[2] = {1, 1};
    zel::MultiplyComplexInPlace(sq, sq, 1);
    EXPECT_EQ(Bits(sq[0]), 0u);
    EXPECT_EQ(sq[1], 2.0f);
    // inf * (1 + 0i): re = inf*1 - 0*0 = inf, im = 0*1 + inf*0 = NaN.
    float c[2] = {inf, 0}, one[2] = {1, 0};
    zel::MultiplyComplexInPlace(one, c, 1);
    EXPECT_EQ(c[0], inf);
    // The NaN comes from inf * 0, so it would be lost if products with a zero part were skipped.
    EXPECT_TRUE(std::isnan(c[1]));
}

TEST(FloatVector, ScaleMatchesRoundedProductsAtAnyOffset) {
    const int kMax = 40;
    const std::vector<float> v = ModerateValues(kMax, 20);
    GuardBandBuffer buf(16 + 4 * kMax, 64, 21);
    const auto clean = buf.Snapshot();
    const size_t g = buf.guard();
    for (float factor : {0.7f, -3.25f, 1e-30f}) {
        for (int off = 0; off < 16; ++off) {
            for (int32_t n = 1; n <= kMax; ++n) {
                std::memcpy(buf.data() + off, v.data(), 4 * size_t(n));
                std::vector<uint8_t> expected = buf.Snapshot();
                // The double product is exact, so this is one rounding, as in a float
                // multiplication. With factor 1e-30 the results are still normal floats, far above
                // the subnormal range.
                for (size_t k = 0; k < size_t(n); ++k) PutWord(expected, g + size_t(off) + 4 * k, Bits(float(double(v[k]) * factor)));
                ASSERT_EQ(zel::ScaleFloatVector(factor, F(buf.data() + off), n), StatusOk);
                ASSERT_TRUE(buf.Equals(expected)) << "factor " << factor << " offset " << off << " n " << n;
                buf.Restore(clean);
            }
        }
    }
    // Long enough for the prefetching loop.
    const int32_t big = 300001;
    std::vector<float> x(big), expected(big);
    for (int32_t i = 0; i < big; ++i) x[size_t(i)] = float(i % 1000) * 0.37f, expected[size_t(i)] = float(double(x[size_t(i)]) * 1.5f);
    // Starting at element 1 puts the data 4 bytes past the start of the allocation and leaves
    // 300000 floats, about 1.2 MB. The comparison below is bit for bit.
    ASSERT_EQ(zel::ScaleFloatVector(1.5f, x.data() + 1, big - 1), StatusOk);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_EQ(std::memcmp(x.data() + 1, expected.data() + 1, 4 * size_t(big - 1)), 0);
}

TEST(FloatVector, ScaleSpecialFactors) {
    const float inf = std::numeric_limits<float>::infinity();
    const uint32_t nanBits = 0x7FC12345;
    const int32_t n = 13;
    // Builds fresh input for each factor, because scaling works in place. Thirteen elements are
    // not a multiple of four, so a loop over groups of four has a remainder to handle.
    auto input = [&] {
        std::vector<float> x(n, 2.5f);
        x[0] = inf, x[1] = -inf, x[2] = FromBits(nanBits), x[3] = -0.0f, x[4] = 3.0e38f;
        return x;
    };
    std::vector<float> x = input();
    ASSERT_EQ(zel::ScaleFloatVector(1.0f, x.data(), n), StatusOk);
    EXPECT_EQ(Bits(x[2]), nanBits) << "factor 1 writes nothing";
    EXPECT_EQ(Bits(x[3]), 0x80000000u);

    for (float zero : {0.0f, -0.0f}) {
        x = input();
        ASSERT_EQ(zel::ScaleFloatVector(zero, x.data(), n), StatusOk);
        // Plain multiplication would fail here: inf * 0 is NaN, the NaN would stay, and 2.5 * -0.0
        // is -0.0. A zero factor of either sign must therefore clear the vector instead.
        for (float e : x) EXPECT_EQ(Bits(e), 0u) << "factor " << zero << " clears to +0.0";
    }

    x = input();
    // A NaN factor equals neither 0 nor 1 and must not be taken for either special case. A compare
    // that treats "unordered" as "equal" would clear the vector or leave it unscaled.
    ASSERT_EQ(zel::ScaleFloatVector(FromBits(0x7FC00000), x.data(), n), StatusOk);
    for (float e : x) EXPECT_TRUE(std::isnan(e));

    x = input();
    ASSERT_EQ(zel::ScaleFloatVector(2.0f, x.data(), n), StatusOk);
    // 3.0e38 * 2 is beyond the largest float, about 3.4e38, so it overflows to infinity. The
    // ordinary elements still scale exactly.
    EXPECT_EQ(x[4], inf);
    EXPECT_EQ(x[5], 5.0f);
}

TEST(FloatVector, ZeroComplexClearsExactlyItsElements) {
    GuardBandBuffer buf(64);
    for (int32_t n : {1, 2, 5}) {
        // The buffer is not restored between rounds, so the snapshot is taken anew and already
        // holds the zeros of the shorter runs. The lengths grow, so each round still has bytes to
        // clear: n = 2 adds the 8 bytes after those of n = 1.
        std::vector<uint8_t> expected = buf.Snapshot();
        std::fill_n(&expected[buf.guard() + 4], 8 * n, 0);
        ASSERT_EQ(zel::ZeroComplexVector(buf.data() + 4, n), StatusOk);
        EXPECT_TRUE(buf.Equals(expected)) << n;
    }
}

}  // namespace
