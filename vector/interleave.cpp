// zelsInterleave_16s/_32f and zelsDeinterleave_16s/_32f: argument checks, choice of path,
// misalignment warning.
#include <cstdint>

#include "frame/export_impls.h"
#include "vector/interleave_kernels.h"
#include "vector/unaligned.h"

namespace zel {
namespace {

// Tests the low four address bits: an address ending in 0x8 leaves 8 and fails, one ending in 0x0
// passes.
bool IsAligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Checks shared by the four operations; `channels` is the array of channel pointers.
template <typename T>
ZelStatus CheckLayout(const void* buffer, int32_t nChannels, int32_t len, T* const* channels) {
    // The order decides which status wins when several arguments are bad: a null buffer with
    // nChannels 0 gives StatusNullPointer, not StatusBadChannelCount. The channel array has to be
    // known non-null before the loop below reads it.
    if (buffer == nullptr || channels == nullptr) return StatusNullPointer;
    if (nChannels < 1) return StatusBadChannelCount;
    if (len < 1) return StatusBadSize;
    // Reached only with a valid len, so a bad len is reported ahead of a null channel pointer.
    for (int32_t c = 0; c < nChannels; ++c) {
        if (channels[c] == nullptr) return StatusNullPointer;
    }
    return StatusOk;
}

// The result of a completed copy: the warning when any data pointer is off a 16-byte boundary.
template <typename T>
ZelStatus AlignmentStatus(const void* buffer, int32_t nChannels, T* const* channels) {
    // Runs after the samples are written, so StatusMisalignedData still means a complete result.
    // One pointer off the boundary is enough, whether it is the interleaved buffer or a single
    // channel.
    bool aligned = IsAligned16(buffer);
    for (int32_t c = 0; c < nChannels; ++c) aligned = aligned && IsAligned16(channels[c]);
    return aligned ? StatusOk : StatusMisalignedData;
}

// pDst[c][i] = pSrc[i * nChannels + c], channel after channel.
template <typename T>
void DeinterleaveLoop(const T* pSrc, int32_t nChannels, int32_t len, T* const* pDst) {
    for (int32_t c = 0; c < nChannels; ++c) {
        // The 64-bit i makes the index product 64-bit too: frame 40000 of 65536 channels starts at
        // element 2621440000, beyond int32_t.
        for (int64_t i = 0; i < len; ++i) StoreElem(pDst[c], i, LoadElem(pSrc, i * nChannels + c));
    }
}

// The inverse of DeinterleaveLoop: with 3 channels, channel 1 fills elements 1, 4, 7 and so on of
// pDst.
template <typename T>
void InterleaveLoop(const T* const* pSrc, int32_t nChannels, int32_t len, T* pDst) {
    for (int32_t c = 0; c < nChannels; ++c) {
        for (int64_t i = 0; i < len; ++i) StoreElem(pDst, i * nChannels + c, LoadElem(pSrc[c], i));
    }
}

// Floats go through their bit patterns.
const uint32_t* Bits(const float* p) { return reinterpret_cast<const uint32_t*>(p); }
// Reinterprets the caller's array of channel pointers in place; no pointer is copied or changed,
// only the element type seen through it.
uint32_t* const* Bits(float* const* p) { return reinterpret_cast<uint32_t* const*>(p); }

}  // namespace

ZelStatus zelsDeinterleave_16s(const int16_t* pSrc, int32_t nChannels, int32_t len,
                               int16_t** pDst) {
    const ZelStatus status = CheckLayout(pSrc, nChannels, len, pDst);
    if (status != StatusOk) return status;
    // Only stereo has its own kernel here; a single channel takes the loop, which with nChannels 1
    // is a plain copy.
    if (nChannels == 2) {
        DeinterleaveStereo16sKernel(pSrc, pDst[0], pDst[1], len);
    } else {
        DeinterleaveLoop(pSrc, nChannels, len, pDst);
    }
    return AlignmentStatus(pSrc, nChannels, pDst);
}

ZelStatus zelsDeinterleave_32f(const float* pSrc, int32_t nChannels, int32_t len, float** pDst) {
    const ZelStatus status = CheckLayout(pSrc, nChannels, len, pDst);
    if (status != StatusOk) return status;
    if (nChannels == 2) {
        DeinterleaveStereo32fKernel(pSrc, pDst[0], pDst[1], len);
    } else {
        // Both arguments are cast so that T is deduced as uint32_t on each side and no sample is
        // handled as a float value.
        DeinterleaveLoop(Bits(pSrc), nChannels, len, Bits(pDst));
    }
    return AlignmentStatus(pSrc, nChannels, pDst);
}

ZelStatus zelsInterleave_16s(const int16_t** pSrc, int32_t nChannels, int32_t len, int16_t* pDst) {
    // CheckLayout takes the interleaved buffer first, which is the destination in this direction,
    // and the channel array last.
    const ZelStatus status = CheckLayout(pDst, nChannels, len, pSrc);
    if (status != StatusOk) return status;
    if (nChannels == 2) {
        InterleaveStereo16sKernel(pSrc[0], pSrc[1], pDst, len);
    } else {
        InterleaveLoop(pSrc, nChannels, len, pDst);
    }
    return AlignmentStatus(pDst, nChannels, pSrc);
}

ZelStatus zelsInterleave_32f(const float** pSrc, int32_t nChannels, int32_t len, float* pDst) {
    const ZelStatus status = CheckLayout(pDst, nChannels, len, pSrc);
    if (status != StatusOk) return status;
    if (nChannels == 2) {
        InterleaveStereo32fKernel(pSrc[0], pSrc[1], pDst, len);
    } else {
        // Unlike the 16-bit version, every count other than 2 goes to a kernel, including 1. It
        // takes the float pointers directly because it copies bit patterns itself.
        InterleaveChannels32fKernel(pSrc, nChannels, len, pDst);
    }
    return AlignmentStatus(pDst, nChannels, pSrc);
}

}  // namespace zel
