// Records and private steps of the float polyphase filter objects.
//
// Both directions share one record layout, 16-byte aligned inside the caller's GetSize bytes:
// tag @0, ring position @4 (the slot the next call fills), owned flag @8, byte offset of the
// history from the record's start @12 (always 16: a 32-bit offset where a 32-bit layout kept a
// pointer), history @16, 512 floats.
//
// The filter calls trust neither stored word: the history is always the one at @16 (the offset
// field is written by Init and never read), and a position outside 0..15 (foreign memory under a
// valid tag) restarts at 15, as in a fresh record, rather than addressing beyond the history.
#ifndef ZELAC_MP3_POLYPHASE_FLOAT_H
#define ZELAC_MP3_POLYPHASE_FLOAT_H

#include <cstddef>
#include <cstdint>

#include "zelac.h"

namespace zel {

struct PolyphaseRecord32f {
    uint32_t tag;
    int32_t position;
    int32_t owned;
    uint32_t historyOffset;
    float history[512];
};
static_assert(offsetof(PolyphaseRecord32f, position) == 4, "record layout");
static_assert(offsetof(PolyphaseRecord32f, owned) == 8, "record layout");
static_assert(offsetof(PolyphaseRecord32f, historyOffset) == 12, "record layout");
static_assert(offsetof(PolyphaseRecord32f, history) == 16, "record layout");
static_assert(sizeof(PolyphaseRecord32f) == 2064, "record layout");

// Bytes a caller provides for either record: the record and the slack for its alignment.
constexpr int32_t kPolyphaseStateBytes = 2091;
static_assert(sizeof(PolyphaseRecord32f) + 15 <= kPolyphaseStateBytes, "record fits");

// The record of a handle: the first 16-byte boundary at or after it (the handle may be the raw
// memory or the aligned record).
inline PolyphaseRecord32f* RecordOf(void* handle) {
    auto* bytes = static_cast<uint8_t*>(handle);
    return reinterpret_cast<PolyphaseRecord32f*>(bytes +
                                                 ((0 - reinterpret_cast<uintptr_t>(bytes)) & 15));
}

inline float* HistoryOf(PolyphaseRecord32f* rec) { return rec->history; }

// The slot a call fills given the record's position: the position itself, 15 when it lies
// outside 0..15. The next position is (slot + 15) mod 16.
inline int32_t FilledSlot(int32_t position) {
    return static_cast<uint32_t>(position) > 15u ? 15 : position;
}

// S[i] = sum_m in[m] cos((2i + 1) m pi / 2 len) for len 32 by even/odd splitting with the
// factors 1/(2 cos((2k + 1) pi / 2N)) of `factors` (LeeFactorTable layout); `work` holds 32
// floats, 16-byte aligned.
void AnalysisDct32Split(const float* in, float* out, int32_t len, const float* factors,
                        float* work);

// X[n] = sum_k y[k] cos(n (2k + 1) pi / 64), n = 0..31: the bits of LeeDct2<float, 32>(y, x) with
// the single-precision factors. y may have any alignment, x is 16-byte aligned.
void SynthesisMatrix32f(const float* y, float* x);

// One synthesis call after the checks: 32 subband samples into pDst[j mode], j = 0..31.
void SynthesisFilterCore32f(const float* pSrc, float* pDst, float* history, int32_t* pPosition,
                            int32_t mode);

}  // namespace zel

struct AnalysisFilterState_PQMF_MP3_32f : zel::PolyphaseRecord32f {};
struct SynthesisFilterState_PQMF_MP3_32f : zel::PolyphaseRecord32f {};

#endif  // ZELAC_MP3_POLYPHASE_FLOAT_H
