// Most-significant-bit-first writer over a bitstream cursor (byte pointer + bit offset 0..7,
// the offset counting the bits of the current byte already used, from its top bit).
//
// Two byte rules:
// - ByteRule::kKeepLaterBits (BitWriter): the writer changes exactly the bits it is given: the
//   bits of the first byte before the offset and every bit after the last one written keep their
//   values.
// - ByteRule::kClearLaterBits (BitWriterMP3, the Layer III packers): a byte that the writer
//   begins at offset 0 is overwritten whole, so the bits after the last one written become 0;
//   into a byte begun at an offset above 0 the new bits are ORed (its first bits are kept and its
//   remaining bits are expected to be 0, as they are in a byte this rule began). A packer thus
//   needs no cleared output buffer.
// Under both rules no byte before the cursor's byte and no byte after the one holding the last
// written bit is read or stored; a writer given no bits stores nothing (at offset 0 it reads
// nothing either, so its cursor may stand right past the caller's data). Whole bytes of new bits
// are stored four at a time.
#ifndef ZELAC_VLC_BIT_WRITER_H
#define ZELAC_VLC_BIT_WRITER_H

#include <cstdint>
#include <cstring>

namespace zel {

// The low n bits set, n in 0..32.
inline uint32_t LowBitMask32(int32_t n) {
    return static_cast<uint32_t>((uint64_t{1} << n) - 1);
}

enum class ByteRule { kKeepLaterBits, kClearLaterBits };

template <ByteRule kRule>
class BasicBitWriter {
public:
    // Starts at the cursor (byte, offset); offset must be 0..7 and byte writable.
    BasicBitWriter(uint8_t* byte, int32_t offset)
        : out_(byte), first_(byte), startOffset_(offset), pending_(offset) {
        if (offset > 0) {
            acc_ = byte[0] >> (8 - offset);
            if (kRule == ByteRule::kClearLaterBits)
                firstTail_ = static_cast<uint8_t>(byte[0] & (0xFFu >> offset));
        }
    }

    // Appends the low n bits of bits (n in 0..32), most significant first.
    void Put(uint32_t bits, int32_t n) {
        acc_ = (acc_ << n) | (bits & LowBitMask32(n));
        pending_ += n;
        if (pending_ >= 32) {
            pending_ -= 32;
            const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(acc_ >> pending_));
            std::memcpy(out_, &word, 4);
            out_ += 4;
        }
    }

    // The cursor right after the last bit put.
    uint8_t* Byte() const { return out_ + (pending_ >> 3); }
    int32_t Offset() const { return pending_ & 7; }

    // Stores the bits not stored yet (the last partly written byte merged by the byte rule)
    // and gives the cursor after the last bit put.
    void Finish(uint8_t** ppByte, int32_t* pOffset) {
        const int32_t whole = pending_ >> 3;
        const int32_t rest = pending_ & 7;
        *ppByte = out_ + whole;
        *pOffset = rest;
        if (out_ == first_ && pending_ == startOffset_) return;  // no bit put: no byte stored
        for (int32_t i = 0; i < whole; ++i)
            out_[i] = static_cast<uint8_t>(acc_ >> (pending_ - 8 * (i + 1)));
        if (rest > 0) {
            const uint8_t keep = static_cast<uint8_t>(0xFFu >> rest);
            const uint8_t fresh = static_cast<uint8_t>(acc_ << (8 - rest));
            const uint8_t later = kRule == ByteRule::kKeepLaterBits ? out_[whole] & keep : 0;
            out_[whole] = static_cast<uint8_t>((fresh & ~keep) | later);
        }
        // The byte begun at an offset takes the new bits ORed into what it held.
        if (kRule == ByteRule::kClearLaterBits) first_[0] |= firstTail_;
    }

private:
    uint8_t* out_;       // where the first pending bit goes, at its byte's top bit
    uint8_t* first_;     // the cursor's byte at the start
    int32_t startOffset_;    // the cursor's offset at the start
    uint8_t firstTail_ = 0;  // kClearLaterBits: the first byte's old bits from the offset on
    uint64_t acc_ = 0;   // the pending bits in its low `pending_` bits (higher bits are stale)
    int32_t pending_;    // bits put but not stored yet, 0..31 between calls
};

using BitWriter = BasicBitWriter<ByteRule::kKeepLaterBits>;
using BitWriterMP3 = BasicBitWriter<ByteRule::kClearLaterBits>;

// One write at a cursor: the low n bits (0..32) of bits, most significant first.
inline void PutBitsExact(uint8_t** ppByte, int32_t* pOffset, uint32_t bits, int32_t n) {
    BitWriter w(*ppByte, *pOffset);
    w.Put(bits, n);
    w.Finish(ppByte, pOffset);
}

}  // namespace zel

#endif  // ZELAC_VLC_BIT_WRITER_H
