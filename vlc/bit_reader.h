// MSB-first bit reader over a caller's byte stream, shared by the VLC, AAC and Layer III readers.
//
// Cursor: a byte pointer and a bit offset 0..7 (bits of that byte already used, counted from its
// most significant bit). Bits are read most significant first.
//
// What it reads (the padding rule):
// - never a byte before the byte pointer it was constructed with;
// - Peek(n) loads only the bytes that hold the n bits at the cursor, each byte once; Skip loads
//   nothing except the byte it lands inside (that byte holds skipped bits, so it is stream data).
// So a caller must keep readable the bytes holding every window it peeks. A reader whose windows
// of at most 32 bits all start inside the data reads at most 4 bytes past the data's last byte.
// - PeekWord(n), for decoders of many short codes, refills a word at once instead: the four bytes
//   from the cursor's byte, whatever n (at most 25). It reads at most 3 bytes past the cursor's
//   byte, so a window that starts inside the data reads at most 3 bytes past the data's last byte.
//
// Bulk mode, for hot decoding loops that know where their data may end (the Layer III Huffman
// budget; PeekWord serves readers that know no end): FillBefore(end) loads whole bytes before
// `end` (eight at a time while eight remain) until at least 56 bits are loaded or `end` is
// reached; PeekFilled and SkipFilled then work on the loaded bits alone. It never reads at or
// past `end`. Past the loaded bits PeekFilled sees the stream's next bits or, past `end`, zeros;
// a caller uses only loaded ones. Peek, Skip and Read stay usable in between.
#ifndef ZELAC_VLC_BIT_READER_H
#define ZELAC_VLC_BIT_READER_H

#include <cstdint>
#include <cstring>

namespace zel {

class BitReader {
public:
    // bitOffset must be 0..7; the caller checks it before constructing.
    BitReader(const uint8_t* bytes, int32_t bitOffset) : next_(bytes) {
        if (bitOffset > 0) LoadPartialByte(bitOffset);
    }

    // The next n bits (0..32) as an unsigned number, first bit most significant.
    uint32_t Peek(int32_t n) {
        while (avail_ < n) {
            acc_ |= uint64_t{*next_++} << (56 - avail_);
            avail_ += 8;
        }
        return static_cast<uint32_t>((acc_ >> 32) >> (32 - n));
    }

    // Peek(n) for n in 0..25; when fewer than n bits are loaded it reloads from the cursor's byte
    // the four bytes p[0..3] at once (25 to 32 bits past the cursor).
    uint32_t PeekWord(int32_t n) {
        if (avail_ < n) LoadWord();
        return static_cast<uint32_t>((acc_ >> 32) >> (32 - n));
    }

    // Advances the cursor by n >= 0 bits.
    void Skip(uint32_t n) {
        if (n <= static_cast<uint32_t>(avail_)) {
            acc_ <<= n;
            avail_ -= static_cast<int32_t>(n);
            return;
        }
        n -= static_cast<uint32_t>(avail_);
        acc_ = 0;
        avail_ = 0;
        next_ += n >> 3;
        if ((n & 7) != 0) LoadPartialByte(static_cast<int32_t>(n & 7));
    }

    // Peek(n) then Skip(n).
    uint32_t Read(int32_t n) {
        const uint32_t v = Peek(n);
        Skip(static_cast<uint32_t>(n));
        return v;
    }

    // Loads bytes before `end` until at least 56 bits are loaded or next byte is `end`.
    void FillBefore(const uint8_t* end) {
        if (end - next_ >= 8) {
            uint64_t w;
            std::memcpy(&w, next_, 8);
            // Bits of the eighth byte may land below the loaded ones: they are the stream's own
            // next bits, so the byte's later load (an OR at the same place) leaves them as they are.
            acc_ |= __builtin_bswap64(w) >> avail_;
            next_ += (63 - avail_) >> 3;
            avail_ |= 56;
            return;
        }
        while (avail_ <= 56 && next_ < end) {
            acc_ |= uint64_t{*next_++} << (56 - avail_);
            avail_ += 8;
        }
    }

    // The next n bits (1..32) of the accumulator, first bit most significant (see above for those
    // past the loaded ones).
    uint32_t PeekFilled(int32_t n) const { return static_cast<uint32_t>(acc_ >> (64 - n)); }

    // Advances the cursor by n bits, at most the loaded ones.
    void SkipFilled(uint32_t n) {
        acc_ <<= n;
        avail_ -= static_cast<int32_t>(n);
    }

    // The bits from origin's first bit to the cursor (origin at or before the first byte read).
    int64_t BitsFrom(const uint8_t* origin) const { return (next_ - origin) * int64_t{8} - avail_; }

    // The cursor: the byte holding the next unread bit and the bits of it already used.
    const uint8_t* BytePointer() const { return next_ - (avail_ + 7) / 8; }
    int32_t BitOffset() const { return (8 - avail_ % 8) % 8; }

    // Writes the cursor back to the caller's pair.
    void Store(uint8_t** ppBytes, int32_t* pBitOffset) const {
        *ppBytes = const_cast<uint8_t*>(BytePointer());
        *pBitOffset = BitOffset();
    }

private:
    // Loads the four bytes from the cursor's byte, its used bits dropped.
    void LoadWord() {
        const uint8_t* p = BytePointer();
        const int32_t used = BitOffset();
        uint32_t word;
        std::memcpy(&word, p, sizeof word);
        acc_ = uint64_t{__builtin_bswap32(word)} << (32 + used);
        avail_ = 32 - used;
        next_ = p + 4;
    }

    // Loads the byte at next_ with its first `used` bits (1..7) already consumed.
    void LoadPartialByte(int32_t used) {
        acc_ = uint64_t{static_cast<uint8_t>(*next_++ << used)} << 56;
        avail_ = 8 - used;
    }

    const uint8_t* next_;  // first byte not yet loaded
    uint64_t acc_ = 0;     // loaded, unread bits, left-aligned (bit 63 is the next bit)
    int32_t avail_ = 0;    // number of those bits: 0..39 with Peek alone, up to 63 after FillBefore
};

}  // namespace zel

#endif  // ZELAC_VLC_BIT_READER_H
