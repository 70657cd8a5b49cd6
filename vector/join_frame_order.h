// S frames of N channels of converted samples, from channel order to frame order.
//
// The samples of a step are converted row by row (four per conversion) and packed to 16 bits in
// channel order; byte shuffles then gather each 16-byte output register of the frame-ordered
// result from the packed registers that hold its samples. The shuffle masks follow from the
// two layouts and are computed at compile time.
#ifndef ZELAC_VECTOR_JOIN_FRAME_ORDER_H
#define ZELAC_VECTOR_JOIN_FRAME_ORDER_H

#include <tmmintrin.h>

#include <cstdint>
#include <utility>

#include "vector/join_kernels.h"

namespace zel {

// Packed layout: for S == 8, register c holds frames 0..7 of channel c; for S == 4, register k
// holds frames 0..3 of channel 2k in its low half and of channel 2k + 1 in its high half (the
// high half of the last register repeats the last channel when N is odd). Frame-ordered output:
// sample (f, c) is 16-bit element f * N + c; the last output register is half used when
// S * N is not a multiple of 8.
template <int N, int S>
struct FrameOrder {
    static_assert(S == 4 || S == 8, "steps of 4 or 8 frames");
    static constexpr int kInputs = S == 8 ? N : (N + 1) / 2;
    static constexpr int kOutputs = (S * N + 7) / 8;
    static constexpr int kBytes = 2 * S * N;

    // Byte of packed register k that lands in byte b of output register j, or -1.
    static constexpr int SourceByte(int j, int k, int b) {
        const int element = 8 * j + b / 2;
        if (element >= S * N) return -1;
        const int f = element / N;
        const int c = element % N;
        const int reg = S == 8 ? c : c / 2;
        const int lane = S == 8 ? f : (c % 2) * 4 + f;
        return reg == k ? 2 * lane + b % 2 : -1;
    }

    static constexpr bool Uses(int j, int k) {
        for (int b = 0; b < 16; ++b) {
            if (SourceByte(j, k, b) >= 0) return true;
        }
        return false;
    }
};

template <int N, int S>
struct FrameOrderMasks {
    alignas(16) int8_t bytes[FrameOrder<N, S>::kOutputs][FrameOrder<N, S>::kInputs][16];

    constexpr FrameOrderMasks() : bytes{} {
        for (int j = 0; j < FrameOrder<N, S>::kOutputs; ++j) {
            for (int k = 0; k < FrameOrder<N, S>::kInputs; ++k) {
                for (int b = 0; b < 16; ++b) {
                    const int source = FrameOrder<N, S>::SourceByte(j, k, b);
                    bytes[j][k][b] = int8_t(source < 0 ? -128 : source);  // -128 clears the byte
                }
            }
        }
    }
};

template <int N, int S>
inline constexpr FrameOrderMasks<N, S> kFrameOrderMasks{};

template <int N, int S, int J, int K>
inline __m128i GatherFrom(__m128i acc, const __m128i* packed) {
    if constexpr (FrameOrder<N, S>::Uses(J, K)) {
        const __m128i mask =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kFrameOrderMasks<N, S>.bytes[J][K]));
        return _mm_or_si128(acc, _mm_shuffle_epi8(packed[K], mask));
    } else {
        return acc;
    }
}

template <int N, int S, int J, int... K>
inline __m128i GatherOutput(const __m128i* packed, std::integer_sequence<int, K...>) {
    __m128i acc = _mm_setzero_si128();
    ((acc = GatherFrom<N, S, J, K>(acc, packed)), ...);
    return acc;
}

template <int N, int S, int... J>
inline void GatherOutputs(const __m128i* packed, __m128i* out, std::integer_sequence<int, J...>) {
    using Inputs = std::make_integer_sequence<int, FrameOrder<N, S>::kInputs>;
    ((out[J] = GatherOutput<N, S, J>(packed, Inputs{})), ...);
}

template <bool kAligned>
inline __m128 LoadRow(const float* p) {
    if constexpr (kAligned) {
        return _mm_load_ps(p);
    } else {
        return _mm_loadu_ps(p);
    }
}

// Converts frames i .. i + S - 1 of the N rows and stores them in frame order at `out`.
// kAlignedLoads: every rows[c] + i is 16-byte aligned; kAlignedStores: so is out.
template <int N, int S, bool kAlignedLoads, bool kAlignedStores>
inline void JoinFrames(const float* const* rows, int64_t i, int16_t* out) {
    using Order = FrameOrder<N, S>;
    __m128i packed[Order::kInputs];
    if constexpr (S == 8) {
        for (int c = 0; c < N; ++c) {
            packed[c] = _mm_packs_epi32(JoinLanes(LoadRow<kAlignedLoads>(rows[c] + i)),
                                        JoinLanes(LoadRow<kAlignedLoads>(rows[c] + i + 4)));
        }
    } else {
        for (int k = 0; k < Order::kInputs; ++k) {
            const __m128i low = JoinLanes(LoadRow<kAlignedLoads>(rows[2 * k] + i));
            const __m128i high =
                2 * k + 1 < N ? JoinLanes(LoadRow<kAlignedLoads>(rows[2 * k + 1] + i)) : low;
            packed[k] = _mm_packs_epi32(low, high);
        }
    }
    __m128i frames[Order::kOutputs];
    GatherOutputs<N, S>(packed, frames, std::make_integer_sequence<int, Order::kOutputs>{});
    __m128i* dst = reinterpret_cast<__m128i*>(out);
    for (int j = 0; j < Order::kBytes / 16; ++j) {
        if constexpr (kAlignedStores) {
            _mm_store_si128(dst + j, frames[j]);
        } else {
            _mm_storeu_si128(dst + j, frames[j]);
        }
    }
    if constexpr (Order::kBytes % 16 != 0) {
        _mm_storel_epi64(dst + Order::kBytes / 16, frames[Order::kOutputs - 1]);
    }
}

}  // namespace zel

#endif  // ZELAC_VECTOR_JOIN_FRAME_ORDER_H
