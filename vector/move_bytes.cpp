// MoveBytes: a copy for any overlap. It runs from the end down when the destination lies above the
// source and from the start up otherwise, and loads every piece completely before storing it, so
// no piece reads bytes that an earlier piece has written. It never streams.
#include "vector/byte_blocks.h"
#include "vector/memory_kernels.h"

namespace zel {

using bytes::u8;

namespace {

template <typename T>
void HeadPieceUp(u8*& d, const u8*& s, int64_t& left) {
    if (reinterpret_cast<uintptr_t>(d) & sizeof(T)) {
        bytes::CopyPiece<T>(d, s);
        d += sizeof(T), s += sizeof(T), left -= int64_t(sizeof(T));
    }
}

// de and se point one past the ends; the piece ends at de.
template <typename T>
void HeadPieceDown(u8*& de, const u8*& se, int64_t& left) {
    if (reinterpret_cast<uintptr_t>(de) & sizeof(T)) {
        de -= sizeof(T), se -= sizeof(T), left -= int64_t(sizeof(T));
        bytes::CopyPiece<T>(de, se);
    }
}

// 32 bytes to an aligned destination, both halves loaded before either is stored.
template <bool kSrcAligned>
void Move32ToAligned(u8* d, const u8* s) {
    const __m128i a = kSrcAligned ? bytes::LoadA(s) : bytes::LoadU(s);
    const __m128i b = kSrcAligned ? bytes::LoadA(s + 16) : bytes::LoadU(s + 16);
    bytes::StoreA(d, a);
    bytes::StoreA(d + 16, b);
}

template <bool kSrcAligned>
void BulkUp(u8*& d, const u8*& s, int64_t& left) {
    for (; left >= 32; left -= 32, d += 32, s += 32) Move32ToAligned<kSrcAligned>(d, s);
}

template <bool kSrcAligned>
void BulkDown(u8*& de, const u8*& se, int64_t& left) {
    for (; left >= 32; left -= 32) de -= 32, se -= 32, Move32ToAligned<kSrcAligned>(de, se);
}

void MoveUp(u8* d, const u8* s, int64_t left) {
    if (left < 64) return bytes::CopyPiecesUp(d, s, left);
    if (bytes::Offset16(d) == 0 && bytes::Offset16(s) == 0) {
        for (; left >= 64; left -= 64, d += 64, s += 64) bytes::Copy64ToAligned<true>(d, s);
        return bytes::CopyPiecesUp(d, s, left);
    }
    HeadPieceUp<uint8_t>(d, s, left);
    HeadPieceUp<uint16_t>(d, s, left);
    HeadPieceUp<uint32_t>(d, s, left);
    HeadPieceUp<uint64_t>(d, s, left);
    if (bytes::Offset16(s) == 0) {
        BulkUp<true>(d, s, left);
    } else {
        BulkUp<false>(d, s, left);
    }
    bytes::CopyPiecesUp(d, s, left);
}

void MoveDown(u8* d, const u8* s, int64_t left) {
    u8* de = d + left;
    const u8* se = s + left;
    if (left < 64) return bytes::CopyPiecesDown(de, se, left);
    if (bytes::Offset16(d) == 0 && bytes::Offset16(s) == 0) {
        bytes::CopyPiecesDown(de, se, left & 63);
        for (int64_t i = (left & ~int64_t(63)) - 64; i >= 0; i -= 64) bytes::Copy64ToAligned<true>(d + i, s + i);
        return;
    }
    HeadPieceDown<uint8_t>(de, se, left);
    HeadPieceDown<uint16_t>(de, se, left);
    HeadPieceDown<uint32_t>(de, se, left);
    HeadPieceDown<uint64_t>(de, se, left);
    if (bytes::Offset16(se) == 0) {
        BulkDown<true>(de, se, left);
    } else {
        BulkDown<false>(de, se, left);
    }
    bytes::CopyPiecesDown(de, se, left);
}

}  // namespace

void MoveBytes(const void* src, void* dst, int32_t nBytes) {
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    if (s == d || nBytes <= 0) return;
    if (reinterpret_cast<uintptr_t>(s) < reinterpret_cast<uintptr_t>(d)) {
        MoveDown(d, s, nBytes);
    } else {
        MoveUp(d, s, nBytes);
    }
}

}  // namespace zel
