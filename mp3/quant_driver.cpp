// Rate control of one Layer III frame: bit demands from the perceptual entropy, a bit window per
// granule and channel from the demand, the frame's spare bits and the reservoir, the quantisation
// search of each granule and channel, the reservoir update and the stuffing.
#include <algorithm>
#include <cstdlib>

#include "frame/export_impls.h"
#include "mp3/fixed_math.h"
#include "mp3/frame_fields.h"
#include "mp3/quant_reservoir.h"
#include "mp3/quantize.h"
#include "mp3/sfb_tables.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

constexpr int32_t kLines = 576;
constexpr int32_t kMaxPart23 = 4095;
constexpr int8_t kNoIntensity = 7;  // the illegal MPEG-1 position: the band is decoded as coded

// What stays the same over the frame.
struct FrameSetup {
    const FrameHeader_MP3* h;
    int32_t ngr, nch, items;
    bool intensity;
    int32_t meanBits, meanGc;
    int32_t f;  // Q15 reservoir share
    int32_t demand[4];
    int32_t total;  // T
};

int32_t DemandOf(const GranuleSideInfo_MP3& g, int32_t pe) {
    if (g.block_type == 2) {
        int32_t root = 0;
        Sqrt64Fixed(0, static_cast<uint32_t>(pe), &root);
        return static_cast<int32_t>(std::min<int64_t>((int64_t{38} * root) >> 5, 1800));
    }
    return static_cast<int32_t>(std::min<int64_t>((int64_t{pe} * 203161) >> 16, 1500));
}

FrameSetup SetUpFrame(const FrameHeader_MP3* h, const GranuleSideInfo_MP3* g,
                      const PsyGranuleResult_MP3* psy, const PsyModelState_MP3* state, int32_t meanBits) {
    FrameSetup s{};
    s.h = h;
    s.ngr = GranuleCount_MP3(*h), s.nch = ChannelCount_MP3(*h), s.items = s.ngr * s.nch;
    s.intensity = h->mode == 1 && (h->mode_extension & 1) != 0;
    s.meanBits = meanBits, s.meanGc = meanBits / s.items;
    int32_t shorts = 0, pending = 0;
    for (int32_t i = 0; i < s.items; ++i) shorts += g[i].block_type == 2;
    for (int32_t ch = 0; ch < s.nch; ++ch) pending += state->block[ch].pendingBlockType == 2;
    s.f = ReservoirSpendTable_MP3[shorts][pending];
    s.total = QuantFrameDemandsMP3(h, g, psy, meanBits, s.demand);
    return s;
}

// One granule and channel: its blocks of the caller's arrays and its own state.
struct Item {
    int32_t gr, ch, index, remaining;  // remaining: N, this one included
    int32_t* xr;
    int8_t* sf;
    GranuleSideInfo_MP3* g;
    PsyGranuleResult_MP3* psy;
    int32_t limit[3];
    const int16_t* table;
    bool shortBlock;
    bool intensityRight;
};

// Coded bands: all (21 long, 12 per window) unless the right channel carries intensity positions
// from its bound on.
void SetLimits(Item& it, const int32_t* pIsSfbBound) {
    for (int32_t w = 0; w < 3; ++w) it.limit[w] = it.shortBlock ? 12 : (w == 0 ? 21 : 0);
    if (!it.intensityRight) return;
    if (!it.shortBlock) {
        it.limit[0] = std::min(21, pIsSfbBound[3 * it.gr]);
        return;
    }
    for (int32_t w = 0; w < 3; ++w) it.limit[w] = std::min(12, pIsSfbBound[3 * it.gr + w]);
}

void LimitBandwidth(const Item& it, const FrameSetup& s, const BitReservoir_MP3& resv) {
    const int32_t sfreq = s.h->sampling_frequency;
    int32_t cut = it.shortBlock ? 3 * it.table[12] : it.table[21];
    const bool starved = s.meanGc <= 764 &&
                         resv.bitsHeld < HighWord64(int64_t{4080218931LL} * resv.maxBits) && it.psy->pe >= 500;
    if (starved || (it.g->block_type != 0 && s.h->ID == 1)) cut = std::min(cut, BandLimitLineTable_MP3[sfreq]);
    for (int32_t i = std::max(cut, 0); i < kLines; ++i) it.xr[i] = 0;
}

void ClampRatios(const Item& it) {
    const int32_t n = it.shortBlock ? 36 : 21;
    for (int32_t k = 0; k < n; ++k) {
        int32_t& r = it.psy->ratio[k];
        if (r == 0) r = 0x7FFFFFFF;
        if (r < 214748) r = 214748;
    }
}

// Band entry k of the block: first line and width (long band k, or short band k / 3, window k % 3).
void BandOf(const Item& it, int32_t k, int32_t* first, int32_t* width) {
    if (!it.shortBlock) {
        *first = it.table[k], *width = it.table[k + 1] - it.table[k];
        return;
    }
    const int32_t b = k / 3;
    *width = it.table[b + 1] - it.table[b];
    *first = 3 * it.table[b] + (k % 3) * *width;
}

// Largest line of each band (the first on ties, the band's first line when all zero); returns
// the largest magnitude of the block.
int32_t FindBandMaxima(const Item& it, const int32_t* mag, GranuleQuantWork_MP3& w) {
    int32_t top = 0;
    for (int32_t k = 0; k < (it.shortBlock ? 39 : 22); ++k) {
        int32_t first, width;
        BandOf(it, k, &first, &width);
        int32_t best = first;
        for (int32_t i = first; i < first + width; ++i)
            if (mag[i] > mag[best]) best = i;
        w.bandMaxIndex[k] = best;
        top = std::max(top, mag[best]);
    }
    return top;
}

void ResetRecord(GranuleSideInfo_MP3& g) {
    const GranuleSideInfo_MP3 keep = g;
    g = GranuleSideInfo_MP3{};
    g.window_switching_flag = keep.window_switching_flag;
    g.block_type = keep.block_type;
    g.mixed_block_flag = keep.mixed_block_flag;
}

bool BelowLimit(const Item& it, int32_t k) {
    return it.shortBlock ? k / 3 < it.limit[k % 3] : k < it.limit[0];
}

// The bit window of the granule and channel; `used` is the frame's bits so far and `isAhead` the
// intensity right channels after this one, whose scale factors the window leaves room for.
void SetWindow(const Item& it, const FrameSetup& s, const BitReservoir_MP3& resv, int32_t used,
               int32_t isAhead, GranuleQuantWork_MP3& w) {
    const int32_t r = it.shortBlock ? 126 : 74;
    const int64_t d = s.demand[it.index];
    const int64_t spare = int64_t{s.meanBits} - s.total;
    int64_t base = d + spare + resv.bitsHeld - ((int64_t{62259} * resv.maxBits) >> 16);
    if (it.remaining > 2) base >>= 1;
    if (it.remaining == 2) base = 3 * base / 4;
    const int64_t share = (spare + ((2 * int64_t{resv.bitsHeld} * s.f) >> 16)) / it.remaining;
    int64_t target = std::min<int64_t>(std::max<int64_t>(std::max(base, d + share) - r, 0), 4095);
    int64_t minBits = std::min<int64_t>(base - r, 4095);
    // part2_3_length stays within its 12 bits, and the frame within its bits and the reservoir.
    target = std::min<int64_t>(target, kMaxPart23 - r);
    minBits = std::min<int64_t>(minBits, kMaxPart23 - r);
    const int64_t affordable = int64_t{s.meanBits} + resv.bitsHeld - used - r - int64_t{r} * isAhead;
    target = std::max<int64_t>(std::min(target, affordable), 0);
    w.minBits = static_cast<int32_t>(std::max<int64_t>(minBits, INT32_MIN));
    w.targetBits = static_cast<int32_t>(target);
    w.part2Bits = r;
}

void SetAllowances(const Item& it, const int32_t* mag, GranuleQuantWork_MP3& w) {
    for (int32_t k = 0; k < (it.shortBlock ? 36 : 21); ++k) {
        int32_t first, width;
        BandOf(it, k, &first, &width);
        uint32_t e = 0;
        for (int32_t i = first; i < first + width; ++i)
            e += static_cast<uint32_t>(HighWord64(int64_t{mag[i]} * mag[i]));
        w.bandAllowed[k] = HighWord64(int64_t{it.psy->ratio[k]} * static_cast<int32_t>(e));
    }
}

// Granule 1 of a long block: the groups that reuse granule 0's scale factors take its values,
// which are what a decoder holds.
void ReuseGranule0(const Item& it, const int8_t* sf0, const int32_t* scfsiCh) {
    for (int32_t k = 0; k < 4; ++k) {
        if ((scfsiCh[k] & 1) == 0) continue;
        for (int32_t b = kScfsiGroupStart_MP3[k]; b < kScfsiGroupStart_MP3[k + 1]; ++b) it.sf[b] = sf0[b];
    }
}

// Under intensity stereo a decoder starts the positions after the right channel's last nonzero
// line: the bands from there up to the limit are marked as not intensity-coded (per window for a
// short block).
void MarkUncodedPositions(const Item& it, const int32_t* q) {
    if (!it.shortBlock) {
        int32_t k = it.limit[0];
        while (k > 0) {
            int32_t first, width;
            BandOf(it, k - 1, &first, &width);
            if (std::any_of(q + first, q + first + width, [](int32_t v) { return v != 0; })) break;
            --k;
        }
        for (int32_t b = k; b < it.limit[0]; ++b) it.sf[b] = kNoIntensity;
        return;
    }
    for (int32_t w = 0; w < 3; ++w) {
        int32_t b = it.limit[w];
        while (b > 0) {
            int32_t first, width;
            BandOf(it, 3 * (b - 1) + w, &first, &width);
            if (std::any_of(q + first, q + first + width, [](int32_t v) { return v != 0; })) break;
            --b;
        }
        for (int32_t c = b; c < it.limit[w]; ++c) it.sf[3 * c + w] = kNoIntensity;
    }
}

// An intensity right channel whose positions the frame cannot pay for sends none: scalefac_compress
// 0 and the record zero (granule 0's values in the groups that granule 1 reuses), what a decoder
// then holds. This happens only when the left channel of the granule codes no lines (its window
// leaves room for the positions otherwise), so the granule decodes silent either way.
void SendNoPositions(const Item& it, const int8_t* sf0, const int32_t* scfsiCh, GranuleSideInfo_MP3& g) {
    g.scalefac_compress = 0;
    std::fill(it.sf, it.sf + (it.shortBlock ? 36 : 21), int8_t{0});
    if (it.gr == 1 && !it.shortBlock) ReuseGranule0(it, sf0, scfsiCh);
}

struct ItemResult {
    int32_t count1, hufBits;
};

ItemResult QuantizeItem(Item& it, const FrameSetup& s, const int32_t* pScfsi, const int8_t* sfRecords,
                        const BitReservoir_MP3& resv, int32_t used, int32_t isAhead, int32_t* pWork) {
    GranuleSideInfo_MP3& g = *it.g;
    it.table = it.shortBlock ? SfbTableShort_MP3[SfbRow_MP3(*s.h)] : SfbTableLong_MP3[SfbRow_MP3(*s.h)];
    LimitBandwidth(it, s, resv);
    ClampRatios(it);
    int32_t mag[kLines];
    for (int32_t i = 0; i < kLines; ++i)
        mag[i] = it.xr[i] == INT32_MIN ? INT32_MAX : std::abs(it.xr[i]);
    GranuleQuantWork_MP3 w{};
    const bool silent = FindBandMaxima(it, mag, w) == 0;
    ResetRecord(g);
    int32_t bandStep[40] = {};
    int32_t* q = pWork;
    std::fill(q, q + kLines, 0);
    SetWindow(it, s, resv, used, isAhead, w);
    const int32_t* scfsiCh = pScfsi + 4 * it.ch;
    const bool mpeg1 = s.h->ID == 1;

    ItemResult out{0, 0};
    if ((silent || w.targetBits == 0) && !(it.intensityRight && mpeg1)) {
        // Nothing coded: what a decoder holds below the limits is zero, or granule 0's values in
        // the groups that granule 1 reuses.
        for (int32_t k = 0; k < (it.shortBlock ? 36 : 21); ++k)
            if (BelowLimit(it, k)) it.sf[k] = 0;
        if (mpeg1 && it.gr == 1 && !it.shortBlock) ReuseGranule0(it, sfRecords + 40 * it.ch, scfsiCh);
        g.global_gain = 210;
    } else if (silent || w.targetBits == 0) {
        // An intensity right channel with no lines of its own still sends its positions, when the
        // frame's bits and the reservoir can pay for them.
        MarkUncodedPositions(it, q);
        const int32_t bits = QuantScaleFactorBitsMP3(it.sf, &g, scfsiCh, it.gr);
        if (bits <= int64_t{s.meanBits} + resv.bitsHeld - used) {
            g.part2_3_length = bits;
        } else {
            SendNoPositions(it, sfRecords + 40 * it.ch, scfsiCh, g);
        }
        g.global_gain = 210;
    } else {
        SetAllowances(it, mag, w);
        QuantSfbStepMP3(mag, bandStep, &g, it.psy->ratio, &w, it.limit);
        QuantScaleFactorsMP3(bandStep, it.sf, s.h, &g, scfsiCh, &w, it.gr, it.limit);
        if (mpeg1 && it.gr == 1 && !it.shortBlock) ReuseGranule0(it, sfRecords + 40 * it.ch, scfsiCh);
        const int32_t bits = QuantRateLoopMP3(mag, q, &g, &w, it.sf, it.limit, it.table, pWork + kLines);
        if (it.intensityRight && mpeg1) {
            MarkUncodedPositions(it, q);
            w.part2Bits = QuantScaleFactorBitsMP3(it.sf, &g, scfsiCh, it.gr);
        }
        g.part2_3_length = w.part2Bits + bits;
        g.global_gain = w.step + 210;
        out = {w.count1Lines, w.huffmanBits};
    }
    for (int32_t i = 0; i < kLines; ++i) it.xr[i] = it.xr[i] < 0 ? -q[i] : q[i];
    return out;
}

// Keeps the reservoir to a multiple of 8 within its size; the rest is stuffing, added to the
// first record or, when it does not fit there, spread over the records in frame order.
void UpdateReservoir(const FrameSetup& s, BitReservoir_MP3& resv, GranuleSideInfo_MP3* g,
                     int32_t* pHufSize) {
    const int64_t avail = int64_t{s.meanBits} - s.total + resv.bitsHeld;
    const int64_t excess = std::max<int64_t>(avail - resv.maxBits, 0);
    const int64_t kept = avail - excess;
    resv.bitsHeld = static_cast<int32_t>(kept & ~int64_t{7});
    int64_t stuffing = excess + (kept & 7);
    if (stuffing == 0) return;
    if (g[0].part2_3_length + stuffing < kMaxPart23) {
        g[0].part2_3_length += static_cast<int32_t>(stuffing);
        pHufSize[0] += static_cast<int32_t>(stuffing);
        return;
    }
    for (int32_t i = 0; i < s.items && stuffing > 0; ++i) {
        const int32_t add = static_cast<int32_t>(std::min<int64_t>(kMaxPart23 - g[i].part2_3_length, stuffing));
        g[i].part2_3_length += add;
        pHufSize[i] += add;
        stuffing -= add;
    }
}

}  // namespace

int32_t QuantFrameDemandsMP3(const FrameHeader_MP3* pFrameHeader, const GranuleSideInfo_MP3* pSideInfo,
                             const PsyGranuleResult_MP3* pPsyInfo, int32_t meanBits, int32_t* pDemand) {
    const int32_t items = GranuleCount_MP3(*pFrameHeader) * ChannelCount_MP3(*pFrameHeader);
    int64_t total = 0;
    for (int32_t i = 0; i < items; ++i) total += pDemand[i] = DemandOf(pSideInfo[i], pPsyInfo[i].pe);
    if (total <= meanBits) return static_cast<int32_t>(total);
    // meanBits 2^15 is formed in 64 bits: 32 bits overflow from 65536 bits.
    const int64_t k = (int64_t{meanBits} << 15) / total;
    total = 0;
    for (int32_t i = 0; i < items; ++i) total += pDemand[i] = static_cast<int32_t>((pDemand[i] * k) >> 15);
    return static_cast<int32_t>(total);
}

ZelStatus QuantizeFrameMP3(int32_t* pSrcDstXr, int8_t* pDstScaleFactor, const int32_t* pScfsi,
                           int32_t* pDstCount1Len, int32_t* pDstHufSize,
                           const FrameHeader_MP3* pFrameHeader, GranuleSideInfo_MP3* pSideInfo,
                           PsyGranuleResult_MP3* pPsyInfo, const PsyModelState_MP3* pPsyState,
                           BitReservoir_MP3* pResv, int32_t meanBits, const int32_t* pIsSfbBound,
                           int32_t* pWork) {
    if (pSrcDstXr == nullptr || pDstScaleFactor == nullptr || pScfsi == nullptr ||
        pDstCount1Len == nullptr || pDstHufSize == nullptr || pFrameHeader == nullptr ||
        pSideInfo == nullptr || pPsyInfo == nullptr || pPsyState == nullptr || pResv == nullptr ||
        pIsSfbBound == nullptr || pWork == nullptr)
        return StatusNullPointer;
    if (AboveU(pFrameHeader->sampling_frequency, 2) || AboveU(pFrameHeader->ID, 1))
        return StatusBadFrameHeader;

    FrameSetup s = SetUpFrame(pFrameHeader, pSideInfo, pPsyInfo, pPsyState, meanBits);
    int32_t used = 0;
    for (int32_t i = 0; i < s.items; ++i) {
        GranuleSideInfo_MP3& g = pSideInfo[i];
        if (g.window_switching_flag != 0 && g.mixed_block_flag != 0) return StatusBadSideInfo;
        Item it{};
        it.gr = i / s.nch, it.ch = i % s.nch, it.index = i, it.remaining = s.items - i;
        it.xr = pSrcDstXr + kLines * i;
        it.sf = pDstScaleFactor + 40 * i;
        it.g = &g;
        it.psy = pPsyInfo + i;
        it.shortBlock = g.block_type == 2;
        it.intensityRight = s.intensity && it.ch == 1;
        SetLimits(it, pIsSfbBound);
        int32_t isAhead = 0;
        for (int32_t j = i + 1; j < s.items; ++j) isAhead += s.intensity && j % s.nch == 1;
        const ItemResult r = QuantizeItem(it, s, pScfsi, pDstScaleFactor, *pResv, used, isAhead, pWork);
        s.total += g.part2_3_length - s.demand[i];
        used += g.part2_3_length;
        pDstCount1Len[i] = r.count1;
        pDstHufSize[i] = r.hufBits;
    }
    UpdateReservoir(s, *pResv, pSideInfo, pDstHufSize);
    return StatusOk;
}

// Both code variants run the same code.
ZEL_SAME_IN_BOTH_VARIANTS(
ZelStatus zelsQuantize_MP3_32s_I(int32_t* pSrcDstXr, int8_t* pDstScaleFactor, const int32_t* pScfsi,
                                 int32_t* pDstCount1Len, int32_t* pDstHufSize,
                                 const FrameHeader_MP3* pFrameHeader, GranuleSideInfo_MP3* pSideInfo,
                                 PsyGranuleResult_MP3* pPsyInfo, const PsyModelState_MP3* pPsyState,
                                 BitReservoir_MP3* pResv, int32_t meanBits, const int32_t* pIsSfbBound,
                                 int32_t* pWork) {
    return QuantizeFrameMP3(pSrcDstXr, pDstScaleFactor, pScfsi, pDstCount1Len, pDstHufSize, pFrameHeader,
                            pSideInfo, pPsyInfo, pPsyState, pResv, meanBits, pIsSfbBound, pWork);
}
)

}  // namespace zel
