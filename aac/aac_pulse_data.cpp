// pulse_data: up to four amplitude corrections of single long-window lines.
#include "aac/aac_bit_reader.h"
#include "aac/aac_ics_info.h"
#include "aac/aac_noiseless.h"

namespace zel {

// The count is coded minus one, so both arrays need room for four entries.
ZelStatus AacParsePulseData(BitReader& br, int32_t* numPulse, int32_t* pulseStartSfb,
                            int32_t* pulseOffset, int32_t* pulseAmp) {
    *numPulse = AacGetField(br, 2) + 1;
    *pulseStartSfb = AacGetField(br, 6);
    // Six bits reach 63, and AacApplyPulses indexes swbOffset with this value.
    if (*pulseStartSfb > kAacMaxSfbLong) return StatusAacBadPulseData;
    for (int32_t i = 0; i < *numPulse; ++i) {
        pulseOffset[i] = AacGetField(br, 5);
        pulseAmp[i] = AacGetField(br, 4);
    }
    return StatusOk;
}

ZelStatus AacApplyPulses(int32_t* pQuantSpec, int32_t numPulse, int32_t pulseStartSfb,
                         const int32_t* pulseOffset, const int32_t* pulseAmp,
                         const int16_t* swbOffset, int32_t windowLength) {
    int32_t k = swbOffset[pulseStartSfb];
    for (int32_t i = 0; i < numPulse; ++i) {
        k += pulseOffset[i];
        if (k >= windowLength) return StatusAacBadPulseData;
        // The magnitude grows by the amplitude, and zero goes negative: with amplitude 2, -3
        // becomes -5 and 0 becomes -2.
        pQuantSpec[k] += pQuantSpec[k] > 0 ? pulseAmp[i] : -pulseAmp[i];
    }
    return StatusOk;
}

}  // namespace zel
