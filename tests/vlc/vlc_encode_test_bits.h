// Bit-level helpers of the VLC encoder tests: a buffer seen as a string of bits, most
// significant bit of each byte first, and a few code tables built from simple rules.
#ifndef ZELAC_TESTS_VLC_VLC_ENCODE_TEST_BITS_H
#define ZELAC_TESTS_VLC_VLC_ENCODE_TEST_BITS_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zelac.h"

namespace zeltest {

// The low n bits of v as '0'/'1', most significant first.
inline std::string BitString(uint64_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += ((v >> i) & 1) ? '1' : '0';
    return s;
}

// Bits [start, start + count) of buf as '0'/'1'.
inline std::string ReadBits(const uint8_t* buf, int64_t start, int64_t count) {
    std::string s;
    for (int64_t i = start; i < start + count; ++i) s += ((buf[i >> 3] >> (7 - (i & 7))) & 1) ? '1' : '0';
    return s;
}

// Overwrites bits from `start` on with the '0'/'1' string, one bit at a time.
inline void WriteBits(uint8_t* buf, int64_t start, const std::string& bits) {
    for (size_t k = 0; k < bits.size(); ++k) {
        const int64_t i = start + static_cast<int64_t>(k);
        const uint8_t m = static_cast<uint8_t>(0x80u >> (i & 7));
        buf[i >> 3] = bits[k] == '1' ? (buf[i >> 3] | m) : (buf[i >> 3] & ~m);
    }
}

// Bit position of a cursor relative to the start of buf.
inline int64_t BitPos(const uint8_t* buf, const uint8_t* p, int32_t offset) {
    return 8 * (p - buf) + offset;
}

// Deterministic filler bytes for "unchanged" checks.
inline std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return v;
}

// A unary code over `count` values starting at `first`: value first + j is j ones and a zero
// (length j + 1), so lengths run 1..count. Prefix-free; count at most 32.
inline std::vector<VLCCodeEntry> UnaryTable(int32_t first, int32_t count) {
    std::vector<VLCCodeEntry> t;
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t code = static_cast<uint32_t>((uint64_t{1} << (j + 1)) - 2);
        t.push_back(VLCCodeEntry{first + j, static_cast<int32_t>(code), j + 1});
    }
    return t;
}

// n int16 zeros in a fresh anonymous mapping: pages only read stay on the shared zero page, so
// blocks of 2^27 values cost no memory; the last element is writable.
class MappedZeros {
public:
    explicit MappedZeros(size_t n) : bytes_(2 * n) {
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<int16_t*>(p);
    }
    ~MappedZeros() {
        if (data_) munmap(data_, bytes_);
    }
    MappedZeros(const MappedZeros&) = delete;
    MappedZeros& operator=(const MappedZeros&) = delete;
    int16_t* data() const { return data_; }

private:
    size_t bytes_;
    int16_t* data_;
};

}  // namespace zeltest

#endif  // ZELAC_TESTS_VLC_VLC_ENCODE_TEST_BITS_H
