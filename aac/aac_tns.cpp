// TNS: coefficient conversion, the two filters, and the walk over windows and filters.
#include "aac/aac_tns.h"

#include <cmath>

#include "aac/aac_band_tables.h"
#include "frame/export_impls.h"
#include "transform/fixed_arith.h"

namespace zel {

// Applies or undoes temporal noise shaping on AAC spectra, in place and in fixed point. The
// exported entries pack their arguments in a TnsArgs, check them and call WalkWindows, which
// passes the windows in turn to FilterWindow; that converts coefficient indices to direct-form
// coefficients and filters one region per coded filter. Decoding takes the all-pole filter and
// encoding the all-zero one, chosen by kDecode. The length, order, coefficient and direction
// arrays are packed without gaps, so their cursors live across windows and must advance by exactly
// what each filter codes.
const int32_t TnsMaxBands[12][2] = {{31, 9},  {31, 9},  {34, 10}, {40, 14}, {42, 14}, {51, 14},
                                    {46, 14}, {46, 14}, {42, 14}, {42, 14}, {42, 14}, {39, 14}};

namespace {

AacTnsCoefTable BuildCoefTable() {
    AacTnsCoefTable t{};
    const long double halfPi = std::acos(-1.0L) / 2;
    for (int32_t res = 3; res <= 4; ++res) {
        const long double base = std::exp2(static_cast<long double>(res - 1));
        for (int32_t c = -8; c < 8; ++c) {
            // The angle step differs by sign: with res 3, base is 4, so index 1 gives sin(pi/7) =
            // 0.434 and index -1 gives -sin(pi/9) = -0.342.
            const long double f = (c >= 0 ? base - 0.5L : base + 0.5L) / halfPi;
            // No index lands on a sine of exactly 1 or -1, so the rounded value stays below 2^31
            // in magnitude and fits int32_t.
            t.v[res - 3][c + 8] = static_cast<int32_t>(std::llround(std::exp2(31.0L) * std::sin(c / f)));
        }
    }
    return t;
}

// Sizes the fixed coefficient and history arrays, so no larger order may reach the conversion or
// the filters; FilterWindow checks this.
constexpr int32_t kMaxOrder = 12;
// Keeps RunFilter's sums inside 64 bits: 12 products of 2^26 by 2^31 stay under 2^61, beside a
// sample term of at most 2^62.
constexpr int64_t kCoefLimit = int64_t{1} << 26;

}  // namespace

// Filled during dynamic initialisation, so a static initialiser in another file cannot rely on its
// contents.
const AacTnsCoefTable TnsCoefQ31 = BuildCoefTable();

// Step-up recursion: pass m extends a filter of order m by one reflection coefficient k, adding k
// times the mirrored old coefficient to each. Values stay in Q31 until the final scaling. A bad
// index returns before a or *q is written.
ZelStatus AacTnsDecodeLpc(const int8_t* coef, int32_t order, int32_t res, int32_t* a, int32_t* q) {
    int64_t cur[kMaxOrder] = {}, prev[kMaxOrder] = {};
    for (int32_t m = 0; m < order; ++m) {
        if (coef[m] < -8 || coef[m] > 7) return StatusAacBadTnsCoef;
        const int64_t k = TnsCoefQ31.v[res - 3][coef[m] + 8];
        // The update reads both prev[i] and its mirror prev[m - 1 - i], so the old set is copied
        // first; updating in place would mix in new values.
        for (int32_t i = 0; i < m; ++i) prev[i] = cur[i];
        cur[m] = k;
        for (int32_t i = 0; i < m; ++i) {
            // Q31 times Q21 gives Q52, and the shift by 21 returns to Q31; dropping 10 bits first,
            // with rounding, keeps the product in 64 bits. With k and prev both 2^30 (0.5), the
            // term is 2^30 * 2^20 >> 21 = 2^29 (0.25).
            cur[i] = prev[i] + FloorShift64(k * FloorShift64(prev[m - 1 - i] + 512, 10), 21);
        }
    }
    // One scale serves all coefficients, set by the largest magnitude: a peak of 2^30 (0.5) needs
    // t = 4 to come down to 2^26, giving *q = 27. All-zero coefficients give t = 0 and *q = 31.
    int64_t big = 0;
    for (int32_t i = 0; i < order; ++i) {
        const int64_t v = cur[i] < 0 ? -cur[i] : cur[i];
        if (v > big) big = v;
    }
    int32_t t = 0;
    while ((big >> t) > kCoefLimit) ++t;
    for (int32_t i = 0; i < order; ++i) a[i] = static_cast<int32_t>(FloorShift64(cur[i], t));
    *q = 31 - t;
    return StatusOk;
}

ZelStatus AacTnsEncodeLpc(const int8_t* coef, int32_t order, int32_t res, int32_t* a, int32_t* q) {
    return AacTnsDecodeLpc(coef, order, res, a, q);
}

namespace {

// y = (x 2^q -/+ sum a_i v_(i back)) >> q in 64 bits (wrapping), kept in 32 bits; v is the
// output history (all-pole) or the input history (all-zero).
template <bool kAllPole>
void RunFilter(int32_t* x, int32_t size, int32_t step, const int32_t* a, int32_t order, int32_t q) {
    int32_t hist[kMaxOrder] = {};  // hist[0] the latest
    for (int32_t n = 0; n < size; ++n) {
        int32_t* p = x + static_cast<int64_t>(n) * step;
        uint64_t acc = static_cast<uint64_t>(int64_t{*p}) << q;
        uint64_t sum = 0;
        for (int32_t i = 0; i < order; ++i) sum += static_cast<uint64_t>(int64_t{a[i]} * hist[i]);
        acc = kAllPole ? acc - sum : acc + sum;
        const int32_t y = Wrap32(FloorShift64(static_cast<int64_t>(acc), q));
        for (int32_t i = order - 1; i > 0; --i) hist[i] = hist[i - 1];
        // The all-zero filter's history needs the input line, so it is saved before *p is
        // overwritten.
        if (order > 0) hist[0] = kAllPole ? y : *p;
        *p = y;
    }
}

}  // namespace

void AacTnsArFilter(int32_t* x, int32_t size, int32_t step, const int32_t* a, int32_t order, int32_t q) {
    RunFilter<true>(x, size, step, a, order, q);
}

void AacTnsMaFilter(int32_t* x, int32_t size, int32_t step, const int32_t* a, int32_t order, int32_t q) {
    RunFilter<false>(x, size, step, a, order, q);
}

namespace {

struct TnsArgs {
    int32_t* spec;
    const int32_t *numFilt, *length, *order, *coefRes;
    const int8_t* coef;
    const int32_t* direction;
    int32_t maxSfb, samplingRateIndex, winLen;
};

// One window's filters; the array cursors advance past what they consume.
template <bool kDecode>
ZelStatus FilterWindow(int32_t* win, int32_t w, const TnsArgs& t, const int16_t* swb, int32_t numSwb,
                       int32_t maxBand, int32_t maxOrder, int32_t maxFilters, const int32_t*& len,
                       const int32_t*& ord, const int8_t*& coef, const int32_t*& dir) {
    const int32_t nf = t.numFilt[w];
    if (nf < 0 || nf > maxFilters) return StatusAacBadTnsFilterCount;
    // Regions run from the highest band down, each starting where the last ended: with 49 bands,
    // lengths 20 and 10 cover bands 29..48 and 19..28. A length beyond what is left stops at band
    // 0.
    int32_t top = numSwb;
    for (int32_t f = 0; f < nf; ++f) {
        const int32_t length = *len++;
        if (length < 0 || length > numSwb) return StatusAacBadTnsLength;
        const int32_t bottom = top - length > 0 ? top - length : 0;
        const int32_t order = *ord++;
        if (order < 0 || order > maxOrder) return StatusAacBadTnsOrder;
        // An order 0 filter still moves top by its length but has no coefficients or direction in
        // the arrays, which matches how AacParseTnsData stores them.
        if (order == 0) {
            top = bottom;
            continue;
        }
        // The resolution is indexed by window, not by cursor, and is looked at only once a filter
        // has coefficients, since AacParseTnsData leaves it unset for windows without filters.
        if (t.coefRes[w] != 3 && t.coefRes[w] != 4) return StatusAacBadTnsCoefRes;
        int32_t a[kMaxOrder], q;
        const ZelStatus s = kDecode ? AacTnsDecodeLpc(coef, order, t.coefRes[w], a, &q)
                                    : AacTnsEncodeLpc(coef, order, t.coefRes[w], a, &q);
        if (s != StatusOk) return s;
        coef += order;
        // Only the filtered lines are clipped; top and bottom stay unclipped so that later regions
        // keep their place. With maxBand 40, a region of bands 29..48 is filtered over 29..39.
        const int32_t start = swb[bottom < maxBand ? bottom : maxBand];
        const int32_t end = swb[top < maxBand ? top : maxBand];
        // The direction is consumed even when clipping leaves no lines, or the next filter would
        // read the wrong entry.
        const int32_t direction = *dir++;
        if (direction != 0 && direction != 1) return StatusAacBadTnsDirection;
        if (end > start) {
            int32_t* first = direction ? win + end - 1 : win + start;
            const int32_t step = direction ? -1 : 1;
            if (kDecode) {
                AacTnsArFilter(first, end - start, step, a, order, q);
            } else {
                AacTnsMaFilter(first, end - start, step, a, order, q);
            }
        }
        top = bottom;
    }
    return StatusOk;
}

template <bool kDecode>
ZelStatus WalkWindows(const TnsArgs& t) {
    const bool isShort = t.winLen == 128;
    const int16_t* swb = AacSwbOffsets(isShort, t.samplingRateIndex);
    const int32_t numSwb = AacNumSwb(isShort, t.samplingRateIndex);
    const int32_t limit = TnsMaxBands[t.samplingRateIndex][isShort ? 1 : 0];
    // CheckBands has already held maxSfb to the band count, so maxBand does not exceed numSwb when
    // it indexes swb.
    const int32_t maxBand = t.maxSfb < limit ? t.maxSfb : limit;
    const int32_t windows = isShort ? 8 : 1;
    const int32_t* len = t.length;
    const int32_t* ord = t.order;
    const int8_t* coef = t.coef;
    const int32_t* dir = t.direction;
    for (int32_t w = 0; w < windows; ++w) {
        const ZelStatus s = FilterWindow<kDecode>(t.spec + (isShort ? 128 * w : 0), w, t, swb, numSwb,
                                                  maxBand, isShort ? 7 : 12, isShort ? 1 : 3, len,
                                                  ord, coef, dir);
        // Regions filtered before a failure stay filtered in t.spec.
        if (s != StatusOk) return s;
    }
    return StatusOk;
}

bool AnyNull(const TnsArgs& t) {
    return t.spec == nullptr || t.numFilt == nullptr || t.length == nullptr || t.order == nullptr ||
           t.coefRes == nullptr || t.coef == nullptr || t.direction == nullptr;
}

ZelStatus CheckBands(const TnsArgs& t) {
    return AacNumSwb(t.winLen == 128, t.samplingRateIndex) < t.maxSfb ? StatusAacBadMaxSfb : StatusOk;
}

}  // namespace

ZelStatus zelsDecodeTNS_AAC_32s_I(int32_t* pSrcDst, const int32_t* pNumFilt, const int32_t* pLength,
                                  const int32_t* pOrder, const int32_t* pCoefRes,
                                  const int8_t* pCoef, const int32_t* pDirection, int32_t maxSfb,
                                  int32_t /*reserved*/, int32_t samplingRateIndex, int32_t winLen) {
    const TnsArgs t{pSrcDst, pNumFilt, pLength, pOrder, pCoefRes, pCoef, pDirection,
                    maxSfb, samplingRateIndex, winLen};
    if (AnyNull(t)) return StatusNullPointer;
    if (winLen != 128 && winLen != 1024) return StatusAacBadWindowLength;
    if (!AacValidSamplingIndex(samplingRateIndex)) return StatusAacBadSamplingIndex;
    if (!AacValidMaxSfb(maxSfb)) return StatusAacBadMaxSfb;
    const ZelStatus s = CheckBands(t);
    if (s != StatusOk) return s;
    return WalkWindows<true>(t);
}

ZelStatus zelsEncodeTNS_AAC_32s_I(int32_t* pSrcDst, const int32_t* pNumFilt, const int32_t* pLength,
                                  const int32_t* pOrder, const int32_t* pCoefRes,
                                  const int8_t* pCoef, const int32_t* pDirection, int32_t maxSfb,
                                  int32_t profile, int32_t samplingRateIndex, int32_t winLen) {
    const TnsArgs t{pSrcDst, pNumFilt, pLength, pOrder, pCoefRes, pCoef, pDirection,
                    maxSfb, samplingRateIndex, winLen};
    if (AnyNull(t)) return StatusNullPointer;
    if (winLen != 128 && winLen != 1024) return StatusAacBadWindowLength;
    if (profile != 1) return StatusAacBadProfile;
    if (!AacValidSamplingIndex(samplingRateIndex)) return StatusAacBadSamplingIndex;
    if (!AacValidMaxSfb(maxSfb)) return StatusAacBadMaxSfb;
    const ZelStatus s = CheckBands(t);
    if (s != StatusOk) return s;
    return WalkWindows<false>(t);
}

}  // namespace zel
