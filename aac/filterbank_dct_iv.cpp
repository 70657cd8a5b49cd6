// DCT-IV cores of the fixed-point AAC filterbank: fold and pre-twiddle, the fixed FFT of n/2
// points, post-twiddle and placement.
#include <cstdlib>

#include "aac/filterbank_core.h"
#include "aac/filterbank_tables.h"
#include "transform/fixed_arith.h"
#include "transform/fixed_fft.h"
#include "transform/fixed_fft_simd.h"

namespace zel {
namespace {

const AacDctIvTables kLong{kAacLongHalf, kAacLongFftOrder, AacDctIvTwiddleLong.data(),
                           AacFixedFftTwiddle512.data(), AacFixedFftBitReversal512.data()};
const AacDctIvTables kShort{kAacShortHalf, kAacShortFftOrder, AacDctIvTwiddleShort.data(),
                            AacFixedFftTwiddle64.data(), AacFixedFftBitReversal64.data()};

// The 64-bit twiddle products of a complex value (re, im) with pair i: re C + im S and im C - re S.
struct Products {
    int64_t a;
    int64_t b;
};
inline Products Twiddle(int32_t re, int32_t im, const int32_t* tw, int32_t i) {
    const int64_t c = tw[2 * i], s = tw[2 * i + 1];
    return {re * c + im * s, im * c - re * s};
}

inline int32_t Shift(int64_t p, int k) { return Wrap32(FloorShift64(p, k)); }

// Post-twiddle scaling R(P) with e = order - s - 3.
inline int32_t Rescale(int64_t p, int32_t e) {
    if (e <= 0) return Shift(p, 32 + e);
    const int64_t high = FloorShift64(p, 32);
    return Wrap32(FloorShift64(high + (int64_t{1} << (e - 1)), e));
}

// v[k] of the rotated and folded block z (2n values): u[t] = -z[t + 3n/2] below n/2, else
// z[t - n/2]; v[k] = u[k] - u[2n - 1 - k].
inline int32_t Folded(const int32_t* z, int32_t n, int32_t k) {
    const int32_t first = k < n / 2 ? WrapNeg32(z[k + 3 * n / 2]) : z[k - n / 2];
    return WrapSub32(first, z[3 * n / 2 - 1 - k]);
}

// floor((v + 2^(s-1)) / 2^s) per lane for s >= 1, without the sum's overflow: the quotient of
// v plus that of its remainder with the half added.
inline fixedsimd::V RoundShift(fixedsimd::V v, int32_t s) {
    const __m128i count = _mm_cvtsi32_si128(s);
    const fixedsimd::V rest = _mm_and_si128(v, _mm_set1_epi32(static_cast<int32_t>((uint32_t{1} << s) - 1)));
    const fixedsimd::V half = _mm_set1_epi32(static_cast<int32_t>(uint32_t{1} << (s - 1)));
    return _mm_add_epi32(_mm_sra_epi32(v, count), _mm_srl_epi32(_mm_add_epi32(rest, half), count));
}

// Divides the n values of c (a multiple of 4) by 2^s with rounding when the block exponent s is
// positive.
int32_t ApplyBlockExponent(int32_t* c, int32_t n) {
    const int32_t s = AacBlockExponent(c, n);
    if (s > 0) {
        for (int32_t i = 0; i < n; i += 4) fixedsimd::Store(c + i, RoundShift(fixedsimd::Load(c + i), s));
    }
    return s;
}

void Fft(int32_t* c, const AacDctIvTables& t) { FixedComplexFft(c, t.order, t.fftTwiddles, t.fftBitRev); }

// Complex input (X[2i], X[n - 1 - 2i]) pre-twiddled with the high word of each product sum, four
// pairs per step: hi(re C + im S) and hi(im C - re S), the latter as im C + re (-S) (S >= 0).
void PreTwiddleLines(const int32_t* x, int32_t* c, const AacDctIvTables& t) {
    using namespace fixedsimd;
    const int32_t n = t.n;
    for (int32_t i = 0; i < n / 2; i += 4) {
        const Operand re = MakeOperand(EvenLanes(Load(x + 2 * i), Load(x + 2 * i + 4)));
        const Operand im = MakeOperand(Reverse(OddLanes(Load(x + n - 8 - 2 * i), Load(x + n - 4 - 2 * i))));
        const V t0 = Load(t.twiddles + 2 * i), t1 = Load(t.twiddles + 2 * i + 4);
        const Operand cos = MakeOperand(EvenLanes(t0, t1));
        const V sin = OddLanes(t0, t1);
        const V a = ProductSum(re, cos, im, MakeOperand(sin)).high;
        const V b = ProductSum(im, cos, re, MakeOperand(Neg(sin))).high;
        Store(c + 2 * i, _mm_unpacklo_epi32(a, b));
        Store(c + 2 * i + 4, _mm_unpackhi_epi32(a, b));
    }
}

// R(P) per lane from the words of the 64-bit sums: the high word (plain core); for e >= 1 the
// high word divided by 2^e with rounding; for e <= 0 the sum shifted by 32 + e.
inline fixedsimd::V RescaleLanes(const fixedsimd::Products& p, int32_t e, bool plain) {
    if (plain || e == 0) return p.high;
    if (e > 0) return RoundShift(p.high, e);
    return _mm_or_si128(_mm_sll_epi32(p.high, _mm_cvtsi32_si128(-e)),
                        _mm_srl_epi32(p.low, _mm_cvtsi32_si128(32 + e)));
}

// Post-twiddle of the inverse core's FFT output into re[k], im[k], four values per step, then
// their placement: for k < n/4 x[n - 1 - 2k] = -re, x[n/2 - 1 - 2k] = -im; above, x[2k - n/2] =
// re, x[2k] = im. Both halves of x interleave an ascending run with a reversed negated one.
void PlaceInverse(const int32_t* c, int32_t* x, const AacDctIvTables& t, int32_t e, bool plain) {
    using namespace fixedsimd;
    const int32_t n = t.n, h = n / 2, q = n / 4;
    int32_t re[kAacLongHalf / 2], im[kAacLongHalf / 2];
    for (int32_t k = 0; k < h; k += 4) {
        const V z0 = Load(c + 2 * k), z1 = Load(c + 2 * k + 4);
        const Operand zr = MakeOperand(EvenLanes(z0, z1)), zi = MakeOperand(OddLanes(z0, z1));
        const V t0 = Load(t.twiddles + 2 * k), t1 = Load(t.twiddles + 2 * k + 4);
        const Operand cos = MakeOperand(EvenLanes(t0, t1));
        const V sin = OddLanes(t0, t1);
        Store(re + k, RescaleLanes(ProductSum(zr, cos, zi, MakeOperand(sin)), e, plain));
        Store(im + k, RescaleLanes(ProductSum(zi, cos, zr, MakeOperand(Neg(sin))), e, plain));
    }
    for (int32_t j = 0; j < q; j += 4) {
        const V lowOdd = Neg(Reverse(Load(im + q - 4 - j)));   // x[2m + 1] = -im[q - 1 - m]
        const V highOdd = Neg(Reverse(Load(re + q - 4 - j)));  // x[h + 2m + 1] = -re[q - 1 - m]
        const V lowEven = Load(re + q + j), highEven = Load(im + q + j);
        Store(x + 2 * j, _mm_unpacklo_epi32(lowEven, lowOdd));
        Store(x + 2 * j + 4, _mm_unpackhi_epi32(lowEven, lowOdd));
        Store(x + h + 2 * j, _mm_unpacklo_epi32(highEven, highOdd));
        Store(x + h + 2 * j + 4, _mm_unpackhi_epi32(highEven, highOdd));
    }
}

void InverseCore(int32_t* x, const AacDctIvTables& t, bool plain) {
    int32_t c[kAacLongHalf];
    PreTwiddleLines(x, c, t);
    const int32_t s = plain ? 0 : ApplyBlockExponent(c, t.n);
    Fft(c, t);
    PlaceInverse(c, x, t, t.order - s - 3, plain);
}

}  // namespace

const AacDctIvTables& AacDctIvLong() { return kLong; }
const AacDctIvTables& AacDctIvShort() { return kShort; }

int32_t AacBlockExponent(const int32_t* v, int32_t count) {
    // Magnitudes as unsigned words (2^31 for INT32_MIN) summed in two 64-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = zero;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i m = _mm_abs_epi32(fixedsimd::Load(v + i));
        lanes = _mm_add_epi64(lanes, _mm_add_epi64(_mm_unpacklo_epi32(m, zero), _mm_unpackhi_epi32(m, zero)));
    }
    alignas(16) int64_t pair[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(pair), lanes);
    int64_t sum = pair[0] + pair[1];
    for (; i < count; ++i) sum += std::llabs(int64_t{v[i]});
    int32_t s = 0;
    while ((sum >> s) > (int64_t{1} << 29) - 1) ++s;
    return s;
}

void AacMdctFixed(const int32_t* z, int32_t* out, const AacDctIvTables& t) {
    const int32_t n = t.n;
    int32_t c[kAacLongHalf];
    for (int32_t i = 0; i < n / 2; ++i) {
        const Products p = Twiddle(Folded(z, n, 2 * i), Folded(z, n, n - 1 - 2 * i), t.twiddles, i);
        c[2 * i] = Shift(p.a + (int64_t{1} << 29), 30);
        c[2 * i + 1] = Shift(p.b + (int64_t{1} << 29), 30);
    }
    Fft(c, t);
    for (int32_t j = 0; j < n / 2; ++j) {
        const int64_t re = c[2 * j], im = c[2 * j + 1];
        const int64_t cj = t.twiddles[2 * j], sj = t.twiddles[2 * j + 1];
        out[2 * j] = Shift(re * cj + im * sj, 29);
        out[n - 1 - 2 * j] = Shift(re * sj - im * cj, 29);
    }
}

void AacMdctBlockFloat(const int32_t* z, int32_t* out, const AacDctIvTables& t) {
    const int32_t n = t.n;
    int32_t c[kAacLongHalf];
    for (int32_t i = 0; i < n / 2; ++i) {
        const Products p = Twiddle(Folded(z, n, 2 * i), Folded(z, n, n - 1 - 2 * i), t.twiddles, i);
        c[2 * i] = Shift(p.a, 32);
        c[2 * i + 1] = Shift(p.b, 32);
    }
    const int32_t s = ApplyBlockExponent(c, n);
    Fft(c, t);
    const int32_t e = t.order - s - 3;
    for (int32_t j = 0; j < n / 2; ++j) {
        const int64_t re = c[2 * j], im = c[2 * j + 1];
        const int64_t cj = t.twiddles[2 * j], sj = t.twiddles[2 * j + 1];
        out[2 * j] = Rescale(re * cj + im * sj, e);
        out[n - 1 - 2 * j] = Rescale(re * sj - im * cj, e);
    }
}

void AacDctIvFixed(int32_t* x, const AacDctIvTables& t) { InverseCore(x, t, false); }
void AacDctIvPlain(int32_t* x, const AacDctIvTables& t) { InverseCore(x, t, true); }

void AacUnfold(const int32_t* x, int32_t* y, int32_t n) {
    // The four quarters of AacUnfoldAt, each a straight or reversed run; four values per step
    // where the quarter length allows it.
    using namespace fixedsimd;
    const int32_t h = n / 2;
    if (h % 4 != 0) {
        for (int32_t t = 0; t < h; ++t) y[t] = x[t];
        for (int32_t t = h; t < n; ++t) y[t] = WrapNeg32(x[n - 1 - t]);
        for (int32_t t = 0; t < h; ++t) y[n + t] = x[h + t];
        for (int32_t t = h; t < n; ++t) y[n + t] = x[3 * h - 1 - t];
        return;
    }
    for (int32_t t = 0; t < h; t += 4) {
        Store(y + t, Load(x + t));
        Store(y + h + t, Neg(Reverse(Load(x + h - 4 - t))));
        Store(y + n + t, Load(x + h + t));
        Store(y + n + h + t, Reverse(Load(x + n - 4 - t)));
    }
}

void AacImdctFixed(int32_t* x, const AacDctIvTables& t) {
    AacDctIvFixed(x, t);
    int32_t lines[kAacLongHalf];
    for (int32_t i = 0; i < t.n; ++i) lines[i] = x[i];
    AacUnfold(lines, x, t.n);
}

}  // namespace zel
