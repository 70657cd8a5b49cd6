// Tables and helpers of the Layer III bit reservoir and quantisation driver.
#ifndef ZELAC_MP3_QUANT_RESERVOIR_H
#define ZELAC_MP3_QUANT_RESERVOIR_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// Bytes of an MPEG-1 Layer III frame without padding: floor(144 bitrate / rate), rows 44.1, 48
// and 32 kHz, columns bitrate_index 0..14.
extern const int32_t FrameSizeTable_MP3[3][15];

// Q15 share of the reservoir a frame may spend: [short blocks in the frame 0..4][channels with a
// short block pending 0..2].
extern const int16_t ReservoirSpendTable_MP3[5][3];

// First line of long band 21 at 44.1 and 48 kHz; 576 (no limit) at 32 kHz.
extern const int32_t BandLimitLineTable_MP3[3];

// Bit demands of the frame's granule-channels from their perceptual entropy (short blocks about
// 38 sqrt(PE), at most 1800; long ones about 3.1 PE, at most 1500), scaled down together when
// their sum exceeds meanBits; returns the sum.
int32_t QuantFrameDemandsMP3(const FrameHeader_MP3* pFrameHeader, const GranuleSideInfo_MP3* pSideInfo,
                             const PsyGranuleResult_MP3* pPsyInfo, int32_t meanBits, int32_t* pDemand);

ZelStatus QuantizeFrameMP3(int32_t* pSrcDstXr, int8_t* pDstScaleFactor, const int32_t* pScfsi,
                           int32_t* pDstCount1Len, int32_t* pDstHufSize,
                           const FrameHeader_MP3* pFrameHeader, GranuleSideInfo_MP3* pSideInfo,
                           PsyGranuleResult_MP3* pPsyInfo, const PsyModelState_MP3* pPsyState,
                           BitReservoir_MP3* pResv, int32_t meanBits, const int32_t* pIsSfbBound,
                           int32_t* pWork);

}  // namespace zel

#endif  // ZELAC_MP3_QUANT_RESERVOIR_H
