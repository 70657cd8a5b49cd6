// Small load/store helpers shared by the fill, copy and move kernels.
#ifndef ZELAC_VECTOR_BYTE_BLOCKS_H
#define ZELAC_VECTOR_BYTE_BLOCKS_H

#include <emmintrin.h>

#include <cstdint>

#include "vector/unaligned.h"

namespace zel {
namespace bytes {

using u8 = unsigned char;

inline uintptr_t Offset16(const void* p) { return reinterpret_cast<uintptr_t>(p) & 15; }

inline __m128i LoadA(const u8* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i LoadU(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreA(u8* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline void StoreU(u8* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Stream(u8* p, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }

// Copies one piece of sizeof(T) bytes (any alignment).
template <typename T>
inline void CopyPiece(u8* dst, const u8* src) {
    StoreAt<T>(dst, LoadAt<T>(src));
}

// Copies 16 or 32 bytes; everything is loaded before anything is stored.
inline void Copy16(u8* dst, const u8* src) { StoreU(dst, LoadU(src)); }
inline void Copy32(u8* dst, const u8* src) {
    const __m128i a = LoadU(src), b = LoadU(src + 16);
    StoreU(dst, a);
    StoreU(dst + 16, b);
}

// Copies 64 bytes to a 16-byte aligned destination, loading all of them first.
template <bool kSrcAligned>
inline void Copy64ToAligned(u8* dst, const u8* src) {
    const __m128i a = kSrcAligned ? LoadA(src) : LoadU(src);
    const __m128i b = kSrcAligned ? LoadA(src + 16) : LoadU(src + 16);
    const __m128i c = kSrcAligned ? LoadA(src + 32) : LoadU(src + 32);
    const __m128i d = kSrcAligned ? LoadA(src + 48) : LoadU(src + 48);
    StoreA(dst, a);
    StoreA(dst + 16, b);
    StoreA(dst + 32, c);
    StoreA(dst + 48, d);
}

// Pieces of 32, 16, 8, 4, 2 and 1 for the bits of r (< 64), ascending.
inline void CopyPiecesUp(u8* d, const u8* s, int64_t r) {
    if (r & 32) bytes::Copy32(d, s), d += 32, s += 32;
    if (r & 16) bytes::Copy16(d, s), d += 16, s += 16;
    if (r & 8) bytes::CopyPiece<uint64_t>(d, s), d += 8, s += 8;
    if (r & 4) bytes::CopyPiece<uint32_t>(d, s), d += 4, s += 4;
    if (r & 2) bytes::CopyPiece<uint16_t>(d, s), d += 2, s += 2;
    if (r & 1) *d = *s;
}

// Pieces of 1, 2, 4, 8, 16 and 32 for the bits of r (< 64), taken from the ends de and se
// downward.
inline void CopyPiecesDown(u8* de, const u8* se, int64_t r) {
    if (r & 1) de -= 1, se -= 1, *de = *se;
    if (r & 2) de -= 2, se -= 2, bytes::CopyPiece<uint16_t>(de, se);
    if (r & 4) de -= 4, se -= 4, bytes::CopyPiece<uint32_t>(de, se);
    if (r & 8) de -= 8, se -= 8, bytes::CopyPiece<uint64_t>(de, se);
    if (r & 16) de -= 16, se -= 16, bytes::Copy16(de, se);
    if (r & 32) de -= 32, se -= 32, bytes::Copy32(de, se);
}

}  // namespace bytes
}  // namespace zel

#endif  // ZELAC_VECTOR_BYTE_BLOCKS_H
