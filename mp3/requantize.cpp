// Layer III requantisation of one granule: exponents from the global gain, scale factors,
// pre-emphasis, subblock gains and M/S marks; joint stereo; short windows reordered into
// subband order; the nonzero bounds.
#include "mp3/requantize.h"

#include <cstring>

#include "frame/export_impls.h"
#include "mp3/frame_fields.h"
#include "mp3/requant_granule.h"
#include "mp3/requant_tables.h"
#include "mp3/sfb_tables.h"

namespace zel {
namespace {

constexpr int32_t kLines = 576;

int32_t AbsScale(int8_t v) { return v < 0 ? -int32_t{v} : v; }

// Step 1: per window, 1 + the last band below the bound holding a value, and the reach. The
// bands are searched from the top down: the first band holding a value gives both.
void ShortLimits(const RequantGranule& q, RequantChannel& c) {
    int32_t top = c.f;  // 1 + the last band that starts below the bound
    while (top < kSfbShortCount_MP3 && 3 * q.S[top] < *c.bound) ++top;
    c.reach = 0;
    for (int32_t w = 0; w < 3; ++w) {
        c.lim[w] = c.f;
        int32_t last = -1;
        for (int32_t b = top - 1; b >= c.f && last < 0; --b) {
            const int32_t* v = c.xr + q.ShortStart(b, w);
            for (int32_t j = q.ShortWidth(b) - 1; j >= 0; --j) {
                if (v[j] != 0) {
                    c.lim[w] = b + 1;
                    last = q.S[b] + j;
                    break;
                }
            }
        }
        const int32_t reach = last >= 0 ? last + 1 : q.S[c.f];
        if (reach > c.reach) c.reach = reach;
    }
}

int32_t LongExponent(const RequantChannel& c, int32_t b) {
    const GranuleSideInfo_MP3& g = *c.g;
    const int32_t sf = AbsScale(c.sf[b]) + g.preflag * kPretab_MP3[b];
    return 210 - g.global_gain + (sf << (1 + g.scalefac_scale)) + c.mark[b];
}

// Step 3: one channel, long bands in place, short windows into the channel's work buffer. The
// channel's runs are listed, then requantised in one call; a subblock gain above 7 ends the list,
// the runs before it still done.
ZelStatus RequantizeChannel(const RequantGranule& q, const RequantChannel& c) {
    const GranuleSideInfo_MP3& g = *c.g;
    if (AboveU(g.global_gain, 255) || AboveU(g.scalefac_scale, 1) || AboveU(g.preflag, 1))
        return StatusBadSideInfo;
    RequantRunMP3 runs[kSfbLongCount_MP3 + 3 * kSfbShortCount_MP3];
    int32_t n = 0;
    if (!c.isShort) {
        for (int32_t b = 0; b < kSfbLongCount_MP3 && q.L[b] < *c.bound; ++b)
            runs[n++] = {q.L[b], q.L[b + 1] - q.L[b], LongExponent(c, b)};
        return RequantizeRunsMP3(c.xr, c.xr, runs, n);
    }
    if (c.mixed) {
        for (int32_t b = 0; b < kSfbLongCount_MP3 && q.L[b] < 36; ++b)
            runs[n++] = {q.L[b], q.L[b + 1] - q.L[b], LongExponent(c, b)};
    }
    for (int32_t w = 0; w < 3; ++w) {
        if (AboveU(g.subblock_gain[w], 7)) {
            const ZelStatus s = RequantizeRunsMP3(c.xr, c.work, runs, n);
            return s != StatusOk ? s : StatusBadData;
        }
        const int32_t windowA = 210 - g.global_gain + 8 * g.subblock_gain[w];
        for (int32_t b = c.f; b < c.lim[w]; ++b) {
            const int32_t i = c.ShortIndex(b, w);
            runs[n++] = {q.ShortStart(b, w), q.ShortWidth(b),
                         windowA + (AbsScale(c.sf[i]) << (1 + g.scalefac_scale)) + c.mark[i]};
        }
    }
    return RequantizeRunsMP3(c.xr, c.work, runs, n);
}

int32_t LastNonzeroBound(const int32_t* v, int32_t n) {
    while (n > 0 && v[n - 1] == 0) --n;
    return n;
}

// Step 7 for a short-block channel: window line k of window w goes to 18 (k / 6) + 6 w + k % 6.
// Each window's lines are gathered first (zeros after its last band), then moved six at a time:
// lines of its bands wherever they land, zeros only below n.
void ReorderShort(const RequantGranule& q, RequantChannel& c) {
    const int32_t n = ((*c.bound * 3641 + 61897) >> 16) * 18;
    if (c.mixed) std::memcpy(c.xr, c.work, 36 * sizeof(int32_t));
    const int32_t zeroGroups = n / 18;  // groups j below this are written whole
    for (int32_t w = 0; w < 3; ++w) {
        int32_t line[192];
        const int32_t lo = q.S[c.f], hi = q.S[c.lim[w]];
        for (int32_t b = c.f; b < c.lim[w]; ++b)
            std::memcpy(line + q.S[b], c.work + q.ShortStart(b, w), q.ShortWidth(b) * sizeof(int32_t));
        const int32_t zeroEnd = 6 * zeroGroups;
        const int32_t end = hi > zeroEnd ? hi : zeroEnd;
        if (end > hi) std::memset(line + hi, 0, (end - hi) * sizeof(int32_t));
        for (int32_t k = lo; k < end;) {
            const int32_t j = k / 6;
            int32_t* to = c.xr + 18 * j + 6 * w;
            if (k == 6 * j && 6 * j + 6 <= end) {
                std::memcpy(to, line + k, 6 * sizeof(int32_t));
                k += 6;
                continue;
            }
            const int32_t groupEnd = 6 * j + 6 < end ? 6 * j + 6 : end;
            for (; k < groupEnd; ++k) to[k - 6 * j] = line[k];
        }
    }
    *c.bound = LastNonzeroBound(c.xr, n);
}

// A caller's band row rises (not strictly) from 0 up to `end`.
bool RowFits(const int16_t* row, int32_t count, int32_t end) {
    if (row[0] < 0 || row[count] > end) return false;
    for (int32_t b = 0; b < count; ++b)
        if (row[b + 1] < row[b]) return false;
    return true;
}

}  // namespace

ZelStatus RequantizeGranule_MP3(int32_t* pSrcDstIsXr, int32_t* pNonZeroBound,
                                const int8_t* pScaleFactor, const GranuleSideInfo_MP3* pSideInfo,
                                const FrameHeader_MP3* pFrameHeader, int32_t* pBuffer,
                                const int16_t* pSfbTableLong, const int16_t* pSfbTableShort) {
    if (pSrcDstIsXr == nullptr || pNonZeroBound == nullptr || pScaleFactor == nullptr ||
        pSideInfo == nullptr || pFrameHeader == nullptr || pBuffer == nullptr ||
        pSfbTableLong == nullptr || pSfbTableShort == nullptr)
        return StatusNullPointer;
    const FrameHeader_MP3& h = *pFrameHeader;
    if (AboveU(h.ID, 1) || AboveU(h.sampling_frequency, 2) || AboveU(h.mode, 3) ||
        AboveU(h.mode_extension, 3))
        return StatusBadFrameHeader;
    RequantGranule q;
    q.nch = ChannelCount_MP3(h);
    q.mpeg1 = h.ID == 1;
    q.ms = h.mode == 1 && (h.mode_extension & 2) != 0;
    q.is = h.mode == 1 && (h.mode_extension & 1) != 0;
    const bool stereo = q.ms || q.is;
    if (stereo && (pSideInfo[0].block_type != pSideInfo[1].block_type ||
                   pSideInfo[0].mixed_block_flag != pSideInfo[1].mixed_block_flag))
        return StatusBadSideInfo;
    for (int32_t ch = 0; ch < q.nch; ++ch) {
        if (AboveU(pSideInfo[ch].block_type, 3) || AboveU(pSideInfo[ch].mixed_block_flag, 1))
            return StatusBadSideInfo;
        if (AboveU(pNonZeroBound[ch], kLines)) return StatusBadArgument;
    }
    const int32_t row = SfbRow_MP3(h);
    q.L = pSfbTableLong + (kSfbLongCount_MP3 + 1) * row;
    q.S = pSfbTableShort + (kSfbShortCount_MP3 + 1) * row;
    // The built-in rows fit; a caller's rows are checked.
    const bool builtIn = pSfbTableLong == &SfbTableLong_MP3[0][0] && pSfbTableShort == &SfbTableShort_MP3[0][0];
    if (!builtIn && (!RowFits(q.L, kSfbLongCount_MP3, kLines) || !RowFits(q.S, kSfbShortCount_MP3, kLines / 3)))
        return StatusBadArgument;

    int32_t* nextWork = pBuffer;  // the first short-block channel waits in pBuffer, a second in channel 0
    for (int32_t ch = 0; ch < q.nch; ++ch) {
        RequantChannel& c = q.ch[ch];
        c.xr = pSrcDstIsXr + kLines * ch;
        c.sf = pScaleFactor + 40 * ch;
        c.g = &pSideInfo[ch];
        c.bound = &pNonZeroBound[ch];
        c.isShort = c.g->block_type == 2;
        c.mixed = c.isShort && c.g->mixed_block_flag == 1;
        c.f = c.mixed ? 3 : 0;
        c.c = c.mixed ? (q.mpeg1 ? 8 : 6) : 0;
        c.work = c.xr;
        std::memset(c.mark, 0, sizeof c.mark);
        if (c.isShort) {
            c.work = nextWork;
            nextWork = pSrcDstIsXr;
            ShortLimits(q, c);
        }
    }
    int32_t sw[3] = {0, 0, 0};
    const int32_t s0 = stereo ? StereoSetupMP3(q, sw) : 0;
    for (int32_t ch = 0; ch < q.nch; ++ch) {
        const ZelStatus s = RequantizeChannel(q, q.ch[ch]);
        if (s != StatusOk) return s;
    }
    if (stereo) {
        if (!q.ch[0].isShort || q.ch[0].mixed) {
            const ZelStatus s = StereoLongMP3(q, s0);
            if (s != StatusOk) return s;
        }
        if (q.ch[0].isShort) {
            const ZelStatus s = StereoShortMP3(q, sw);
            if (s != StatusOk) return s;
        }
    } else {
        for (int32_t ch = 0; ch < q.nch; ++ch)
            if (q.ch[ch].isShort) *q.ch[ch].bound = 3 * q.ch[ch].reach;
    }
    for (int32_t ch = q.nch - 1; ch >= 0; --ch) {
        RequantChannel& c = q.ch[ch];
        if (c.isShort) {
            ReorderShort(q, c);
        } else {
            *c.bound = LastNonzeroBound(c.xr, *c.bound);
        }
    }
    return StatusOk;
}

// Both code variants compute the same results with the same code.
ZEL_SAME_IN_BOTH_VARIANTS(
ZelStatus zelsReQuantizeSfb_MP3_32s_I(int32_t* pSrcDstIsXr, int32_t* pNonZeroBound,
                                      const int8_t* pScaleFactor,
                                      const GranuleSideInfo_MP3* pSideInfo,
                                      const FrameHeader_MP3* pFrameHeader, int32_t* pBuffer,
                                      const int16_t* pSfbTableLong, const int16_t* pSfbTableShort) {
    return RequantizeGranule_MP3(pSrcDstIsXr, pNonZeroBound, pScaleFactor, pSideInfo, pFrameHeader,
                                 pBuffer, pSfbTableLong, pSfbTableShort);
}
ZelStatus zelsReQuantize_MP3_32s_I(int32_t* pSrcDstIsXr, int32_t* pNonZeroBound,
                                   const int8_t* pScaleFactor, const GranuleSideInfo_MP3* pSideInfo,
                                   const FrameHeader_MP3* pFrameHeader, int32_t* pBuffer) {
    return RequantizeGranule_MP3(pSrcDstIsXr, pNonZeroBound, pScaleFactor, pSideInfo, pFrameHeader,
                                 pBuffer, &SfbTableLong_MP3[0][0], &SfbTableShort_MP3[0][0]);
})

}  // namespace zel
