// Layout of the frequency-domain prediction record FDPState_32f, built at the caller's pointer
// (any address): a 64-byte header of 32-bit fields, then six arrays of len floats, array j at
// byte 64 + j A, A = 4 len rounded up to 64. The header holds the arrays' byte offsets from the
// record's start where the record of a 32-bit process holds pointers. Every field and float is
// read and written without alignment assumptions.
#ifndef ZELAC_AAC_FDP_RECORD_H
#define ZELAC_AAC_FDP_RECORD_H

#include <cstddef>
#include <cstdint>

#include "frame/record.h"
#include "vector/unaligned.h"

namespace zel {

// The six per-line arrays in their order.
enum FdpArray { kFdpCor0, kFdpCor1, kFdpVar0, kFdpVar1, kFdpR0, kFdpR1, kFdpArrayCount };

struct FdpHeader {
    uint32_t arrayOffset[kFdpArrayCount];
    int32_t len;
    uint32_t tag;
    uint32_t ownsMemory;
    uint32_t reserved[7];
};
static_assert(offsetof(FdpHeader, len) == 24, "len in the seventh word");
static_assert(offsetof(FdpHeader, tag) == 28, "tag in the eighth word");
static_assert(offsetof(FdpHeader, ownsMemory) == 32, "owns-memory flag in the ninth word");
static_assert(sizeof(FdpHeader) == 64, "64-byte header");

constexpr size_t kFdpTagOffset = offsetof(FdpHeader, tag);
constexpr int64_t kFdpHeaderBytes = 64;

// Bytes of one array and of the whole block (6 A + 128: the header and 64 bytes of slack), in
// 64 bits so that no len overflows.
constexpr int64_t FdpArrayBytes(int64_t len) { return RoundUp(4 * len, 64); }
constexpr int64_t FdpRecordBytes(int64_t len) { return kFdpArrayCount * FdpArrayBytes(len) + 128; }

inline FdpHeader ReadFdpHeader(const void* record) { return LoadAt<FdpHeader>(record); }
inline void WriteFdpHeader(void* record, const FdpHeader& h) { StoreAt(record, h); }

// The record's arrays as byte addresses.
struct FdpArrays {
    unsigned char* at[kFdpArrayCount];
    int32_t len;
};
inline FdpArrays FdpArraysOf(void* record) {
    const FdpHeader h = ReadFdpHeader(record);
    FdpArrays a;
    for (int j = 0; j < kFdpArrayCount; ++j) a.at[j] = static_cast<unsigned char*>(record) + h.arrayOffset[j];
    a.len = h.len;
    return a;
}

inline float LoadFloat(const unsigned char* p, int64_t i) { return LoadAt<float>(p + 4 * i); }
inline void StoreFloat(unsigned char* p, int64_t i, float v) { StoreAt(p + 4 * i, v); }

}  // namespace zel

#endif  // ZELAC_AAC_FDP_RECORD_H
