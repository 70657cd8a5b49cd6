// CopyBytesAliasAware: the contract of CopyBytes, with the copy direction chosen from the page
// offsets of aligned source and destination (so that loads do not falsely depend on the stores
// just issued), and large source blocks read into the cache before they are streamed out.
#include <tmmintrin.h>

#include "vector/byte_blocks.h"
#include "vector/memory_kernels.h"

namespace zel {

using bytes::u8;

namespace {

constexpr int64_t kAliasAwareLargeBytes = 1048576;  // stream only from this size on
constexpr int64_t kPrefetchBlock = 262144;          // source bytes touched before streaming them
constexpr int64_t kLine = 64;
constexpr int64_t kPage = 4096;

// Fewer than 64 bytes: pieces of 32, 16, 8 and 4 from the start, then the last r mod 4 bytes
// from the highest down.
void CopyUnder64(u8* d, const u8* s, int64_t r) {
    if (r & 32) bytes::Copy32(d, s), d += 32, s += 32;
    if (r & 16) bytes::Copy16(d, s), d += 16, s += 16;
    if (r & 8) bytes::CopyPiece<uint64_t>(d, s), d += 8, s += 8;
    if (r & 4) bytes::CopyPiece<uint32_t>(d, s), d += 4, s += 4;
    for (int64_t i = (r & 3) - 1; i >= 0; --i) d[i] = s[i];
}

// One load of every 64-byte line, so that the block is in the cache before it is streamed out.
void TouchUp(const u8* s, int64_t n) {
    const volatile u8* v = s;
    for (int64_t i = 0; i < n; i += kLine) (void)v[i];
}

void TouchDown(const u8* s, int64_t n) {
    const volatile u8* v = s;
    for (int64_t i = n - 1; i >= 0; i -= kLine) (void)v[i];
}

void StreamPieces(u8*& d, const u8*& s, int64_t n) {
    for (; n >= 16; n -= 16, d += 16, s += 16) bytes::Stream(d, bytes::LoadU(s));
}

// Aligned destination, streaming: the source in 256 KiB blocks, each touched first.
void CopyStreaming(u8* d, const u8* s, int64_t left) {
    for (; left >= kPrefetchBlock; left -= kPrefetchBlock) {
        TouchUp(s, kPrefetchBlock);
        StreamPieces(d, s, kPrefetchBlock);
    }
    TouchDown(s, left);
    StreamPieces(d, s, left & ~int64_t(15));
    _mm_sfence();
    CopyUnder64(d, s, left & 15);
}

// Both 16-byte aligned: ascending or descending by the distance of their page offsets.
void CopyBothAligned(u8* d, const u8* s, int64_t left) {
    const int64_t dist = int64_t(reinterpret_cast<uintptr_t>(s) % kPage) -
                         int64_t(reinterpret_cast<uintptr_t>(d) % kPage);
    if ((dist >= 1 && dist <= 160) || dist < -3936) {
        for (; left >= 64; left -= 64, d += 64, s += 64) bytes::Copy64ToAligned<true>(d, s);
        bytes::CopyPiecesUp(d, s, left);
        return;
    }
    bytes::CopyPiecesDown(d + left, s + left, left & 63);
    for (int64_t i = (left & ~int64_t(63)) - 64; i >= 0; i -= 64) bytes::Copy64ToAligned<true>(d + i, s + i);
}

void CopyUnalignedSource(u8* d, const u8* s, int64_t left) {
    for (; left >= 64; left -= 64, d += 64, s += 64) bytes::Copy64ToAligned<false>(d, s);
    CopyUnder64(d, s, left);
}

// Source kOff (4, 8 or 12) bytes past a 16-byte boundary: each 64-byte block is shifted out of
// five aligned loads, none of which starts before the source.
template <int kOff>
void CopyShiftedSource(u8* d, const u8* s, int64_t left) {
    bytes::StoreA(d, bytes::LoadU(s));
    d += 16, s += 16, left -= 16;
    for (; left >= 80; left -= 64, d += 64, s += 64) {
        const u8* a = s - kOff;
        const __m128i x0 = bytes::LoadA(a), x1 = bytes::LoadA(a + 16), x2 = bytes::LoadA(a + 32);
        const __m128i x3 = bytes::LoadA(a + 48), x4 = bytes::LoadA(a + 64);
        bytes::StoreA(d, _mm_alignr_epi8(x1, x0, kOff));
        bytes::StoreA(d + 16, _mm_alignr_epi8(x2, x1, kOff));
        bytes::StoreA(d + 32, _mm_alignr_epi8(x3, x2, kOff));
        bytes::StoreA(d + 48, _mm_alignr_epi8(x4, x3, kOff));
    }
    CopyUnalignedSource(d, s, left);
}

}  // namespace

namespace detail {

void* CopyBytesAliasAwareWith(const void* src, void* dst, int32_t nBytes, CpuidQuery cpuid) {
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    int64_t left = nBytes;
    if (left < 64) {
        CopyUnder64(d, s, left);
        return dst;
    }
    if (const uintptr_t off = bytes::Offset16(d)) {
        bytes::Copy16(d, s);
        d += 16 - off, s += 16 - off, left -= int64_t(16 - off);
        if (left < 64) {
            CopyUnder64(d, s, left);
            return dst;
        }
    }
    if (left >= kAliasAwareLargeBytes) {
        const int64_t cache = DetectCacheSize(cpuid);
        if (cache > 0 && left >= cache / 2) {
            CopyStreaming(d, s, left);
            return dst;
        }
    }
    switch (bytes::Offset16(s)) {
        case 0: CopyBothAligned(d, s, left); break;
        case 4: CopyShiftedSource<4>(d, s, left); break;
        case 8: CopyShiftedSource<8>(d, s, left); break;
        case 12: CopyShiftedSource<12>(d, s, left); break;
        default: CopyUnalignedSource(d, s, left); break;
    }
    return dst;
}

}  // namespace detail

void* CopyBytesAliasAware(const void* src, void* dst, int32_t nBytes) {
    return detail::CopyBytesAliasAwareWith(src, dst, nBytes, QueryCpuid);
}

}  // namespace zel
