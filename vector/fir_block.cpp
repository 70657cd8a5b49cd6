/*
 * Filters a stream of equal-length blocks, treating each element position as its own channel with
 * shared taps. Allocation builds a record and a zeroed history. Each filter call advances the ring
 * position, lets one pass apply the newest and oldest taps while the new block replaces the
 * oldest, then adds the inner taps into the output one slot at a time. Freeing checks the same tag
 * that allocation wrote.
 */
#include "vector/fir_block.h"

#include <xmmintrin.h>

#include "frame/alloc.h"
#include "frame/export_impls.h"
#include "frame/record.h"
#include "vector/loop_bounds.h"
#include "vector/memory_ops.h"
#include "vector/unaligned.h"

namespace zel {

namespace {

// First pass over the oldest slot: dst = (oldest * tapOldest) + (src * tapNewest), and the new
// block replaces the oldest. Each src element is read before dst at the same index is written,
// so dst may equal src.
void OuterTapsPass(const float* src, float* dst, float* oldest, int32_t len, float tapNewest,
                   float tapOldest) {
    const __m128 tn = _mm_set1_ps(tapNewest);
    const __m128 to = _mm_set1_ps(tapOldest);
    int32_t i = 0;
    for (; BlockFits(i, 4, len); i += 4) {
        const __m128 x = _mm_loadu_ps(src + i);
        // Slots can use aligned loads and stores because paddedLen is a multiple of 4 floats; src
        // and dst may sit at any address.
        const __m128 acc = _mm_add_ps(_mm_mul_ps(_mm_load_ps(oldest + i), to), _mm_mul_ps(x, tn));
        _mm_store_ps(oldest + i, x);
        _mm_storeu_ps(dst + i, acc);
    }
    for (; i < len; ++i) {
        const float x = LoadElem(src, i);
        const float acc = oldest[i] * tapOldest + x * tapNewest;
        oldest[i] = x;
        StoreElem(dst, i, acc);
    }
}

// One inner tap: dst = (slot * tap) + dst.
void InnerTapPass(const float* slot, float* dst, int32_t len, float tap) {
    const __m128 t = _mm_set1_ps(tap);
    int32_t i = 0;
    for (; BlockFits(i, 4, len); i += 4) {
        _mm_storeu_ps(dst + i, _mm_add_ps(_mm_mul_ps(_mm_load_ps(slot + i), t), _mm_loadu_ps(dst + i)));
    }
    for (; i < len; ++i) StoreElem(dst, i, slot[i] * tap + LoadElem(dst, i));
}

// With order 1 the output depends on no earlier block, so the history and position stay untouched.
void SingleTap(const float* src, float* dst, int32_t len, float tap) {
    const __m128 t = _mm_set1_ps(tap);
    int32_t i = 0;
    for (; BlockFits(i, 4, len); i += 4)
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_loadu_ps(src + i), t));
    for (; i < len; ++i) StoreElem(dst, i, LoadElem(src, i) * tap);
}

// Filtering and freeing both test this before they use any other field of the record.
bool HasFIRTag(const FIRBlockState_32f* state) {
    return TagIs(state, kTagFIRBlockState_32f, kFIRBlockTagOffset);
}

}  // namespace

ZelStatus zelsFIRBlockInitAlloc_32f(FIRBlockState_32f** ppState, int32_t order, int32_t len) {
    if (!ppState) return StatusNullPointer;
    if (order < 1 || len < 1) return StatusBadFirParameter;
    // Sizes must fit the record's 16-bit fields and the history a signed 32-bit byte count.
    if (order > INT16_MAX || len > INT16_MAX) return StatusBadFirParameter;
    const int16_t paddedLen = FIRBlockPaddedLength(len);
    const int64_t historyFloats = int64_t{order} * paddedLen;
    // For example, order 32767 with len 32764 needs 1073577988 floats, above the limit of
    // 536870911.
    if (historyFloats > kFIRBlockMaxHistory) return StatusBadFirParameter;

    auto* state = static_cast<FIRBlockState_32f*>(AllocBytes(sizeof(FIRBlockState_32f)));
    if (!state) return StatusNoMemory;
    state->order = static_cast<int16_t>(order);
    state->len = static_cast<int16_t>(len);
    state->paddedLen = paddedLen;
    SetTagAt(state, kTagFIRBlockState_32f, kFIRBlockTagOffset);
    // A wrapped paddedLen makes the request negative: no memory, as for any failed request.
    auto* history = static_cast<float*>(AllocWords32(static_cast<int32_t>(historyFloats)));
    // The record is released here, and *ppState is written only after both allocations succeed, so
    // a failed call leaves the caller's pointer unchanged.
    if (!history) {
        FreeBlock(state);
        return StatusNoMemory;
    }
    // Zeros stand in for the order - 1 blocks before the first call.
    ZeroVector8(history, static_cast<int32_t>(historyFloats * 4));
    state->history = history;
    state->position = 0;
    *ppState = state;
    return StatusOk;
}

ZelStatus zelsFIRBlockOne_32f(const float* pSrc, float* pDst, FIRBlockState_32f* pState,
                              const float* pTaps) {
    if (!pSrc || !pDst || !pState || !pTaps) return StatusNullPointer;
    if (!HasFIRTag(pState)) return StatusTagMismatch;
    const int32_t order = pState->order;
    const int32_t len = pState->len;
    const int32_t position = pState->position;
    if (len < 1 || order < 1) return StatusBadFirParameter;
    if (position < 0 || position >= order) return StatusBadFirParameter;

    if (order == 1) {
        SingleTap(pSrc, pDst, len, LoadElem(pTaps, 0));
    } else {
        const int32_t ring = order - 1;
        const int64_t stride = pState->paddedLen;
        // The slot after the newest holds the oldest block, from order - 1 calls ago, which is the
        // one the last tap needs.
        const int32_t p = (position + 1) % ring;
        OuterTapsPass(pSrc, pDst, pState->history + p * stride, len, LoadElem(pTaps, 0),
                      LoadElem(pTaps, order - 1));
        pState->position = static_cast<int16_t>(p);
        // These passes read only history and dst, never pSrc, so they still work when the first
        // pass has overwritten the input in place.
        for (int32_t k = 1; k <= order - 2; ++k) {
            // Slot s holds the block from k calls ago. C++ remainders keep the dividend's sign,
            // hence the added ring: with order 4 and p = 1, k = 1 gives slot 0, and k = 2 gives
            // -1, then slot 2.
            const int32_t s = ((p - k) % ring + ring) % ring;
            InnerTapPass(pState->history + s * stride, pDst, len, LoadElem(pTaps, k));
        }
    }
    // Misalignment is reported only after the output is complete and the history has advanced, so
    // a caller must not repeat the call on this status.
    const bool aligned = IsAligned16(pSrc) && IsAligned16(pDst) && IsAligned16(pTaps);
    return aligned ? StatusOk : StatusMisalignedData;
}

ZelStatus zelsFIRBlockFree_32f(FIRBlockState_32f* pState) {
    if (!pState) return StatusNullPointer;
    if (!HasFIRTag(pState)) return StatusTagMismatch;
    // The history goes first because its pointer is stored in the record.
    FreeBlock(pState->history);
    FreeBlock(pState);
    return StatusOk;
}

}  // namespace zel
