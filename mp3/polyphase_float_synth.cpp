// Float polyphase synthesis object: 32 subband samples per call into 32 output samples.
#include <emmintrin.h>
#include <tmmintrin.h>

#include <array>

#include "frame/export_impls.h"
#include "frame/record.h"
#include "mp3/polyphase_float.h"
#include "mp3/polyphase_vbuffer.h"
#include "mp3/polyphase_windows.h"

namespace zel {
namespace {

// Per output j, the window coefficient (with the sign of the symmetry that gives its value from
// the stored word) of each age m, repeated twice: ages 0..15 at 0..15 and again at 16..31. With
// the newest slot s, the coefficients of slots 0..15 in order start at (16 - s) mod 16.
//   j = 0:      age m reads V[0] (even m) or V[32] = -V[0] (odd m) from word q.
//   j = 1..15:  V[j] or V[32 + j], both stored, from the pair run.
//   j = 17..31: V[32 - j'] = -V[j'] (even m) or V[64 - j'] = V[32 + j'] (odd m), j' = 32 - j.
//   j = 16:     only odd ages (V[48]); handled on its own.
using AgeTable = std::array<std::array<float, 32>, 32>;

AgeTable BuildAgeCoefficients() {
    AgeTable t{};
    const auto& d = SynthesisWindow32fMP3;
    for (int j = 0; j < 32; ++j) {
        for (int m = 0; m < 16; ++m) {
            float sign = 1.0f;
            if (j == 0 && (m & 1)) sign = -1.0f;
            if (j > 16 && !(m & 1)) sign = -1.0f;
            const float c = j == 16 ? ((m & 1) ? d[32 * m + 16] : 0.0f) : sign * d[32 * m + j];
            t[j][m] = c;
            t[j][m + 16] = c;
        }
    }
    return t;
}

const AgeTable AgeCoefficients = BuildAgeCoefficients();

// The age table again for aligned loads: AlignedAges[r][j][k] = AgeCoefficients[j][k + r], so that
// the 16 coefficients at ring offset o start at AlignedAges[o mod 4][j] + o - o mod 4, a 16-byte
// boundary.
struct AlignedAgeTable {
    alignas(16) float c[4][32][32];
};

AlignedAgeTable BuildAlignedAges() {
    AlignedAgeTable t{};
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 32; ++j)
            for (int k = 0; k + r < 32; ++k) t.c[r][j][k] = AgeCoefficients[j][k + r];
    return t;
}

const AlignedAgeTable AlignedAges = BuildAlignedAges();

// Output 16 by ring index: MiddleCoefficients[b][k] weighs word k of the V[48] run when the
// oldest-first order of the odd ages starts at word b, that is, D[32m + 16] with
// m = 2 ((k - b) mod 8) + 1.
using MiddleTable = std::array<std::array<float, 8>, 8>;

MiddleTable BuildMiddleCoefficients() {
    MiddleTable t{};
    for (int b = 0; b < 8; ++b)
        for (int k = 0; k < 8; ++k) t[b][k] = AgeCoefficients[16][2 * ((k - b + 8) & 7) + 1];
    return t;
}

const MiddleTable MiddleCoefficients = BuildMiddleCoefficients();

// The four lane sums of run[q] coef[q], q = 0..15: lane l adds the products of q = l, l + 4,
// l + 8, l + 12 in that order. coef is 16-byte aligned.
inline __m128 LaneProducts(const __m128* run, const float* coef) {
    __m128 s = _mm_mul_ps(run[0], _mm_load_ps(coef));
    s = _mm_add_ps(s, _mm_mul_ps(run[1], _mm_load_ps(coef + 4)));
    s = _mm_add_ps(s, _mm_mul_ps(run[2], _mm_load_ps(coef + 8)));
    return _mm_add_ps(s, _mm_mul_ps(run[3], _mm_load_ps(coef + 12)));
}

// Byte shuffles that move lane l of a vector to lane t and clear the other lanes:
// LaneMoves.c[t][l]. The newest word goes into its run vector as one shuffle of the matrixing's
// output vector instead of a scalar load and a broadcast.
struct LaneMoveTable {
    alignas(16) uint8_t c[4][4][16];
};

constexpr LaneMoveTable BuildLaneMoves() {
    LaneMoveTable t{};
    for (int to = 0; to < 4; ++to)
        for (int from = 0; from < 4; ++from)
            for (int b = 0; b < 16; ++b)
                t.c[to][from][b] = b / 4 == to ? static_cast<uint8_t>(4 * from + b % 4) : 0x80;
    return t;
}

constexpr LaneMoveTable LaneMoves = BuildLaneMoves();

// The 16 words of a run at p, 16-byte aligned. Vector kV holds the newest slot: its word (the
// lanes `keep` clears) becomes x[i], written back for later calls and used from the register,
// so the window does not load back the vector it has just stored. moves = LaneMoves.c[s mod 4].
template <int32_t kV>
inline void MergedRun(float* p, __m128 keep, const uint8_t (*moves)[16], const float* x,
                      int32_t i, __m128* run) {
#pragma GCC unroll 4
    for (int32_t k = 0; k < 4; ++k) {
        run[k] = _mm_load_ps(p + 4 * k);
        if (k == kV) {
            const __m128i word = _mm_shuffle_epi8(
                _mm_load_si128(reinterpret_cast<const __m128i*>(x + (i & ~3))),
                _mm_load_si128(reinterpret_cast<const __m128i*>(moves[i & 3])));
            run[k] = _mm_or_ps(_mm_and_ps(run[k], keep), _mm_castsi128_ps(word));
            _mm_store_ps(p + 4 * k, run[k]);
        }
    }
}

// Lane sums of outputs j and 32 - j, which share the run of 16 words at runs + 16 (16 - j),
// whose newest word is x[16 + j]; coefs is row 0 of the age table at the ring offset.
template <int32_t kV>
inline void PairLanes(float* runs, const float* coefs, const float* x, __m128 keep,
                      const uint8_t (*moves)[16], int32_t j, __m128* low, __m128* high) {
    __m128 run[4];
    MergedRun<kV>(runs + 16 * (16 - j), keep, moves, x, 16 + j, run);
    *low = LaneProducts(run, coefs + 32 * j);
    *high = LaneProducts(run, coefs + 32 * (32 - j));
}

// Four outputs at once from their lane sums: lane i is (s0 + s2) + (s1 + s3) of the i-th argument,
// the order in which one vector of lane sums is reduced on its own.
inline __m128 Outputs4(__m128 a, __m128 b, __m128 c, __m128 d) {
    const __m128 ab = _mm_add_ps(_mm_movelh_ps(a, b), _mm_movehl_ps(b, a));  // a0+a2 a1+a3 b0+b2 ..
    const __m128 cd = _mm_add_ps(_mm_movelh_ps(c, d), _mm_movehl_ps(d, c));
    return _mm_add_ps(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0)),
                      _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Outputs first..first + 3 at stride kMode.
template <int32_t kMode>
inline void Put4(float* pDst, int32_t first, __m128 v) {
    if constexpr (kMode == 1) {
        _mm_storeu_ps(pDst + first, v);
    } else {
        float* d = pDst + 2 * first;
        _mm_store_ss(d, v);
        _mm_store_ss(d + 2, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_store_ss(d + 4, _mm_movehl_ps(v, v));
        _mm_store_ss(d + 6, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
    }
}

// Slot s gets V[i] = X[16 + i] and V[48 - k] = -X[k]: V[0] at s, V[48] at up + 16 + s/2, and for
// k = 1..15 V[48 - k] at up + 8 + s + 16k, V[16 - k] at lo + 8 + s + 16k. The window of this call
// reads the V[0] words and the lower rows, so it merges those into their vectors itself; the
// upper words, read from the next call on, are written after the window.
void StoreLater(const float* x, float* history, int32_t s) {
    float* upper = history + UpperOfSlot(s) + 8 + s;
    history[UpperOfSlot(s) + 16 + s / 2] = -x[0];
#pragma GCC unroll 15
    for (int k = 1; k < 16; ++k) upper[16 * k] = -x[k];
}

// Output 16: the odd ages' products, summed oldest-first from zero.
float WindowMiddle(const float* history, int32_t s) {
    const float* run = history + MiddleRunStart(s);
    const int32_t first = ((s + 1) & 15) >> 1;
    const float* coef = MiddleCoefficients[first].data();
    alignas(16) float p[16];
    const __m128 lo = _mm_mul_ps(_mm_load_ps(run), _mm_loadu_ps(coef));
    const __m128 hi = _mm_mul_ps(_mm_load_ps(run + 4), _mm_loadu_ps(coef + 4));
    _mm_store_ps(p, lo);
    _mm_store_ps(p + 4, hi);
    _mm_store_ps(p + 8, lo);
    _mm_store_ps(p + 12, hi);
    float acc = 0.0f;
#pragma GCC unroll 8
    for (int32_t i = 0; i < 8; ++i) acc += p[first + i];
    return acc;
}

// Runs j = 4g + 1 .. 4g + 4 give outputs 4g + 1 .. 4g + 4 and 28 - 4g .. 31 - 4g. Output 0 reads
// the V[0] words; output 16 (a spare high lane of the last group) is windowed on its own. The
// newest slot s lies in vector kV = s / 4 of every run.
template <int32_t kMode, int32_t kV>
void Window(const float* x, float* history, int32_t s, float* pDst) {
    const int32_t offset = (16 - s) & 15;
    const float* coefs = AlignedAges.c[offset & 3][0] + (offset & ~3);
    float* runs = history + LowerOfSlot(s) + 8;
    const __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(kSlotLaneMask[s & 3]));
    const __m128 keep = _mm_castsi128_ps(_mm_xor_si128(lane, _mm_set1_epi32(-1)));
    const uint8_t(*moves)[16] = LaneMoves.c[s & 3];
    __m128 zeroRun[4];
    MergedRun<kV>(history, keep, moves, x, 16, zeroRun);
    __m128 carry = LaneProducts(zeroRun, coefs);  // output 4g
    __m128 low[4], high[4];
#pragma GCC unroll 3
    for (int32_t g = 0; g < 3; ++g) {
#pragma GCC unroll 4
        for (int32_t i = 0; i < 4; ++i)
            PairLanes<kV>(runs, coefs, x, keep, moves, 4 * g + 1 + i, &low[i], &high[i]);
        Put4<kMode>(pDst, 4 * g, Outputs4(carry, low[0], low[1], low[2]));
        Put4<kMode>(pDst, 28 - 4 * g, Outputs4(high[3], high[2], high[1], high[0]));
        carry = low[3];
    }
#pragma GCC unroll 3
    for (int32_t i = 0; i < 3; ++i)
        PairLanes<kV>(runs, coefs, x, keep, moves, 13 + i, &low[i], &high[i]);
    Put4<kMode>(pDst, 12, Outputs4(carry, low[0], low[1], low[2]));
    Put4<kMode>(pDst, 16, Outputs4(_mm_setzero_ps(), high[2], high[1], high[0]));
    pDst[16 * kMode] = WindowMiddle(history, s);
}

// The window with the newest slot's vector index as a constant.
template <int32_t kMode>
void WindowAt(const float* x, float* history, int32_t s, float* pDst) {
    switch (s >> 2) {
        case 0: Window<kMode, 0>(x, history, s, pDst); break;
        case 1: Window<kMode, 1>(x, history, s, pDst); break;
        case 2: Window<kMode, 2>(x, history, s, pDst); break;
        default: Window<kMode, 3>(x, history, s, pDst); break;
    }
}

}  // namespace

void SynthesisFilterCore32f(const float* pSrc, float* pDst, float* history, int32_t* pPosition,
                            int32_t mode) {
    const int32_t s = FilledSlot(*pPosition);
    *pPosition = (s + 15) & 15;
    alignas(16) float x[32];
    SynthesisMatrix32f(pSrc, x);
    if (mode == 1) {
        WindowAt<1>(x, history, s, pDst);
    } else {
        WindowAt<2>(x, history, s, pDst);
    }
    StoreLater(x, history, s);
}

ZelStatus zelsSynthesisFilter_PQMF_MP3_32f(const float* pSrc, float* pDst,
                                           SynthesisFilterState_PQMF_MP3_32f* pState,
                                           int32_t mode) {
    if (pSrc == nullptr || pDst == nullptr || pState == nullptr) return StatusNullPointer;
    if (mode != 1 && mode != 2) return StatusBadArgument;
    auto* rec = RecordOf(pState);
    if (!TagIs(rec, kTagSynthesisFilterState_PQMF_MP3_32f)) return StatusTagMismatch;
    SynthesisFilterCore32f(pSrc, pDst, HistoryOf(rec), &rec->position, mode);
    return StatusOk;
}

}  // namespace zel
