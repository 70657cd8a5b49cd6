// Writing and counting the codes of single values and blocks with a VLCEncodeSpec.
//
// The stream is laid out in aligned 32-bit words: a code that ends inside the aligned word in
// which it began leaves the rest of that word set to ones; a code that spills into the next word
// leaves that word's later bits as they were. Only the last code of a call shows this fill: a
// later code overwrites it. Bytes are stored only from the cursor's byte on (see BitWriter), so
// the bytes of the word before the cursor are neither read nor rewritten.
#include <cstdint>

#include "frame/export_impls.h"
#include "vlc/bit_writer.h"
#include "vlc/vlc_encode_spec.h"

namespace zel {
namespace {

// Sum of the code lengths of the values; StatusVLCError when a value has no usable code.
ZelStatus CountCodeBits(const VLCEncodeTables& t, const int16_t* src, int32_t n,
                        uint64_t* pBits) {
    uint64_t bits = 0;
    uint32_t len, code;
    for (int32_t i = 0; i < n; ++i) {
        if (!t.Lookup(src[i], &len, &code)) return StatusVLCError;
        bits += len;
    }
    *pBits = bits;
    return StatusOk;
}

// Writes the codes of n checked values at the cursor and advances it past them.
void WriteCodes(const VLCEncodeTables& t, const int16_t* src, int32_t n, uint8_t** ppBitStream,
                int32_t* pBitOffset) {
    uint8_t* const p = *ppBitStream;
    // Bits from the cursor to the end of its aligned word.
    int32_t avail = 32 - 8 * static_cast<int32_t>(reinterpret_cast<uintptr_t>(p) & 3) - *pBitOffset;
    bool fillWord = false;
    BitWriter w(p, *pBitOffset);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t len = 0, code = 0;
        t.Lookup(src[i], &len, &code);  // checked by the caller
        w.Put(code, static_cast<int32_t>(len));
        fillWord = static_cast<int32_t>(len) < avail;
        avail = fillWord ? avail - static_cast<int32_t>(len) : avail + 32 - static_cast<int32_t>(len);
    }
    uint8_t* endByte = w.Byte();
    int32_t endOffset = w.Offset();
    if (fillWord) w.Put(0xFFFFFFFFu, avail);
    uint8_t* unused;
    int32_t unusedOffset;
    w.Finish(&unused, &unusedOffset);
    *ppBitStream = endByte;
    *pBitOffset = endOffset;
}

// Checks shared by the coders after their argument checks: the byte pointer, then the values.
ZelStatus EncodeChecked(const VLCEncodeTables& t, const int16_t* src, int32_t n,
                        uint8_t** ppBitStream, int32_t* pBitOffset) {
    if (!*ppBitStream) return StatusNullPointer;
    uint64_t bits;
    const ZelStatus st = CountCodeBits(t, src, n, &bits);
    if (st != StatusOk) return st;
    WriteCodes(t, src, n, ppBitStream, pBitOffset);
    return StatusOk;
}

bool BadOffset(int32_t offset) { return offset < 0 || offset > 7; }

ZelStatus VLCEncodeOne(int16_t src, uint8_t** ppBitStream, int32_t* pBitOffset,
                       const VLCEncodeSpec* pSpec) {
    if (!pSpec || !ppBitStream || !pBitOffset) return StatusNullPointer;
    VLCEncodeTables t;
    if (!FindVLCEncodeTables(pSpec, &t)) return StatusVLCError;
    if (BadOffset(*pBitOffset)) return StatusVLCError;
    return EncodeChecked(t, &src, 1, ppBitStream, pBitOffset);
}

ZelStatus VLCEncodeBlock(const int16_t* pSrc, int32_t srcLen, uint8_t** ppBitStream,
                         int32_t* pBitOffset, const VLCEncodeSpec* pSpec) {
    if (!pSrc || !pSpec || !ppBitStream || !pBitOffset) return StatusNullPointer;
    if (srcLen < 1 || BadOffset(*pBitOffset)) return StatusVLCError;
    VLCEncodeTables t;
    if (!FindVLCEncodeTables(pSpec, &t)) return StatusVLCError;
    return EncodeChecked(t, pSrc, srcLen, ppBitStream, pBitOffset);
}

ZelStatus VLCCountBits(const int16_t* pSrc, int32_t srcLen, int32_t* pCount,
                       const VLCEncodeSpec* pSpec) {
    if (!pSrc || !pCount || !pSpec) return StatusNullPointer;
    VLCEncodeTables t;
    if (srcLen < 1 || !FindVLCEncodeTables(pSpec, &t)) return StatusVLCError;
    uint64_t bits;
    const ZelStatus st = CountCodeBits(t, pSrc, srcLen, &bits);
    if (st != StatusOk) return st;
    return StoreBitCount(bits, pCount);
}

}  // namespace

// Both code variants run the same code.
ZEL_SAME_IN_BOTH_VARIANTS(
ZelStatus zelsVLCEncodeOne_16s1u(int16_t src, uint8_t** ppBitStream, int32_t* pBitOffset,
                                 const VLCEncodeSpec* pSpec) {
    return VLCEncodeOne(src, ppBitStream, pBitOffset, pSpec);
}
ZelStatus zelsVLCEncodeBlock_16s1u(const int16_t* pSrc, int32_t srcLen,
                                   uint8_t** ppBitStream, int32_t* pBitOffset,
                                   const VLCEncodeSpec* pSpec) {
    return VLCEncodeBlock(pSrc, srcLen, ppBitStream, pBitOffset, pSpec);
}
ZelStatus zelsVLCCountBits_16s32s(const int16_t* pSrc, int32_t srcLen, int32_t* pCount,
                                  const VLCEncodeSpec* pSpec) {
    return VLCCountBits(pSrc, srcLen, pCount, pSpec);
}
)
}  // namespace zel
