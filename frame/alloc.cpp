/*
 * Turns byte and word counts into zelcore requests, multiplying in 64 bits before the call.
 */
#include "frame/alloc.h"

#include "core/zelcore.h"

namespace zel {

void* AllocBytes(int32_t nBytes) { return nBytes < 1 ? nullptr : zelMalloc(nBytes); }

void* AllocWords32(int32_t n) { return n < 1 ? nullptr : zelMalloc(int64_t{4} * n); }

void FreeBlock(void* block) { zelFree(block); }

}  // namespace zel
