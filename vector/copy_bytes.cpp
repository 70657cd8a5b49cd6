// CopyBytes, the general copy: no loop below 16 bytes, the destination brought to a 16-byte
// boundary, 128-byte blocks, and streaming stores for blocks that would flush the largest cache.
#include "vector/byte_blocks.h"
#include "vector/memory_kernels.h"

namespace zel {

using bytes::u8;

namespace {

constexpr int64_t kCopyLargeBytes = 131072;  // stream only above this

// r (0..15) bytes: 8, then 4, then the last r mod 4 from the highest down.
inline void CopyTail(u8* d, const u8* s, int64_t r) {
    if (r & 8) bytes::CopyPiece<uint64_t>(d, s), d += 8, s += 8;
    if (r & 4) bytes::CopyPiece<uint32_t>(d, s), d += 4, s += 4;
    for (int64_t i = (r & 3) - 1; i >= 0; --i) d[i] = s[i];
}

// Fewer than 128 bytes to an aligned destination: pieces of 64, 32 and 16, then the tail.
inline void CopyShort(u8* d, const u8* s, int64_t left) {
    if (left & 64) bytes::Copy64ToAligned<false>(d, s), d += 64, s += 64;
    if (left & 32) {
        const __m128i a = bytes::LoadU(s), b = bytes::LoadU(s + 16);
        bytes::StoreA(d, a);
        bytes::StoreA(d + 16, b);
        d += 32, s += 32;
    }
    if (left & 16) bytes::StoreA(d, bytes::LoadU(s)), d += 16, s += 16;
    CopyTail(d, s, left & 15);
}

template <bool kSrcAligned>
void CopyBlocks128(u8*& d, const u8*& s, int64_t& left) {
    for (; left >= 128; left -= 128, d += 128, s += 128) {
        bytes::Copy64ToAligned<kSrcAligned>(d, s);
        bytes::Copy64ToAligned<kSrcAligned>(d + 64, s + 64);
    }
}

// Advances d and s together by one piece of sizeof(T) bytes when d has that bit of its address
// set, so that d ends on a 16-byte boundary after the pieces of 1, 2, 4 and 8.
template <typename T>
void AlignPiece(u8*& d, const u8*& s, int64_t& left) {
    if (reinterpret_cast<uintptr_t>(d) & sizeof(T)) {
        bytes::CopyPiece<T>(d, s);
        d += sizeof(T), s += sizeof(T), left -= int64_t(sizeof(T));
    }
}

// The bulk to an aligned destination: 128-byte blocks, then the short pieces.
inline void CopyAligned(u8* d, const u8* s, int64_t left) {
    if (bytes::Offset16(s) == 0) {
        CopyBlocks128<true>(d, s, left);
    } else {
        CopyBlocks128<false>(d, s, left);
    }
    CopyShort(d, s, left);
}

// More than kCopyLargeBytes to an aligned destination: streaming stores when the block would
// flush the largest cache. Kept out of line so the common path needs no cpuid call.
__attribute__((noinline)) void CopyLarge(u8* d, const u8* s, int64_t left, CpuidQuery cpuid) {
    const int64_t cache = DetectCacheSize(cpuid);
    if (cache > 0 && left > cache / 2) {
        for (; left >= 16; left -= 16, d += 16, s += 16) bytes::Stream(d, bytes::LoadU(s));
        _mm_sfence();
        CopyTail(d, s, left);
        return;
    }
    CopyAligned(d, s, left);
}

}  // namespace

namespace detail {

void* CopyBytesWith(const void* src, void* dst, int32_t nBytes, CpuidQuery cpuid) {
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    if (nBytes < 16) {
        CopyTail(d, s, nBytes);
        return dst;
    }
    int64_t left = nBytes;
    if (bytes::Offset16(d) != 0) {
        AlignPiece<uint8_t>(d, s, left);
        AlignPiece<uint16_t>(d, s, left);
        AlignPiece<uint32_t>(d, s, left);
        AlignPiece<uint64_t>(d, s, left);
    }
    if (left > kCopyLargeBytes) {
        CopyLarge(d, s, left, cpuid);
    } else {
        CopyAligned(d, s, left);
    }
    return dst;
}

}  // namespace detail

void* CopyBytes(const void* src, void* dst, int32_t nBytes) {
    return detail::CopyBytesWith(src, dst, nBytes, QueryCpuid);
}

}  // namespace zel
