// Fixed-point SBR analysis banks, high quality (32 complex bands) and low power (32 real bands),
// one slot per call; the result is the standard's analysis output divided by 128.
#include "frame/export_impls.h"
#include "frame/record.h"
#include "qmf/sbr_fixed_arith.h"
#include "qmf/sbr_fixed_record.h"
#include "qmf/sbr_fixed_tables.h"
#include "qmf/sbr_fixed_windows.h"
#include "transform/fixed_fft.h"

namespace zel {
namespace {

// Ten blocks of 32 samples, matching the block positions 0..9.
constexpr int32_t kAnalysisWords = 320;

// Checks, block position, sample store and windowing shared by both banks; false with the
// status on a failed check.
bool AnalysisStart(const int32_t* pSrc, const void* pDst, void* pState, uint32_t tag, int32_t kx,
                   int32_t* u, ZelStatus* status) {
    // Null pointers are ruled out first because the tag check reads through pState. All checks
    // come before the position moves, so a rejected call leaves the history as it was.
    if (!pSrc || !pDst || !pState) {
        *status = StatusNullPointer;
        return false;
    }
    SbrFixedHeader* r = SbrFixedRecord(pState);
    if (r->tag != tag) {
        *status = StatusTagMismatch;
        return false;
    }
    // The unsigned comparison also rejects negative kx; 0 is accepted and clears the whole output.
    if (static_cast<uint32_t>(kx) > 32u) {
        *status = StatusBadSize;
        return false;
    }
    const int32_t p = SbrFixedAdvance(r);
    int32_t* delay = SbrFixedDelay(r);
    // The slot is stored newest first over the oldest block. On a fresh record p becomes 9, so
    // pSrc[0] lands in word 319 and pSrc[31] in word 288. Since p counts down, rising addresses
    // from 32 p, wrapping at 320, run back in time.
    for (int n = 0; n < 32; ++n) delay[32 * p + 31 - n] = pSrc[n];
    SbrAnalysisWindowFixed(delay, p, u);
    *status = StatusOk;
    return true;
}

// Packs the 64 real window sums into 32 complex values, so that a 32-point transform is enough.
// Each u value is used once: n = 0 takes u[0] and u[32], n = 1 takes -u[63] and u[31], n = 31
// takes -u[33] and u[1].
void AnalysisHq(const int32_t* u, int32_t kx, int32_t* dst) {
    int32_t z[64];
    for (int n = 0; n < 32; ++n) {
        const int32_t a = n == 0 ? u[0] : WrapNeg32(u[64 - n]);
        const int32_t b = n == 0 ? u[32] : u[32 - n];
        const int32_t c = kSbrFixed.analysisPre[n][0], s = kSbrFixed.analysisPre[n][1];
        // z[n] = (c + i s)(a + i b). Every product is floored on its own before the wrapping sum,
        // so merging products would change low bits.
        z[2 * n] = WrapSub32(HighWord(c, a), HighWord(s, b));
        z[2 * n + 1] = WrapAdd32(HighWord(s, a), HighWord(c, b));
    }
    FixedComplexFft(z, 5, kSbrFixed.fft32.twiddles, kSbrFixed.fft32.bitReversal);
    for (int k = 0; k < 32; ++k) {
        const int32_t c = kSbrFixed.analysisPost[k][0], s = kSbrFixed.analysisPost[k][1];
        const int32_t zr = z[2 * k], zi = z[2 * k + 1];
        // The first 16 outputs give the even bands 0, 2 .. 30, as (c + i s) z.
        if (k < 16) {
            dst[4 * k] = WrapSub32(HighWord(c, zr), HighWord(s, zi));
            dst[4 * k + 1] = WrapAdd32(HighWord(c, zi), HighWord(s, zr));
        } else {
            // The other 16 give the odd bands in falling order, k = 16 to band 31 and k = 31 to
            // band 1, as -i conj((c + i s) z). The negation stays outside the products because
            // they round down: hi(-1, 1) is -1 while -hi(1, 1) is 0.
            const int band = 63 - 2 * k;
            dst[2 * band] = WrapNeg32(WrapAdd32(HighWord(zi, c), HighWord(zr, s)));
            dst[2 * band + 1] = WrapSub32(HighWord(zi, s), HighWord(c, zr));
        }
    }
    // All 32 bands are written whatever kx is, so dst needs room for 64 words.
    for (int k = kx; k < 32; ++k) dst[2 * k] = dst[2 * k + 1] = 0;
}

// Turns each real window sum into a complex value and runs a 64-point transform, of which only
// bins 0..31 are used.
void AnalysisLp(const int32_t* u, int32_t kx, int32_t* dst) {
    int32_t z[128];
    for (int n = 0; n < 64; ++n) {
        z[2 * n] = HighWord(kSbrFixed.analysisRealPre[n][0], u[n]);
        z[2 * n + 1] = HighWord(kSbrFixed.analysisRealPre[n][1], u[n]);
    }
    FixedComplexFft(z, 6, kSbrFixed.fft64.twiddles, kSbrFixed.fft64.bitReversal);
    // The real part of (-i)^k Z[k], each case rounded as the quarter of its own sign.
    for (int k = 0; k < 32; ++k) {
        const int32_t zr = z[2 * k], zi = z[2 * k + 1];
        switch (k % 4) {
            case 0: dst[k] = Quarter(zr); break;
            // Negating before and after the floor rounds up: zi = 5 gives 2 here, where Quarter(5)
            // would give 1.
            case 1: dst[k] = WrapNeg32(Quarter(WrapNeg32(zi))); break;
            case 2: dst[k] = Quarter(WrapNeg32(zr)); break;
            default: dst[k] = WrapNeg32(Quarter(zi)); break;
        }
    }
    for (int k = kx; k < 32; ++k) dst[k] = 0;
}

}  // namespace

// Both banks report the same size and share one record layout; only the tag tells their states
// apart.
ZelStatus zelsAnalysisFilterGetSize_SBRHQ_32s32sc(int32_t* pSize) {
    return SbrFixedGetSize(kAnalysisWords, pSize);
}
ZelStatus zelsAnalysisFilterGetSize_SBRLP_32s(int32_t* pSize) {
    return SbrFixedGetSize(kAnalysisWords, pSize);
}
ZelStatus zelsAnalysisFilterInit_SBRHQ_32s32sc(uint8_t* pMem) {
    return SbrFixedInit(pMem, kTagSbrAnalysisStateHq32s, kAnalysisWords);
}
ZelStatus zelsAnalysisFilterInit_SBRLP_32s(uint8_t* pMem) {
    return SbrFixedInit(pMem, kTagSbrAnalysisStateLp32s, kAnalysisWords);
}
ZelStatus zelsAnalysisFilterInitAlloc_SBRHQ_32s32sc(SbrAnalysisStateHq32s** ppState) {
    return SbrFixedInitAlloc(reinterpret_cast<void**>(ppState), kTagSbrAnalysisStateHq32s,
                             kAnalysisWords);
}
ZelStatus zelsAnalysisFilterInitAlloc_SBRLP_32s(SbrAnalysisStateLp32s** ppState) {
    return SbrFixedInitAlloc(reinterpret_cast<void**>(ppState), kTagSbrAnalysisStateLp32s,
                             kAnalysisWords);
}
ZelStatus zelsAnalysisFilterFree_SBRHQ_32s32sc(SbrAnalysisStateHq32s* pState) {
    return SbrFixedFree(pState, kTagSbrAnalysisStateHq32s);
}
ZelStatus zelsAnalysisFilterFree_SBRLP_32s(SbrAnalysisStateLp32s* pState) {
    return SbrFixedFree(pState, kTagSbrAnalysisStateLp32s);
}

ZelStatus zelsAnalysisFilter_SBRHQ_32s32sc(const int32_t* pSrc, zelComplex32s* pDst, int32_t kx,
                                           SbrAnalysisStateHq32s* pState) {
    int32_t u[64];
    ZelStatus status;
    // pDst is passed only for its null check; u is filled only on success.
    if (!AnalysisStart(pSrc, pDst, pState, kTagSbrAnalysisStateHq32s, kx, u, &status))
        return status;
    AnalysisHq(u, kx, &pDst->re);
    return StatusOk;
}

ZelStatus zelsAnalysisFilter_SBRLP_32s(const int32_t* pSrc, int32_t* pDst, int32_t kx,
                                       SbrAnalysisStateLp32s* pState) {
    int32_t u[64];
    ZelStatus status;
    if (!AnalysisStart(pSrc, pDst, pState, kTagSbrAnalysisStateLp32s, kx, u, &status))
        return status;
    // The input has been copied into the delay line by now, so pDst may be the same buffer as
    // pSrc.
    AnalysisLp(u, kx, pDst);
    return StatusOk;
}

}  // namespace zel
