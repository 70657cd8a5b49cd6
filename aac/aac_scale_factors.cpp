// scale_factor_data: differentially coded scale factors, intensity positions and noise energies.
#include "aac/aac_bit_reader.h"
#include "aac/aac_huffman_books.h"
#include "aac/aac_noiseless.h"

namespace zel {
namespace {

constexpr int32_t kNoiseStartBits = 9;
constexpr int32_t kNoiseOffset = 346;  // 90 + 256
constexpr int32_t kIndexZero = 60;     // the index of a difference of 0

// One running value per kind of band, because each difference refers to the previous band of the
// same kind, across sections and groups. With scale factor, intensity, scale factor, the third
// band continues from the first.
struct Running {
    int32_t sf, is, noise;
    bool noiseStarted;
};

bool InRange(int32_t v) { return v >= 0 && v <= 255; }

// One band of codebook cb: its stored value, or a failure status.
template <typename Table>
ZelStatus DecodeBand(const Table& table, int32_t maxLen, BitReader& br, int32_t cb,
                     bool withNoise, int32_t globalGain, Running* r, int16_t* out) {
    int32_t d = 0;
    // Adds the next coded difference to the given running value: index 63 raises it by 3, index 58
    // lowers it by 2. False means that no codeword matched.
    auto next = [&](int32_t* acc) {
        if (!AacDecodeIndex(table, maxLen, br, &d)) return false;
        *acc += d - kIndexZero;
        return true;
    };
    // A zero band consumes no bits and leaves the running values as they are.
    if (cb == 0) {
        *out = 0;
    } else if (cb <= 11) {
        if (!next(&r->sf)) return StatusAacBadScaleFactor;
        if (!InRange(r->sf)) return StatusAacBadScaleFactor;
        *out = static_cast<int16_t>(r->sf);
    } else if (cb == kAacIntensityOutOfPhase || cb == kAacIntensityInPhase) {
        // Positions may be negative, so the 0 to 255 check is not applied to them.
        if (!next(&r->is)) return StatusAacBadScaleFactor;
        *out = static_cast<int16_t>(r->is);
    } else if (cb == kAacNoiseCodebook && withNoise) {
        if (!r->noiseStarted) {
            r->noiseStarted = true;
            // The first noise band is coded directly, not as a difference: a field of 300 with
            // global gain 150 gives 300 + 150 - 346 = 104.
            r->noise = AacGetField(br, kNoiseStartBits) + globalGain - kNoiseOffset;
        } else {
            if (!next(&r->noise)) return StatusAacBadScaleFactor;
            if (!InRange(r->noise)) return StatusAacBadScaleFactor;
        }
        *out = static_cast<int16_t>(r->noise);
    } else {
        // Reached by the noise codebook when withNoise is false, and by codebooks that no branch
        // above takes.
        return StatusAacBadCodebook;
    }
    return StatusOk;
}

ZelStatus ParseScaleFactors(BitReader& caller, int16_t* pScaleFactor, int32_t globalGain,
                            int32_t numWindowGroups, const int32_t* numSec, const uint8_t* sectCb,
                            const uint8_t* sectEnd, bool withNoise) {
    const AacHuffmanBook& book = AacScaleFactorBook();
    return WithVLCTable(book.record, [&](auto table) -> ZelStatus {
        // Decoding runs on a copy that is written back only after the last band, so a failure
        // leaves the caller's cursor at the start of this data, though some output may already be
        // written.
        BitReader br = caller;
        Running r{globalGain, 0, 0, false};
        // Neither index restarts per group, so the output is packed: with every group covering
        // maxSfb bands, band sfb of group g lands at g * maxSfb + sfb, where the spectral tools
        // look it up.
        int32_t s = 0, band = 0;
        for (int32_t g = 0; g < numWindowGroups; ++g) {
            int32_t sfb = 0;
            for (int32_t i = 0; i < numSec[g]; ++i, ++s) {
                for (; sfb < sectEnd[s]; ++sfb) {
                    const ZelStatus st = DecodeBand(table, book.maxLen, br, sectCb[s], withNoise,
                                                    globalGain, &r, &pScaleFactor[band++]);
                    if (st != StatusOk) return st;
                }
            }
        }
        caller = br;
        return StatusOk;
    });
}

}  // namespace

// Form without noise substitution: a band with the noise codebook fails with StatusAacBadCodebook.
ZelStatus AacParseScaleFactors(BitReader& br, int16_t* pScaleFactor, int32_t globalGain,
                               int32_t numWindowGroups, const int32_t* numSec,
                               const uint8_t* sectCb, const uint8_t* sectEnd) {
    return ParseScaleFactors(br, pScaleFactor, globalGain, numWindowGroups, numSec, sectCb,
                             sectEnd, false);
}

ZelStatus AacParseScaleFactorsPns(BitReader& br, int16_t* pScaleFactor, int32_t globalGain,
                                  int32_t numWindowGroups, const int32_t* numSec,
                                  const uint8_t* sectCb, const uint8_t* sectEnd) {
    return ParseScaleFactors(br, pScaleFactor, globalGain, numWindowGroups, numSec, sectCb,
                             sectEnd, true);
}

}  // namespace zel
