// Hand-made AAC bit strings for the parser tests: fields written at a chosen start offset, the
// cursor the parsers take, and the bits a call consumed.
#ifndef ZELAC_TESTS_AAC_AAC_BITS_H
#define ZELAC_TESTS_AAC_AAC_BITS_H

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tests/common/test_bit_writer.h"

namespace zeltest {

// (value, width) pairs in stream order; a width of kAlign pads with zeros to a byte boundary.
using AacFields = std::vector<std::pair<uint32_t, int>>;
constexpr int kAlign = -1;

inline void Append(AacFields& f, std::initializer_list<std::pair<uint32_t, int>> more) {
    f.insert(f.end(), more.begin(), more.end());
}

// A stream holding `fields` after `lead` zero bits, then four zero bytes of padding.
class AacBits {
public:
    AacBits(const AacFields& fields, int lead) : lead_(lead) {
        TestBitWriter w(lead);
        for (const auto& [v, n] : fields) {
            if (n == kAlign) {
                while (w.BitCount() % 8 != 0) w.PutBit(0);
            } else {
                w.Put(v, n);
            }
        }
        bits_ = w.BitCount() - lead;
        bytes_ = w.Bytes();
        bytes_.insert(bytes_.end(), 4, 0);
        p_ = bytes_.data();
        offset_ = lead;
    }

    uint8_t** pp() { return &p_; }
    int32_t* off() { return &offset_; }
    // Bits the parser has moved the cursor by.
    int64_t Consumed() const { return (p_ - bytes_.data()) * 8 + offset_ - lead_; }
    int64_t Written() const { return bits_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint8_t* p_ = nullptr;
    int32_t offset_ = 0;
    int lead_ = 0;
    int64_t bits_ = 0;
};

}  // namespace zeltest

#endif  // ZELAC_TESTS_AAC_AAC_BITS_H
