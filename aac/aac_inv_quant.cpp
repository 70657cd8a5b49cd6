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
    if (a < 4) return ShiftDown(kAacInvQuant.small[r][a], 25 - q < 0 ? 0 : 25 - q);
    if (a < 16) {
        const int32_t sh = 22 - q < 0 ? 0 : 22 - q;
        return kAacInvQuant.small[r][a] >> (sh > 31 ? 31 : sh);
    }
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

// The results for the magnitudes 0..15 (entry 0 is 0) at one scale, also as byte planes for the
// lookups of four lanes: plane k holds byte k of each entry.
struct SmallMagnitudes {
    int32_t y[16];
    __m128i plane[4];

    void Build(int32_t q, int32_t r) {
        y[0] = 0;
        for (int32_t a = 1; a < 16; ++a) y[a] = Dequantise(a, q, r);
        alignas(16) uint8_t bytes[4][16];
        for (int32_t a = 0; a < 16; ++a) {
            const uint32_t u = static_cast<uint32_t>(y[a]);
            for (int32_t k = 0; k < 4; ++k) bytes[k][a] = static_cast<uint8_t>(u >> (8 * k));
        }
        for (int32_t k = 0; k < 4; ++k) plane[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[k]));
    }

    // The entries of the four magnitudes a (each 0..15) by byte-plane shuffles: for plane k each
    // lane's control holds a in byte k and 0x80 (select zero) in its other bytes.
    __m128i Lookup(__m128i a) const {
        static constexpr uint32_t kOthersZero[4] = {0x80808000u, 0x80800080u, 0x80008080u, 0x00808080u};
        __m128i out = _mm_setzero_si128();
        for (int32_t k = 0; k < 4; ++k) {
            const __m128i control = _mm_or_si128(_mm_slli_epi32(a, 8 * k),
                                                 _mm_set1_epi32(static_cast<int32_t>(kOthersZero[k])));
            out = _mm_or_si128(out, _mm_shuffle_epi8(plane[k], control));
        }
        return out;
    }
};

// Below 16 the results depend on q only through the table shifts, which stop at 0 from q = 25
// on and reach 31 or more (every entry 0) by q = -9: rows for q = -9..25 and r = 0..3, built at
// the first use (after the tables they read, which other sources build at load time).
constexpr int32_t kSmallLowQ = -9;
constexpr int32_t kSmallHighQ = 25;

struct SmallRows {
    SmallMagnitudes row[kSmallHighQ - kSmallLowQ + 1][4];
    SmallRows() {
        for (int32_t q = kSmallLowQ; q <= kSmallHighQ; ++q) {
            for (int32_t r = 0; r < 4; ++r) row[q - kSmallLowQ][r].Build(q, r);
        }
    }
    const SmallMagnitudes& At(int32_t q, int32_t r) const {
        const int32_t c = q < kSmallLowQ ? kSmallLowQ : (q > kSmallHighQ ? kSmallHighQ : q);
        return row[c - kSmallLowQ][r];
    }
};
const SmallMagnitudes& SmallRow(int32_t q, int32_t r) {
    static const SmallRows rows;
    return rows.At(q, r);
}

// The one value at i; false for a magnitude above 8191.
inline bool DequantiseAt(int32_t* x, int32_t i, const SmallMagnitudes& small, int32_t q, int32_t r) {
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
    const SmallMagnitudes& small = SmallRow(q, r);
    const __m128i fifteen = _mm_set1_epi32(15);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const __m128i a = _mm_abs_epi32(v);  // 2^31 for INT32_MIN: compares as negative
        const __m128i large = _mm_or_si128(_mm_cmpgt_epi32(a, fifteen), _mm_srai_epi32(a, 31));
        if (_mm_movemask_epi8(large) == 0) {
            // Four magnitudes below 16: the band's entries with the signs of the values.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i), _mm_sign_epi32(small.Lookup(a), v));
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
