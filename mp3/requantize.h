// Layer III requantisation internals shared by the requantiser and its tests.
#ifndef ZELAC_MP3_REQUANTIZE_H
#define ZELAC_MP3_REQUANTIZE_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// Requantises len values with one exponent A: y = sign(x) |x|^(4/3) 2^(-A/4) in Q26, truncated
// toward zero and saturated to 0x7FFFFFFF. src and dst may be the same. StatusBadData at the first
// pair holding a magnitude above 8206 (earlier pairs are written).
ZelStatus RequantizeRunMP3(const int32_t* src, int32_t* dst, int32_t len, int32_t A);

// Runs at src + from and dst + from, each with its own exponent, in order: the same as one
// RequantizeRunMP3 call per run, stopping at the first that fails.
struct RequantRunMP3 {
    int32_t from, len, A;
};
ZelStatus RequantizeRunsMP3(const int32_t* src, int32_t* dst, const RequantRunMP3* runs, int32_t count);

// The same, two values at a time in scalar code: the reference for RequantizeRunMP3's vector path,
// which leaves runs that hold a bad magnitude or a saturating value to it.
ZelStatus RequantizeRunPlainMP3(const int32_t* src, int32_t* dst, int32_t len, int32_t A);

// hi(2L x k): the high word of the 64-bit product of 2L (taken in 32 bits) and k.
int32_t IntensityProduct_MP3(int32_t l, int32_t k);

// The whole granule (both exports), with the band rows of the header already chosen.
ZelStatus RequantizeGranule_MP3(int32_t* pSrcDstIsXr, int32_t* pNonZeroBound,
                                const int8_t* pScaleFactor, const GranuleSideInfo_MP3* pSideInfo,
                                const FrameHeader_MP3* pFrameHeader, int32_t* pBuffer,
                                const int16_t* pSfbTableLong, const int16_t* pSfbTableShort);

}  // namespace zel

#endif  // ZELAC_MP3_REQUANTIZE_H
