// The one bit reader of every AAC parser: the shared BitReader at a caller's BitstreamCursor.
//
// The side-information parsers take a BitReader that the export builds from the caller's cursor
// and stores back; AacGetBits and AacByteAlign on a raw cursor serve callers holding only the
// pair. A read of n bits touches exactly the bytes that hold those bits, so a field never reads a
// byte past the one holding its last bit, and nothing before the cursor's byte is read.
#ifndef ZELAC_AAC_AAC_BIT_READER_H
#define ZELAC_AAC_AAC_BIT_READER_H

#include <cstdint>

#include "vlc/bit_reader.h"
#include "zelac.h"

namespace zel {

// The next n bits (1..25) at the reader, first bit most significant.
inline uint32_t AacGetBits(BitReader& br, int32_t n) { return br.Read(n); }

// Moves the reader to the next byte boundary (nothing when it stands on one).
inline void AacByteAlign(BitReader& br) {
    br.Skip(static_cast<uint32_t>((8 - br.BitOffset()) & 7));
}

// The same on a raw cursor (offset 0..7): the next n bits, the cursor advanced past them.
inline uint32_t AacGetBits(uint8_t** ppBitStream, int32_t* pBitOffset, int32_t n) {
    BitReader br(*ppBitStream, *pBitOffset);
    const uint32_t v = br.Read(n);
    br.Store(ppBitStream, pBitOffset);
    return v;
}

inline void AacByteAlign(uint8_t** ppBitStream, int32_t* pBitOffset) {
    if (*pBitOffset != 0) {
        ++*ppBitStream;
        *pBitOffset = 0;
    }
}

// A field value as the records hold it.
inline int32_t AacGetField(BitReader& br, int32_t n) {
    return static_cast<int32_t>(br.Read(n));
}

// count bytes (8-bit fields) into dst.
inline void AacReadBytes(BitReader& br, int32_t count, uint8_t* dst) {
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(br.Read(8));
}

// The cursor check of every export that takes one, after its other null pointers:
// StatusNullPointer for a null cursor or byte pointer, StatusAacBadBitOffset for an offset above
// 7 (compared unsigned).
inline ZelStatus AacCheckCursor(uint8_t* const* ppBitStream, const int32_t* pBitOffset) {
    if (ppBitStream == nullptr || pBitOffset == nullptr || *ppBitStream == nullptr) {
        return StatusNullPointer;
    }
    return static_cast<uint32_t>(*pBitOffset) > 7u ? StatusAacBadBitOffset : StatusOk;
}

}  // namespace zel

#endif  // ZELAC_AAC_AAC_BIT_READER_H
