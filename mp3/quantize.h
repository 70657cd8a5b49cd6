// The Layer III encoder's quantisation of one granule and channel: the line quantiser, the
// big-values table choice, the noise measure, the per-band step estimates, the scale factors and
// the global step search. Internal routines of the quantisation driver.
//
// Magnitudes are Q26 (the decoder's requantised scale). A band's step A counts quarter powers of
// two: a quantised value ix dequantises to ix^(4/3) 2^(A/4). With `step` = global_gain - 210,
// sf(k) byte k of the scale factors (signed), sfs = scalefac_scale and pf = preflag:
//   long band b:           A = step - (2 + 2 sfs) (sf(b) + pf pretab[b])
//   short band b, window w: A = step - 8 subblock_gain[w] - (2 + 2 sfs) sf(3 b + w)
// Band arrays of 40 entries hold entry b for a long band and 3 b + w for short band b, window w.
// Band limits pLimit[3]: the coded bands, one count for a long block, one per window for a short.
#ifndef ZELAC_MP3_QUANTIZE_H
#define ZELAC_MP3_QUANTIZE_H

#include <array>
#include <cstdint>

#include "zelac.h"

namespace zel {

// Work record of one granule and channel, filled by the driver and the routines below.
struct GranuleQuantWork_MP3 {
    int32_t part2Bits;         // scale-factor bits: the driver's reserve, then the actual count
    int32_t bandNoise[40];     // quantisation noise per band, last measured
    int32_t bandAllowed[40];   // allowed distortion per band
    int32_t step;              // global_gain - 210
    int32_t bandMaxIndex[40];  // line of the largest magnitude of each band
    int32_t minBits;           // lower end of the Huffman-bit window
    int32_t targetBits;        // upper end of the window
    int32_t count1Lines;       // lines of the count1 region
    int32_t huffmanBits;       // Huffman bits of the values left in the quantised lines
    int32_t regionLines[3];    // lines of big-values regions 0, 1, 2
};
static_assert(sizeof(GranuleQuantWork_MP3) == 516, "129 words");

constexpr int32_t kQuantLines_MP3 = 576;
constexpr int32_t kQuantMaxValue_MP3 = 8191;  // largest value the escape tables code
constexpr int32_t kQuantStepMin_MP3 = -210;   // global_gain 0
constexpr int32_t kQuantStepMax_MP3 = 45;     // global_gain 255

// ---- Tables ----
// Power-law tables, built at load time by their rules:
//   QuantSmallTable_MP3[n]      floor(n^(3/4) + 0.4054)
//   DequantSmallTable_MP3[k][n] round(n^(4/3) 2^(-k/4) 2^28) for n 1..3, 2^25 for n 4..15
//   DequantMidTable_MP3[n]      round(n^(4/3) 2^23) for n 16..63, 2^21 for n 64..128
//   DequantHighTable_MP3[n]     round(n^(4/3) 2^13) for n 129..8206
extern const std::array<int32_t, 256> QuantSmallTable_MP3;
extern const std::array<std::array<int32_t, 16>, 4> DequantSmallTable_MP3;
extern const std::array<int32_t, 129> DequantMidTable_MP3;
extern const std::array<int32_t, 8207> DequantHighTable_MP3;
// Typed constants.
extern const int32_t QuantFracTable_MP3[4];        // entries 1..3: 2^(k/4) / 4 in Q31
extern const int32_t QuantPowerPieces_MP3[7][3];   // (c1, c2, c3) per octave j = 5..11 of n / 1024
extern const int32_t RatioThresholdTable_MP3[19];  // Q31, falling
extern const int32_t StepOffsetTable_MP3[20];
extern const uint8_t RegionSplitTable_MP3[23][2];  // (region0_count, region1_count)

// ---- Line kernels ----

// Quantises len magnitudes (>= 0) at step A: floor((x 2^(-A/4) / 2^26)^(3/4) + 0.4054) by the
// integer recipe, 8192 for values above every codable one. Any A; nothing written for len < 1.
ZelStatus QuantizeRunMP3(const int32_t* pSrc, int32_t* pDst, int32_t len, int32_t A);

// The value that QuantizeRunMP3 gives for n = round(x 2^(-A/4) / 2^26).
int32_t QuantPowerOfIndexMP3(int64_t n);

// The big-values table (0..31) for len values from pQuant; for len < 1 the value pQuant[0] alone
// decides (and must be readable).
int32_t QuantCountBitsMP3(const int32_t* pQuant, int32_t len);

// Bits of (len + 1) / 2 pairs from pQuant with table t; magnitudes must be within its range.
int32_t QuantRegionBitsMP3(const int32_t* pQuant, int32_t len, int32_t t);

// floor(|q|^(4/3) 2^(-s/4) 2^26) with q's sign, saturated at 2^31 - 1, for |q| <= 8206 (s = -A).
int32_t QuantDequantLineMP3(int32_t q, int32_t s);

// Dequantises every coded band into pScratch band by band, stores each band's noise in
// pBandNoise and returns the number of bands whose noise exceeds pBandAllowed.
int32_t QuantSfbDistortionMP3(const int32_t* pMag, const int32_t* pQuant,
                              const GranuleSideInfo_MP3* pSideInfo, const int8_t* pScaleFactor,
                              int32_t step, int32_t* pBandNoise, const int32_t* pBandAllowed,
                              const int32_t* pLimit, const int16_t* pBandTable, int32_t* pScratch);

// The step A of band entry k (long band k, or short band k / 3 of window k % 3).
int32_t QuantBandStepMP3(const GranuleSideInfo_MP3& g, const int8_t* pScaleFactor, int32_t step,
                         int32_t k);

// ---- Search ----

// Per coded band: the step estimate at which its largest line meets its allowed ratio.
void QuantSfbStepMP3(const int32_t* pMag, int32_t* pBandStep, const GranuleSideInfo_MP3* pSideInfo,
                     const int32_t* pRatio, const GranuleQuantWork_MP3* pWork,
                     const int32_t* pLimit);

// Global step and integer scale factors from the estimates; scalefac_scale, preflag 0,
// scalefac_compress and the scale-factor bits (MPEG-1). Bytes of bands at or above their limit
// are left as they are (intensity positions).
void QuantScaleFactorsMP3(int32_t* pBandStep, int8_t* pScaleFactor,
                          const FrameHeader_MP3* pFrameHeader, GranuleSideInfo_MP3* pSideInfo,
                          const int32_t* pScfsiCh, GranuleQuantWork_MP3* pWork, int32_t granule,
                          const int32_t* pLimit);

// MPEG-1: chooses scalefac_compress (the first that codes the record's transmitted bytes; kept
// when none does) and returns the scale-factor bits, leaving out the groups that granule 1 reuses.
int32_t QuantScaleFactorBitsMP3(const int8_t* pScaleFactor, GranuleSideInfo_MP3* pSideInfo,
                                const int32_t* pScfsiCh, int32_t granule);

// Searches the global step (within -210..45), quantises the 576 magnitudes into pQuant, sets
// big_values, regions, tables and count1 and returns the Huffman bits of pQuant, which never
// exceed targetBits (values are dropped from the top when no step fits).
int32_t QuantRateLoopMP3(const int32_t* pMag, int32_t* pQuant, GranuleSideInfo_MP3* pSideInfo,
                         GranuleQuantWork_MP3* pWork, const int8_t* pScaleFactor,
                         const int32_t* pLimit, const int16_t* pBandTable, int32_t* pScratch);

}  // namespace zel

#endif  // ZELAC_MP3_QUANTIZE_H
