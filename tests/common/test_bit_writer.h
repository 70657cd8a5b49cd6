// A plain MSB-first bit writer for building test streams, one bit at a time.
#ifndef ZELAC_TESTS_COMMON_TEST_BIT_WRITER_H
#define ZELAC_TESTS_COMMON_TEST_BIT_WRITER_H

#include <cstdint>
#include <vector>

namespace zeltest {

// Bit i of a byte string, most significant first.
inline int BitAt(const uint8_t* p, int64_t i) { return (p[i >> 3] >> (7 - (i & 7))) & 1; }

class TestBitWriter {
public:
    // Starts with `leadBits` zero bits already in the first byte (a stream at a bit offset).
    explicit TestBitWriter(int leadBits = 0) {
        for (int i = 0; i < leadBits; ++i) PutBit(0);
    }

    // The low nBits (0..32) of value, most significant first.
    void Put(uint32_t value, int nBits) {
        for (int i = nBits - 1; i >= 0; --i) PutBit((value >> i) & 1u);
    }

    void PutBit(uint32_t bit) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bits_ % 8));
        ++bits_;
    }

    // Bits written so far (the lead bits included).
    int64_t BitCount() const { return bits_; }

    // Whole bytes: the last one is zero-padded.
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int64_t bits_ = 0;
};

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_TEST_BIT_WRITER_H
