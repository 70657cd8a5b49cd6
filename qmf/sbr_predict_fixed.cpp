// Fixed-point prediction coefficients of one QMF band in Q29: complex (high quality) and real
// (low power, with the first reflection coefficient).
//
// Samples of rows 0 .. len + 1 are block-scaled by s = 0..3 bits so that they stay below 2^29
// in magnitude, the covariances are exact 64-bit sums (s grows further if a sum would not fit
// 64 bits), all five are normalised together to 30 bits, and the quotients use the Newton
// reciprocal with high-word products. Quotients are formed in 128 bits before they are stored:
// one whose magnitude reaches 2^31 means |alpha|^2 >= 16 and both alphas are written as zero;
// the reflection coefficient is clamped to -1..1 from its exact value. A band whose phi(1,1)
// normalises small takes its quotients from the exact sums instead.
#include "qmf/sbr_predict_fixed.h"

#include "frame/export_impls.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

constexpr int32_t kMaxLen = 38;
constexpr int32_t kReflLimit = 1 << 29;
constexpr int32_t kOneQ29 = 1 << 29;
constexpr int32_t kDetTruncation = 2;  // complex form: d up to this counts as not positive
using Wide = __int128;

// The band's samples of rows 0 .. len + 1, P int32 parts each.
template <int P>
struct BandSamples {
    int32_t x[kMaxLen + 2][P];
    int32_t rows;
};

uint32_t Magnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

template <int P>
uint32_t LargestMagnitude(const BandSamples<P>& b) {
    uint32_t m = 0;
    for (int32_t j = 0; j < b.rows; ++j) {
        for (int p = 0; p < P; ++p) m = m > Magnitude(b.x[j][p]) ? m : Magnitude(b.x[j][p]);
    }
    return m;
}

// The smallest block shift 0..3 that brings the largest magnitude m (> 0) below 2^29.
int BlockShift(uint32_t m) {
    const int c = CountLeadingZeros32(m) - 1;
    return 2 - (c < 2 ? c : 2);
}

template <int P>
void ShiftCopy(const BandSamples<P>& src, int s, BandSamples<P>* dst) {
    dst->rows = src.rows;
    for (int32_t j = 0; j < src.rows; ++j) {
        for (int p = 0; p < P; ++p)
            dst->x[j][p] = static_cast<int32_t>(FloorShift64(src.x[j][p], s));
    }
}

// floor(v / 8)
int32_t Eighth(int32_t v) {
    return static_cast<int32_t>(FloorShift64(v, 3));
}

bool FitInt64(const Wide* v, int count) {
    for (int i = 0; i < count; ++i) {
        if (v[i] > INT64_MAX || v[i] < INT64_MIN) return false;
    }
    return true;
}

// phi(0,1), phi(0,2), phi(1,1), phi(1,2), phi(2,2) in one pass: complex parts (re, im) in ten
// values. Acc is int64_t where the caller has bounded the sums, else 128 bits.
template <typename Acc>
void CovariancesHq(const BandSamples<2>& b, int32_t len, Wide (&v)[10]) {
    Acc s[10] = {};
    for (int32_t n = 0; n < len; ++n) {
        const int64_t r0 = b.x[n][0], i0 = b.x[n][1];
        const int64_t r1 = b.x[n + 1][0], i1 = b.x[n + 1][1];
        const int64_t r2 = b.x[n + 2][0], i2 = b.x[n + 2][1];
        s[0] += r2 * r1 + i2 * i1;
        s[1] += i2 * r1 - r2 * i1;
        s[2] += r2 * r0 + i2 * i0;
        s[3] += i2 * r0 - r2 * i0;
        s[4] += r1 * r1 + i1 * i1;
        s[6] += r1 * r0 + i1 * i0;
        s[7] += i1 * r0 - r1 * i0;
        s[8] += r0 * r0 + i0 * i0;
    }
    for (int i = 0; i < 10; ++i) v[i] = s[i];
}

template <typename Acc>
void CovariancesLp(const BandSamples<1>& b, int32_t len, Wide (&v)[5]) {
    Acc s[5] = {};
    for (int32_t n = 0; n < len; ++n) {
        const int64_t x0 = b.x[n][0], x1 = b.x[n + 1][0], x2 = b.x[n + 2][0];
        s[0] += x2 * x1;
        s[1] += x2 * x0;
        s[2] += x1 * x1;
        s[3] += x1 * x0;
        s[4] += x0 * x0;
    }
    for (int i = 0; i < 5; ++i) v[i] = s[i];
}

template <typename Acc>
void CovariancesRefl(const BandSamples<1>& b, int32_t len, Wide (&v)[2]) {
    Acc s[2] = {};
    for (int32_t n = 0; n < len; ++n) {
        const int64_t x1 = b.x[n + 1][0], x2 = b.x[n + 2][0];
        s[0] += x2 * x1;
        s[1] += x1 * x1;
    }
    v[0] = s[0];
    v[1] = s[1];
}

// Covariance sums of one form, exact: in 64 bits when every partial sum provably fits, else in
// 128 bits (the caller then checks the totals).
template <int P, int N>
struct CovarianceSums {
    void (*narrow)(const BandSamples<P>&, int32_t, Wide (&)[N]);
    void (*wide)(const BandSamples<P>&, int32_t, Wide (&)[N]);
};

const CovarianceSums<2, 10> kSumsHq{CovariancesHq<int64_t>, CovariancesHq<Wide>};
const CovarianceSums<1, 5> kSumsLp{CovariancesLp<int64_t>, CovariancesLp<Wide>};
const CovarianceSums<1, 2> kSumsRefl{CovariancesRefl<int64_t>, CovariancesRefl<Wide>};

// Block-scales the raw samples and sums the covariances; the shift grows past the block shift
// while a sum does not fit 64 bits. Returns false for a silent band.
template <int P, int N>
bool ScaledCovariances(const BandSamples<P>& raw, int32_t len, const CovarianceSums<P, N>& sums,
                       int32_t (&c)[N], int64_t (&v)[N]) {
    const uint32_t m = LargestMagnitude(raw);
    if (m == 0) return false;
    BandSamples<P> scaled;
    Wide exact[N];
    for (int s = BlockShift(m);; ++s) {
        if (s > 0) ShiftCopy(raw, s, &scaled);
        const BandSamples<P>& x = s > 0 ? scaled : raw;
        // Each term adds at most P products of magnitude (m / 2^s + 1)^2.
        const Wide peak = (m >> s) + 1;
        if (peak * peak * P * len < (Wide{1} << 63)) {
            sums.narrow(x, len, exact);
            break;
        }
        sums.wide(x, len, exact);
        if (FitInt64(exact, N)) break;
    }
    for (int i = 0; i < N; ++i) v[i] = static_cast<int64_t>(exact[i]);
    NormShift64(v, N, c);
    return true;
}
template <int P, int N>
bool ScaledCovariances(const BandSamples<P>& raw, int32_t len, const CovarianceSums<P, N>& sums,
                       int32_t (&c)[N]) {
    int64_t v[N];
    return ScaledCovariances(raw, len, sums, c, v);
}

// q 2^shift, exact.
Wide ScaleUp(int32_t q, int shift) {
    return static_cast<Wide>(q) * (static_cast<Wide>(1) << shift);
}

bool FitsQ29(Wide v) {
    return v > -(Wide{1} << 31) && v < (Wide{1} << 31);
}

int32_t ClampRefl(Wide v) {
    return static_cast<int32_t>(v > kReflLimit ? kReflLimit : (v < -kReflLimit ? -kReflLimit : v));
}

// -num/den in Q29 clamped to -1..1, for den > 0.
int32_t Reflection(int32_t num, int32_t den) {
    const ReciprocalQ29Result rd = ReciprocalQ29(den);
    return ClampRefl(-ScaleUp(HighWord(num, rd.r), rd.n + 1));
}

// Reflection coefficient from phi(0,1) and phi(1,1) normalised on their own.
int32_t ReflectionOnly(const BandSamples<1>& raw, int32_t len) {
    int32_t c[2];
    if (!ScaledCovariances(raw, len, kSumsRefl, c)) return 0;
    return c[1] != 0 ? Reflection(c[0], c[1]) : 0;
}

// Below this the normalised phi(1,1) is too coarse: its truncation alone would cost more than
// 2^-21 of a quotient (phi(1,1) tiny beside phi(2,2) or phi(0,2): a band whose first or newest
// sample dominates), and the normalised determinant is coarser still. The reflection
// coefficient and both alphas are then formed from their own numerators and denominators.
constexpr int32_t kCoarseC11 = 1 << 22;

// The rule of NormShift64 for 128-bit values: the largest magnitude lands in 2^29 .. 2^30 - 1.
template <int N>
void NormShiftWide(const Wide (&v)[N], int32_t (&out)[N]) {
    unsigned __int128 bits = 0;
    for (const Wide x : v) bits |= static_cast<unsigned __int128>(x < 0 ? -x : x);
    int width = 0;
    while (bits >> width) ++width;
    for (int i = 0; i < N; ++i) {
        out[i] = static_cast<int32_t>(width > 30 ? v[i] >> (width - 30)
                                                 : v[i] * (Wide{1} << (30 - width)));
    }
}

// -num[i] / den in Q29 (den > 0), all normalised together; false when den normalises to zero
// beside num (the quotient is then far beyond 4).
template <int N>
bool NegQuotients(const Wide (&num)[N], Wide den, Wide (&q)[N]) {
    Wide v[N + 1];
    for (int i = 0; i < N; ++i) v[i] = num[i];
    v[N] = den;
    int32_t c[N + 1];
    NormShiftWide(v, c);
    if (c[N] == 0) return false;
    const ReciprocalQ29Result r = ReciprocalQ29(c[N]);
    for (int i = 0; i < N; ++i) q[i] = -ScaleUp(HighWord(c[i], r.r), r.n + 1);
    return true;
}

// |a|^2 >= 16 in Q29 (the high-word form, one part or two).
bool Unstable(int32_t re, int32_t im) {
    return int64_t{HighWord(re, re)} + HighWord(im, im) >= (int64_t{1} << 30);
}

struct ComplexQ29 {
    Wide re, im;
};

bool BothFit(ComplexQ29 a) {
    return FitsQ29(a.re) && FitsQ29(a.im);
}

// The complex form from the normalised values.
ComplexQ29 Alpha1Hq(const int32_t (&c)[10]) {
    const Complex32 c01{c[0], c[1]}, c02{c[2], c[3]}, c12{c[6], c[7]};
    const int32_t c11 = c[4], c22 = c[8];
    const int32_t d = WrapSub32(WrapSub32(HighWord(c22, c11), HighWord(c12.re, c12.re)),
                                HighWord(c12.im, c12.im));
    // The truncated high words (less than 2 units) and the floors of the normalised values
    // (less than 1) can lift a singular band's determinant, a clean complex tone's, to d = 2.
    if (d <= kDetTruncation) return {0, 0};
    const ReciprocalQ29Result rd = ReciprocalQ29(d);
    const int32_t nRe = WrapSub32(WrapSub32(HighWord(c12.re, c01.re), HighWord(c02.re, c11)),
                                  HighWord(c12.im, c01.im));
    const int32_t nIm = WrapAdd32(WrapSub32(HighWord(c12.re, c01.im), HighWord(c02.im, c11)),
                                  HighWord(c12.im, c01.re));
    return {ScaleUp(HighWord(nRe, rd.r), rd.n + 1), ScaleUp(HighWord(nIm, rd.r), rd.n + 1)};
}

ComplexQ29 Alpha0Hq(const int32_t (&c)[10], Complex32 alpha1) {
    const Complex32 c01{c[0], c[1]}, c12{c[6], c[7]};
    const ReciprocalQ29Result r11 = ReciprocalQ29(c[4]);
    const int32_t tRe = WrapAdd32(WrapAdd32(Eighth(c01.re), HighWord(c12.re, alpha1.re)),
                                  HighWord(c12.im, alpha1.im));
    const int32_t tIm = WrapAdd32(WrapSub32(Eighth(c01.im), HighWord(c12.im, alpha1.re)),
                                  HighWord(c12.re, alpha1.im));
    return {-ScaleUp(HighWord(tRe, r11.r), r11.n + 4), -ScaleUp(HighWord(tIm, r11.r), r11.n + 4)};
}

// From the exact sums of a band whose phi(1,1) normalises below kCoarseC11 (phi11 < 2^55; by
// Cauchy-Schwarz |phi12|^2 <= phi11 phi22 and |phi01|^2 <= phi11 (phi11 + 2^59), so every
// product stays below 2^119). Each returns false when the quotient is far beyond 4.
// alpha1 = (phi01 phi12 - phi02 phi11) / (phi22 phi11 - |phi12|^2), 0 unless that is positive.
bool ExactAlpha1Hq(const int64_t (&phi)[10], ComplexQ29* a1) {
    const Wide p01r = phi[0], p01i = phi[1], p02r = phi[2], p02i = phi[3], p11 = phi[4];
    const Wide p12r = phi[6], p12i = phi[7], p22 = phi[8];
    *a1 = {0, 0};
    const Wide det = p22 * p11 - p12r * p12r - p12i * p12i;
    if (det <= 0) return true;
    const Wide minusN[2] = {p02r * p11 - p01r * p12r + p01i * p12i,
                            p02i * p11 - p01r * p12i - p01i * p12r};
    Wide q[2];
    if (!NegQuotients(minusN, det, q)) return false;
    *a1 = {q[0], q[1]};
    return true;
}

// alpha0 = -(phi01 + alpha1 conj(phi12)) / phi11, all scaled by 2^29; 0 when phi11 is 0.
bool ExactAlpha0Hq(const int64_t (&phi)[10], Complex32 alpha1, ComplexQ29* a0) {
    *a0 = {0, 0};
    if (phi[4] == 0) return true;
    const Wide re = Wide{alpha1.re}, im = Wide{alpha1.im};
    const Wide t[2] = {Wide{phi[0]} * kOneQ29 + re * phi[6] + im * phi[7],
                       Wide{phi[1]} * kOneQ29 + im * phi[6] - re * phi[7]};
    Wide q[2];
    if (!NegQuotients(t, Wide{phi[4]} * kOneQ29, q)) return false;
    *a0 = {q[0], q[1]};
    return true;
}

// The real form: d = phi22 phi11 - (1 - 2^-20) phi12^2 (the relaxed part floored).
bool ExactAlpha1Lp(const int64_t (&phi)[5], Wide* a1) {
    const Wide p01 = phi[0], p02 = phi[1], p11 = phi[2], p12 = phi[3], p22 = phi[4];
    *a1 = 0;
    const Wide det = p22 * p11 - p12 * p12 + ((p12 * p12) >> 20);
    if (det <= 0) return true;
    const Wide minusN[1] = {p02 * p11 - p01 * p12};
    Wide q[1];
    if (!NegQuotients(minusN, det, q)) return false;
    *a1 = q[0];
    return true;
}

bool ExactAlpha0Lp(const int64_t (&phi)[5], int32_t alpha1, Wide* a0) {
    *a0 = 0;
    if (phi[2] == 0) return true;
    const Wide t[1] = {Wide{phi[0]} * kOneQ29 + Wide{alpha1} * phi[3]};
    Wide q[1];
    if (!NegQuotients(t, Wide{phi[2]} * kOneQ29, q)) return false;
    *a0 = q[0];
    return true;
}

void PredictHq(const BandSamples<2>& raw, int32_t len, zelComplex32s* pAlpha0,
               zelComplex32s* pAlpha1) {
    int32_t c[10];
    int64_t phi[10];
    if (!ScaledCovariances(raw, len, kSumsHq, c, phi)) return;
    // phi(1,1) small beside the other covariances: both alphas from the exact sums
    const bool coarse = c[4] < kCoarseC11;
    ComplexQ29 a1{0, 0};
    if (!coarse) {
        a1 = Alpha1Hq(c);
    } else if (!ExactAlpha1Hq(phi, &a1)) {
        return;
    }
    if (!BothFit(a1)) return;
    const Complex32 alpha1{static_cast<int32_t>(a1.re), static_cast<int32_t>(a1.im)};
    ComplexQ29 a0{0, 0};
    if (!coarse) {
        a0 = Alpha0Hq(c, alpha1);
    } else if (!ExactAlpha0Hq(phi, alpha1, &a0)) {
        return;
    }
    if (!BothFit(a0)) return;
    const Complex32 alpha0{static_cast<int32_t>(a0.re), static_cast<int32_t>(a0.im)};
    if (Unstable(alpha0.re, alpha0.im) || Unstable(alpha1.re, alpha1.im)) return;
    *pAlpha0 = {alpha0.re, alpha0.im};
    *pAlpha1 = {alpha1.re, alpha1.im};
}

void PredictLp(const BandSamples<1>& raw, int32_t len, int32_t* pAlpha0, int32_t* pAlpha1,
               int32_t* pRefl) {
    int32_t c[5];
    int64_t phi[5];
    if (!ScaledCovariances(raw, len, kSumsLp, c, phi)) return;
    const int32_t c01 = c[0], c02 = c[1], c11 = c[2], c12 = c[3], c22 = c[4];
    Wide a1 = 0, a0 = 0;
    if (c11 >= kCoarseC11) {
        // phi12^2 relaxed by 0x7FFFF800 / 2^31 = 1 - 2^-20
        const int32_t relaxed = HighWord(0x7FFFF800, HighWord(c12, c12));
        const int32_t d = WrapSub32(HighWord(c11, c22), WrapShl32(relaxed, 1));
        if (d > 0) {
            const ReciprocalQ29Result rd = ReciprocalQ29(d);
            const int32_t num = WrapSub32(HighWord(c01, c12), HighWord(c02, c11));
            a1 = ScaleUp(HighWord(num, rd.r), rd.n + 1);
        }
        const ReciprocalQ29Result r11 = ReciprocalQ29(c11);
        *pRefl = ClampRefl(-ScaleUp(HighWord(c01, r11.r), r11.n + 1));
        if (!FitsQ29(a1)) return;
        const int32_t t = WrapAdd32(Eighth(c01), HighWord(c12, static_cast<int32_t>(a1)));
        a0 = -ScaleUp(HighWord(t, r11.r), r11.n + 4);
    } else {
        // phi(1,1) is small beside the other covariances: the reflection coefficient from
        // phi(0,1) and phi(1,1) alone, both alphas from the exact sums.
        *pRefl = ReflectionOnly(raw, len);
        if (!ExactAlpha1Lp(phi, &a1) || !FitsQ29(a1)) return;
        if (!ExactAlpha0Lp(phi, static_cast<int32_t>(a1), &a0)) return;
    }
    if (!FitsQ29(a0)) return;
    const int32_t alpha0 = static_cast<int32_t>(a0), alpha1 = static_cast<int32_t>(a1);
    if (Unstable(alpha0, 0) || Unstable(alpha1, 0)) return;
    *pAlpha0 = alpha0;
    *pAlpha1 = alpha1;
}

bool LengthUsable(int32_t len) {
    return len >= 1 && len <= kMaxLen;
}

}  // namespace

ZelStatus zelsPredictOneCoef_SBRHQ_32sc_D2L(const zelComplex32s** ppSrc, zelComplex32s* pAlpha0,
                                            zelComplex32s* pAlpha1, int32_t k, int32_t len) {
    *pAlpha0 = {0, 0};
    *pAlpha1 = {0, 0};
    if (!LengthUsable(len)) return StatusOk;
    BandSamples<2> raw;
    raw.rows = len + 2;
    for (int32_t j = 0; j < raw.rows; ++j) {
        raw.x[j][0] = ppSrc[j][k].re;
        raw.x[j][1] = ppSrc[j][k].im;
    }
    PredictHq(raw, len, pAlpha0, pAlpha1);
    return StatusOk;
}

ZelStatus zelsPredictOneCoef_SBRLP_32s_D2L(const int32_t** ppSrc, int32_t* pAlpha0,
                                           int32_t* pAlpha1, int32_t* pRefl, int32_t k, int32_t len,
                                           int32_t flag) {
    *pAlpha0 = 0;
    *pAlpha1 = 0;
    *pRefl = 0;
    if (!LengthUsable(len)) return StatusOk;
    BandSamples<1> raw;
    raw.rows = len + 2;
    for (int32_t j = 0; j < raw.rows; ++j) raw.x[j][0] = ppSrc[j][k];
    if (flag == 0) {
        *pRefl = ReflectionOnly(raw, len);
    } else {
        PredictLp(raw, len, pAlpha0, pAlpha1, pRefl);
    }
    return StatusOk;
}

}  // namespace zel
