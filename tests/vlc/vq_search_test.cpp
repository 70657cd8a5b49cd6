// Codebook searches against brute-force references in double, the documented tie rules, and
// inputs that leave candidate lists short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/common/variant.h"
#include "tests/vlc/vq_reference.h"
#include "vlc/vq_codebook.h"
#include "zelac.h"

namespace {

using zeltest::Candidate;
using zeltest::TestCodeBook;

// Runs the preliminary, main and index selections on codebooks and checks every result against the
// double-precision searches of vq_reference.h, once per instantiated variant. The randomised tests
// draw a problem, build reference candidate lists per book and division, and derive the expected
// pair from the lists of the first two books. The remaining tests use hand-made distances or an
// all-zero input to pin down how ties are ordered and which sign wins. Searches write scratch
// arrays inside the codebook, so assertions on those arrays have to follow the search they are
// about, before another one uses the same book.
class VQSearchTest : public ::testing::TestWithParam<uint32_t> {
protected:
    // Initialised while the fixture is constructed, hence before the test body builds its
    // codebooks through the exports.
    zeltest::VariantScope variant_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Variants, VQSearchTest,
                         ZELTEST_VARIANTS_OF("zelsVQCodeBookGetSize_32f", "zelsVQCodeBookInit_32f",
                                             "zelsVQPreliminarySelect_32f", "zelsVQMainSelect_32f",
                                             "zelsVQIndexSelect_32f"));

// One random problem: two or three codebooks of one length, divisions of random lengths, input
// and weights at a random misalignment.
struct Problem {
    // Length of the code vectors in every book; each division is at most this long.
    int32_t length = 0;
    int32_t nCand = 0;
    // Moving a TestCodeBook keeps its heap block and so its stored pointer valid, whereas a copy's
    // pointer would still refer to the source's block. Growing this vector and returning the
    // Problem therefore rely on moves.
    std::vector<TestCodeBook> books;
    std::vector<int32_t> lengths;
    std::vector<float> src, weights;  // with `offset` leading pad elements
    size_t offset = 0;
    std::vector<std::vector<int32_t>> polarity;  // per book, per division
    const float* x() const { return src.data() + offset; }
    const float* w() const { return weights.data() + offset; }
    int32_t nDiv() const { return static_cast<int32_t>(lengths.size()); }
};

// Draws everything from the caller's generator, so a fixed seed reproduces the same sequence of
// problems and a failing trial number can be replayed. The order of the draws is part of that:
// adding or moving one changes every later problem.
Problem RandomProblem(std::mt19937& rng, int32_t nBooks) {
    std::uniform_int_distribution<int> pick(0, 1 << 30);
    Problem p;
    p.length = 1 + pick(rng) % 13;
    int32_t minHeight = 1 << 30;
    for (int32_t b = 0; b < nBooks; ++b) {
        const int32_t height = 1 + pick(rng) % 12;
        minHeight = std::min(minHeight, height);
        // Values from -3 to 3 make equal distances frequent, which exercises the tie rules, and
        // keep sums exact in float: at most 13 elements * weight 3 * 6 squared = 1404.
        p.books.emplace_back(zeltest::RandomIntegers(rng, size_t(height) * p.length, -3, 3), p.length);
    }
    // Bounded by the shortest book, so every reference list has exactly nCand entries and can be
    // indexed up to nCand - 1. With heights 5 and 9, nCand is 1 to 5; at 5 the first book takes
    // the unsorted index-order path while the second is sorted.
    p.nCand = 1 + pick(rng) % minHeight;
    const int32_t nDiv = 1 + pick(rng) % 4;
    int32_t total = 0;
    for (int32_t d = 0; d < nDiv; ++d) {
        // From 0 up to and including the full length, so empty divisions and divisions shorter
        // than the code vectors both occur. In an empty division every distance is 0 and only the
        // tie rules decide.
        p.lengths.push_back(pick(rng) % (p.length + 1));
        total += p.lengths.back();
    }
    p.offset = static_cast<size_t>(pick(rng) % 4);
    // One spare element: never a null pointer, even when every division is empty.
    p.src = zeltest::RandomIntegers(rng, p.offset + total + 1, -3, 3);
    // Weights may be 0, which removes an element from the distance and creates further ties.
    p.weights = zeltest::RandomIntegers(rng, p.offset + total + 1, 0, 3);
    for (int32_t b = 0; b < nBooks; ++b) {
        std::vector<int32_t> flags;
        for (int32_t d = 0; d < nDiv; ++d) flags.push_back(pick(rng) % 3);  // 2: no polarity
        p.polarity.push_back(flags);
    }
    return p;
}

// Reference candidate lists of one book for every division.
std::vector<std::vector<Candidate>> RefCandidates(const Problem& p, int32_t b, bool indexRule) {
    // indexRule selects between the two searches' conventions: false gives plain distances with
    // the negation winning ties, true gives doubled distances with the unnegated division winning.
    // Doubling does not alter the order, but it is needed for comparison with the distances the
    // index selection leaves in scratch.
    std::vector<std::vector<Candidate>> lists;
    const float* x = p.x();
    const float* w = p.w();
    for (int32_t d = 0; d < p.nDiv(); ++d) {
        const bool polarity = p.polarity[b][d] == 1;
        lists.push_back(zeltest::RefKeep(
            zeltest::RefSignedDistances(p.books[b], x, w, p.lengths[d], polarity, !indexRule,
                                        indexRule ? 2.0 : 1.0),
            p.nCand));
        // Divisions lie back to back, so the next one starts right after this one's length, not
        // after a full code vector.
        x += p.lengths[d];
        w += p.lengths[d];
    }
    return lists;
}

// Expected result of one division; element 0 belongs to book 0 and element 1 to book 1.
struct Choice {
    int32_t index[2], sign[2];
};

std::vector<Choice> RefPairs(const Problem& p, const std::vector<std::vector<Candidate>>& c0,
                             const std::vector<std::vector<Candidate>>& c1) {
    std::vector<Choice> out;
    const float* x = p.x();
    const float* w = p.w();
    for (int32_t d = 0; d < p.nDiv(); ++d) {
        const auto ij = zeltest::RefNearestPair(p.books[0], c0[d], p.books[1], c1[d], x, w, p.lengths[d]);
        // The pair holds positions in the candidate lists, so each must be looked up there to
        // obtain the code vector's index and sign flag.
        out.push_back({{c0[d][ij.first].index, c1[d][ij.second].index},
                       {c0[d][ij.first].flag, c1[d][ij.second].flag}});
        x += p.lengths[d];
        w += p.lengths[d];
    }
    return out;
}

TEST_P(VQSearchTest, PreliminaryAndMainSelectionMatchTheReference) {
    // Fixed seed: every variant sees the same 300 problems.
    std::mt19937 rng(1606);
    for (int trial = 0; trial < 300; ++trial) {
        const Problem p = RandomProblem(rng, 2);
        const int32_t n = p.nDiv() * p.nCand;
        std::vector<int32_t> index[2], sign[2];
        std::vector<std::vector<Candidate>> ref[2];
        for (int32_t b = 0; b < 2; ++b) {
            // -7 is neither a row index nor a flag, so an entry the search fails to write shows up
            // as a mismatch.
            index[b].assign(n, -7);
            sign[b].assign(n, -7);
            ASSERT_EQ(zelsVQPreliminarySelect_32f(p.x(), p.w(), p.nDiv(), p.lengths.data(),
                                                  index[b].data(), sign[b].data(), p.nCand,
                                                  p.polarity[b].data(), p.books[b].get()),
                      StatusOk);
            ref[b] = RefCandidates(p, b, false);
            for (int32_t d = 0; d < p.nDiv(); ++d) {
                for (int32_t k = 0; k < p.nCand; ++k) {
                    // Candidates of division d start at d * nCand. Order is compared as well as
                    // content, because the pair search keeps the first of equally near pairs and
                    // so depends on it.
                    ASSERT_EQ(index[b][d * p.nCand + k], ref[b][d][k].index) << trial << " " << b << " " << d << " " << k;
                    ASSERT_EQ(sign[b][d * p.nCand + k], ref[b][d][k].flag) << trial << " " << b << " " << d << " " << k;
                }
            }
        }
        // The main selection is fed the lists just produced by the library, already proven equal
        // to the reference lists used for the expected pairs.
        const int32_t* indexCand[2] = {index[0].data(), index[1].data()};
        const int32_t* signCand[2] = {sign[0].data(), sign[1].data()};
        std::vector<int32_t> outIndex[2], outSign[2];
        for (int32_t b = 0; b < 2; ++b) {
            outIndex[b].assign(p.nDiv(), -7);
            outSign[b].assign(p.nDiv(), -7);
        }
        int32_t* ppIndx[2] = {outIndex[0].data(), outIndex[1].data()};
        int32_t* ppSign[2] = {outSign[0].data(), outSign[1].data()};
        VQCodeBook* books[2] = {p.books[0].get(), p.books[1].get()};
        ASSERT_EQ(zelsVQMainSelect_32f(p.x(), p.w(), p.lengths.data(), p.nDiv(), p.nCand, indexCand,
                                       signCand, ppIndx, ppSign, books, 2),
                  StatusOk);
        const std::vector<Choice> want = RefPairs(p, ref[0], ref[1]);
        for (int32_t d = 0; d < p.nDiv(); ++d) {
            for (int32_t b = 0; b < 2; ++b) {
                ASSERT_EQ(outIndex[b][d], want[d].index[b]) << trial << " " << d << " " << b;
                ASSERT_EQ(outSign[b][d], want[d].sign[b]) << trial << " " << d << " " << b;
            }
        }
    }
}

// The one-call search: per book candidates by its own tie rule (the division as is on equal
// distances), the pair by the mean distance; a third book is prepared and not used.
TEST_P(VQSearchTest, IndexSelectionMatchesTheReferenceAndLeavesItsCandidates) {
    std::mt19937 rng(6061);
    for (int trial = 0; trial < 300; ++trial) {
        // Even trials use two books, odd trials three.
        const int32_t nBooks = 2 + trial % 2;
        const Problem p = RandomProblem(rng, nBooks);
        std::vector<std::vector<int32_t>> outIndex(nBooks), outSign(nBooks);
        std::vector<int32_t*> ppIndx, ppSign;
        std::vector<const int32_t*> ppPolarity;
        std::vector<VQCodeBook*> books;
        for (int32_t b = 0; b < nBooks; ++b) {
            outIndex[b].assign(p.nDiv(), -7);
            outSign[b].assign(p.nDiv(), -7);
            ppIndx.push_back(outIndex[b].data());
            ppSign.push_back(outSign[b].data());
            ppPolarity.push_back(p.polarity[b].data());
            books.push_back(p.books[b].get());
        }
        ASSERT_EQ(zelsVQIndexSelect_32f(p.x(), p.w(), p.nDiv(), p.lengths.data(), p.nCand,
                                        ppPolarity.data(), ppIndx.data(), ppSign.data(),
                                        books.data(), nBooks),
                  StatusOk);
        std::vector<std::vector<std::vector<Candidate>>> ref;
        // The third book needs reference lists too: its outputs stay untouched, but its candidates
        // are still checked below.
        for (int32_t b = 0; b < nBooks; ++b) ref.push_back(RefCandidates(p, b, true));
        const std::vector<Choice> want = RefPairs(p, ref[0], ref[1]);
        for (int32_t d = 0; d < p.nDiv(); ++d) {
            for (int32_t b = 0; b < 2; ++b) {
                ASSERT_EQ(outIndex[b][d], want[d].index[b]) << trial << " " << d << " " << b;
                ASSERT_EQ(outSign[b][d], want[d].sign[b]) << trial << " " << d << " " << b;
            }
        }
        if (nBooks == 3) {
            // Still the fill value, so nothing was stored for the third book.
            EXPECT_EQ(outIndex[2], std::vector<int32_t>(p.nDiv(), -7));
        }
        // The last division's candidates stay in every book's scratch arrays.
        for (int32_t b = 0; b < nBooks; ++b) {
            // Each division overwrites the scratch arrays, which is why only the last reference
            // list can be compared.
            const zel::VQCodeBookFields f = zel::LoadFields(books[b]);
            const std::vector<Candidate>& last = ref[b].back();
            for (int32_t k = 0; k < p.nCand; ++k) {
                ASSERT_EQ(f.candIndices[k], last[k].index) << trial << " " << b << " " << k;
                // Exact equality is valid here since the distances are small integers; the
                // reference value carries the factor 2.
                ASSERT_EQ(f.candDistances[k], last[k].dist) << trial << " " << b << " " << k;
                ASSERT_EQ(zel::CandSignFlags(f)[k], last[k].flag) << trial << " " << b << " " << k;
            }
        }
    }
}

// Rows whose squared norm is the given distance (integers up to 9), compared with x = 0 under
// unit weights: the distance of row j is exactly dist[j].
TestCodeBook RowsAtDistances(const std::vector<int>& dist) {
    const int32_t length = 7;
    std::vector<float> rows;
    for (int d : dist) {
        // The first element takes the largest integer root and ones supply the remainder. For 7, a
        // = 2 and three ones follow: 4 + 3 = 7. For 3, a = 1 and two ones follow.
        const int a = static_cast<int>(std::sqrt(static_cast<double>(d)));
        std::vector<float> row(length, 0.0f);
        row[0] = static_cast<float>(a);
        for (int k = 0; k < d - a * a; ++k) row[1 + k] = 1.0f;
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return TestCodeBook(rows, length);
}

TEST_P(VQSearchTest, PreliminaryListOrdersTiesAsDocumented) {
    struct Case {
        std::vector<int> dist;
        int32_t nCand;
        std::vector<int32_t> want;
    };
    // Trace of the first case: row 0 enters with 5, row 1 with 3 goes ahead of it, row 2 with 3
    // goes ahead of row 1 and pushes row 0 out, and row 3 with 7 is refused, leaving 2, 1.
    const Case cases[] = {
        {{5, 3, 3, 7}, 2, {2, 1}},   // a later equal distance goes before the earlier one
        {{4, 2, 2, 9}, 1, {1}},      // nCand 1: the first strict minimum
        {{3, 3, 3}, 2, {1, 0}},      // once full, an equal distance does not enter
        {{5, 5, 3}, 2, {2, 1}},      // the largest kept entry (the earlier 5) is dropped
        {{5, 3, 7}, 3, {0, 1, 2}},   // height = nCand: index order, unsorted
    };
    const std::vector<float> zeros(7, 0.0f), ones(7, 1.0f);
    const int32_t length = 7, noPolarity = 0;
    for (const Case& c : cases) {
        const TestCodeBook book = RowsAtDistances(c.dist);
        std::vector<int32_t> index(c.nCand, -1), sign(c.nCand, -1);
        ASSERT_EQ(zelsVQPreliminarySelect_32f(zeros.data(), ones.data(), 1, &length, index.data(),
                                              sign.data(), c.nCand, &noPolarity, book.get()),
                  StatusOk);
        EXPECT_EQ(index, c.want);
        EXPECT_EQ(sign, std::vector<int32_t>(c.nCand, 0));
    }
    // The example's kept distances, ascending in scratch C.
    const TestCodeBook book = RowsAtDistances({5, 3, 3, 7});
    int32_t index[2], sign[2];
    ASSERT_EQ(zelsVQPreliminarySelect_32f(zeros.data(), ones.data(), 1, &length, index, sign, 2,
                                          &noPolarity, book.get()),
              StatusOk);
    const zel::VQCodeBookFields f = zel::LoadFields(book.get());
    // The preliminary selection stores the plain distance, 3 and not 6.
    EXPECT_EQ(f.candDistances[0], 3.0f);
    EXPECT_EQ(f.candDistances[1], 3.0f);
}

// A division of zeros is as near to every code vector as its negation: with polarity the
// preliminary selection takes the negation and the index selection keeps the division as is;
// without polarity both keep it.
TEST_P(VQSearchTest, EqualSignedDistancesFollowEachSelectionsRule) {
    std::mt19937 rng(7);
    // Both books have more rows than nCand, so the sorted candidate path is taken rather than the
    // index-order one.
    TestCodeBook b0(zeltest::RandomIntegers(rng, 5 * 6, -3, 3), 5);
    TestCodeBook b1(zeltest::RandomIntegers(rng, 4 * 6, -3, 3), 5);
    const std::vector<float> x(5, 0.0f), w(5, 2.0f);
    const int32_t length = 5, nCand = 3;
    for (int32_t polarity : {1, 0}) {
        int32_t index[3], sign[3];
        ASSERT_EQ(zelsVQPreliminarySelect_32f(x.data(), w.data(), 1, &length, index, sign, nCand,
                                              &polarity, b0.get()),
                  StatusOk);
        // The expected flag equals the polarity value itself: 1 when negation is allowed and wins
        // the tie, 0 when it is not.
        EXPECT_EQ(std::vector<int32_t>(sign, sign + 3), std::vector<int32_t>(3, polarity));

        const int32_t* ppPolarity[2] = {&polarity, &polarity};
        int32_t i0 = -1, i1 = -1, s0 = -1, s1 = -1;
        int32_t* ppIndx[2] = {&i0, &i1};
        int32_t* ppSign[2] = {&s0, &s1};
        VQCodeBook* books[2] = {b0.get(), b1.get()};
        ASSERT_EQ(zelsVQIndexSelect_32f(x.data(), w.data(), 1, &length, nCand, ppPolarity, ppIndx,
                                        ppSign, books, 2),
                  StatusOk);
        EXPECT_EQ(s0, 0);
        EXPECT_EQ(s1, 0);
        // Read after the index selection, the last search to run on either book, so the flags are
        // those of its own rule.
        for (VQCodeBook* b : books) {
            const zel::VQCodeBookFields f = zel::LoadFields(b);
            for (int32_t k = 0; k < nCand; ++k) EXPECT_EQ(zel::CandSignFlags(f)[k], 0);
        }
    }
}

}  // namespace
