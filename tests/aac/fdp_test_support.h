// Frequency-domain prediction records for tests: built in a byte vector at any offset, with
// sentinel bytes behind the record, and read back line by line.
#ifndef ZELAC_TESTS_AAC_FDP_TEST_SUPPORT_H
#define ZELAC_TESTS_AAC_FDP_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "aac/fdp_record.h"
#include "zelac.h"

namespace zeltest {

constexpr uint8_t kSentinel = 0xA7;

class FdpRecord {
public:
    // len lines at byte `offset` past a 64-byte boundary, followed by 256 sentinel bytes.
    explicit FdpRecord(int32_t len, int32_t offset = 0) : len_(len) {
        int32_t size = 0;
        EXPECT_EQ(zelsFDPGetSize_32f(len, &size), StatusOk);
        size_ = size;
        mem_.assign(size + offset + 64 + 256, kSentinel);
        uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mem_.data()) + 63) & ~uintptr_t{63});
        at_ = base + offset;
        EXPECT_EQ(zelsFDPInit_32f(&state_, len, at_), StatusOk);
    }
    FDPState_32f* get() const { return state_; }
    int32_t len() const { return len_; }

    // Array j (zel::FdpArray) of the record, as floats.
    std::vector<float> Array(int j) const {
        const zel::FdpArrays a = zel::FdpArraysOf(at_);
        std::vector<float> v(len_);
        std::memcpy(v.data(), a.at[j], 4 * static_cast<size_t>(len_));
        return v;
    }
    void SetArray(int j, const std::vector<float>& v) {
        const zel::FdpArrays a = zel::FdpArraysOf(at_);
        std::memcpy(a.at[j], v.data(), 4 * static_cast<size_t>(len_));
    }
    // All six arrays, as bit patterns, for exact comparisons.
    std::vector<uint32_t> StateBits() const {
        std::vector<uint32_t> bits;
        for (int j = 0; j < zel::kFdpArrayCount; ++j) {
            for (float f : Array(j)) {
                uint32_t b;
                std::memcpy(&b, &f, 4);
                bits.push_back(b);
            }
        }
        return bits;
    }
    void CopyStateFrom(const FdpRecord& other) {
        for (int j = 0; j < zel::kFdpArrayCount; ++j) SetArray(j, other.Array(j));
    }
    // No byte behind the GetSize bytes of the record was written.
    bool TailIntact() const {
        for (const uint8_t* p = at_ + size_; p < mem_.data() + mem_.size(); ++p)
            if (*p != kSentinel) return false;
        return true;
    }

private:
    int32_t len_;
    int32_t size_ = 0;
    std::vector<uint8_t> mem_;
    uint8_t* at_ = nullptr;
    FDPState_32f* state_ = nullptr;
};

inline uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_AAC_FDP_TEST_SUPPORT_H
