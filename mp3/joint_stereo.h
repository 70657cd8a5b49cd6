// Joint-stereo encoding of one granule: mid/side below the intensity start band, intensity
// folding above it with the right channel's positions.
#ifndef ZELAC_MP3_JOINT_STEREO_H
#define ZELAC_MP3_JOINT_STEREO_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// Q15 energy-ratio thresholds between intensity positions: round(32768 tan^2((2j + 1) 7.5 deg)).
extern const int32_t IsRatioThresholds_MP3[6];

// The intensity position of a band with energies eL and eR: 6 when eR is 0, else the number of
// thresholds at or below the Q15 ratio eL / eR.
int32_t IntensityPositionMP3(uint64_t eL, uint64_t eR);

ZelStatus JointStereoEncodeMP3(int32_t* pSrcDstXrL, int32_t* pSrcDstXrR, uint8_t* pScaleFactorR,
                               const FrameHeader_MP3* pFrameHeader,
                               const GranuleSideInfo_MP3* pSideInfo, int32_t* pIsSfbBound);

}  // namespace zel

#endif  // ZELAC_MP3_JOINT_STEREO_H
