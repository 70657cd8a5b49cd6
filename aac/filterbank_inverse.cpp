// zelsMDCTInv_AAC_32s16s and zelsMDCTInv_AAC_32s_I: the inverse core of one long frame or of
// eight short blocks, windowing, overlap-add with the caller's buffer and its update.
#include "aac/filterbank_checks.h"
#include "aac/filterbank_core.h"
#include "aac/filterbank_tables.h"
#include "aac/filterbank_window.h"
#include "frame/export_impls.h"
#include "transform/fixed_arith.h"
#include "transform/fixed_fft_simd.h"

namespace zel {
namespace {

constexpr int32_t kFrame = 2 * kAacLongHalf;
constexpr int32_t kShortStart = 448;  // frame position of the first short block

// The windowed frame of 2048 values from the spectrum x (used as the cores' work area): the
// block-floating core for the 16-bit form, the plain core for the in-place form.
void BuildFrame(int32_t* x, int32_t* frame, int32_t sequence, int32_t shape, int32_t prevShape, bool output) {
    const AacWindowRule rule = output ? AacWindowRule::InverseOutput : AacWindowRule::InverseHalved;
    const auto core = output ? AacDctIvFixed : AacDctIvPlain;
    if (sequence != kAacEightShort) {
        core(x, AacDctIvLong());
        AacUnfold(x, frame, kAacLongHalf);
        AacApplyWindow(frame, frame, AacLongFrameWindow(sequence, shape, prevShape), rule, kAacLongHalf);
        return;
    }
    for (int32_t t = 0; t < kFrame; ++t) frame[t] = 0;
    for (int32_t w = 0; w < 8; ++w) {
        int32_t* lines = x + kAacShortHalf * w;
        int32_t y[2 * kAacShortHalf];
        core(lines, AacDctIvShort());
        AacUnfold(lines, y, kAacShortHalf);
        AacApplyWindow(y, y, AacShortBlockWindow(shape, w == 0 ? prevShape : shape), rule, kAacShortHalf);
        int32_t* dst = frame + kShortStart + kAacShortHalf * w;
        for (int32_t t = 0; t < 2 * kAacShortHalf; t += 4) {
            fixedsimd::Store(dst + t, fixedsimd::Add(fixedsimd::Load(dst + t), fixedsimd::Load(y + t)));
        }
    }
}

void UpdateOverlap(const int32_t* frame, int32_t* overlap) {
    for (int32_t t = 0; t < kAacLongHalf; ++t) overlap[t] = frame[kAacLongHalf + t];
}

// The output samples o = wrap(frame + overlap + 4) >> 3 for eight positions from t: into pSrc
// when keepOutput, clamped to 16 bits into pDst (every outStride-th slot).
void Output8(const int32_t* frame, const int32_t* overlap, int32_t* pSrc, int16_t* pDst, int32_t t,
             int32_t outStride, bool keepOutput) {
    using namespace fixedsimd;
    const V four = _mm_set1_epi32(4);
    const V o0 = _mm_srai_epi32(Add(Add(Load(frame + t), Load(overlap + t)), four), 3);
    const V o1 = _mm_srai_epi32(Add(Add(Load(frame + t + 4), Load(overlap + t + 4)), four), 3);
    if (keepOutput) {
        Store(pSrc + t, o0);
        Store(pSrc + t + 4, o1);
    }
    const __m128i pcm = _mm_packs_epi32(o0, o1);  // saturates to -32768..32767
    if (outStride == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + t), pcm);
        return;
    }
    alignas(16) int16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), pcm);
    for (int32_t i = 0; i < 8; ++i) pDst[(t + i) * 2] = lanes[i];
}

}  // namespace

ZelStatus zelsMDCTInv_AAC_32s16s(int32_t* pSrc, int16_t* pDst, int32_t* pOverlap, int32_t windowSequence,
                                 int32_t windowShape, int32_t prevWindowShape, int32_t outStride) {
    if (pSrc == nullptr || pDst == nullptr || pOverlap == nullptr) return StatusNullPointer;
    const ZelStatus status = CheckAacWindow(windowSequence, windowShape, prevWindowShape);
    if (status != StatusOk) return status;
    if (outStride != 1 && outStride != 2) return StatusAacBadOutputStride;
    int32_t frame[kFrame];
    BuildFrame(pSrc, frame, windowSequence, windowShape, prevWindowShape, true);
    // The three fraction bits of the spectrum leave with a rounding shift.
    const bool keepOutput = windowSequence != kAacEightShort;
    for (int32_t t = 0; t < kAacLongHalf; t += 8) Output8(frame, pOverlap, pSrc, pDst, t, outStride, keepOutput);
    UpdateOverlap(frame, pOverlap);
    return StatusOk;
}

ZelStatus zelsMDCTInv_AAC_32s_I(int32_t* pSrcDst, int32_t* pOverlap, int32_t windowSequence, int32_t windowShape,
                                int32_t prevWindowShape, int32_t len) {
    if (pSrcDst == nullptr || pOverlap == nullptr) return StatusNullPointer;
    const ZelStatus status = CheckAacWindow(windowSequence, windowShape, prevWindowShape);
    if (status != StatusOk) return status;
    if (len != kAacLongHalf) return StatusBadSize;
    int32_t frame[kFrame];
    BuildFrame(pSrcDst, frame, windowSequence, windowShape, prevWindowShape, false);
    for (int32_t t = 0; t < kAacLongHalf; ++t) pSrcDst[t] = WrapAdd32(frame[t], pOverlap[t]);
    UpdateOverlap(frame, pOverlap);
    return StatusOk;
}

}  // namespace zel
