// PutBitsMP3: one write of the Layer III packers at a bitstream cursor, under the writer's
// clear-later-bits rule (a byte begun at offset 0 is overwritten whole).
#ifndef ZELAC_MP3_PUT_BITS_MP3_H
#define ZELAC_MP3_PUT_BITS_MP3_H

#include <cstdint>

#include "vlc/bit_writer.h"

namespace zel {

// Writes the low nBits (0..31) of value, most significant first, and advances the cursor.
inline void PutBitsMP3(uint8_t** ppStream, int32_t* pBitOffset, uint32_t value, int32_t nBits) {
    if (nBits <= 0) return;
    BitWriterMP3 w(*ppStream, *pBitOffset);
    w.Put(value, nBits);
    w.Finish(ppStream, pBitOffset);
}

}  // namespace zel

#endif  // ZELAC_MP3_PUT_BITS_MP3_H
