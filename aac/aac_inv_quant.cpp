// Inverse quantisation x^(4/3) 2^(e/4) in fixed point: table lookups for magnitudes up to 128, a
// normalised polynomial above, one fractional gain and a final shift for the scale. A band takes
// magnitudes below 16, four at a time, from a row of results per scale.
#include "aac/aac_inv_quant.h"

#include <emmintrin.h>
#include <tmmintrin.h>

#include "aac/aac_inv_quant_tables.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

constexpr uint32_t kMaxQuant = 8191;

// y / 2^n, 0 for n above 31 (y >= 0).
int32_t ShiftDown(int32_t y, int32_t n) { return n > 31 ? 0 : y >> n; }

// |x|^(4/3) in Q(31 - 4 - shift) for a = 129..8191: t and its shift k.
void PowerOfLarge(int32_t a, int32_t* t, int32_t* k) {
    int32_t m = a << 17, s = 0;
    if (m < (1 << 27)) {
        m = a << 21;
        s = 4;
    }
    if (m < (1 << 29)) {
        m <<= 2;
        s += 2;
    }
    if (m < (1 << 30)) {
        m <<= 1;
        s += 1;
    }
    int32_t v = InvQuantPowCoef[0];
    for (int32_t i = 1; i < 7; ++i) v = WrapAdd32(HighWord(v, m), InvQuantPowCoef[i]);
    const int32_t p = WrapShl32(WrapAdd32(HighWord(v, m), InvQuantPowCoef[7]), 4);
    *t = WrapShl32(HighWord(p, InvQuantOctaveGain[s]), 1);
    *k = InvQuantOctaveShift[s] - 4;
}

// The magnitude a (1..8191) at the scale q, r = 4q - e.
int32_t Dequantise(int32_t a, int32_t q, int32_t r) {
    if (a < 16) return AacInvQuantSmallMagnitude(a, q, r);
    int32_t t, k;
    if (a <= 128) {
        t = kAacInvQuant.mid[a];
        k = a < 64 ? 19 : 17;
    } else {
        PowerOfLarge(a, &t, &k);
    }
    const int32_t y = HighWord(InvQuantFracGain[r], t);
    const int32_t d = k - q;
    if (d > 0) return ShiftDown(y, d);
    if (d <= -32) return y != 0 ? 0x7FFFFFFF : 0;
    return WrapShl32(y, -d);
}

// Arithmetic v / 2^n, the sign alone for n of 32 or more.
int32_t ShiftRightArith(int32_t v, int32_t n) { return n > 31 ? (v < 0 ? -1 : 0) : v >> n; }
// v x 2^n in 32 bits, 0 for n of 32 or more.
int32_t ShiftLeftWrap(int32_t v, int32_t n) { return n > 31 ? 0 : WrapShl32(v, n); }

// The entries of a row for four magnitudes a (each 0..15) by byte-plane shuffles: for plane k
// each lane's control holds a in byte k and 0x80 (select zero) in its other bytes.
__m128i LookupSmall(const AacInvQuantSmallRow& row, __m128i a) {
    static constexpr uint32_t kOthersZero[4] = {0x80808000u, 0x80800080u, 0x80008080u, 0x00808080u};
    __m128i out = _mm_setzero_si128();
    for (int32_t k = 0; k < 4; ++k) {
        const __m128i plane = _mm_load_si128(reinterpret_cast<const __m128i*>(row.plane[k]));
        const __m128i control = _mm_or_si128(_mm_slli_epi32(a, 8 * k),
                                             _mm_set1_epi32(static_cast<int32_t>(kOthersZero[k])));
        out = _mm_or_si128(out, _mm_shuffle_epi8(plane, control));
    }
    return out;
}

// The one value at i; false for a magnitude above 8191.
inline bool DequantiseAt(int32_t* x, int32_t i, const AacInvQuantSmallRow& small, int32_t q, int32_t r) {
    const int32_t v = x[i];
    const uint32_t a = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    if (a < 16) {
        x[i] = v < 0 ? WrapNeg32(small.y[a]) : small.y[a];
        return true;
    }
    if (a > kMaxQuant) return false;
    const int32_t y = Dequantise(static_cast<int32_t>(a), q, r);
    x[i] = v < 0 ? WrapNeg32(y) : y;
    return true;
}

}  // namespace

int32_t AacDequantiseMagnitude(int32_t a, int32_t e) {
    const int32_t q = (e + 3) >> 2;
    return Dequantise(a, q, 4 * q - e);
}

ZelStatus AacInvQuantBand(int32_t* x, int32_t n, int32_t e) {
    const int32_t q = (e + 3) >> 2;
    const int32_t r = 4 * q - e;
    const AacInvQuantSmallRow& small = AacInvQuantSmallRowAt(q, r);
    const __m128i fifteen = _mm_set1_epi32(15);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const __m128i a = _mm_abs_epi32(v);  // 2^31 for INT32_MIN: compares as negative
        const __m128i large = _mm_or_si128(_mm_cmpgt_epi32(a, fifteen), _mm_srai_epi32(a, 31));
        if (_mm_movemask_epi8(large) == 0) {
            // Four magnitudes below 16: the band's entries with the signs of the values.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i), _mm_sign_epi32(LookupSmall(small, a), v));
            continue;
        }
        for (int32_t j = i; j < i + 4; ++j) {
            if (!DequantiseAt(x, j, small, q, r)) return StatusAacBadQuantValue;
        }
    }
    for (; i < n; ++i) {
        if (!DequantiseAt(x, i, small, q, r)) return StatusAacBadQuantValue;
    }
    return StatusOk;
}

void AacIntensityScale(const int32_t* L, int32_t* R, int32_t n, int32_t sign, int32_t p) {
    for (int32_t i = 0; i < n; ++i) {
        int32_t y;
        if (p >= -3 && p <= 7) {
            y = HighWord(WrapShl32(L[i], 2), IntensityScaleQ30[p + 3]);
        } else if (p >= 8) {
            y = ShiftRightArith(HighWord(L[i], IntensityScaleQ30[3 + (p & 3)]), (p >> 2) - 2);
        } else {
            const int32_t np = static_cast<int32_t>(0u - static_cast<uint32_t>(p));  // p <= -4
            y = HighWord(ShiftLeftWrap(L[i], (np >> 2) + 2), IntensityScaleQ30[3 - (np & 3)]);
        }
        R[i] = sign > 0 ? y : WrapNeg32(y);
    }
}

void AacMsButterfly(int32_t* a, int32_t* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t l = a[i], r = b[i];
        a[i] = WrapAdd32(l, r);
        b[i] = WrapSub32(l, r);
    }
}

}  // namespace zel
