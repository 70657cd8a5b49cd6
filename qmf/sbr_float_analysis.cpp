// The float SBR analysis banks: size queries, builders and the three run forms (interleaved
// complex, split complex, real). Each run call checks its arguments in its form's order, then
// for every slot stores the 32 new samples reversed, folds the delay line with the caller's
// window, modulates, writes bands 0 .. kx - 1 of the slot's row and zeros the rest, and moves the
// position back by 32.
#include "qmf/sbr_float_analysis.h"

#include <xmmintrin.h>

#include "frame/export_impls.h"
#include "frame/record.h"
#include "qmf/sbr_float_record.h"

namespace zel {
namespace {

// 15 bytes of alignment slack, the 32-byte header and the 320-value delay line.
constexpr int32_t kAnalysisRecordBytes = 15 + 32 + 4 * kSbrAnalysisDelay;
constexpr int32_t kBands = 32;

// The cast turns a negative count into a huge one, so one comparison rejects both sides: -1
// becomes 4294967295, while 0 and 32 pass.
bool BadBandCount(int32_t kx) {
    return static_cast<uint32_t>(kx) > kBands;
}

// Zeros bands kx..31 of a computed slot, so that every row is written whole.
void ClearBands(float* x, int32_t kx) {
    for (int32_t k = kx; k < kBands; ++k) x[k] = 0.0f;
}

// One slot's complex bands, kx and above zeroed.
void ComplexBands(float* u, const SplitComplexFftSpec* fft, uint8_t* work, int32_t kx, float* re,
                  float* im) {
    SbrAnalysisModulateComplex(u, fft, work, re, im);
    ClearBands(re, kx);
    ClearBands(im, kx);
}

// x must be 16-byte aligned for _mm_load_ps, while row needs no such alignment and receives 32
// floats.
void CopyRow(const float* x, float* row) {
    for (int q = 0; q < 8; ++q) _mm_storeu_ps(row + 4 * q, _mm_load_ps(x + 4 * q));
}

// Each pass turns four real and four imaginary values into r0 i0 r1 i1 and r2 i2 r3 i3. With q =
// 1, bands 4..7 land in row[8..15], so the row must hold 64 floats.
void InterleaveRow(const float* re, const float* im, float* row) {
    for (int q = 0; q < 8; ++q) {
        const __m128 r = _mm_load_ps(re + 4 * q);
        const __m128 i = _mm_load_ps(im + 4 * q);
        _mm_storeu_ps(row + 8 * q, _mm_unpacklo_ps(r, i));
        _mm_storeu_ps(row + 8 * q + 4, _mm_unpackhi_ps(r, i));
    }
}

// The slot loop shared by the three forms: emit(l, u) modulates the folded values of slot l
// and writes its row.
template <typename Emit>
void RunSlots(void* record, const float* src, const float* window, int32_t numLoop, Emit emit) {
    const SbrFloatHeader h = ReadSbrFloatHeader(record);
    float* delay = SbrFloatDelay(record, h);
    int32_t p = h.position;
    // Slot scratch, refilled by each fold, so emit may modify it: the complex modulation writes
    // u[64] and then loads u[61..64] as one vector.
    alignas(16) float u[68];
    for (int32_t l = 0; l < numLoop; ++l) {
        // The store comes before the fold because the fold takes delay[p..p + 31] as its first 32
        // values, which must be this slot's samples. The newest, src[31], sits at delay[p] and
        // meets window[0]. The 64-bit product matters for long runs: 32 l reaches 2^31 at l =
        // 67108864.
        SbrAnalysisStore(src + int64_t(32) * l, delay, p);
        SbrAnalysisFold(delay, p, window, u);
        emit(l, u);
        // Moving down places this slot's samples 32 values further on in the next fold. From p = 0
        // the step gives -32 and wraps to 288; after ten slots p is back where it began and the
        // oldest samples are overwritten.
        p -= 32;
        if (p < 0) p += kSbrAnalysisDelay;
    }
    // Saved once after the last slot, so the next call continues the same history and a signal may
    // be split over several calls.
    StoreSbrFloatPosition(record, p);
}

}  // namespace

// Serves both complex forms, since their builders pass the same transform and delay length and
// differ only in the tag.
ZelStatus zelsAnalysisFilterGetSize_SBR_RToC_32f32fc(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                     int32_t* pWorkBufSize) {
    return SbrFloatGetSize(SbrTransform::kSplitFft32, kAnalysisRecordBytes, pSpecSize, pInitBufSize,
                           pWorkBufSize);
}

ZelStatus zelsAnalysisFilterGetSize_SBR_RToR_32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                 int32_t* pWorkBufSize) {
    return SbrFloatGetSize(SbrTransform::kDctInverse32, kAnalysisRecordBytes, pSpecSize,
                           pInitBufSize, pWorkBufSize);
}

ZelStatus zelsAnalysisFilterInit_SBR_RToC_32f32fc(SbrAnalysisSpecRToC32fc** ppSpec, uint8_t* pMem,
                                                  uint8_t* pInitBuf) {
    return SbrFloatInit(SbrTransform::kSplitFft32, kTagSbrAnalysisSpecRToC32fc, kSbrAnalysisDelay,
                        reinterpret_cast<void**>(ppSpec), pMem, pInitBuf);
}

// The tag keeps this record apart from the interleaved form's; passing one to the other's run call
// returns StatusTagMismatch.
ZelStatus zelsAnalysisFilterInit_SBR_RToC_32f(SbrAnalysisSpecRToC32f** ppSpec, uint8_t* pMem,
                                              uint8_t* pInitBuf) {
    return SbrFloatInit(SbrTransform::kSplitFft32, kTagSbrAnalysisSpecRToC32f, kSbrAnalysisDelay,
                        reinterpret_cast<void**>(ppSpec), pMem, pInitBuf);
}

ZelStatus zelsAnalysisFilterInit_SBR_RToR_32f(SbrAnalysisSpecRToR32f** ppSpec, uint8_t* pMem,
                                              uint8_t* pInitBuf) {
    return SbrFloatInit(SbrTransform::kDctInverse32, kTagSbrAnalysisSpecRToR32f, kSbrAnalysisDelay,
                        reinterpret_cast<void**>(ppSpec), pMem, pInitBuf);
}

ZelStatus zelsAnalysisFilter_SBR_RToC_32f32fc_D2L(const float* pSrc, zelComplex32f** ppDst,
                                                  const float* pWindow, int32_t numLoop,
                                                  int32_t offset, int32_t kx,
                                                  SbrAnalysisSpecRToC32fc* pSpec, uint8_t* pWork) {
    if (pSpec == nullptr || pWindow == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagSbrAnalysisSpecRToC32fc)) return StatusTagMismatch;
    if (pSrc == nullptr || ppDst == nullptr || pWork == nullptr) return StatusNullPointer;
    if (BadBandCount(kx)) return StatusBadSize;
    // An empty run still goes through the checks above, then returns with history, position and
    // rows untouched.
    if (numLoop < 1) return StatusOk;
    const SplitComplexFftSpec* fft = SbrFloatSplitFft(pSpec);
    RunSlots(pSpec, pSrc, pWindow, numLoop, [&](int32_t l, float* u) {
        alignas(16) float re[kBands], im[kBands];
        ComplexBands(u, fft, pWork, kx, re, im);
        // offset shifts only the destination rows, not the source: offset 2 with three slots fills
        // ppDst[2..4] from pSrc[0..95].
        InterleaveRow(re, im, reinterpret_cast<float*>(ppDst[int64_t(offset) + l]));
    });
    return StatusOk;
}

ZelStatus zelsAnalysisFilter_SBR_RToC_32f_D2L(const float* pSrc, float** ppDstRe, float** ppDstIm,
                                              const float* pWindow, int32_t numLoop, int32_t offset,
                                              int32_t kx, SbrAnalysisSpecRToC32f* pSpec,
                                              uint8_t* pWork) {
    if (pSpec == nullptr || pWindow == nullptr || pWork == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagSbrAnalysisSpecRToC32f)) return StatusTagMismatch;
    // The band count is tested before the sample and row pointers here, so a null pSrc with kx =
    // 40 returns StatusBadSize, where the interleaved form returns StatusNullPointer.
    if (BadBandCount(kx)) return StatusBadSize;
    if (pSrc == nullptr || ppDstRe == nullptr || ppDstIm == nullptr) return StatusNullPointer;
    if (numLoop < 1) return StatusOk;
    const SplitComplexFftSpec* fft = SbrFloatSplitFft(pSpec);
    RunSlots(pSpec, pSrc, pWindow, numLoop, [&](int32_t l, float* u) {
        alignas(16) float re[kBands], im[kBands];
        ComplexBands(u, fft, pWork, kx, re, im);
        CopyRow(re, ppDstRe[int64_t(offset) + l]);
        CopyRow(im, ppDstIm[int64_t(offset) + l]);
    });
    return StatusOk;
}

ZelStatus zelsAnalysisFilter_SBR_RToR_32f_D2L(const float* pSrc, float** ppDst,
                                              const float* pWindow, int32_t numLoop, int32_t offset,
                                              int32_t kx, SbrAnalysisSpecRToR32f* pSpec,
                                              uint8_t* pWork) {
    if (pSpec == nullptr || pWindow == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagSbrAnalysisSpecRToR32f)) return StatusTagMismatch;
    if (pSrc == nullptr || ppDst == nullptr || pWork == nullptr) return StatusNullPointer;
    if (BadBandCount(kx)) return StatusBadSize;
    if (numLoop < 1) return StatusOk;
    const DctInverseSpec* dct = SbrFloatDctInverse(pSpec);
    RunSlots(pSpec, pSrc, pWindow, numLoop, [&](int32_t l, float* u) {
        alignas(16) float x[kBands];
        SbrAnalysisModulateReal(u, dct, pWork, x);
        // Clearing has to follow the modulation, which writes all 32 values of x whatever kx is
        // and would overwrite earlier zeros.
        ClearBands(x, kx);
        CopyRow(x, ppDst[int64_t(offset) + l]);
    });
    return StatusOk;
}

}  // namespace zel
