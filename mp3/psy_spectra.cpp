// Unpredictability and partition energies of the psychoacoustic model.
#include <algorithm>

#include "mp3/fixed_math.h"
#include "mp3/psy_model.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

// Turns complex spectra into the inputs of the threshold step: an unpredictability weight per long
// line, and energies per partition. The two unpredictability functions fill separate stretches of
// the same cw array, so both have to run before PsyLongEnergyMP3 uses it to weight the energies.
// The long one also advances the channel's history and should therefore run once per analysed
// spectrum, while the short one takes its two earlier windows from the caller. Both energy
// functions store L and R first and, in joint mode, derive M and S from the stored sums and a
// cross term.
constexpr int64_t kQ31Max = 2147483647;

inline int32_t Saturate32(__int128 v) {
    return static_cast<int32_t>(v > kQ31Max ? kQ31Max : (v < -kQ31Max - 1 ? -kQ31Max - 1 : v));
}
// v 2^-n for n >= 0, v 2^|n| for n < 0, over 128 bits.
inline __int128 ShiftSigned(__int128 v, int n) {
    // The left shift is written as a multiplication because v may be negative. A right shift
    // rounds towards minus infinity.
    return n >= 0 ? v >> n : v * (__int128{1} << -n);
}

// Each square can reach 2^62, so two of them can make 2^63, which fits only in the unsigned type.
// That is why the casts come before the addition.
inline uint64_t Power(int32_t re, int32_t im) {
    return static_cast<uint64_t>(int64_t{re} * re) + static_cast<uint64_t>(int64_t{im} * im);
}
inline int32_t Magnitude(int32_t re, int32_t im) {
    const uint64_t p = Power(re, im);
    int32_t r = 0;
    Sqrt64Fixed(static_cast<uint32_t>(p >> 32), static_cast<uint32_t>(p), &r);
    return r;
}

struct Phase {
    int32_t c, s;  // Q31 cosine and sine
};

// Twice the phase of the previous line (magnitude r1): cos 2phi, sin 2phi.
Phase DoubledPhase(const int32_t* prev, int32_t r1) {
    // A silent line has no phase; angle 0 is used, which also avoids taking the reciprocal of 0.
    if (r1 == 0) return {static_cast<int32_t>(kQ31Max), 0};
    uint32_t rec = 0;
    int32_t s = 0;
    ReciprocalMantissa(static_cast<uint32_t>(r1), &rec, &s);
    const int64_t a = (int64_t{prev[0]} * rec) >> 25, b = (int64_t{prev[1]} * rec) >> 25;
    const int n = 30 - 2 * s;
    // Double-angle formulas: cos 2phi = 2 cos^2 phi - 1 and sin 2phi = 2 sin phi cos phi. The
    // shift n already includes the factor 2, and 2^31 is the 1 being subtracted. Rounding can pass
    // the ends of the range, hence the saturation.
    return {Saturate32(ShiftSigned(__int128{a} * a, n) - (__int128{1} << 31)),
            Saturate32(ShiftSigned(__int128{a} * b, n))};
}

// The phase of the line before (magnitude r2).
Phase PlainPhase(const int32_t* prev, int32_t r2) {
    if (r2 == 0) return {static_cast<int32_t>(kQ31Max), 0};
    uint32_t rec = 0;
    int32_t s = 0;
    ReciprocalMantissa(static_cast<uint32_t>(r2), &rec, &s);
    const int n = 25 - s;
    return {Saturate32(ShiftSigned(__int128{prev[0]} * rec, n)),
            Saturate32(ShiftSigned(__int128{prev[1]} * rec, n))};
}

// dist / (r + |rp|) in Q31 for the line (re, im) of magnitude r, predicted from the previous
// lines prev1 (magnitude r1) and prev2 (magnitude r2).
int32_t Unpredictability(int32_t re, int32_t im, int32_t r, const int32_t* prev1, int32_t r1,
                         const int32_t* prev2, int32_t r2) {
    // The magnitude is extrapolated in a straight line, 2 r1 - r2, and can turn negative: r1 = 100
    // and r2 = 250 give -50.
    const int32_t rp = WrapSub32(WrapAdd32(r1, r1), r2);
    const Phase a = DoubledPhase(prev1, r1), b = PlainPhase(prev2, r2);
    // The predicted phase is 2 phi1 - phi2, formed with the angle-difference formulas, so no angle
    // is ever computed.
    const int32_t cosP = Saturate32((__int128{a.c} * b.c + __int128{a.s} * b.s) >> 31);
    const int32_t sinP = Saturate32((__int128{b.c} * a.s - __int128{a.c} * b.s) >> 31);
    // The shift by 5 brings the line to the scale of the magnitudes; the >> 10 on the squared
    // distance below takes the same factor out again.
    const int32_t dRe = Wrap32(int64_t{WrapShl32(re, 5)} - ((int64_t{rp} * cosP) >> 31));
    const int32_t dIm = Wrap32(int64_t{WrapShl32(im, 5)} - ((int64_t{rp} * sinP) >> 31));
    const uint64_t d2 = Power(dRe, dIm) >> 10;
    int32_t dist = 0;
    Sqrt64Fixed(static_cast<uint32_t>(d2 >> 32), static_cast<uint32_t>(d2), &dist);
    // The negation is done unsigned so that even the most negative rp has a valid absolute value.
    const uint32_t den = (rp < 0 ? 0u - static_cast<uint32_t>(rp) : static_cast<uint32_t>(rp)) +
                         static_cast<uint32_t>(r);
    // The line and its prediction are both zero: it counts as fully predictable.
    if (den == 0) return 0;
    uint32_t rec = 0;
    int32_t sd = 0;
    ReciprocalMantissa(den, &rec, &sd);
    const uint64_t q = (static_cast<uint64_t>(static_cast<uint32_t>(dist)) * rec) >> (30 - sd);
    // A distance cannot exceed the sum of the two magnitudes, so the ratio is at most 1; the clamp
    // absorbs rounding and the case of exactly 1, which Q31 cannot hold.
    return static_cast<int32_t>(std::min<uint64_t>(q, kQ31Max));
}

// Sum over lines [first, last) of floor(|x|^2 cw / 2^31) for cw >= 0.
inline uint64_t Weighted(uint64_t power, int32_t cw) {
    return MulShiftU64(power, static_cast<uint64_t>(std::max(cw, 0)), 31);
}

}  // namespace

void PsyUnpredLongMP3(const int32_t* spec, PsyChannelState_MP3* h, int32_t* cw) {
    for (int32_t k = 0; k < 6; ++k) {
        const int32_t re = spec[2 * k], im = spec[2 * k + 1];
        const int32_t r = Magnitude(re, im);
        cw[k] = Unpredictability(re, im, r, h->specPrev1[k], h->magPrev1[k], h->specPrev2[k],
                                 h->magPrev2[k]);
        // The older slot must take the previous values before those are overwritten, and both only
        // after the prediction has used them.
        h->magPrev2[k] = h->magPrev1[k];
        h->magPrev1[k] = r;
        h->specPrev2[k][0] = h->specPrev1[k][0];
        h->specPrev2[k][1] = h->specPrev1[k][1];
        h->specPrev1[k][0] = re;
        h->specPrev1[k][1] = im;
    }
}

void PsyUnpredShortMP3(const int32_t* window2, const int32_t* window1, const int32_t* window0,
                       int32_t* cw) {
    for (int32_t k = 2; k < 52; ++k) {
        const int32_t* x = window2 + 2 * k;
        const int32_t* p1 = window1 + 2 * k;
        const int32_t* p2 = window0 + 2 * k;
        const int32_t v = Unpredictability(x[0], x[1], Magnitude(x[0], x[1]), p1,
                                           Magnitude(p1[0], p1[1]), p2, Magnitude(p2[0], p2[1]));
        for (int32_t line = 4 * k - 2; line <= 4 * k + 1; ++line) cw[line] = v;
    }
    for (int32_t line = 206; line < 513; ++line) cw[line] = 858993459;  // 0.4
}

void PsyLongEnergyMP3(const int32_t* const* spec, const int32_t* const* cw, U64Array e, U64Array cb,
                      int32_t nch, bool joint, const int16_t* bounds, int32_t n) {
    for (int32_t ch = 0; ch < nch; ++ch)
        for (int32_t b = 0; b < n; ++b) {
            uint64_t en = 0, weighted = 0;
            for (int32_t i = bounds[b]; i < bounds[b + 1]; ++i) {
                const uint64_t p = Power(spec[ch][2 * i], spec[ch][2 * i + 1]);
                en += p;
                weighted += Weighted(p, cw[ch][i]);
            }
            e.Set(kPsyLongBlock * ch + b, en);
            cb.Set(kPsyLongBlock * ch + b, weighted);
        }
    // From here on spec[1], cw[1] and the R block are read, so joint needs nch to be 2.
    if (!joint) return;
    const int32_t* l = spec[0];
    const int32_t* r = spec[1];
    for (int32_t b = 0; b < n; ++b) {
        int64_t cross = 0;
        uint64_t cbM = 0, cbS = 0;
        for (int32_t i = bounds[b]; i < bounds[b + 1]; ++i) {
            // Twice the real part of L times conjugate R, so |L + R|^2 = pl + pr + x and |L - R|^2
            // = pl + pr - x. With L = R = (3, 4), x is 50: M gets (25 + 25 + 50) / 4 = 25 and S
            // gets 0.
            const int64_t x =
                2 * (int64_t{l[2 * i]} * r[2 * i] + int64_t{l[2 * i + 1]} * r[2 * i + 1]);
            const uint64_t pl = Power(l[2 * i], l[2 * i + 1]), pr = Power(r[2 * i], r[2 * i + 1]);
            const int32_t w = std::min(cw[0][i], cw[1][i]);
            cross += x;
            // x may be negative; its unsigned cast wraps modulo 2^64 and the sum still comes out
            // right.
            cbM += Weighted(pl + pr + static_cast<uint64_t>(x), w);
            cbS += Weighted(pl + pr - static_cast<uint64_t>(x), w);
        }
        const uint64_t sum = e[b] + e[kPsyLongBlock + b];
        e.Set(2 * kPsyLongBlock + b, (sum + static_cast<uint64_t>(cross)) >> 2);
        e.Set(3 * kPsyLongBlock + b, (sum - static_cast<uint64_t>(cross)) >> 2);
        cb.Set(2 * kPsyLongBlock + b, cbM >> 2);
        cb.Set(3 * kPsyLongBlock + b, cbS >> 2);
    }
}

void PsyShortEnergyMP3(const int32_t* const* spec, U64Array out, int32_t nch, bool joint,
                       const int16_t* bounds, int32_t n) {
    for (int32_t w = 0; w < 3; ++w) {
        for (int32_t ch = 0; ch < nch; ++ch) {
            const int32_t* x = spec[ch] + kPsyShortSpecWords * w;
            for (int32_t b = 0; b < n; ++b) {
                uint64_t en = 0;
                for (int32_t i = bounds[b]; i < bounds[b + 1]; ++i)
                    en += Power(x[2 * i], x[2 * i + 1]);
                out.Set(kPsyShortBlock * ch + kPsyShortSlots * w + b, en);
            }
        }
        // Skips only the M and S part of this window; the later windows still need their L and R
        // energies.
        if (!joint) continue;
        const int32_t* l = spec[0] + kPsyShortSpecWords * w;
        const int32_t* r = spec[1] + kPsyShortSpecWords * w;
        for (int32_t b = 0; b < n; ++b) {
            int64_t cross = 0;
            for (int32_t i = bounds[b]; i < bounds[b + 1]; ++i)
                cross += 2 * (int64_t{l[2 * i]} * r[2 * i] + int64_t{l[2 * i + 1]} * r[2 * i + 1]);
            // Position inside a block, the same for each channel. The L and R values read next
            // were stored earlier in this pass of w.
            const int32_t slot = kPsyShortSlots * w + b;
            const uint64_t sum = out[slot] + out[kPsyShortBlock + slot];
            out.Set(2 * kPsyShortBlock + slot, (sum + static_cast<uint64_t>(cross)) >> 2);
            out.Set(3 * kPsyShortBlock + slot, (sum - static_cast<uint64_t>(cross)) >> 2);
        }
    }
}

}  // namespace zel
