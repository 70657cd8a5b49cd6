// Vector-quantiser test fixtures: codebooks built through the exports, small integer-valued
// data (so that every float distance is exact and ties are real ties), and brute-force searches
// in double that follow the documented selection and tie rules.
#ifndef ZELAC_TESTS_VLC_VQ_REFERENCE_H
#define ZELAC_TESTS_VLC_VQ_REFERENCE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "zelac.h"

namespace zeltest {

// A codebook in its own heap block of exactly GetSize bytes (so a sanitizer sees any overrun).
class TestCodeBook {
public:
    TestCodeBook(std::vector<float> rows, int32_t length) : rows_(std::move(rows)), length_(length) {
        const int32_t height = static_cast<int32_t>(rows_.size()) / length;
        int32_t size = 0;
        EXPECT_EQ(zelsVQCodeBookGetSize_32f(length, height, &size), StatusOk);
        mem_.resize(static_cast<size_t>(size));
        VQCodeBook* book = nullptr;
        EXPECT_EQ(zelsVQCodeBookInit_32f(rows_.data(), &book, length, height,
                                         reinterpret_cast<VQCodeBook*>(mem_.data())),
                  StatusOk);
        book_ = book;
    }
    VQCodeBook* get() const { return book_; }
    int32_t height() const { return static_cast<int32_t>(rows_.size()) / length_; }
    int32_t length() const { return length_; }
    double at(int32_t row, int32_t k) const { return rows_[static_cast<size_t>(row) * length_ + k]; }

private:
    std::vector<float> rows_;
    int32_t length_;
    std::vector<uint8_t> mem_;
    VQCodeBook* book_ = nullptr;
};

inline std::vector<float> RandomIntegers(std::mt19937& rng, size_t n, int lo, int hi) {
    std::uniform_int_distribution<int> pick(lo, hi);
    std::vector<float> v(n);
    for (auto& e : v) e = static_cast<float>(pick(rng));
    return v;
}

struct Candidate {
    double dist;
    int32_t index;
    int32_t flag;
};

// Distance of code vector `row` (sign s) to x[0..n-1] under weights w, in double.
inline double RefDistance(const TestCodeBook& b, int32_t row, double s, const float* x,
                          const float* w, int32_t n) {
    double sum = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        const double t = s * b.at(row, k) - x[k];
        sum += w[k] * t * t;
    }
    return sum;
}

// Per code vector: the nearer of the division and (with polarity) its negation, scaled;
// negatedOnTie says which sign wins equal distances.
inline std::vector<Candidate> RefSignedDistances(const TestCodeBook& b, const float* x,
                                                 const float* w, int32_t n, bool polarity,
                                                 bool negatedOnTie, double scale) {
    std::vector<Candidate> all;
    for (int32_t j = 0; j < b.height(); ++j) {
        const double minus = scale * RefDistance(b, j, 1.0, x, w, n);
        const double plus = scale * RefDistance(b, j, -1.0, x, w, n);
        const bool negated = polarity && (negatedOnTie ? plus <= minus : plus < minus);
        all.push_back({negated ? plus : minus, j, negated ? 1 : 0});
    }
    return all;
}

// The candidate list: with more code vectors than nCand, a sorted list where a distance enters
// only when strictly below the last kept one (once the list is full) and goes before equal kept
// ones; otherwise every code vector in index order.
inline std::vector<Candidate> RefKeep(const std::vector<Candidate>& all, int32_t nCand) {
    if (static_cast<int32_t>(all.size()) <= nCand) return all;
    std::vector<Candidate> list;
    for (const Candidate& c : all) {
        const bool full = static_cast<int32_t>(list.size()) == nCand;
        if (full && !(list.back().dist > c.dist)) continue;
        size_t p = 0;
        while (p < list.size() && list[p].dist < c.dist) ++p;
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(p), c);
        if (static_cast<int32_t>(list.size()) > nCand) list.pop_back();
    }
    return list;
}

// The pair (i over book 0 outer, j over book 1 inner) nearest to x with the mean of the two
// signed code vectors; the first strictly smallest wins.
inline std::pair<size_t, size_t> RefNearestPair(const TestCodeBook& b0,
                                                const std::vector<Candidate>& c0,
                                                const TestCodeBook& b1,
                                                const std::vector<Candidate>& c1, const float* x,
                                                const float* w, int32_t n) {
    double best = 1e38;
    std::pair<size_t, size_t> choice{0, 0};
    for (size_t i = 0; i < c0.size(); ++i) {
        for (size_t j = 0; j < c1.size(); ++j) {
            const double s0 = 1 - 2 * c0[i].flag;
            const double s1 = 1 - 2 * c1[j].flag;
            double sum = 0.0;
            for (int32_t k = 0; k < n; ++k) {
                const double t = x[k] - (s0 * b0.at(c0[i].index, k) + s1 * b1.at(c1[j].index, k)) / 2;
                sum += w[k] * t * t;
            }
            if (sum < best) {
                best = sum;
                choice = {i, j};
            }
        }
    }
    return choice;
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_VLC_VQ_REFERENCE_H
