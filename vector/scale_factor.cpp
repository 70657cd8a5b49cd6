#include "vector/scale_factor.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "frame/export_impls.h"
#include "frame/record.h"
#include "vector/exact_root.h"
#include "vector/loop_bounds.h"
#include "vector/unaligned.h"

namespace zel {

namespace {

// 2^(v/4) rounded to the single-precision grid at its binade (or the subnormal grid): with
// quantum 2^qe the entry is round(2^(v/4 - qe)), an exact fourth root of 2^(v - 4qe) (ties would
// need a rational non-integer power of two: none).
// steps (at most 2^24) times 2^quantum lies on the float grid, so the product is exact.
constexpr float QuarterPowerOfTwo(int v) {
    const int binade = v >= 0 ? v / 4 : -((-v + 3) / 4);  // floor(v / 4)
    const int quantum = binade - 23 > -149 ? binade - 23 : -149;
    const uint64_t steps = RoundRoot(Uint128{1} << (v - 4 * quantum), 4);
    return static_cast<float>(steps) * PowerOfTwoFloat(quantum);
}

struct SfGains {
    float t[kSfGainTableSize] = {};
};

constexpr SfGains BuildSfGains() {
    SfGains g;
    for (int k = 0; k < kSfGainTableSize; ++k) g.t[k] = QuarterPowerOfTwo(k - 512);
    return g;
}

// Built by the compiler: no export computes or waits for it.
constexpr SfGains kSfGains = BuildSfGains();
static_assert(kSfGains.t[512] == 1.0f && kSfGains.t[516] == 2.0f && kSfGains.t[508] == 0.5f);

ZelStatus CalcScaleFactorGains(const int16_t* pSrc, int32_t offset, float* pDst, int32_t len) {
    if (!pSrc || !pDst) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    const int32_t centre = static_cast<int32_t>(static_cast<uint32_t>(offset) + 512u);
    const int32_t c = std::clamp<int32_t>(centre, INT16_MIN, INT16_MAX);
    const float* table = SfGainTable();
    for (int32_t i = 0; i < len; ++i) {
        const uint32_t k = static_cast<uint32_t>(LoadElem(pSrc, i) - c) & (kSfGainTableSize - 1);
        StoreElem(pDst, i, table[k]);
    }
    return StatusOk;
}

// Four factors 2^-(15 + e) from four sign-extended exponents, by the formula of
// MakeFloatFactorBits.
inline __m128 MakeFloatFactors(__m128i e) {
    const __m128i biased = _mm_sub_epi32(_mm_set1_epi32(112), e);
    return _mm_castsi128_ps(_mm_and_si128(_mm_slli_epi32(biased, 23), _mm_set1_epi32(0x7FFFFFFF)));
}

inline __m128i LoadFourInt16AsInt32(const int16_t* p) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

float MakeFloatOne(int16_t m, int16_t e) {
    const uint32_t bits = MakeFloatFactorBits(e);
    float factor;
    std::memcpy(&factor, &bits, sizeof factor);
    return static_cast<float>(m) * factor;
}

void ScaleBand(float* p, int64_t count, float scale) {
    const __m128 s = _mm_set1_ps(scale);
    int64_t i = 0;
    for (; BlockFits(i, 4, count); i += 4) _mm_storeu_ps(p + i, _mm_mul_ps(_mm_loadu_ps(p + i), s));
    for (; i < count; ++i) StoreElem(p, i, LoadElem(p, i) * scale);
}

}  // namespace

const float* SfGainTable() { return kSfGains.t; }

ZEL_SAME_IN_BOTH_VARIANTS(
ZelStatus zelsCalcSF_16s32f(const int16_t* pSrc, int32_t offset, float* pDst, int32_t len) {
    return CalcScaleFactorGains(pSrc, offset, pDst, len);
}
)

ZelStatus zelsMakeFloat_16s32f(const int16_t* pMant, const int16_t* pExp, int32_t len, float* pDst) {
    if (!pMant || !pExp || !pDst) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    int32_t i = 0;
    for (; BlockFits(i, 4, len); i += 4) {
        const __m128 m = _mm_cvtepi32_ps(LoadFourInt16AsInt32(pMant + i));
        const __m128 factor = MakeFloatFactors(LoadFourInt16AsInt32(pExp + i));
        _mm_storeu_ps(pDst + i, _mm_mul_ps(m, factor));
    }
    for (; i < len; ++i) StoreElem(pDst, i, MakeFloatOne(LoadElem(pMant, i), LoadElem(pExp, i)));
    const bool aligned = IsAligned16(pMant) && IsAligned16(pExp) && IsAligned16(pDst);
    return aligned ? StatusOk : StatusMisalignedData;
}

ZelStatus zelsScale_32f_I(float* pSrcDst, const float* pScale, const int32_t* pBandOffset,
                          int32_t nBands) {
    if (!pScale || !pSrcDst || !pBandOffset) return StatusNullPointer;
    if (nBands < 1) return StatusBadSize;
    for (int32_t b = 0; b < nBands; ++b) {
        const int64_t first = LoadElem(pBandOffset, b);
        const int64_t end = LoadElem(pBandOffset, b + 1);
        if (end > first) ScaleBand(pSrcDst + first, end - first, LoadElem(pScale, b));
    }
    return StatusOk;
}

}  // namespace zel
