// ZeroBytes, FillBytes and Fill32: a few overlapping stores below 16 bytes, a short head to a
// 16-byte boundary, aligned 64-byte blocks, and streaming stores for blocks that would flush the
// largest cache.
#include "vector/byte_blocks.h"
#include "vector/memory_kernels.h"

namespace zel {

using bytes::u8;

namespace {

constexpr int64_t kFillLargeBytes = 524288;      // ZeroBytes/FillBytes: stream only above this
constexpr int32_t kFill32LargeElements = 262144;  // Fill32: stream only above this

// Fills the r (0..15) bytes at p with the byte pattern: two overlapping stores for 4..15 bytes.
inline void FillTail(u8* p, int64_t r, uint64_t pattern) {
    if (r >= 8) {
        if (r > 8) StoreAt<uint64_t>(p, pattern);
        StoreAt<uint64_t>(p + r - 8, pattern);
    } else if (r >= 4) {
        if (r > 4) StoreAt<uint32_t>(p, uint32_t(pattern));
        StoreAt<uint32_t>(p + r - 4, uint32_t(pattern));
    } else {
        for (int64_t i = 0; i < r; ++i) p[i] = u8(pattern);
    }
}

// Up to three aligned 16-byte stores, then the tail: the last 1..63 bytes at an aligned p.
inline void FillShort(u8* p, int64_t left, __m128i pattern) {
    for (; left >= 16; left -= 16, p += 16) bytes::StoreA(p, pattern);
    FillTail(p, left, uint64_t(_mm_cvtsi128_si64(pattern)));
}

inline void FillBlocks64(u8*& p, int64_t& left, __m128i pattern) {
    for (; left >= 64; left -= 64, p += 64) {
        bytes::StoreA(p, pattern);
        bytes::StoreA(p + 16, pattern);
        bytes::StoreA(p + 32, pattern);
        bytes::StoreA(p + 48, pattern);
    }
}

// More than kFillLargeBytes at an aligned p: streaming stores when the block would flush the
// largest cache. Kept out of line so the common path needs no cpuid call.
__attribute__((noinline)) void FillLarge(u8* p, int64_t left, __m128i pattern, CpuidQuery cpuid) {
    const int64_t cache = DetectCacheSize(cpuid);
    if (cache > 0 && left >= cache) {
        for (; left >= 16; left -= 16, p += 16) bytes::Stream(p, pattern);
        _mm_sfence();
        FillTail(p, left, uint64_t(_mm_cvtsi128_si64(pattern)));
        return;
    }
    FillBlocks64(p, left, pattern);
    FillShort(p, left, pattern);
}

void* FillPattern(u8 byte, void* dst, int32_t nBytes, CpuidQuery cpuid) {
    u8* p = static_cast<u8*>(dst);
    const uint64_t pattern8 = 0x0101010101010101ull * byte;
    if (nBytes < 16) {
        FillTail(p, nBytes, pattern8);
        return dst;
    }
    int64_t left = nBytes;
    if (const uintptr_t off = bytes::Offset16(p)) {
        const uintptr_t k = 16 - off;
        if (k & 1) *p++ = byte;
        if (k & 2) StoreAt<uint16_t>(p, uint16_t(pattern8)), p += 2;
        if (k & 4) StoreAt<uint32_t>(p, uint32_t(pattern8)), p += 4;
        if (k & 8) StoreAt<uint64_t>(p, pattern8), p += 8;
        left -= int64_t(k);
        if (left == 0) return dst;
    }
    const __m128i pattern = _mm_set1_epi8(char(byte));
    if (left > kFillLargeBytes) {
        FillLarge(p, left, pattern, cpuid);
        return dst;
    }
    FillBlocks64(p, left, pattern);
    FillShort(p, left, pattern);
    return dst;
}

// The last 0, 4, 8 or 12 bytes of a Fill32 run, at a 4-byte aligned p.
void Fill32Tail(u8* p, int64_t left, uint64_t pattern) {
    if (left >= 8) {
        StoreAt<uint64_t>(p, pattern);
        if (left > 8) StoreAt<uint64_t>(p + left - 8, pattern);
    } else if (left == 4) {
        StoreAt<uint32_t>(p, uint32_t(pattern));
    }
}

// Aligned 64-byte blocks, 16-byte stores, then the tail, from an aligned p.
void Fill32Blocks(u8* p, int64_t left, __m128i pattern) {
    FillBlocks64(p, left, pattern);
    for (; left >= 16; left -= 16, p += 16) bytes::StoreA(p, pattern);
    Fill32Tail(p, left, uint64_t(_mm_cvtsi128_si64(pattern)));
}

// count elements at a 4-byte aligned p, count <= kFill32LargeElements.
void Fill32Moderate(u8* p, int32_t count, uint32_t value) {
    const uint64_t pattern8 = uint64_t(value) * 0x100000001ull;
    const int64_t total = 4 * int64_t(count);
    if (total < 16) {
        if (count == 1) StoreAt<uint32_t>(p, value);
        if (count >= 2) StoreAt<uint64_t>(p, pattern8);
        if (count == 3) StoreAt<uint64_t>(p + 4, pattern8);
        return;
    }
    const __m128i pattern = _mm_set1_epi32(int32_t(value));
    bytes::StoreU(p, pattern);
    const int64_t step = 16 - int64_t(bytes::Offset16(p));  // to the first boundary above p
    Fill32Blocks(p + step, total - step, pattern);
}

// count > kFill32LargeElements at a 4-byte aligned p.
void Fill32Large(u8* p, int32_t count, uint32_t value, CpuidQuery cpuid) {
    int64_t left = count;
    for (; bytes::Offset16(p) != 0; --left, p += 4) StoreAt<uint32_t>(p, value);
    const __m128i pattern = _mm_set1_epi32(int32_t(value));
    const int64_t cache = DetectCacheSize(cpuid);
    if (cache > 0 && left > cache / 4) {
        for (; left >= 4; left -= 4, p += 16) bytes::Stream(p, pattern);
        _mm_sfence();
        Fill32Tail(p, 4 * left, uint64_t(value) * 0x100000001ull);
        return;
    }
    Fill32Blocks(p, 4 * left, pattern);
}

}  // namespace

namespace detail {

void* ZeroBytesWith(void* dst, int32_t nBytes, CpuidQuery cpuid) { return FillPattern(0, dst, nBytes, cpuid); }

void* FillBytesWith(uint32_t value, void* dst, int32_t nBytes, CpuidQuery cpuid) {
    return FillPattern(u8(value), dst, nBytes, cpuid);
}

void* Fill32With(uint32_t value, void* dst, int32_t count, CpuidQuery cpuid) {
    u8* p = static_cast<u8*>(dst);
    const uintptr_t off4 = reinterpret_cast<uintptr_t>(p) & 3;
    if (off4 & 1) {  // odd address: element by element
        for (int64_t i = 0; i < count; ++i) StoreAt<uint32_t>(p + 4 * i, value);
        return dst;
    }
    if (off4 == 2) {
        // The first and last elements cover the odd halves; the rest starts on a 4-byte boundary
        // with the pattern's halves swapped.
        StoreAt<uint32_t>(p, value);
        StoreAt<uint32_t>(p + 4 * (int64_t(count) - 1), value);
        if (count == 1) return dst;
        p += 2;
        --count;
        value = (value >> 16) | (value << 16);
    }
    if (count <= kFill32LargeElements) {
        Fill32Moderate(p, count, value);
    } else {
        Fill32Large(p, count, value, cpuid);
    }
    return dst;
}

}  // namespace detail

void* ZeroBytes(void* dst, int32_t nBytes) { return detail::ZeroBytesWith(dst, nBytes, QueryCpuid); }
void* FillBytes(uint32_t value, void* dst, int32_t nBytes) {
    return detail::FillBytesWith(value, dst, nBytes, QueryCpuid);
}
void* Fill32(uint32_t value, void* dst, int32_t count) { return detail::Fill32With(value, dst, count, QueryCpuid); }

}  // namespace zel
