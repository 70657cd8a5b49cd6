// Fixed-point polyphase synthesis: 32 Q24 subband samples of one time slot into 32 PCM samples,
// with the caller's 512-word V buffer and its position.
#include <emmintrin.h>

#include "frame/export_impls.h"
#include "mp3/polyphase_dct.h"
#include "mp3/polyphase_fixed.h"
#include "mp3/polyphase_lanes.h"
#include "mp3/polyphase_vbuffer.h"
#include "mp3/polyphase_windows.h"
#include "mp3/round_under_mode.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

// Adds sign * HighWord(w, c) to a wrapping 32-bit sum.
inline uint32_t Accumulate(uint32_t acc, int32_t sign, int32_t w, int32_t c) {
    const uint32_t t = static_cast<uint32_t>(HighWord(w, c));
    return sign > 0 ? acc + t : acc - t;
}

// The split factors of the lengths 2, 4 and 8 in double, each in both lanes.
struct SmallFactors64 {
    __m128d f[7];
};
SmallFactors64 BuildSmallFactors64() {
    SmallFactors64 t;
    for (int i = 0; i < 7; ++i) t.f[i] = _mm_set1_pd(LeeFactors64f[i]);
    return t;
}
const SmallFactors64 kSmallFactors64 = BuildSmallFactors64();

inline __m128d Swapped(__m128d v) { return _mm_shuffle_pd(v, v, 1); }

// y[k] and y[k + 1] as doubles (exact).
inline __m128d PairOf(const int32_t* y) {
    return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)));
}

// One even/odd split of the 2n values in u (n vectors of two, u[k] paired with u[2n - 1 - k]):
// sum = u + mirror, diff = (u - mirror) * factors[k].
template <int n>
inline void SplitPairs(const __m128d* u, const double* factors, __m128d* sum, __m128d* diff) {
#pragma GCC unroll 8
    for (int i = 0; i < n / 2; ++i) {
        const __m128d mirror = Swapped(u[n - 1 - i]);
        sum[i] = Add(u[i], mirror);
        diff[i] = Mul(Sub(u[i], mirror), _mm_loadu_pd(factors + 2 * i));
    }
}

// The 8-point transforms of p and q (four pairs each) side by side, p in lane 0 and q in lane 1,
// rounded: R(C8(p)) into tp[0..7], R(C8(q)) into tq[0..7].
inline void Rounded8Pair(const __m128d* p, const __m128d* q, int32_t* tp, int32_t* tq) {
    __m128d w[8], o[8];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        w[2 * i] = _mm_unpacklo_pd(p[i], q[i]);
        w[2 * i + 1] = _mm_unpackhi_pd(p[i], q[i]);
    }
    LaneDct8(w, kSmallFactors64.f, o);
#pragma GCC unroll 2
    for (int i = 0; i < 8; i += 4) {
        const __m128i rp =
            RoundUnderMode4(_mm_unpacklo_pd(o[i], o[i + 1]), _mm_unpacklo_pd(o[i + 2], o[i + 3]));
        const __m128i rq =
            RoundUnderMode4(_mm_unpackhi_pd(o[i], o[i + 1]), _mm_unpackhi_pd(o[i + 2], o[i + 3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tp + i), rp);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tq + i), rq);
    }
}

// X[n] = sum_k y[k] cos(n (2k + 1) pi/64), n = 0..31, from the partial transforms.
void Matrix(const int32_t* y, int32_t* x) {
    int32_t t[32];
    SynthesisDct32MP3(y, t);
    for (int q = 0; q < 7; ++q) {
        x[4 * q] = t[q];
        x[4 * q + 2] = WrapAdd32(t[8 + q], t[9 + q]);
        const int32_t d = WrapAdd32(t[24 + q], t[25 + q]);
        x[4 * q + 1] = WrapAdd32(t[16 + q], d);
        x[4 * q + 3] = WrapAdd32(t[17 + q], d);
    }
    x[28] = t[7];
    x[29] = WrapAdd32(t[23], t[31]);
    x[30] = t[15];
    x[31] = t[31];
}

// Slot p gets V[i] = X[16 + i] and V[48 - k] = -X[k]: V[0] at p, V[48] at up + 16 + p/2, and for
// k = 1..15 V[48 - k] at up + 8 + p + 16k, V[16 - k] at lo + 8 + p + 16k. Of these the window of
// this call reads the lower rows as whole vectors, so those words are merged into their vectors.
void Store(const int32_t* x, int32_t* vbuf, int32_t p) {
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(kSlotLaneMask[p & 3]));
    int32_t* upper = vbuf + UpperOfSlot(p) + 8 + p;
    int32_t* lower = vbuf + LowerOfSlot(p) + 8 + (p & ~3);
    vbuf[p] = x[16];
    vbuf[UpperOfSlot(p) + 16 + p / 2] = WrapNeg32(x[0]);
#pragma GCC unroll 15
    for (int k = 1; k < 16; ++k) {
        upper[16 * k] = WrapNeg32(x[k]);
        MergeSlotWord(lower + 16 * k, mask, x[32 - k]);
    }
}

// Per output j = 1..31 and age m, the window coefficient DQ[c] and the sign (0 or -1 as a mask)
// that the truncated product takes: -1 for the stored word -V[n] (n = 17..31) and again for the
// mirror rule. Ages 0..15 at 0..15 and again at 16..31, so that with the newest slot p the slots
// 0..15 of a run find theirs from (16 - p) mod 16 on; negatives[j] counts the negative terms.
struct AgeTerms {
    int32_t coef[32][32];
    int32_t mask[32][32];
    alignas(16) uint32_t negatives[32];  // 0 for outputs 0 and 16
};

AgeTerms BuildAgeTerms() {
    AgeTerms t{};
    const auto& dq = SynthesisWindowQ30MP3;
    for (int32_t j = 1; j < 32; ++j) {
        if (j == 16) continue;
        for (int32_t m = 0; m < 16; ++m) {
            const int32_t i = 32 * m + j;
            const int32_t n = j + 32 * (m & 1);
            const bool negative = (n > 16 && n < 32) != (MirrorSign(i) < 0);
            t.negatives[j] += negative ? 1 : 0;
            for (int32_t copy = 0; copy < 32; copy += 16) {
                t.coef[j][m + copy] = dq[MirrorIndex(i)];
                t.mask[j][m + copy] = negative ? -1 : 0;
            }
        }
    }
    return t;
}

const AgeTerms Terms = BuildAgeTerms();

inline __m128i Load(const int32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One run word vector w (its odd lanes moved down in wOdd, its sign masks in wSign) against four
// coefficients c (at coef, their odd lanes at coef + 1) under the sign masks m:
// (floor(w c / 2^32) xor m) lane by lane, mod 2^32. SSE2 multiplies unsigned: the unsigned high
// word, less c where w < 0 and w where c < 0, is the signed one. With the count of the negative
// terms added, the lane sums of these are the sums of sign * floor(w c / 2^32), since
// -t = (t xor -1) + 1.
inline __m128i SignedTerms(__m128i w, __m128i wOdd, __m128i wSign, const int32_t* coef, __m128i m) {
    const __m128i c = Load(coef);
    const __m128i even = _mm_mul_epu32(w, c);                 // 64-bit products of lanes 0, 2
    const __m128i odd = _mm_mul_epu32(wOdd, Load(coef + 1));  // and of lanes 1, 3
    const __m128i high = _mm_shuffle_epi32(
        _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(even), _mm_castsi128_ps(odd), _MM_SHUFFLE(3, 1, 3, 1))),
        _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i fix =
        _mm_add_epi32(_mm_and_si128(wSign, c), _mm_and_si128(_mm_srai_epi32(c, 31), w));
    return _mm_xor_si128(_mm_sub_epi32(high, fix), m);
}

// For outputs j and 32 - j, which read the same run of 16 slots: lane sums of
// (sign * HighWord(word, coefficient) - [sign < 0]) with each output's coefficients and masks.
inline void WindowRunPair(const int32_t* run, int32_t j, int32_t offset, __m128i* low,
                          __m128i* high) {
    const int32_t *coefL = Terms.coef[j] + offset, *maskL = Terms.mask[j] + offset;
    const int32_t *coefH = Terms.coef[32 - j] + offset, *maskH = Terms.mask[32 - j] + offset;
    __m128i accL = _mm_setzero_si128(), accH = _mm_setzero_si128();
    for (int32_t q = 0; q < 16; q += 4) {
        const __m128i w = Load(run + q);
        const __m128i wOdd = _mm_srli_epi64(w, 32), wSign = _mm_srai_epi32(w, 31);
        accL = _mm_add_epi32(accL, SignedTerms(w, wOdd, wSign, coefL + q, Load(maskL + q)));
        accH = _mm_add_epi32(accH, SignedTerms(w, wOdd, wSign, coefH + q, Load(maskH + q)));
    }
    *low = accL;
    *high = accH;
}

// The wrapping lane sums of a, b, c and d, one per lane, plus the counts of negative terms of
// their outputs (first .. first + 3).
inline __m128i Sums4(__m128i a, __m128i b, __m128i c, __m128i d, int32_t first) {
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
    return _mm_add_epi32(sums, Load(reinterpret_cast<const int32_t*>(Terms.negatives) + first));
}

// PCM first .. first + 3 at stride kMode: (acc + 64) >> 7, saturated to 16 bits. In 32 bits that
// is (acc >> 7) plus bit 6 of acc, which cannot overflow.
template <int32_t kMode>
inline void Pcm4(int16_t* pDst, int32_t first, __m128i acc) {
    const __m128i round = _mm_and_si128(_mm_srli_epi32(acc, 6), _mm_set1_epi32(1));
    const __m128i pcm = _mm_packs_epi32(_mm_add_epi32(_mm_srai_epi32(acc, 7), round), acc);
    if constexpr (kMode == 1) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pDst + first), pcm);
    } else {
        int16_t* d = pDst + 2 * first;
        d[0] = static_cast<int16_t>(_mm_extract_epi16(pcm, 0));
        d[2] = static_cast<int16_t>(_mm_extract_epi16(pcm, 1));
        d[4] = static_cast<int16_t>(_mm_extract_epi16(pcm, 2));
        d[6] = static_cast<int16_t>(_mm_extract_epi16(pcm, 3));
    }
}

// Output 16: V[48] of the odd-aged slots.
uint32_t WindowMiddle(const int32_t* vbuf, int32_t p) {
    const auto& dq = SynthesisWindowQ30MP3;
    const int32_t* run = vbuf + MiddleRunStart(p);
    uint32_t acc = 0;
#pragma GCC unroll 4
    for (int32_t m = 1; m < 8; m += 2)
        acc = Accumulate(acc, 1, run[((p + m) & 15) >> 1], dq[32 * m + 16]);
#pragma GCC unroll 4
    for (int32_t m = 9; m < 16; m += 2)
        acc = Accumulate(acc, -1, run[((p + m) & 15) >> 1], dq[496 - 32 * m]);
    return acc;
}

// Output 0: slots of ages m and 16 - m share coefficient DQ[32m].
uint32_t WindowZero(const int32_t* vbuf, int32_t p) {
    const auto& dq = SynthesisWindowQ30MP3;
    auto v0 = [&](int32_t m) { return vbuf[(p + m) & 15]; };
    uint32_t acc = static_cast<uint32_t>(HighWord(v0(8), dq[256]));
#pragma GCC unroll 7
    for (int32_t m = 1; m < 8; ++m) {
        const int32_t a = (m & 1) ? WrapSub32(v0(16 - m), v0(m)) : WrapAdd32(v0(16 - m), v0(m));
        acc = Accumulate(acc, 1, a, dq[32 * m]);
    }
    return acc;
}

// Runs j = 4g + 1 .. 4g + 4 give outputs 4g + 1 .. 4g + 4 and 28 - 4g .. 31 - 4g; outputs 0 and
// 16 are windowed on their own and enter as single-lane sums.
template <int32_t kMode>
void Window(const int32_t* vbuf, int32_t p, int16_t* pDst) {
    const int32_t offset = (16 - p) & 15;
    const int32_t* runs = vbuf + PairRunStart(p, 16);
    __m128i carry = _mm_cvtsi32_si128(static_cast<int32_t>(WindowZero(vbuf, p)));  // output 4g
    __m128i low[4], high[4];
#pragma GCC unroll 3
    for (int32_t g = 0; g < 3; ++g) {
#pragma GCC unroll 4
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t j = 4 * g + 1 + i;
            WindowRunPair(runs + 16 * (16 - j), j, offset, &low[i], &high[i]);
        }
        Pcm4<kMode>(pDst, 4 * g, Sums4(carry, low[0], low[1], low[2], 4 * g));
        Pcm4<kMode>(pDst, 28 - 4 * g, Sums4(high[3], high[2], high[1], high[0], 28 - 4 * g));
        carry = low[3];
    }
#pragma GCC unroll 3
    for (int32_t i = 0; i < 3; ++i)
        WindowRunPair(runs + 16 * (3 - i), 13 + i, offset, &low[i], &high[i]);
    const __m128i middle = _mm_cvtsi32_si128(static_cast<int32_t>(WindowMiddle(vbuf, p)));
    Pcm4<kMode>(pDst, 12, Sums4(carry, low[0], low[1], low[2], 12));
    Pcm4<kMode>(pDst, 16, Sums4(middle, high[2], high[1], high[0], 16));
}

}  // namespace

// The splits run two values of k at a time and the four 8-point transforms two side by side;
// every value is formed as in the scalar recursion.
void SynthesisDct32MP3(const int32_t* y, int32_t* t) {
    __m128d in[16], g[8], h[8], a[4], b[4], c[4], d[4];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) in[i] = PairOf(y + 2 * i);
    SplitPairs<16>(in, LeeFactors64f.data() + 15, g, h);
    SplitPairs<8>(g, LeeFactors64f.data() + 7, a, b);
    SplitPairs<8>(h, LeeFactors64f.data() + 7, c, d);
    Rounded8Pair(a, b, t, t + 8);
    Rounded8Pair(c, d, t + 16, t + 24);
}

ZelStatus zelsSynthPQMF_MP3_32s16s(const int32_t* pSrc, int16_t* pDst, int32_t* pVBuf,
                                   int32_t* pVPos, int32_t mode) {
    if (pSrc == nullptr || pDst == nullptr || pVBuf == nullptr || pVPos == nullptr)
        return StatusNullPointer;
    if (mode != 1 && mode != 2) return StatusBadArgument;
    if (static_cast<uint32_t>(*pVPos) > 15) return StatusBadArgument;

    const int32_t p = (*pVPos + 15) & 15;
    *pVPos = p;
    int32_t x[32];
    Matrix(pSrc, x);
    Store(x, pVBuf, p);

    if (mode == 1) {
        Window<1>(pVBuf, p, pDst);
    } else {
        Window<2>(pVBuf, p, pDst);
    }
    return StatusOk;
}

}  // namespace zel
