// The stages of noiseless decoding, shared by the LC and MPEG-4 decoders: section data, scale
// factors (with intensity positions and noise energies), pulse data and spectral data.
//
// Stages read through the caller's BitReader. Section and pulse data leave it after the last
// field read, also on failure; the scale-factor and spectral stages leave it where the failing
// stage (for spectral data, the failing section) began.
#ifndef ZELAC_AAC_AAC_NOISELESS_H
#define ZELAC_AAC_AAC_NOISELESS_H

#include <cstdint>

#include "vlc/bit_reader.h"
#include "zelac.h"

namespace zel {

constexpr int32_t kAacReservedCodebook = 12;
constexpr int32_t kAacNoiseCodebook = 13;
constexpr int32_t kAacIntensityOutOfPhase = 14;
constexpr int32_t kAacIntensityInPhase = 15;

// Sections of every group (maxSfb at most 51 long or 15 short, groups at most 8, so at most 120
// sections and band entries): codebooks and ends into sectCb/sectEnd, counts into numSec, and
// each band's codebook into pSfbCb[g * maxSfb + sfb]. StatusAacBadSectionData for a group with
// more sections than bands or a section ending beyond maxSfb.
ZelStatus AacParseSectionData(BitReader& br, int32_t maxSfb, int32_t windowSequence,
                              int32_t numWindowGroups, uint8_t* sectCb, uint8_t* sectEnd,
                              int32_t* numSec, uint8_t* pSfbCb);

// Scale factors from globalGain, intensity positions from 0, one per band in section order.
// StatusAacBadScaleFactor for a scale factor outside 0..255, StatusAacBadCodebook for 12 or 13.
ZelStatus AacParseScaleFactors(BitReader& br, int16_t* pScaleFactor, int32_t globalGain,
                               int32_t numWindowGroups, const int32_t* numSec,
                               const uint8_t* sectCb, const uint8_t* sectEnd);

// The same with noise energies (codebook 13): the first a 9-bit value n giving
// n + globalGain - 346, each later one a difference (0..255 checked like the scale factors).
ZelStatus AacParseScaleFactorsPns(BitReader& br, int16_t* pScaleFactor, int32_t globalGain,
                                  int32_t numWindowGroups, const int32_t* numSec,
                                  const uint8_t* sectCb, const uint8_t* sectEnd);

// number_pulse + 1, pulse_start_sfb (above 51: StatusAacBadPulseData after storing it), then
// the offsets and amplitudes of the pulses into arrays of 4.
ZelStatus AacParsePulseData(BitReader& br, int32_t* numPulse, int32_t* pulseStartSfb,
                            int32_t* pulseOffset, int32_t* pulseAmp);

// Adds each pulse's amplitude to a positive value and subtracts it from any other, at positions
// swbOffset[pulseStartSfb] + the running offsets; a position at or above windowLength gives
// StatusAacBadPulseData with the earlier pulses applied.
ZelStatus AacApplyPulses(int32_t* pQuantSpec, int32_t numPulse, int32_t pulseStartSfb,
                         const int32_t* pulseOffset, const int32_t* pulseAmp,
                         const int16_t* swbOffset, int32_t windowLength);

// The quantised values of every group's block of windowLength x windowGroupLength[g] values:
// codebooks 1..11 decoded, 0, 13, 14 and 15 and the rest of each block zero. StatusBadData for a
// section ending beyond the band table, StatusAacBadCodebook for codebook 12,
// StatusAacBadQuantValue for an escape of nine or more ones.
ZelStatus AacParseSpectralData(BitReader& br, int32_t* pQuantSpec, int32_t numWindowGroups,
                               const int32_t* windowGroupLength, const int32_t* numSec,
                               const uint8_t* sectCb, const uint8_t* sectEnd,
                               int32_t samplingIndex, int32_t windowLength);

// count values (a multiple of the book's dimension) of codebook 1..11 into pDst.
ZelStatus AacDecodeSpectralCodewords(BitReader& br, int32_t* pDst, int32_t count,
                                     int32_t codebook);

}  // namespace zel

#endif  // ZELAC_AAC_AAC_NOISELESS_H
