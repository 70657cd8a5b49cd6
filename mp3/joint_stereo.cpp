// Joint-stereo encoding. Sums of two lines are 32-bit and wrap; band energies are uint64 sums of
// squares that saturate at 2^63 - 1 (a saturated ratio still passes every threshold).
#include "mp3/joint_stereo.h"

#include <cstdlib>

#include "frame/export_impls.h"
#include "mp3/fixed_math.h"
#include "mp3/frame_fields.h"
#include "mp3/sfb_tables.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

// Encodes one granule's joint stereo in place, after checks that return before anything is
// written. Each long block, or each window of a short one, splits at its start band: lines below
// become scaled sum and difference, and bands from there up are folded into the left channel while
// their positions go to the right channel's scale factors. With intensity off, the start band is
// set to the band count, so mid/side covers every band and the caller reads that count back.
constexpr int32_t kMidSideFactorQ31 = 0x5A82799A;  // 1/sqrt 2
constexpr uint64_t kEnergyMax = (uint64_t{1} << 63) - 1;

// hi32(s32(2 s) 1/sqrt 2 in Q31): floor(s / sqrt 2) while |s| < 2^30.
inline int32_t ScaleBySqrtHalf(int32_t s) {
    const int32_t doubled = WrapAdd32(s, s);
    // The floor rounds towards minus infinity: s = 1000 gives 707, s = -1000 gives -708.
    return static_cast<int32_t>(FloorShift64(int64_t{doubled} * kMidSideFactorQ31, 32));
}

void MidSide(int32_t* l, int32_t* r, int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
        // Both results need the original l[i] and r[i], so neither is stored until both are
        // computed.
        const int32_t m = ScaleBySqrtHalf(WrapAdd32(l[i], r[i]));
        const int32_t s = ScaleBySqrtHalf(WrapSub32(l[i], r[i]));
        l[i] = m;
        r[i] = s;
    }
}

inline uint64_t Square(int32_t v) {
    // Widening before the negation lets INT32_MIN give 2^31, whose square 2^62 still fits.
    const uint64_t a = static_cast<uint64_t>(v < 0 ? -int64_t{v} : int64_t{v});
    return a * a;
}

uint64_t Energy(const int32_t* x, int32_t begin, int32_t end) {
    uint64_t e = 0;
    for (int32_t i = begin; i < end; ++i) {
        const uint64_t q = Square(x[i]);
        // Comparing with the headroom left avoids a wrapping sum: two lines of INT32_MIN give 2^62
        // + 2^62, one above the limit, so e stays at 2^63 - 1.
        e = q > kEnergyMax - e ? kEnergyMax : e + q;
    }
    return e;
}

// L = |L| + |R| with the sign of the larger magnitude (R's on a tie), R = 0.
void Fold(int32_t* l, int32_t* r, int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
        const uint32_t ml = MagnitudeU32(l[i]), mr = MagnitudeU32(r[i]);
        // l = -5, r = 3 gives -8; the tie l = 5, r = -5 takes R's sign and gives -10.
        const bool negative = ml > mr ? l[i] < 0 : r[i] < 0;
        const uint32_t sum = ml + mr;
        l[i] = static_cast<int32_t>(negative ? 0u - sum : sum);
        r[i] = 0;
    }
}

// One intensity band over lines [begin, end): its position into *sf, then the folding.
void IntensityBand(int32_t* l, int32_t* r, int32_t begin, int32_t end, uint8_t* sf) {
    *sf = static_cast<uint8_t>(IntensityPositionMP3(Energy(l, begin, end), Energy(r, begin, end)));
    // Must follow the energy measurement, since folding overwrites l and zeroes r.
    Fold(l, r, begin, end);
}

struct Switches {
    bool ms, is;
};

void EncodeLong(int32_t* l, int32_t* r, uint8_t* sfR, const int16_t* table, Switches on,
                int32_t* bound) {
    if (!on.is) bound[0] = kSfbLongCount_MP3;
    const int32_t start = bound[0];
    // table[start] turns the band into a line index; start may equal the band count, so the table
    // needs one entry past the last band.
    if (on.ms) MidSide(l, r, 0, table[start]);
    if (on.is)
        for (int32_t k = start; k < kSfbLongCount_MP3; ++k)
            IntensityBand(l, r, table[k], table[k + 1], sfR + k);
}

void EncodeShort(int32_t* l, int32_t* r, uint8_t* sfR, const int16_t* table, Switches on,
                 int32_t* bound) {
    for (int32_t w = 0; w < 3; ++w) {
        if (!on.is) bound[w] = kSfbShortCount_MP3;
        // Band k of window w: lines 3 start(k) + w width(k) onwards.
        auto first = [&](int32_t k) { return 3 * table[k] + w * (table[k + 1] - table[k]); };
        auto width = [&](int32_t k) { return table[k + 1] - table[k]; };
        if (on.ms)
            for (int32_t k = 0; k < bound[w]; ++k) MidSide(l, r, first(k), first(k) + width(k));
        if (on.is)
            for (int32_t k = bound[w]; k < kSfbShortCount_MP3; ++k)
                IntensityBand(l, r, first(k), first(k) + width(k), sfR + 3 * k + w);
    }
}

// The start bands index the band tables, so they are checked first; the band count itself is
// allowed and means no intensity bands.
bool StartBandsOk(const int32_t* bound, bool shortBlock) {
    if (!shortBlock) return !AboveU(bound[0], kSfbLongCount_MP3);
    for (int32_t w = 0; w < 3; ++w)
        if (AboveU(bound[w], kSfbShortCount_MP3)) return false;
    return true;
}

}  // namespace

const int32_t IsRatioThresholds_MP3[6] = {568, 5622, 19293, 55653, 190986, 1890566};

int32_t IntensityPositionMP3(uint64_t eL, uint64_t eR) {
    // Returns before the reciprocal of a zero energy is needed; 6 is also what the largest ratios
    // give.
    if (eR == 0) return 6;
    uint32_t mL = 0, mR = 0, rr = 0;
    int32_t sL = 0, sR = 0, sRr = 0;
    Normalize64(static_cast<uint32_t>(eL >> 32), static_cast<uint32_t>(eL), &mL, &sL);
    Normalize64(static_cast<uint32_t>(eR >> 32), static_cast<uint32_t>(eR), &mR, &sR);
    ReciprocalMantissa(mR, &rr, &sRr);
    // ratio = mL rr 2^-(46 + sL - sR - sRr) in Q15, over its whole range.
    const uint64_t p = uint64_t{mL} * rr;
    const int32_t shift = 46 + sL - sR - sRr;
    uint64_t ratio = 0;
    // Shifting a 64-bit value by 64 or more is undefined, and no bit would remain anyway.
    if (shift >= 64) {
        ratio = 0;
    } else if (shift >= 0) {
        ratio = p >> shift;
    } else {
        // p is tested first because __builtin_clzll(0) is undefined. Saturating when the top bit
        // would reach bit 63 loses nothing, as that is far above the last threshold.
        ratio = (p != 0 && -shift >= __builtin_clzll(p)) ? UINT64_MAX : p << -shift;
    }
    int32_t position = 0;
    // Equal energies give a ratio near 32768, which passes 568, 5622 and 19293: position 3.
    for (int32_t t : IsRatioThresholds_MP3) position += static_cast<uint64_t>(t) <= ratio;
    return position;
}

ZelStatus JointStereoEncodeMP3(int32_t* pSrcDstXrL, int32_t* pSrcDstXrR, uint8_t* pScaleFactorR,
                               const FrameHeader_MP3* pFrameHeader,
                               const GranuleSideInfo_MP3* pSideInfo, int32_t* pIsSfbBound) {
    if (pSrcDstXrL == nullptr || pSrcDstXrR == nullptr || pScaleFactorR == nullptr ||
        pFrameHeader == nullptr || pSideInfo == nullptr || pIsSfbBound == nullptr)
        return StatusNullPointer;
    const bool joint = pFrameHeader->mode == 1;
    // mode_extension counts only in mode 1: there 2 selects mid/side, 1 intensity and 3 both.
    const Switches on{joint && (pFrameHeader->mode_extension & 2) != 0,
                      joint && (pFrameHeader->mode_extension & 1) != 0};
    // Both tools pair the channels line by line, so the two must share one block layout.
    if ((on.ms || on.is) && pSideInfo[0].block_type != pSideInfo[1].block_type)
        return StatusBadSideInfo;
    if (AboveU(pFrameHeader->ID, 1) || AboveU(pFrameHeader->sampling_frequency, 2))
        return StatusBadFrameHeader;
    const bool shortBlock = pSideInfo[0].block_type == 2;
    // Without intensity the incoming start bands are overwritten before use, so they need no
    // check.
    if (on.is && !StartBandsOk(pIsSfbBound, shortBlock)) return StatusBadArgument;

    const int32_t row = SfbRow_MP3(*pFrameHeader);
    if (shortBlock)
        EncodeShort(pSrcDstXrL, pSrcDstXrR, pScaleFactorR, SfbTableShort_MP3[row], on, pIsSfbBound);
    else
        EncodeLong(pSrcDstXrL, pSrcDstXrR, pScaleFactorR, SfbTableLong_MP3[row], on, pIsSfbBound);
    return StatusOk;
}

// Both code variants compute the same results with the same code.
ZEL_SAME_IN_BOTH_VARIANTS(
ZelStatus zelsJointStereoEncode_MP3_32s_I(int32_t* pSrcDstXrL, int32_t* pSrcDstXrR,
                                          uint8_t* pScaleFactorR,
                                          const FrameHeader_MP3* pFrameHeader,
                                          const GranuleSideInfo_MP3* pSideInfo,
                                          int32_t* pIsSfbBound) {
    return JointStereoEncodeMP3(pSrcDstXrL, pSrcDstXrR, pScaleFactorR, pFrameHeader, pSideInfo,
                                pIsSfbBound);
})

}  // namespace zel
