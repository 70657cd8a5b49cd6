// Plain and tuple VLC decoding: the table walk at each code, sign bits after tuple codes.
#include "vlc/vlc_decode.h"

#include "vlc/bit_reader.h"
#include "vlc/vlc_decode_spec.h"
#include "vlc/vlc_table_walk.h"

namespace zel {

// Decodes variable-length codes into 16-bit values through the lookup table stored behind a
// specification. Both decoders pass the same argument checks, then walk the table with a local bit
// reader: peek a fixed window, look up the code at its top, skip just the bits used. The caller's
// cursor is written back after the last code has decoded, so an early error return leaves it
// untouched.
ZelStatus CheckVLCDecodeArgs(uint8_t* const* ppBitStream, const int32_t* pBitOffset,
                             const void* pDst, const void* pSpec, ZelStatus badOffset,
                             ZelStatus badTag) {
    if (!ppBitStream || !pBitOffset || !pDst || !pSpec || !*ppBitStream) {
        return StatusNullPointer;
    }
    if (*pBitOffset < 0 || *pBitOffset > 7) return badOffset;
    if (!TagIs(VLCRecordAt(pSpec), kTagVLCDecodeSpec)) return badTag;
    return StatusOk;
}

ZelStatus VLCDecodeValues(uint8_t** ppBitStream, int32_t* pBitOffset, int16_t* pDst,
                          int32_t count, const void* pSpec) {
    ZelStatus s = CheckVLCDecodeArgs(ppBitStream, pBitOffset, pDst, pSpec, StatusVLCError,
                                     StatusVLCError);
    // Tested after the arguments, so a bad pointer, offset or tag is reported even when no values
    // are asked for.
    if (s != StatusOk || count < 1) return s;
    const VLCDecodeRecord* r = VLCRecordAt(pSpec);
    // Each peek takes the longest code length, since the length of the next code is known only
    // after the lookup; a shorter code leaves the surplus bits for the next peek.
    const int32_t window = r->maxLen;
    return WithVLCTable(r, [&](auto table) -> ZelStatus {
        BitReader br(*ppBitStream, *pBitOffset);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t leaf;
            int32_t used;
            if (!table.Lookup(br.Peek(window), window, &leaf, &used)) return StatusVLCError;
            br.Skip(static_cast<uint32_t>(used));
            pDst[i] = LowHalf(static_cast<uint32_t>(table.Value(leaf)));
        }
        br.Store(ppBitStream, pBitOffset);
        return StatusOk;
    });
}

ZelStatus VLCDecodeTuples(uint8_t** ppBitStream, int32_t* pBitOffset, int16_t* pDst,
                          int32_t dstLen, bool oneTuple, const void* pSpec) {
    ZelStatus s = CheckVLCDecodeArgs(ppBitStream, pBitOffset, pDst, pSpec, StatusVLCError,
                                     StatusVLCError);
    if (s != StatusOk) return s;
    const auto* r = reinterpret_cast<const VLCDecodeTupleRecord*>(VLCRecordAt(pSpec));
    const int32_t size = r->tupleSize;
    const int32_t elemBits = r->elementBits;
    const int32_t tupleBits = r->tupleBits;
    // A plain specification holds a tuple size of 0 and stops here, before the division below.
    if (size < 1) return StatusVLCError;
    // Leftover elements are not written: dstLen 7 with size 2 gives 3 tuples and 6 values.
    const int32_t tuples = oneTuple ? 1 : dstLen / size;
    if (tuples < 1) return StatusOk;
    // The code and its sign bits lie in one window; the builder keeps it within 32 bits.
    const int32_t window = r->base.maxLen + size;
    return WithVLCTable(&r->base, [&](auto table) -> ZelStatus {
        BitReader br(*ppBitStream, *pBitOffset);
        int16_t* out = pDst;
        for (int32_t t = 0; t < tuples; ++t) {
            const uint32_t x = br.Peek(window);
            uint32_t leaf;
            int32_t used;
            if (!table.Lookup(x, window, &leaf, &used)) return StatusVLCError;
            const uint32_t fields = table.Fields(leaf);
            int32_t rest = window - used;  // window bits after the code and the signs so far
            for (int32_t j = 0; j < size; ++j) {
                // The first element sits in the highest bits: with two 4-bit elements, fields 0x30
                // shifts by 4 to give 3, then by 0 to give 0.
                const uint32_t m = (fields >> (tupleBits - elemBits * (j + 1))) & LowMask(elemBits);
                bool negative = false;
                // A zero element has no sign bit in the stream, so rest moves for nonzero ones
                // only.
                if (m != 0) negative = ((x >> --rest) & 1u) != 0;
                *out++ = LowHalf(negative ? 0u - m : m);
            }
            // Code and signs are skipped together: window 10, a 5-bit code and one nonzero element
            // leave rest at 4, so 6 bits go.
            br.Skip(static_cast<uint32_t>(window - rest));
        }
        br.Store(ppBitStream, pBitOffset);
        return StatusOk;
    });
}

}  // namespace zel
