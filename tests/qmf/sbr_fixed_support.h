// Shared pieces of the fixed-point SBR bank tests: records in heap blocks that end exactly at
// the reported size, header access, the prototype in double, random data and checksums.
#ifndef ZELAC_TESTS_QMF_SBR_FIXED_SUPPORT_H
#define ZELAC_TESTS_QMF_SBR_FIXED_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "frame/record.h"
#include "qmf/sbr_prototype.h"
#include "zelac.h"

namespace sbrfixed {

// A heap block of exactly offset + size bytes (any access past it is caught under ASan) and the
// record built in it by init.
struct FixedBank {
    std::unique_ptr<uint8_t[]> block;
    uint8_t* handle;
    int32_t size;
    FixedBank(int32_t bytes, ZelStatus (*init)(uint8_t*), int offset = 0) : size(bytes) {
        block.reset(new uint8_t[offset + bytes]);
        std::memset(block.get(), 0xA5, offset + bytes);
        handle = block.get() + offset;
        EXPECT_EQ(init(handle), StatusOk);
    }
    template <typename T>
    T* as() const {
        return reinterpret_cast<T*>(handle);
    }
    const uint8_t* record() const { return zel::AlignUp16(handle); }
    uint32_t Word(int i) const { return zel::TagAt(record(), 4 * i); }
    int32_t position() const { return static_cast<int32_t>(Word(4)); }
    const int32_t* delay() const { return reinterpret_cast<const int32_t*>(record() + 32); }
    // Record bytes from the aligned start to the block's end.
    std::vector<uint8_t> Snapshot() const {
        return std::vector<uint8_t>(record(), static_cast<const uint8_t*>(handle + size));
    }
};

inline double Proto(int m) {
    return static_cast<double>(zel::SbrQmfPrototype[m]);
}

inline std::vector<int32_t> RandomInts(size_t n, uint32_t seed, int32_t bound) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> d(-bound, bound);
    std::vector<int32_t> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

// FNV-1a over 32-bit words.
inline uint64_t Checksum(const std::vector<int32_t>& v) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t x : v) {
        for (int b = 0; b < 4; ++b) {
            h ^= (static_cast<uint32_t>(x) >> (8 * b)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

}  // namespace sbrfixed

#endif  // ZELAC_TESTS_QMF_SBR_FIXED_SUPPORT_H
