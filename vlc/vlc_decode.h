// VLC decoders over a decode specification: plain values and unsigned tuples with sign bits.
//
// Cursor: *ppBitStream and *pBitOffset (0..7, bits of the byte already used, from its most
// significant bit). Reads: the plain decoders peek maxLen bits at the start of each code, the
// tuple decoders maxLen + tupleSize bits, and read only the bytes holding those windows; they
// never read a byte before *ppBitStream. So 4 readable bytes past the last byte that holds stream
// bits always suffice. On StatusVLCError (bits that begin no code) the values decoded before the
// bad code are stored and the cursor is left where it was at entry.
#ifndef ZELAC_VLC_VLC_DECODE_H
#define ZELAC_VLC_VLC_DECODE_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// The argument checks of every VLC decoder, in order: null pointers (a null byte pointer
// included), then the bit offset (badOffset), then the record's tag (badTag).
ZelStatus CheckVLCDecodeArgs(uint8_t* const* ppBitStream, const int32_t* pBitOffset,
                             const void* pDst, const void* pSpec, ZelStatus badOffset,
                             ZelStatus badTag);

// count values (none when below 1) from a VLCDecodeSpec.
ZelStatus VLCDecodeValues(uint8_t** ppBitStream, int32_t* pBitOffset, int16_t* pDst,
                          int32_t count, const void* pSpec);

// One tuple (oneTuple) or floor(dstLen / tupleSize) tuples from a VLCDecodeUTupleSpec; a
// specification without a tuple shape gives StatusVLCError.
ZelStatus VLCDecodeTuples(uint8_t** ppBitStream, int32_t* pBitOffset, int16_t* pDst,
                          int32_t dstLen, bool oneTuple, const void* pSpec);

}  // namespace zel

#endif  // ZELAC_VLC_VLC_DECODE_H
