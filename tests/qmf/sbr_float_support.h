// Shared pieces of the float SBR bank tests: caller memory for a bank, the forms, windows,
// random data and row tables.
#ifndef ZELAC_TESTS_QMF_SBR_FLOAT_SUPPORT_H
#define ZELAC_TESTS_QMF_SBR_FLOAT_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "qmf/sbr_float_record.h"
#include "tests/qmf/sbr_windows.h"
#include "zelac.h"

namespace sbrtest {

using GetSizeFn = ZelStatus (*)(int32_t*, int32_t*, int32_t*);

// A bank's memory: the spec block (from a malloc block of exactly offset + spec bytes, so that
// the block ends where the reported size does), init and work buffers, and the record address.
struct BankMemory {
    int32_t specSize = 0, initSize = 0, workSize = 0;
    uint8_t* raw = nullptr;
    uint8_t* mem = nullptr;
    std::vector<uint8_t> init, work;
    void* record = nullptr;

    BankMemory(GetSizeFn getSize, int offset = 0) {
        EXPECT_EQ(getSize(&specSize, &initSize, &workSize), StatusOk);
        raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(offset + specSize)));
        std::memset(raw, 0xA5, static_cast<size_t>(offset + specSize));
        mem = raw + offset;
        init.assign(static_cast<size_t>(initSize), 0x5A);
        work.assign(static_cast<size_t>(workSize), 0x5A);
    }
    ~BankMemory() { std::free(raw); }
    BankMemory(const BankMemory&) = delete;
    BankMemory& operator=(const BankMemory&) = delete;

    template <typename Spec, typename InitFn>
    Spec* Init(InitFn init_fn) {
        Spec* spec = nullptr;
        EXPECT_EQ(init_fn(&spec, mem, init.data()), StatusOk);
        record = spec;
        return spec;
    }
    zel::SbrFloatHeader header() const { return zel::ReadSbrFloatHeader(record); }
    const float* delay() const {
        return reinterpret_cast<const float*>(static_cast<const uint8_t*>(record) + 32);
    }
    // The record from its first byte to the end of the block.
    std::vector<uint8_t> Snapshot() const {
        const uint8_t* r = static_cast<const uint8_t*>(record);
        return std::vector<uint8_t>(r, static_cast<const uint8_t*>(mem + specSize));
    }
};

// The three run forms of the float banks.
enum class Form { kInterleaved, kSplit, kReal };
constexpr Form kForms[] = {Form::kInterleaved, Form::kSplit, Form::kReal};

inline std::vector<float> Random(size_t n, uint32_t seed, float scale = 1.0f) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(n);
    for (auto& x : v) x = d(gen);
    return v;
}

// A copy of v starting `shift` floats into a buffer of its own (shift 1: not 16-byte aligned).
struct Shifted {
    std::vector<float> storage;
    float* data;
    Shifted(const std::vector<float>& v, int shift) : storage(v.size() + 8, 0.0f) {
        float* base = storage.data();
        while ((reinterpret_cast<uintptr_t>(base) & 15u) != 0) ++base;
        data = base + shift;
        std::memcpy(data, v.data(), v.size() * sizeof(float));
    }
};

// Rows of `width` floats in one block, with a sentinel border; row pointers point `shift`
// floats into each slot of `stride` floats.
struct Rows {
    int count, width, shift;
    static constexpr int kStride = 136;
    std::vector<float> storage;
    std::vector<float*> ptrs;
    Rows(int count_, int width_, int shift_ = 0, float fill = 1234.5f)
        : count(count_), width(width_), shift(shift_),
          storage(static_cast<size_t>(count_) * kStride + 8, fill), ptrs(count_) {
        float* base = storage.data();
        while ((reinterpret_cast<uintptr_t>(base) & 15u) != 0) ++base;
        for (int r = 0; r < count; ++r) ptrs[r] = base + r * kStride + shift;
    }
    float* operator[](int r) const { return ptrs[r]; }
    float** data() { return ptrs.data(); }
    bool RowIs(int r, float value) const {
        for (int i = 0; i < width; ++i) {
            if (ptrs[r][i] != value) return false;
        }
        return true;
    }
};

inline double Rms(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x * x;
    return std::sqrt(s / static_cast<double>(v.size()));
}

}  // namespace sbrtest

#endif  // ZELAC_TESTS_QMF_SBR_FLOAT_SUPPORT_H
