// Shared helpers of the transform tests: complex FFT records in vector-backed memory, buffers at
// chosen misalignments, random data, bit reversal, the relative error and the per-order bound.
#ifndef ZELAC_TESTS_TRANSFORM_FFT_TEST_SUPPORT_H
#define ZELAC_TESTS_TRANSFORM_FFT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "transform/complex_fft.h"
#include "transform/fft_tables.h"

namespace ffttest {

// Floats that start `offsetBytes` past a 64-byte boundary.
class Floats {
public:
    Floats(size_t count, size_t offsetBytes) : raw_(count * sizeof(float) + 128, 0) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(raw_.data());
        data_ = reinterpret_cast<float*>(((base + 63) & ~uintptr_t{63}) + offsetBytes);
        count_ = count;
    }
    float* data() { return data_; }
    const float* data() const { return data_; }
    size_t size() const { return count_; }
    float& operator[](size_t i) { return data_[i]; }
    void Fill(const std::vector<float>& v) { std::memcpy(data_, v.data(), v.size() * sizeof(float)); }
    void CopyFrom(const float* p) { std::memcpy(data_, p, count_ * sizeof(float)); }
    bool Equals(const float* other) const { return std::memcmp(data_, other, count_ * sizeof(float)) == 0; }
    std::vector<float> Copy() const { return std::vector<float>(data_, data_ + count_); }

private:
    std::vector<unsigned char> raw_;
    float* data_;
    size_t count_;
};

inline std::vector<float> RandomFloats(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(gen);
    return v;
}

// count values drawn uniformly from -limit .. limit.
inline std::vector<int16_t> RandomInt16(size_t count, int32_t limit, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> value(-limit, limit);
    std::vector<int16_t> x(count);
    for (int16_t& v : x) v = static_cast<int16_t>(value(rng));
    return x;
}

// i with its low `bits` bits reversed.
inline int64_t ReverseBits(int64_t i, int bits) {
    int64_t r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    return r;
}

// ||got - ref|| / ||ref|| (||got|| when ref is all zero).
inline double RelativeError(const float* got, const std::vector<double>& ref) {
    double num = 0.0;
    double den = 0.0;
    for (size_t i = 0; i < ref.size(); ++i) {
        num += (got[i] - ref[i]) * (got[i] - ref[i]);
        den += ref[i] * ref[i];
    }
    return den == 0.0 ? std::sqrt(num) : std::sqrt(num / den);
}

// The quarter-wave sine table a record of the order is built from (zel::RecordSineTable), in
// memory of its own above order 10.
struct SineTable {
    std::vector<uint8_t> mem;
    const float* table = nullptr;
    int32_t order = 0;
    explicit SineTable(int32_t recordOrder)
        : mem(((size_t{1} << recordOrder) / 4 + 1) * sizeof(float) + 64) {
        const zel::RecordSine sine = zel::RecordSineTable(recordOrder, mem.data());
        table = sine.table;
        order = sine.order;
    }
};

// A record built with ComplexFftInit (or SplitComplexFftInit when split) in vector memory.
struct Record {
    std::vector<uint8_t> specMem;
    std::vector<uint8_t> initMem;
    zel::ComplexFftSpec* spec = nullptr;
    zel::SplitComplexFftSpec* split = nullptr;
    int32_t workSize = 0;

    Record(int32_t order, int32_t flag, bool splitForm = false) {
        int32_t s = 0;
        int32_t i = 0;
        EXPECT_EQ(zel::ComplexFftGetSize(order, flag, 0, &s, &i, &workSize), StatusOk);
        specMem.resize(s);
        initMem.resize(i > 0 ? i : 1);
        if (splitForm) {
            EXPECT_EQ(zel::SplitComplexFftInit(&split, order, flag, 0, specMem.data(), initMem.data()),
                      StatusOk);
        } else {
            EXPECT_EQ(zel::ComplexFftInit(&spec, order, flag, 0, specMem.data(), initMem.data()),
                      StatusOk);
        }
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
};

// Relative L2 error allowed at an order: single-precision rounding growing with log N.
inline double ErrorBound(int32_t order) { return 3e-8 * (order + 3); }

constexpr int32_t kAllFlags[] = {zel::FftNormNone, zel::FftNormForwardByN, zel::FftNormInverseByN,
                                 zel::FftNormBySqrtN};

// The scale of the direction under the flag, in double.
inline double ReferenceScale(int32_t flag, int32_t order, bool forward) {
    const double n = static_cast<double>(int64_t{1} << order);
    switch (flag) {
        case zel::FftNormForwardByN: return forward ? 1.0 / n : 1.0;
        case zel::FftNormInverseByN: return forward ? 1.0 : 1.0 / n;
        case zel::FftNormBySqrtN: return 1.0 / std::sqrt(n);
        default: return 1.0;
    }
}

}  // namespace ffttest

#endif  // ZELAC_TESTS_TRANSFORM_FFT_TEST_SUPPORT_H
