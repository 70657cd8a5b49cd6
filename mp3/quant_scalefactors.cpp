// Band step estimates, the global step and the integer scale factors of one granule and channel.
#include <algorithm>

#include "mp3/fixed_math.h"
#include "mp3/quantize.h"
#include "mp3/sfb_tables.h"

namespace zel {
namespace {

// The step at which a band whose largest magnitude is v meets its allowed ratio: about
// 4 log2 v - (offset + 1656) / 16, the offset rising as the ratio falls.
int32_t StepEstimate(int32_t v, int32_t ratio) {
    if (v <= 0) return 0;
    int32_t idx = 0;
    while (idx < 19 && !(ratio > RatioThresholdTable_MP3[idx])) ++idx;
    int32_t e = 0, fr = 0;
    Log2Q14(static_cast<uint32_t>(v), &e, &fr);
    return (e * 64 - StepOffsetTable_MP3[idx] + (fr >> 8) - 1656) >> 4;
}

// Whether entry k (long band k, or short band k / 3 of window k % 3) is below its band limit.
bool BelowLimit(bool shortBlock, const int32_t* pLimit, int32_t k) {
    return shortBlock ? k / 3 < pLimit[k % 3] : k < pLimit[0];
}

bool FlagSet(const int32_t* pScfsiCh, int32_t group) { return (pScfsiCh[group] & 1) != 0; }

// Largest of 0 and the signed bytes first..last of the record.
int32_t MaxOf(const int8_t* sf, int32_t first, int32_t last) {
    int32_t m = 0;
    for (int32_t i = first; i <= last; ++i) m = std::max<int32_t>(m, sf[i]);
    return m;
}

}  // namespace

int32_t QuantScaleFactorBitsMP3(const int8_t* sf, GranuleSideInfo_MP3* g, const int32_t* pScfsiCh,
                                int32_t granule) {
    const bool shortBlock = g->block_type == 2;
    const bool reuse[4] = {!shortBlock && granule == 1 && FlagSet(pScfsiCh, 0),
                           !shortBlock && granule == 1 && FlagSet(pScfsiCh, 1),
                           !shortBlock && granule == 1 && FlagSet(pScfsiCh, 2),
                           !shortBlock && granule == 1 && FlagSet(pScfsiCh, 3)};
    int32_t m1, m2;
    if (shortBlock) {
        m1 = MaxOf(sf, 0, 17), m2 = MaxOf(sf, 18, 35);
    } else {
        m1 = std::max(reuse[0] ? 0 : MaxOf(sf, 0, 5), reuse[1] ? 0 : MaxOf(sf, 6, 10));
        m2 = std::max(reuse[2] ? 0 : MaxOf(sf, 11, 15), reuse[3] ? 0 : MaxOf(sf, 16, 20));
    }
    for (int32_t c = 0; c < 16; ++c) {
        if (m1 < (1 << ScfSlen1_MP3[c]) && m2 < (1 << ScfSlen2_MP3[c])) {
            g->scalefac_compress = c;
            break;
        }
    }
    const int32_t s1 = ScfSlen1_MP3[g->scalefac_compress & 15], s2 = ScfSlen2_MP3[g->scalefac_compress & 15];
    if (shortBlock) return 18 * (s1 + s2);
    return (reuse[0] ? 0 : 6 * s1) + (reuse[1] ? 0 : 5 * s1) + (reuse[2] ? 0 : 5 * s2) +
           (reuse[3] ? 0 : 5 * s2);
}

void QuantSfbStepMP3(const int32_t* pMag, int32_t* pBandStep, const GranuleSideInfo_MP3* pSideInfo,
                     const int32_t* pRatio, const GranuleQuantWork_MP3* pWork,
                     const int32_t* pLimit) {
    const auto estimate = [&](int32_t k) {
        pBandStep[k] = StepEstimate(pMag[pWork->bandMaxIndex[k]], pRatio[k]);
    };
    if (pSideInfo->block_type != 2) {
        for (int32_t b = 0; b < std::min(pLimit[0], 21); ++b) estimate(b);
        return;
    }
    for (int32_t b = 0; b < 12; ++b)
        for (int32_t w = 0; w < 3; ++w)
            if (b < pLimit[w]) estimate(3 * b + w);
}

void QuantScaleFactorsMP3(int32_t* pBandStep, int8_t* pScaleFactor,
                          const FrameHeader_MP3* pFrameHeader, GranuleSideInfo_MP3* pSideInfo,
                          const int32_t* pScfsiCh, GranuleQuantWork_MP3* pWork, int32_t granule,
                          const int32_t* pLimit) {
    const bool shortBlock = pSideInfo->block_type == 2;
    const int32_t n = shortBlock ? 3 * std::clamp(std::max({pLimit[0], pLimit[1], pLimit[2]}), 0, 12)
                                 : std::clamp(pLimit[0], 0, 21);
    const auto active = [&](int32_t k) { return BelowLimit(shortBlock, pLimit, k) && pBandStep[k] != 0; };

    int32_t top = 0;
    bool any = false;
    for (int32_t k = 0; k < n; ++k)
        if (active(k)) top = any ? std::max(top, pBandStep[k]) : pBandStep[k], any = true;
    pWork->step = top;
    for (int32_t k = 0; k < n; ++k)
        if (active(k)) pBandStep[k] = (top - pBandStep[k]) >> 1;

    // Bands 0-10 of a long block and 0-5 of a short one against the rest.
    const int32_t g = shortBlock ? std::min(n, 18) : std::min(n, 11);
    int32_t max1 = 0, max2 = 0;
    for (int32_t k = 0; k < n; ++k) (k < g ? max1 : max2) = std::max(k < g ? max1 : max2, pBandStep[k]);
    const int32_t sfs = max1 > 15 || max2 > 7 ? 1 : 0;
    pSideInfo->scalefac_scale = sfs;
    pSideInfo->preflag = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (!active(k)) continue;
        pBandStep[k] = std::min(pBandStep[k] / (1 + sfs), k < g ? 15 : 7);
    }
    // Bytes at or above a band's limit keep what they hold (intensity positions).
    for (int32_t k = 0; k < n; ++k)
        if (BelowLimit(shortBlock, pLimit, k)) pScaleFactor[k] = static_cast<int8_t>(pBandStep[k]);

    if (pFrameHeader->ID != 1) {
        pWork->part2Bits = 0;
        return;
    }
    pWork->part2Bits = QuantScaleFactorBitsMP3(pScaleFactor, pSideInfo, pScfsiCh, granule);
}

}  // namespace zel
