// Reconstruction against the plain sum of the signed code vectors, scaled by 1 / nCodeBooks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/common/variant.h"
#include "tests/vlc/vq_reference.h"
#include "zelac.h"

namespace {

using zeltest::TestCodeBook;

// Random integer codebooks, indices and multipliers go through zelsVQReconstruction_32f, and its
// output is compared with a sum computed here from the same books. Each division picks one code
// vector per book, and the scaled sums are written one division after another into a single array.
// A second test uses small hand-made books to fix what happens with bad indices, odd lengths,
// empty counts and null pointers. Both place a marker after the last expected element to catch
// overruns.
class VQReconstructionTest : public ::testing::TestWithParam<uint32_t> {
protected:
    zeltest::VariantScope variant_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Variants, VQReconstructionTest,
                         ZELTEST_VARIANTS_OF("zelsVQCodeBookGetSize_32f", "zelsVQCodeBookInit_32f",
                                             "zelsVQReconstruction_32f"));

// Integer code vectors and multipliers make the sum exact; its product with the float 1 / books
// is exact in double, so rounding it once to float gives the library's result bit for bit.
TEST_P(VQReconstructionTest, MatchesThePlainSumScaledByOneOverBooks) {
    std::mt19937 rng(316);
    for (int trial = 0; trial < 60; ++trial) {
        const int32_t nBooks = 1 + trial % 3;
        const int32_t length = 1 + static_cast<int32_t>(rng() % 9);
        std::vector<TestCodeBook> books;
        for (int32_t b = 0; b < nBooks; ++b) {
            // Book b holds 4 + b code vectors, so the valid index range differs from book to book
            // and swapped books would not go unnoticed.
            books.emplace_back(zeltest::RandomIntegers(rng, size_t(4 + b) * length, -50, 50), length);
        }
        const int32_t nDiv = 1 + static_cast<int32_t>(rng() % 4);
        std::vector<int32_t> lengths;
        int32_t total = 0;
        for (int32_t d = 0; d < nDiv; ++d) {
            // A length may be 0, which makes an empty division, and reaches at most the full code
            // vector, so no zero padding arises in this test.
            lengths.push_back(static_cast<int32_t>(rng() % (length + 1)));
            total += lengths.back();
        }
        std::vector<std::vector<int32_t>> index(nBooks), sign(nBooks);
        std::vector<const int32_t*> ppIndx, ppSign;
        std::vector<VQCodeBook*> handles;
        for (int32_t b = 0; b < nBooks; ++b) {
            for (int32_t d = 0; d < nDiv; ++d) {
                index[b].push_back(static_cast<int32_t>(rng() % (4 + b)));
                sign[b].push_back(static_cast<int32_t>(rng() % 5) - 2);  // multipliers -2..2
            }
            // The data pointers are taken after the inner loop because push_back may move a
            // vector's storage. The outer vectors have their full size from the start.
            ppIndx.push_back(index[b].data());
            ppSign.push_back(sign[b].data());
            // Handles are collected only once books has stopped growing, since growth relocates
            // its elements.
            handles.push_back(books[b].get());
        }
        // Each book contributes at most 2 * 50 = 100 in magnitude and the result is their mean, so
        // 123 can't be mistaken for reconstructed output.
        std::vector<float> dst(total + 1, 123.0f);
        ASSERT_EQ(zelsVQReconstruction_32f(ppIndx.data(), ppSign.data(), lengths.data(), nDiv,
                                           nBooks, dst.data(), handles.data()),
                  StatusOk);
        // The division is done in float and only then widened, to match the rounded factor. A sum
        // is at most 300 in magnitude, 9 bits, and times a 24-bit factor it needs 33 of the 53
        // bits in a double.
        const double scale = 1.0f / static_cast<float>(nBooks);
        int32_t at = 0;
        for (int32_t d = 0; d < nDiv; ++d) {
            // The position at carries on across divisions, because output is packed by the actual
            // lengths and not by the code vector length.
            for (int32_t k = 0; k < lengths[d]; ++k, ++at) {
                double sum = 0.0;
                for (int32_t b = 0; b < nBooks; ++b) sum += sign[b][d] * books[b].at(index[b][d], k);
                ASSERT_EQ(dst[at], static_cast<float>(sum * scale)) << trial << " " << d << " " << k;
            }
        }
        EXPECT_EQ(dst[total], 123.0f);
    }
}

// Outside the limits nothing outside the codebooks is read: an index outside its codebook
// contributes zeros, elements beyond a code vector's length are zero, negative lengths are
// empty; nDiv below 1 and nCodeBooks below 1 write nothing.
TEST_P(VQReconstructionTest, OutOfRangeInputsWriteOnlyTheirElements) {
    TestCodeBook b0({1, 2, 3, 4, 5, 6}, 2);
    TestCodeBook b1({-1, 7, 2, 2}, 2);
    VQCodeBook* books[2] = {b0.get(), b1.get()};
    const int32_t lengths[3] = {4, -3, 2};
    const int32_t i0[3] = {2, 0, 7}, i1[3] = {0, 1, 1};
    const int32_t s0[3] = {1, 1, -1}, s1[3] = {1, 1, -1};
    const int32_t* ppIndx[2] = {i0, i1};
    const int32_t* ppSign[2] = {s0, s1};
    std::vector<float> dst(7, 99.0f);
    ASSERT_EQ(zelsVQReconstruction_32f(ppIndx, ppSign, lengths, 3, 2, dst.data(), books), StatusOk);
    // Division 0 adds (5, 6) and (-1, 7) and halves them to 2 and 6.5, then pads two zeros.
    // Division 1 has length -3 and takes no space. In division 2, index 7 is outside the first
    // book, so only -(2, 2) remains, still divided by both books to give -1.
    EXPECT_EQ(dst, (std::vector<float>{2.0f, 6.5f, 0.0f, 0.0f, -1.0f, -1.0f, 99.0f}));

    std::vector<float> untouched(7, 99.0f);
    // Zero counts are a success and not an error, so a caller sees StatusOk with the destination
    // unchanged.
    EXPECT_EQ(zelsVQReconstruction_32f(ppIndx, ppSign, lengths, 0, 2, untouched.data(), books), StatusOk);
    EXPECT_EQ(zelsVQReconstruction_32f(ppIndx, ppSign, lengths, 3, 0, untouched.data(), books), StatusOk);
    EXPECT_EQ(untouched, std::vector<float>(7, 99.0f));

    // nDiv is 0 here, so the null check must come before the early exit for empty input.
    EXPECT_EQ(zelsVQReconstruction_32f(nullptr, ppSign, lengths, 0, 2, dst.data(), books), StatusNullPointer);
    EXPECT_EQ(zelsVQReconstruction_32f(ppIndx, nullptr, lengths, 3, 2, dst.data(), books), StatusNullPointer);
    EXPECT_EQ(zelsVQReconstruction_32f(ppIndx, ppSign, nullptr, 3, 2, dst.data(), books), StatusNullPointer);
    EXPECT_EQ(zelsVQReconstruction_32f(ppIndx, ppSign, lengths, 3, 2, nullptr, books), StatusNullPointer);
    EXPECT_EQ(zelsVQReconstruction_32f(ppIndx, ppSign, lengths, 3, 2, dst.data(), nullptr), StatusNullPointer);
}

}  // namespace
