// Searches at and beyond their limits: short candidate lists (NaN, infinite or huge distances),
// the candidate sign flags, lists longer than the codebook, out-of-range lengths and indices,
// and the argument checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/common/variant.h"
#include "tests/vlc/vq_reference.h"
#include "vlc/vq_codebook.h"
#include "zelac.h"

namespace {

using zeltest::TestCodeBook;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kGarbage = 0x55555555;

class VQSearchEdgeTest : public ::testing::TestWithParam<uint32_t> {
protected:
    zeltest::VariantScope variant_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Variants, VQSearchEdgeTest,
                         ZELTEST_VARIANTS_OF("zelsVQCodeBookGetSize_32f", "zelsVQCodeBookInit_32f",
                                             "zelsVQPreliminarySelect_32f", "zelsVQMainSelect_32f",
                                             "zelsVQIndexSelect_32f"));

struct Pair {
    int32_t index[2] = {-1, -1};
    int32_t sign[2] = {-1, -1};
};

Pair IndexSelect(const float* x, const float* w, const std::vector<int32_t>& lengths, int32_t nCand,
                 const int32_t* polarity0, const int32_t* polarity1, VQCodeBook* b0, VQCodeBook* b1) {
    Pair p;
    std::vector<int32_t> i0(lengths.size(), -1), i1(lengths.size(), -1);
    std::vector<int32_t> s0(lengths.size(), -1), s1(lengths.size(), -1);
    const int32_t* ppPolarity[2] = {polarity0, polarity1};
    int32_t* ppIndx[2] = {i0.data(), i1.data()};
    int32_t* ppSign[2] = {s0.data(), s1.data()};
    VQCodeBook* books[2] = {b0, b1};
    EXPECT_EQ(zelsVQIndexSelect_32f(x, w, static_cast<int32_t>(lengths.size()), lengths.data(), nCand,
                                    ppPolarity, ppIndx, ppSign, books, 2),
              StatusOk);
    p = {{i0.back(), i1.back()}, {s0.back(), s1.back()}};
    return p;
}

Pair MainSelect(const float* x, const float* w, const std::vector<int32_t>& lengths, int32_t nCand,
                const int32_t* index0, const int32_t* index1, const int32_t* sign0,
                const int32_t* sign1, VQCodeBook* b0, VQCodeBook* b1) {
    std::vector<int32_t> i0(lengths.size(), -1), i1(lengths.size(), -1);
    std::vector<int32_t> s0(lengths.size(), -1), s1(lengths.size(), -1);
    const int32_t* indexCand[2] = {index0, index1};
    const int32_t* signCand[2] = {sign0, sign1};
    int32_t* ppIndx[2] = {i0.data(), i1.data()};
    int32_t* ppSign[2] = {s0.data(), s1.data()};
    VQCodeBook* books[2] = {b0, b1};
    EXPECT_EQ(zelsVQMainSelect_32f(x, w, lengths.data(), static_cast<int32_t>(lengths.size()), nCand,
                                   indexCand, signCand, ppIndx, ppSign, books, 2),
              StatusOk);
    return {{i0.back(), i1.back()}, {s0.back(), s1.back()}};
}

// When fewer code vectors than nCand reach a distance below 1e38, the rest of the list holds
// code vector 0 at the sentinel distance: no position is left unwritten and every index read
// back is a row of the codebook.
TEST_P(VQSearchEdgeTest, ShortCandidateListsArePaddedWithCodeVectorZero) {
    // Rows 0, 2 and 4 are infinitely far from every input.
    TestCodeBook book({kInf, 0, 1, 1, kInf, kInf, 0, 1, kInf, 5, 2, 0}, 2);
    const float w[2] = {1, 1};
    const int32_t length = 2, noPolarity = 0, nCand = 5;
    struct Case {
        float x[2];
        std::vector<int32_t> want;
    };
    const Case cases[] = {
        {{0, 0}, {3, 1, 5, 0, 0}},        // three finite distances enter, sorted
        {{kNaN, 0}, {0, 0, 0, 0, 0}},     // NaN distances never enter
        {{1e19f, 1e19f}, {0, 0, 0, 0, 0}},  // finite but above the sentinel
        {{1e20f, 0}, {0, 0, 0, 0, 0}},    // overflows to infinity
    };
    for (const Case& c : cases) {
        std::vector<int32_t> index(nCand, kGarbage), sign(nCand, kGarbage);
        ASSERT_EQ(zelsVQPreliminarySelect_32f(c.x, w, 1, &length, index.data(), sign.data(), nCand,
                                              &noPolarity, book.get()),
                  StatusOk);
        EXPECT_EQ(index, c.want);
        EXPECT_EQ(sign, std::vector<int32_t>(nCand, 0));

        // No pair reaches a distance below 1e38 for the last three inputs: the first pair of the
        // lists is stored. For the first, the nearest pair is (3, 3), the code vector (0, 1).
        const Pair main = MainSelect(c.x, w, {length}, nCand, index.data(), index.data(), sign.data(),
                                     sign.data(), book.get(), book.get());
        EXPECT_EQ(main.index[0], c.want[0]);
        EXPECT_EQ(main.index[1], c.want[0]);
        EXPECT_EQ(main.sign[0], 0);

        const Pair both = IndexSelect(c.x, w, {length}, nCand, &noPolarity, &noPolarity,
                                      book.get(), book.get());
        EXPECT_EQ(both.index[0], c.want[0]);
        EXPECT_EQ(both.index[1], c.want[0]);
        const zel::VQCodeBookFields f = zel::LoadFields(book.get());
        for (int32_t k = 0; k < nCand; ++k) {
            EXPECT_EQ(f.candIndices[k], c.want[k]);
            if (c.want[k] == 0) {
                EXPECT_EQ(f.candDistances[k], zel::kVQNoDistance);
            }
        }
    }
}

// The candidate flags are written to their own array: rewriting the per-code-vector flags in
// place in candidate order would give candidate 1 (code vector 0, kept as is) the flag of
// code vector 3, and the pair search would then pick code vector 0 negated.
TEST_P(VQSearchEdgeTest, CandidateSignFlagsKeepEveryCodeVectorsFlag) {
    TestCodeBook book0({3}, 1);
    TestCodeBook book1({1, 5, -5, -1}, 1);  // candidates: 3 (negated) and 0, both at distance 0
    const float x[1] = {1}, w[1] = {1};
    const int32_t noPolarity = 0, polarity = 1;
    const Pair p = IndexSelect(x, w, {1}, 2, &noPolarity, &polarity, book0.get(), book1.get());
    EXPECT_EQ(p.index[0], 0);
    EXPECT_EQ(p.sign[0], 0);
    EXPECT_EQ(p.index[1], 3);
    EXPECT_EQ(p.sign[1], 1);
    const zel::VQCodeBookFields f = zel::LoadFields(book1.get());
    EXPECT_EQ(f.candIndices[0], 3);
    EXPECT_EQ(f.candIndices[1], 0);
    EXPECT_EQ(zel::CandSignFlags(f)[0], 1);
    EXPECT_EQ(zel::CandSignFlags(f)[1], 0);
    EXPECT_EQ(f.signFlags[0], 0);
    EXPECT_EQ(f.signFlags[3], 1);
}

// nCand above the height: the list names every code vector, then code vector 0; the index
// selection searches the height candidates there are.
TEST_P(VQSearchEdgeTest, MoreCandidatesThanCodeVectorsStayInTheCodebook) {
    TestCodeBook b0({1, 2, -2, 0, 3, -1}, 2);
    TestCodeBook b1({0, 1, 2, 2, -1, 0, 1, -3}, 2);
    const float x[2] = {1, -1}, w[2] = {1, 2};
    const int32_t length = 2, polarity = 1;
    std::vector<int32_t> index(6, kGarbage), sign(6, kGarbage);
    ASSERT_EQ(zelsVQPreliminarySelect_32f(x, w, 1, &length, index.data(), sign.data(), 6, &polarity,
                                          b0.get()),
              StatusOk);
    EXPECT_EQ(index, (std::vector<int32_t>{0, 1, 2, 0, 0, 0}));
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(sign[k], zel::LoadFields(b0.get()).signFlags[index[k]]);

    const Pair wide = IndexSelect(x, w, {length}, 9, &polarity, &polarity, b0.get(), b1.get());
    const Pair exact = IndexSelect(x, w, {length}, 3, &polarity, &polarity, b0.get(), b1.get());
    EXPECT_EQ(wide.index[0], exact.index[0]);
    EXPECT_EQ(wide.index[1], exact.index[1]);
    EXPECT_EQ(wide.sign[0], exact.sign[0]);
    EXPECT_EQ(wide.sign[1], exact.sign[1]);
}

// Divisions longer than the code vectors are compared on the code vectors' length (the input
// still advances by the whole division); negative lengths count as 0; candidate indices outside
// the codebook are skipped. A sanitizer build checks that nothing outside is touched.
TEST_P(VQSearchEdgeTest, OutOfRangeLengthsAndIndicesStayInBounds) {
    TestCodeBook b0({1, -2, 0, 3, 2, 1, -1, 0, -3, 1, 1, 2}, 3);
    TestCodeBook b1({0, 1, 2, 2, -1, 0, 1, -3, 1}, 3);
    // Division 0 has 3 + 2 elements, division 1 is negative, division 2 has 2.
    const std::vector<float> xLong = {1, -1, 2, 9, 9, 0, 1};
    const std::vector<float> wLong = {1, 2, 1, 9, 9, 3, 1};
    const std::vector<float> xShort = {1, -1, 2, 0, 1};
    const std::vector<float> wShort = {1, 2, 1, 3, 1};
    const std::vector<int32_t> longLengths = {5, -4, 2}, shortLengths = {3, 0, 2};
    const std::vector<int32_t> polarity = {1, 1, 1};
    for (int32_t d : {0, 2}) {
        const std::vector<int32_t> lastLong(longLengths.begin(), longLengths.begin() + d + 1);
        const std::vector<int32_t> lastShort(shortLengths.begin(), shortLengths.begin() + d + 1);
        const Pair a = IndexSelect(xLong.data(), wLong.data(), lastLong, 2, polarity.data(),
                                   polarity.data(), b0.get(), b1.get());
        const Pair b = IndexSelect(xShort.data(), wShort.data(), lastShort, 2, polarity.data(),
                                   polarity.data(), b0.get(), b1.get());
        EXPECT_EQ(a.index[0], b.index[0]);
        EXPECT_EQ(a.index[1], b.index[1]);
        EXPECT_EQ(a.sign[0], b.sign[0]);
        EXPECT_EQ(a.sign[1], b.sign[1]);

        // Valid candidate lists, and the same candidates in the same order with indices outside
        // the codebooks between them (book 0 has 4 rows, book 1 has 3).
        const auto repeat = [d](std::vector<int32_t> one) {
            std::vector<int32_t> all;
            for (int32_t i = 0; i <= d; ++i) all.insert(all.end(), one.begin(), one.end());
            return all;
        };
        const std::vector<int32_t> v0 = repeat({1, 3}), v1 = repeat({2, 0}), vs = repeat({0, 1});
        const std::vector<int32_t> m0 = repeat({-1, 1, 4, 3}), ms0 = repeat({1, 0, 1, 1});
        const std::vector<int32_t> m1 = repeat({2, 1 << 30, 0, -5}), ms1 = repeat({0, 1, 1, 0});
        const Pair c = MainSelect(xLong.data(), wLong.data(), lastLong, 2, v0.data(), v1.data(),
                                  vs.data(), vs.data(), b0.get(), b1.get());
        const Pair e = MainSelect(xShort.data(), wShort.data(), lastShort, 2, v0.data(), v1.data(),
                                  vs.data(), vs.data(), b0.get(), b1.get());
        const Pair m = MainSelect(xLong.data(), wLong.data(), lastLong, 4, m0.data(), m1.data(),
                                  ms0.data(), ms1.data(), b0.get(), b1.get());
        EXPECT_EQ(c.index[0], e.index[0]);
        EXPECT_EQ(c.index[1], e.index[1]);
        EXPECT_EQ(c.sign[0], e.sign[0]);
        EXPECT_EQ(c.sign[1], e.sign[1]);
        EXPECT_EQ(m.index[0], c.index[0]);
        EXPECT_EQ(m.index[1], c.index[1]);
        EXPECT_EQ(m.sign[0], c.sign[0]);
        EXPECT_EQ(m.sign[1], c.sign[1]);
    }
}

// Every null pointer is reported before nDiv is looked at; nDiv below 1 writes nothing.
TEST_P(VQSearchEdgeTest, ArgumentChecksComeInOrder) {
    TestCodeBook book({1, 2, 3, 4, 5, 6}, 2);
    const float x[2] = {1, 2}, w[2] = {1, 1};
    const int32_t length = 2, polarity = 1;
    int32_t index[3] = {kGarbage, kGarbage, kGarbage}, sign[3] = {kGarbage, kGarbage, kGarbage};
    const int32_t* cand[2] = {index, index};
    const int32_t* ppPolarity[2] = {&polarity, &polarity};
    int32_t* ppOut[2] = {index, sign};
    VQCodeBook* books[2] = {book.get(), book.get()};
    VQCodeBook* b = book.get();
    for (int32_t nDiv : {1, 0}) {
        const auto pre = [&](const float* s, const float* wt, const int32_t* l, int32_t* i, int32_t* sg,
                             const int32_t* pol, VQCodeBook* bk) {
            return zelsVQPreliminarySelect_32f(s, wt, nDiv, l, i, sg, 3, pol, bk);
        };
        EXPECT_EQ(pre(nullptr, w, &length, index, sign, &polarity, b), StatusNullPointer);
        EXPECT_EQ(pre(x, nullptr, &length, index, sign, &polarity, b), StatusNullPointer);
        EXPECT_EQ(pre(x, w, nullptr, index, sign, &polarity, b), StatusNullPointer);
        EXPECT_EQ(pre(x, w, &length, nullptr, sign, &polarity, b), StatusNullPointer);
        EXPECT_EQ(pre(x, w, &length, index, nullptr, &polarity, b), StatusNullPointer);
        EXPECT_EQ(pre(x, w, &length, index, sign, nullptr, b), StatusNullPointer);
        EXPECT_EQ(pre(x, w, &length, index, sign, &polarity, nullptr), StatusNullPointer);

        const auto main = [&](const float* s, const float* wt, const int32_t* l, const int32_t** ic,
                              const int32_t** sc, int32_t** oi, int32_t** os, VQCodeBook** bk) {
            return zelsVQMainSelect_32f(s, wt, l, nDiv, 3, ic, sc, oi, os, bk, 2);
        };
        EXPECT_EQ(main(nullptr, w, &length, cand, cand, ppOut, ppOut, books), StatusNullPointer);
        EXPECT_EQ(main(x, nullptr, &length, cand, cand, ppOut, ppOut, books), StatusNullPointer);
        EXPECT_EQ(main(x, w, nullptr, cand, cand, ppOut, ppOut, books), StatusNullPointer);
        EXPECT_EQ(main(x, w, &length, nullptr, cand, ppOut, ppOut, books), StatusNullPointer);
        EXPECT_EQ(main(x, w, &length, cand, nullptr, ppOut, ppOut, books), StatusNullPointer);
        EXPECT_EQ(main(x, w, &length, cand, cand, nullptr, ppOut, books), StatusNullPointer);
        EXPECT_EQ(main(x, w, &length, cand, cand, ppOut, nullptr, books), StatusNullPointer);
        EXPECT_EQ(main(x, w, &length, cand, cand, ppOut, ppOut, nullptr), StatusNullPointer);

        const auto both = [&](const float* s, const float* wt, const int32_t* l, const int32_t** pol,
                              int32_t** oi, int32_t** os, VQCodeBook** bk) {
            return zelsVQIndexSelect_32f(s, wt, nDiv, l, 3, pol, oi, os, bk, 2);
        };
        EXPECT_EQ(both(nullptr, w, &length, ppPolarity, ppOut, ppOut, books), StatusNullPointer);
        EXPECT_EQ(both(x, nullptr, &length, ppPolarity, ppOut, ppOut, books), StatusNullPointer);
        EXPECT_EQ(both(x, w, nullptr, ppPolarity, ppOut, ppOut, books), StatusNullPointer);
        EXPECT_EQ(both(x, w, &length, nullptr, ppOut, ppOut, books), StatusNullPointer);
        EXPECT_EQ(both(x, w, &length, ppPolarity, nullptr, ppOut, books), StatusNullPointer);
        EXPECT_EQ(both(x, w, &length, ppPolarity, ppOut, nullptr, books), StatusNullPointer);
        EXPECT_EQ(both(x, w, &length, ppPolarity, ppOut, ppOut, nullptr), StatusNullPointer);
    }
    for (int32_t nDiv : {0, -1}) {
        EXPECT_EQ(zelsVQPreliminarySelect_32f(x, w, nDiv, &length, index, sign, 3, &polarity, b),
                  StatusOk);
        EXPECT_EQ(zelsVQMainSelect_32f(x, w, &length, nDiv, 3, cand, cand, ppOut, ppOut, books, 2),
                  StatusOk);
        EXPECT_EQ(zelsVQIndexSelect_32f(x, w, nDiv, &length, 3, ppPolarity, ppOut, ppOut, books, 2),
                  StatusOk);
    }
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(index[k], kGarbage);
        EXPECT_EQ(sign[k], kGarbage);
    }
}

}  // namespace
