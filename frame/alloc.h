// The library's only road to memory: blocks from zelcore, 64-byte aligned.
#ifndef ZELAC_FRAME_ALLOC_H
#define ZELAC_FRAME_ALLOC_H

#include <cstdint>

namespace zel {

// nBytes below 1 gives null without asking zelcore; otherwise zelMalloc's block or null.
void* AllocBytes(int32_t nBytes);

// n 32-bit words (4n bytes, computed without overflow); n below 1 gives null.
void* AllocWords32(int32_t n);

// Returns a block from AllocBytes or AllocWords32 to zelcore.
void FreeBlock(void* block);

}  // namespace zel

#endif  // ZELAC_FRAME_ALLOC_H
