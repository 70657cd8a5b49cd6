// Q14 table, headroom rule and the fold/pre-rotation and post-rotation of the 16-bit MDCT.
//
// The rotations work on four points at a time with 16x16-bit multiply-adds (pmaddwd): each
// product pair C x1 + C x2 or S x3 - S x4 is one lane, so the folded sums never need 17 bits.
#include <emmintrin.h>
#include <tmmintrin.h>

#include "transform/mdct16.h"
#include "transform/mdct_twiddle.h"

namespace zel {
namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Lanes (x[desc - 2j], x[asc + 2j]) for j = 0 .. 3, as four int16 pairs.
inline __m128i PairDescAsc(const int16_t* x, int32_t desc, int32_t asc) {
    const __m128i d = _mm_shuffle_epi32(Load(x + desc - 7), 0x1B);  // x[desc - 2j] in the high halves
    return _mm_or_si128(_mm_srli_epi32(d, 16), _mm_slli_epi32(Load(x + asc), 16));
}

// Twiddles of points k .. k + 3 from the (S, C) table: each value in both halves of its lane.
struct Twiddles4 {
    __m128i ss, cc;
};
inline Twiddles4 LoadTwiddles(const int16_t* table, int32_t k) {
    const __m128i t = Load(table + 2 * k);  // S0 C0 S1 C1 ...
    return {_mm_or_si128(_mm_slli_epi32(t, 16), _mm_and_si128(t, _mm_set1_epi32(0xFFFF))),
            _mm_or_si128(_mm_srli_epi32(t, 16), _mm_andnot_si128(_mm_set1_epi32(0xFFFF), t))};
}

// z = (C a + S b, C b - S a) rounded by the shift, for folded a = signsA . pa and b = signsB . pb
// (pa, pb the lane pairs, signs +1 or -1 per half).
inline void Rotate4(const Twiddles4& w, __m128i pa, __m128i pb, __m128i signsA, __m128i signsB, __m128i round,
                    __m128i shift, int16_t* z) {
    const __m128i ca = _mm_sign_epi16(w.cc, signsA), sa = _mm_sign_epi16(w.ss, signsA);
    const __m128i cb = _mm_sign_epi16(w.cc, signsB), sb = _mm_sign_epi16(w.ss, signsB);
    __m128i re = _mm_add_epi32(_mm_madd_epi16(pa, ca), _mm_madd_epi16(pb, sb));
    __m128i im = _mm_sub_epi32(_mm_madd_epi16(pb, cb), _mm_madd_epi16(pa, sa));
    re = _mm_sra_epi32(_mm_add_epi32(re, round), shift);
    im = _mm_sra_epi32(_mm_add_epi32(im, round), shift);
    Store(z, _mm_packs_epi32(_mm_unpacklo_epi32(re, im), _mm_unpackhi_epi32(re, im)));
}

inline __m128i Signs(int16_t first, int16_t second) {
    return _mm_setr_epi16(first, second, first, second, first, second, first, second);
}

}  // namespace

void BuildMdct16Table(int32_t n, int16_t* table) {
    for (int32_t k = 0; k < n / 4; ++k) {
        double s, c;
        MdctTwiddleSinCos(k, n, &s, &c);
        // Both are positive: truncating the sum rounds halves up.
        table[2 * k] = static_cast<int16_t>(16384.0 * s + 0.5);
        table[2 * k + 1] = static_cast<int16_t>(16384.0 * c + 0.5);
    }
}

int32_t Mdct16Headroom(int32_t m) {
    int32_t s = 0;
    while ((m << (s + 1)) <= 46336) ++s;
    return s;
}

// z_k = (a + ib) e^(-i theta_k) 2^(s-2), each part rounded with halves up, where
//   k < N/8:  a = -x[3N/4 - 1 - 2k] - x[3N/4 + 2k],  b = x[N/4 - 1 - 2k] - x[N/4 + 2k];
//   k >= N/8: a = x[2k - N/4] - x[3N/4 - 1 - 2k],    b = -x[N/4 + 2k] - x[5N/4 - 1 - 2k].
// With the headroom rule |C a + S b| stays below 2^31 and each part within the int16 range.
void Mdct16FoldPreRotate(const int16_t* x, int16_t* z, int32_t n, const int16_t* table, int32_t s) {
    const __m128i shift = _mm_cvtsi32_si128(16 - s), round = _mm_set1_epi32(int32_t{1} << (15 - s));
    const int32_t q = n / 4, h = 3 * n / 4;
    const __m128i minusMinus = Signs(-1, -1), plusMinus = Signs(1, -1), minusPlus = Signs(-1, 1);
    for (int32_t k = 0; k < n / 8; k += 4) {
        const Twiddles4 w = LoadTwiddles(table, k);
        Rotate4(w, PairDescAsc(x, h - 1 - 2 * k, h + 2 * k), PairDescAsc(x, q - 1 - 2 * k, q + 2 * k),
                minusMinus, plusMinus, round, shift, z + 2 * k);
    }
    for (int32_t k = n / 8; k < n / 4; k += 4) {
        const Twiddles4 w = LoadTwiddles(table, k);
        Rotate4(w, PairDescAsc(x, h - 1 - 2 * k, 2 * k - q), PairDescAsc(x, 5 * q - 1 - 2 * k, q + 2 * k),
                minusPlus, minusMinus, round, shift, z + 2 * k);
    }
}

// Y[2k] = C P + S Q, Y[N/2 - 1 - 2k] = S P - C Q for Z_k = (P, Q); exact, |Y| < 2^30. Points
// k .. k + 3 and their mirrors M - 4 - k .. M - 1 - k fill Y[2k .. 2k + 7] and the eight
// values ending at Y[N/2 - 1 - 2k].
void Mdct16PostRotate(const int16_t* z, int32_t* y, int32_t n, const int16_t* table) {
    const int32_t m = n / 4;
    const __m128i plusMinus = Signs(1, -1);
    auto rotate = [&](int32_t k, __m128i* front, __m128i* back) {
        const __m128i t = Load(table + 2 * k);                                       // S C
        const __m128i cs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, 0xB1), 0xB1);  // C S
        const __m128i zk = Load(z + 2 * k);
        *front = _mm_madd_epi16(zk, cs);  // C P + S Q
        *back =
            _mm_shuffle_epi32(_mm_madd_epi16(zk, _mm_sign_epi16(t, plusMinus)), 0x1B);  // S P - C Q, reversed
    };
    for (int32_t k = 0; k < m / 2; k += 4) {
        __m128i frontF, backF, frontG, backG;
        rotate(k, &frontF, &backF);
        rotate(m - 4 - k, &frontG, &backG);
        Store(y + 2 * k, _mm_unpacklo_epi32(frontF, backG));
        Store(y + 2 * k + 4, _mm_unpackhi_epi32(frontF, backG));
        Store(y + n / 2 - 8 - 2 * k, _mm_unpacklo_epi32(frontG, backF));
        Store(y + n / 2 - 4 - 2 * k, _mm_unpackhi_epi32(frontG, backF));
    }
}

}  // namespace zel
