// Noise substitution of codebook-13 bands, one channel or the two channels of a pair.
#include "aac/aac_pns.h"

#include <cmath>

#include "aac/aac_band_layout.h"
#include "aac/aac_band_tables.h"
#include "aac/aac_noiseless.h"
#include "frame/export_impls.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

AacPnsNoiseScale BuildNoiseScale() {
    AacPnsNoiseScale t{};
    for (int n = 1; n <= 96; ++n) {
        // Entry 1 is about 1.84e9 and entry 4 half of that, 922337204, so all entries fit int32.
        // The loop starts at 1 because n = 0 would divide by zero.
        t.v[n] = static_cast<int32_t>(
            std::llround(std::exp2(64.0L) / (1e10L * std::sqrt(static_cast<long double>(n)))));
    }
    return t;
}

}  // namespace

const AacPnsNoiseScale PnsNoiseScale = BuildNoiseScale();
const int32_t PnsGainQ30[4] = {1073741824, 1276901416, 1518500250, 1805811301};

void AacNormalize30(uint32_t e, uint32_t* pM, int32_t* pK) {
    uint32_t m = e;
    int32_t k = 0;
    // For example, e = 2^28 gives m = 2^30 and k = 2. A value already at 2^30 or above is returned
    // unchanged with k = 0.
    while (m != 0 && m < (1u << 30)) {  // 0 has no normalised form: m and k stay 0
        m <<= 1;
        ++k;
    }
    *pM = m;
    *pK = k;
}

int32_t AacInvSqrt30(uint32_t m) {
    const int64_t mm = m;
    const int64_t sq = static_cast<int64_t>((static_cast<uint64_t>(mm) * static_cast<uint64_t>(mm)) >> 32);
    // A quadratic in m replaces the root. At m = 2^30 it gives 1510785024 where the exact value is
    // about 1518500250, roughly 0.5 % low.
    return Wrap32(FloorShift64(-16760 * mm + 13563 * sq + 0x239180000000LL, 14));
}

// Draws the lines, measures their energy, then rescales them by the inverse root of that energy.
// The caller's seed moves on by n steps even when the band ends up silent, so later bands do not
// depend on the outcome.
void AacNoiseFill(int32_t* x, int32_t n, uint32_t* seed) {
    const int64_t scale = PnsNoiseScale.v[n];
    uint32_t s = *seed;
    uint32_t energy = 0;
    for (int32_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        x[i] = Wrap32(FloorShift64(scale * static_cast<int32_t>(s), 30));
        // Each term is x^2 / 2^33. As the scale falls with sqrt(n), the sum stays below about
        // 1.6e9 for any n, inside the range below 2^31 that AacInvSqrt30 needs.
        energy += static_cast<uint32_t>(FloorShift64(int64_t{x[i]} * x[i], 33));
    }
    *seed = s;
    uint32_t m;
    int32_t k;
    AacNormalize30(energy, &m, &k);
    if (m == 0) {  // lines too small to carry energy: the band stays silent
        for (int32_t i = 0; i < n; ++i) x[i] = 0;
        return;
    }
    const int64_t r = AacInvSqrt30(m);
    // The energy sum is m / 2^k in units of 2^33, so reaching 2^62 takes a factor of sqrt(2^31 /
    // m) x 2^(k/2 - 1). r supplies the root, h the whole part of the exponent, and an odd k leaves
    // a further sqrt(2). For k = 5, h is 1 and the total is 2^1.5.
    const int32_t h = (k >> 1) - 1;
    for (int32_t i = 0; i < n; ++i) {
        int64_t w = FloorShift64(r * x[i], 30);
        // h is -1 for k of 0 or 1, which halves the line. The left shift is done unsigned so that
        // a negative w stays well defined.
        w = h < 1 ? FloorShift64(w, -h) : static_cast<int64_t>(static_cast<uint64_t>(w) << h);
        if (k & 1) {
            // 1518500249 is sqrt(2) in Q30.
            w = FloorShift64(static_cast<int64_t>(static_cast<uint64_t>(w) * 1518500249u), 30);
        }
        x[i] = Wrap32(w);
    }
}

int32_t AacPnsGain(uint16_t c) {
    // The low 7 bits of c decide the result. c = 40 gives 2^10 x 2^30 / 2^20 = 2^20; the product
    // stays below 2^62, so int64 holds it.
    const int64_t p = static_cast<int64_t>(uint64_t{1} << ((c >> 2) & 31)) * PnsGainQ30[c & 3];
    return Wrap32(FloorShift64(p, 20));
}

namespace {

// Scales a band's lines by the noise energy's gain.
void ScaleBand(int32_t* x, int32_t n, int16_t energy) {
    const int64_t gain = AacPnsGain(static_cast<uint16_t>(energy));
    // The two shifts divide by 2^38 in all. With c = 40 the normalised root energy of 2^31 becomes
    // 2^31 x 2^20 / 2^38 = 2^13, which is 8 x 2^(40/4), the same factor of 8 as in inverse
    // quantisation.
    for (int32_t i = 0; i < n; ++i) x[i] = Wrap32(FloorShift64(FloorShift64(gain * x[i], 32), 6));
}

struct PairState {
    int32_t channel;
    const uint8_t* msUsed;
    uint32_t* noiseSeeds;
};

ZelStatus CheckPns(int32_t maxSfb, int32_t numWinGroup, const int32_t* pWinGroupLen,
                   int32_t samplingRateIndex, int32_t winLen, AacBandLayout* lay) {
    if (!AacValidMaxSfb(maxSfb)) return StatusAacBadMaxSfb;
    if (numWinGroup < 1 || numWinGroup > 8) return StatusAacBadWindowGroups;
    if (!AacValidSamplingIndex(samplingRateIndex)) return StatusAacBadSamplingIndex;
    if (winLen != kAacShortWindowLength && winLen != kAacLongWindowLength) return StatusAacBadWindowLength;
    // Group lengths matter for short windows alone, but a long window still needs numWinGroup
    // within 1..8.
    if (winLen == kAacShortWindowLength) {
        const ZelStatus s = AacCheckGroupLengths(numWinGroup, pWinGroupLen);
        if (s != StatusOk) return s;
    }
    // A long window is one group of one window, however many groups the caller names.
    const int32_t groups = winLen == kAacShortWindowLength ? numWinGroup : 1;
    return AacSelectBands(groups, pWinGroupLen, maxSfb, samplingRateIndex, winLen, lay);
}

// Noise bands of every group: for short windows each window of a group-band on its own, band by
// band, the band's windows in turn; all windows take the group-band's energy.
ZelStatus FillNoise(int32_t* pSrcDst, int32_t* pLtpUsed, const uint8_t* pSfbCb,
                    const int16_t* pScaleFactor, int32_t maxSfb, int32_t numWinGroup,
                    const AacBandLayout& lay, uint32_t* pRandomSeed, const PairState* pair) {
    return AacForEachBand(lay, maxSfb, [&](int32_t g, int32_t sfb, int32_t first, int32_t count) -> ZelStatus {
        // Codebooks, scale factors and saved seeds share this index with a stride of maxSfb, while
        // msUsed has a fixed stride of 60 per group.
        const int32_t i = g * maxSfb + sfb;
        if (pSfbCb[i] != kAacNoiseCodebook) return StatusOk;
        // Noise replaces the band's content, so its long-term prediction is switched off; the flag
        // of band sfb sits at sfb + 1.
        if (numWinGroup == 1) pLtpUsed[sfb + 1] = 0;
        uint32_t replay = 0;
        uint32_t* seed = pRandomSeed;
        if (pair != nullptr) {
            if (pair->channel == 0) {
                // Channel 0 saves the seed each noise band starts from. Where the mid/side flag is
                // 1, channel 1 restarts from that seed and draws the same noise. It advances a
                // local copy, so *pRandomSeed does not move for such a band.
                pair->noiseSeeds[i] = *pRandomSeed;
            } else if (pair->channel == 1 && pair->msUsed[60 * g + sfb] == 1) {
                replay = pair->noiseSeeds[i];
                seed = &replay;
            }
        }
        const int32_t windows = lay.Windows(g);
        // count covers all windows of the group: 12 lines over 3 windows make 3 runs of 4, each
        // normalised alone while the seed runs on.
        const int32_t width = count / windows;
        for (int32_t w = 0; w < windows; ++w) {
            AacNoiseFill(pSrcDst + first + w * width, width, seed);
            ScaleBand(pSrcDst + first + w * width, width, pScaleFactor[i]);
        }
        return StatusOk;
    });
}

}  // namespace

ZelStatus zelsDecodePNS_AAC_32s(int32_t* pSrcDst, int32_t* pLtpUsed, const uint8_t* pSfbCb,
                                const int16_t* pScaleFactor, int32_t maxSfb, int32_t numWinGroup,
                                const int32_t* pWinGroupLen, int32_t samplingRateIndex,
                                int32_t winLen, uint32_t* pRandomSeed) {
    if (pSrcDst == nullptr || pLtpUsed == nullptr || pSfbCb == nullptr || pScaleFactor == nullptr ||
        pWinGroupLen == nullptr || pRandomSeed == nullptr) {
        return StatusNullPointer;
    }
    AacBandLayout lay;
    const ZelStatus s = CheckPns(maxSfb, numWinGroup, pWinGroupLen, samplingRateIndex, winLen, &lay);
    if (s != StatusOk) return s;
    return FillNoise(pSrcDst, pLtpUsed, pSfbCb, pScaleFactor, maxSfb, numWinGroup, lay, pRandomSeed,
                     nullptr);
}

// Call it for channel 0 first, then for channel 1 with the same pNoiseSeeds and maxSfb, because
// the second call reads seeds the first one saved. For any other channel value it acts like
// zelsDecodePNS_AAC_32s.
ZelStatus zelsDecodeMsPNS_AAC_32s(int32_t* pSrcDst, int32_t* pLtpUsed, const uint8_t* pSfbCb,
                                  const int16_t* pScaleFactor, int32_t maxSfb, int32_t numWinGroup,
                                  const int32_t* pWinGroupLen, int32_t samplingRateIndex,
                                  int32_t winLen, uint32_t* pRandomSeed, int32_t channel,
                                  const uint8_t* pMsUsed, uint32_t* pNoiseSeeds) {
    if (pSrcDst == nullptr || pLtpUsed == nullptr || pSfbCb == nullptr || pScaleFactor == nullptr ||
        pWinGroupLen == nullptr || pRandomSeed == nullptr) {
        return StatusNullPointer;
    }
    AacBandLayout lay;
    ZelStatus s = CheckPns(maxSfb, numWinGroup, pWinGroupLen, samplingRateIndex, winLen, &lay);
    if (s != StatusOk) return s;
    // These arrays are needed for certain channels, so they are tested here, after the range
    // checks, and not with the other pointers.
    if ((channel == 0 || channel == 1) && pNoiseSeeds == nullptr) return StatusNullPointer;
    if (channel == 1 && pMsUsed == nullptr) return StatusNullPointer;
    const PairState pair{channel, pMsUsed, pNoiseSeeds};
    return FillNoise(pSrcDst, pLtpUsed, pSfbCb, pScaleFactor, maxSfb, numWinGroup, lay, pRandomSeed,
                     &pair);
}

}  // namespace zel
