// Forward hybrid MDCT of one granule and channel: frequency inversion, a 36-point or three
// 12-point transforms per subband, short blocks reordered into scale-factor-band order, and the
// encoder's alias butterflies.
#include <cstdint>
#include <cstring>

#include "frame/export_impls.h"
#include "mp3/frame_fields.h"
#include "mp3/mdct_fwd.h"
#include "mp3/sfb_tables.h"

namespace zel {
namespace {

// The subband's 36 samples: the previous granule's 18, then this granule's; odd subbands have
// their odd time slots negated (INT32_MIN becomes INT32_MAX, the rail its negation points to).
void GatherSubband(const int32_t* prev, const int32_t* cur, int32_t sb, int32_t* z) {
    for (int32_t t = 0; t < 18; ++t) {
        z[t] = prev[32 * t + sb];
        z[18 + t] = cur[32 * t + sb];
    }
    if (sb & 1)
        for (int32_t t = 1; t < 36; t += 2) z[t] = z[t] == INT32_MIN ? INT32_MAX : -z[t];
}

// Short windows from band `first` on: window-local line j of window w moves from
// 18 (j / 6) + 6w + j % 6 to 3 S[b] + w (S[b + 1] - S[b]) + j - S[b].
void ReorderShort(const int32_t* spectral, const int16_t* s, int32_t first, int32_t* dst) {
    for (int32_t b = first; b < kSfbShortCount_MP3; ++b) {
        const int32_t width = s[b + 1] - s[b];
        for (int32_t w = 0; w < 3; ++w)
            for (int32_t j = s[b]; j < s[b + 1]; ++j)
                dst[3 * s[b] + w * width + j - s[b]] = spectral[18 * (j / 6) + 6 * w + j % 6];
    }
}

}  // namespace

ZelStatus zelsMDCTFwd_MP3_32s(const int32_t* pSrc, int32_t* pDst, int32_t blockType,
                              int32_t mixedBlock, const FrameHeader_MP3* pFrameHeader,
                              int32_t* pOverlap) {
    if (pSrc == nullptr || pDst == nullptr || pFrameHeader == nullptr || pOverlap == nullptr)
        return StatusNullPointer;
    if (AboveU(blockType, 3) || AboveU(mixedBlock, 1)) return StatusBadArgument;
    const bool shortBlock = blockType == 2;
    if (shortBlock && (AboveU(pFrameHeader->ID, 1) || AboveU(pFrameHeader->sampling_frequency, 2)))
        return StatusBadFrameHeader;

    int32_t spectral[576];
    for (int32_t sb = 0; sb < 32; ++sb) {
        int32_t z[36];
        GatherSubband(pOverlap, pSrc, sb, z);
        const bool longSubband = mixedBlock == 1 && sb < 2;
        if (shortBlock && !longSubband)
            Mdct12x3WindowMP3(z, spectral + 18 * sb);
        else
            Mdct36WindowMP3(z, spectral + 18 * sb, longSubband ? 0 : blockType);
    }

    if (shortBlock) {
        int32_t ordered[576];
        const int32_t first = mixedBlock == 1 ? 3 : 0;
        std::memcpy(ordered, spectral, sizeof ordered);
        ReorderShort(spectral, SfbTableShort_MP3[SfbRow_MP3(*pFrameHeader)], first, ordered);
        std::memcpy(spectral, ordered, sizeof spectral);
        if (mixedBlock == 1) AliasReduceFwdMP3(spectral, 2);
    } else {
        AliasReduceFwdMP3(spectral, 32);
    }
    std::memcpy(pDst, spectral, sizeof spectral);
    std::memmove(pOverlap, pSrc, sizeof spectral);
    return StatusOk;
}

}  // namespace zel
