// Masking thresholds, band ratios and perceptual entropy of the psychoacoustic model. Products
// of a 64-bit energy and a Q31 factor are exact and floored; comparisons are signed 64-bit.
#include <algorithm>

#include "mp3/fixed_math.h"
#include "mp3/psy_model.h"

namespace zel {
namespace {

// Computes masking thresholds from partition energies and condenses them into band ratios and an
// entropy figure. Both threshold functions spread the energies with the row's coefficients, scale
// the result by a factor, adjust the four blocks against each other when M and S are present,
// limit the outcome by earlier thresholds and finally raise it to the quiet threshold. They keep
// the earlier thresholds in the model state, so each call moves that state on by one step and
// calls must follow signal order. PsySfbRatioMP3 and PsyPerceptualEntropyMP3 keep no state and
// work on whatever energies and thresholds they are given.
constexpr int64_t kQ31Max = 2147483647;

inline int64_t S(uint64_t v) {
    return static_cast<int64_t>(v);
}
inline uint64_t MinS(uint64_t a, uint64_t b) {
    return S(a) < S(b) ? a : b;
}
inline uint64_t MaxS(uint64_t a, uint64_t b) {
    return S(a) > S(b) ? a : b;
}
inline uint64_t MulQ31(uint64_t e, int64_t f) {
    return MulShiftU64(e, static_cast<uint64_t>(f), 31);
}

// floor(num / den) in Q31 through Normalize64 and ReciprocalMantissa: floor(num R / 2^31)
// shifted right by 31 - sh (left when negative); den must not be 0 (a zero mantissa counts as 1).
uint64_t QuotientQ31(uint64_t num, uint64_t den) {
    uint32_t m = 0, rec = 0;
    int32_t sh = 0, unused = 0;
    Normalize64(static_cast<uint32_t>(den >> 32), static_cast<uint32_t>(den), &m, &sh);
    // Silent M and S blocks can make the divisor 0; the reciprocal then still gets a nonzero
    // mantissa.
    if (m == 0) m = 1;
    ReciprocalMantissa(m, &rec, &unused);
    const uint64_t x = MulShiftU64(num, rec, 31);
    if (sh <= 31) return x >> (31 - sh);
    const int left = sh - 31;
    // left >= 64 is tested first because shifting a 64-bit value by 64 or more is undefined. A
    // result that would lose high bits becomes UINT64_MAX instead.
    return left >= 64 || (x >> (64 - left)) != 0 ? UINT64_MAX : x << left;
}

// floor(num R / 2^31) >> (51 - s) for den = m 2^(32 - s): num / den in Q11, saturated at
// 2^63 - 1.
uint64_t EnergyRatioQ11(uint64_t num, uint64_t den) {
    uint32_t m = 0, rec = 0;
    int32_t s = 0, unused = 0;
    Normalize64(static_cast<uint32_t>(den >> 32), static_cast<uint32_t>(den), &m, &s);
    ReciprocalMantissa(m, &rec, &unused);
    const uint64_t x = MulShiftU64(num, rec, 31);
    const int32_t shift = 51 - s;
    if (shift >= 0) return x >> shift;
    const uint64_t limit = (uint64_t{1} << 63) - 1;
    // Compared before shifting, so the overflow is caught while x is still intact.
    return x > (limit >> -shift) ? limit : x << -shift;
}

// Spread of `src` into target b over the row's range for b.
uint64_t Spread(U64Array src, const int16_t (*range)[2], const int32_t* coef, const int32_t* offset,
                int32_t b) {
    uint64_t acc = 0;
    // j walks the sources and c their packed coefficients in step; offset[b] has to come from the
    // same range table.
    for (int32_t j = range[b][0], c = offset[b]; j < range[b][1]; ++j, ++c)
        acc += MulQ31(src[j], coef[c]);
    return acc;
}

// Offsets of each target's coefficients in the concatenated spreading column.
void SpreadOffsets(const int16_t (*range)[2], int32_t n, int32_t* offset) {
    int32_t at = 0;
    for (int32_t b = 0; b < n; ++b) {
        offset[b] = at;
        at += range[b][1] - range[b][0];
    }
}

// Threshold factor g in Q31 from the tonality measure cbb (Q31).
int64_t ThresholdFactor(int64_t cbb) {
    // A larger cbb means less predictable, noise-like content, which masks more. The result is
    // halved where it is applied: the top value ends as about 0.251 of the spread energy and the
    // bottom one as about 0.0158.
    if (cbb > 1071379500) return 1078847007;
    if (cbb >= 104798000) {
        int32_t p = 0;
        PowTonalityQ16(static_cast<int32_t>(cbb), &p);
        return static_cast<int32_t>(static_cast<uint32_t>((int64_t{p} * 1232338071) >> 30));
    }
    return 68070644;
}

// Channel of a block for its pending block type: L and M follow channel 0, R and S channel 1.
inline int32_t ChannelOfBlock(int32_t block) {
    return block & 1;
}

}  // namespace

void PsyStereoThresholdMP3(const U64Array* ecb, const U64Array* nb, const int32_t* mld, int32_t n) {
    for (int32_t b = 0; b < n; ++b) {
        // All four thresholds are copied first because the results overwrite them; M and S below
        // are capped by the L and R values from before this step.
        const uint64_t l = nb[0][b], r = nb[1][b], m = nb[2][b], s = nb[3][b];
        const uint64_t small = S(m) <= S(s) ? m : s, large = S(m) <= S(s) ? s : m;
        const uint64_t ratio = std::min<uint64_t>(QuotientQ31(small, large), kQ31Max);
        uint64_t a[4];
        for (int x = 0; x < 4; ++x) a[x] = MulQ31(ecb[x][b], mld[b]);
        // L drops to its masking level limit, but not below its share by the ratio of the smaller
        // to the larger of M and S. With l = 100, a[0] = 40, m = 30 and s = 60 the floor is about
        // 50, and that is the result.
        nb[0].Set(b, MaxS(MinS(l, a[0]), MulQ31(l, static_cast<int64_t>(ratio))));
        nb[1].Set(b, MaxS(MinS(r, a[1]), MulQ31(r, static_cast<int64_t>(ratio))));
        // M may rise to S's threshold as far as S's limit allows, then is held to L and R. With m
        // = 10, s = 30, a[3] = 20, l = 25 and r = 40 it becomes 20, while S ends at 25.
        nb[2].Set(b, MinS(MinS(MaxS(m, MinS(s, a[3])), l), r));
        nb[3].Set(b, MinS(MinS(MaxS(s, MinS(m, a[2])), l), r));
    }
}

void PsyLongThresholdMP3(U64Array e, U64Array cb, U64Array ecb, U64Array ct, U64Array nb,
                         const PsyParamRow_MP3& row, PsyModelState_MP3* state,
                         const int32_t* pending, int32_t nBlocks) {
    const int32_t n = row.nLong;
    int32_t offset[kPsyLongSlots];
    SpreadOffsets(row.longSpreadRange, n, offset);
    for (int32_t k = 0; k < nBlocks; ++k) {
        const int32_t base = kPsyLongBlock * k;
        for (int32_t b = 0; b < n; ++b) {
            const uint64_t spread =
                Spread(e + base, row.longSpreadRange, row.longSpread, offset, b);
            const uint64_t tonal =
                Spread(cb + base, row.longSpreadRange, row.longSpread, offset, b);
            ecb.Set(base + b, spread);
            ct.Set(base + b, tonal);
            // Without spread energy there is no ratio to form, so the threshold gets the smallest
            // nonzero value.
            if (spread == 0) {
                nb.Set(base + b, 1);
                continue;
            }
            const int64_t cbb = S(QuotientQ31(tonal, spread));
            // The factor is Q31, so shifting by 32 instead of 31 applies half of it.
            nb.Set(base + b, MulShiftU64(spread, static_cast<uint64_t>(ThresholdFactor(cbb)), 32));
        }
    }
    // Has to come before the history step below, which stores the thresholds as adjusted here.
    if (nBlocks == 4) {
        const U64Array ecbs[4] = {ecb, ecb + kPsyLongBlock, ecb + 2 * kPsyLongBlock,
                                  ecb + 3 * kPsyLongBlock};
        const U64Array nbs[4] = {nb, nb + kPsyLongBlock, nb + 2 * kPsyLongBlock,
                                 nb + 3 * kPsyLongBlock};
        PsyStereoThresholdMP3(ecbs, nbs, row.longMld, n);
    }
    for (int32_t k = 0; k < nBlocks; ++k) {
        PsyChannelState_MP3& st = state->block[k];
        const bool shortPending = pending[ChannelOfBlock(k)] == 2;
        for (int32_t b = 0; b < n; ++b) {
            const uint64_t v = nb[kPsyLongBlock * k + b];
            uint64_t t = MinS(v, 2 * st.nbPrev1[b]);
            // Rising thresholds are held back. With v = 1000, nbPrev1 = 100 and nbPrev2 = 5 the
            // first limit gives 200 and this one 80; with a pending short block it stays 200.
            if (!shortPending) t = MinS(t, 16 * st.nbPrev2[b]);
            st.nbPrev2[b] = st.nbPrev1[b];
            // Keeps v rather than the limited t, so the limit does not compound: after the example
            // above the next call may go up to 2000.
            st.nbPrev1[b] = v;
            nb.Set(kPsyLongBlock * k + b, MaxS(row.longQuiet[b], t));
        }
    }
}

void PsyShortThresholdMP3(U64Array eS, U64Array ecbS, U64Array thrS, const PsyParamRow_MP3& row,
                          PsyModelState_MP3* state, int32_t nBlocks) {
    const int32_t n = row.nShort;
    int32_t offset[kPsyShortSlots];
    SpreadOffsets(row.shortSpreadRange, n, offset);
    for (int32_t k = 0; k < nBlocks; ++k)
        for (int32_t w = 0; w < 3; ++w) {
            const int32_t base = kPsyShortBlock * k + kPsyShortSlots * w;
            for (int32_t b = 0; b < n; ++b) {
                const uint64_t spread =
                    Spread(eS + base, row.shortSpreadRange, row.shortSpread, offset, b);
                ecbS.Set(base + b, spread);
                thrS.Set(base + b, MulQ31(spread, row.shortSmr[b]));
            }
        }
    if (nBlocks == 4)
        for (int32_t w = 0; w < 3; ++w) {
            U64Array ecbs[4] = {ecbS, ecbS, ecbS, ecbS}, thrs[4] = {thrS, thrS, thrS, thrS};
            for (int32_t k = 0; k < 4; ++k) {
                ecbs[k] = ecbS + (kPsyShortBlock * k + kPsyShortSlots * w);
                thrs[k] = thrS + (kPsyShortBlock * k + kPsyShortSlots * w);
            }
            PsyStereoThresholdMP3(ecbs, thrs, row.shortMld, n);
        }
    for (int32_t k = 0; k < nBlocks; ++k) {
        PsyChannelState_MP3& st = state->block[k];
        const U64Array t = thrS + kPsyShortBlock * k;
        for (int32_t b = 0; b < n; ++b) {
            // The three raw values are read before any is replaced, so each window is limited by
            // its predecessor's unlimited threshold. With u0 = 50, u1 = 400, u2 = 90, a stored 60
            // and a small quiet value, the windows become 50, 50 and 90.
            const uint64_t u0 = t[b], u1 = t[kPsyShortSlots + b], u2 = t[2 * kPsyShortSlots + b];
            const uint64_t q = row.shortQuiet[b];
            t.Set(2 * kPsyShortSlots + b, MaxS(q, MinS(u2, u1)));
            t.Set(kPsyShortSlots + b, MaxS(q, MinS(u1, u0)));
            t.Set(b, MaxS(q, MinS(u0, st.shortThrLast[b])));
            // The raw last window becomes the predecessor of window 0 in the next call.
            st.shortThrLast[b] = u2;
        }
    }
}

void PsySfbRatioMP3(U64Array en, U64Array thm, int32_t* out, const int32_t* weights,
                    const uint8_t* sfbPart, int32_t count, int32_t stride) {
    for (int32_t k = 0; k < count; ++k) {
        const int32_t bu = sfbPart[k], bo = sfbPart[k + 1];
        // Using the complement of the next band's weight splits a shared partition between the two
        // bands without counting any of it twice. One more entry than count is read from both
        // tables.
        const int64_t w1 = weights[k], w2 = kQ31Max - weights[k + 1];
        uint64_t e = MulQ31(en[bu], w1) + MulQ31(en[bo], w2);
        uint64_t t = MulQ31(thm[bu], w1) + MulQ31(thm[bo], w2);
        for (int32_t b = bu + 1; b < bo; ++b) {
            e += en[b];
            t += thm[b];
        }
        // A band without energy gets the largest ratio, as does one whose threshold reaches its
        // energy.
        const uint64_t ratio = e == 0 ? kQ31Max : std::min<uint64_t>(QuotientQ31(t, e), kQ31Max);
        out[stride * k] = static_cast<int32_t>(ratio);
    }
}

int32_t PsyPerceptualEntropyMP3(U64Array e, U64Array nb, const int16_t* bounds, int32_t n) {
    uint64_t acc = 0;
    for (int32_t b = 0; b < n; ++b) {
        const int64_t width = bounds[b + 1] - bounds[b];
        // q = e / (nb + 1) in Q11, at least 1.0 (and at most 2^63 - 1, Normalize64's domain).
        uint64_t q = std::max<uint64_t>(EnergyRatioQ11(e[b], nb[b] + 1), 2048);
        uint32_t x = 0;
        int32_t k = 0;
        if (q <= static_cast<uint64_t>(kQ31Max)) {
            x = static_cast<uint32_t>(q);
        } else {
            int32_t s2 = 0;
            Normalize64(static_cast<uint32_t>(q >> 32), static_cast<uint32_t>(q), &x, &s2);
            // q is x times 2^(32 - s2), so log2 q is log2 x minus this k.
            k = s2 - 32;
        }
        int32_t exponent = 0, fraction = 0;
        Log2Q14(x, &exponent, &fraction);
        // Subtracting 11 removes the Q11 scale, and 646456993 / 2^31 is log10(2), which turns log2
        // into log10. For q = 2048 the result is 0, so partitions at or below their threshold add
        // nothing.
        const int64_t l =
            int64_t{646456993} * (exponent - 11 - k) + ((int64_t{646456993} * fraction) >> 14);
        const int64_t hi = l >> 32;
        const uint64_t lo = static_cast<uint32_t>(l);
        // Multiplies in two halves to avoid overflow and keeps 5 fraction bits, which the final
        // shift drops. A partition 10 lines wide with a ratio of 100 adds about 10 * 2 = 20.
        acc +=
            static_cast<uint64_t>((width * hi) * 64) + ((static_cast<uint64_t>(width) * lo) >> 26);
    }
    return static_cast<int32_t>(static_cast<uint32_t>(acc >> 5));
}

}  // namespace zel
