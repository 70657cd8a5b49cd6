// zelsLongTermPredict_AAC_32s and zelsLongTermReconstruct_AAC_32s: the predicted time signal
// from the history, and its spectrum added to the decoded one in the flagged bands. Both code
// variants run the same routines.
#include <algorithm>

#include "aac/aac_band_tables.h"
#include "aac/filterbank_core.h"
#include "aac/filterbank_tables.h"
#include "aac/ltp_filterbank.h"
#include "frame/export_impls.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

constexpr int32_t kLongPredicted = 2048;
constexpr int32_t kShortPredicted = 256;
constexpr int32_t kMaxLongBands = 40;
constexpr int32_t kMaxShortBands = 8;

// out[i] = floor(history[start + i] c / 2^14) wrapped to 32 bits for i < count, 0 for
// count <= i < length. The run starts at start = end - lag and reaches at most the history's end;
// history samples outside 0..3071 count as zero and count is clamped to 0..length, so no lag
// reads or writes outside the caller's arrays.
void PredictRun(const int32_t* history, int32_t end, int32_t lag, int16_t c, int32_t* out, int32_t length) {
    const int64_t start = int64_t{end} - lag;
    const int64_t count = std::clamp<int64_t>(kLtpHistoryLength - start, 0, length);
    const int64_t first = std::clamp<int64_t>(-start, 0, count);  // first i with start + i >= 0
    for (int64_t i = 0; i < first; ++i) out[i] = 0;
    for (int64_t i = first; i < count; ++i) {
        out[i] = Wrap32(FloorShift64(int64_t{history[start + i]} * c, 14));
    }
    for (int64_t i = count; i < length; ++i) out[i] = 0;
}

ZelStatus Predict(const int32_t* pBuffer, int32_t* pPredicted, const LtpBlock* pLtp, int32_t windowSequence) {
    if (pBuffer == nullptr || pPredicted == nullptr || pLtp == nullptr) return StatusNullPointer;
    if (static_cast<uint32_t>(windowSequence) > 3) return StatusAacBadWindowSequence;
    const int16_t c = pLtp->ltp_coef;
    if (windowSequence != kAacEightShort) {
        // end 2048 with count min(1024 + lag, 2048): the samples from start to the history's end.
        PredictRun(pBuffer, 2048, pLtp->ltp_lag, c, pPredicted, kLongPredicted);
        return StatusOk;
    }
    for (int32_t w = 0; w < 8; ++w) {
        if (pLtp->short_used[w] == 0) continue;
        PredictRun(pBuffer, 2816, pLtp->short_lag[w], c, pPredicted + kShortPredicted * w, kShortPredicted);
    }
    return StatusOk;
}

void AddLines(const int32_t* est, int32_t* spec, int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) spec[i] = WrapAdd32(spec[i], est[i]);
}

ZelStatus Reconstruct(const int32_t* pSrcEst, int32_t* pSrcDstSpec, const int32_t* pUsed, int32_t windowSequence,
                      int32_t samplingRateIndex) {
    if (pSrcDstSpec == nullptr || pSrcEst == nullptr || pUsed == nullptr) return StatusNullPointer;
    if (static_cast<uint32_t>(windowSequence) > 3) return StatusAacBadWindowSequence;
    if (static_cast<uint32_t>(samplingRateIndex) >= kAacNumSamplingIndices) return StatusAacBadSamplingIndex;
    if (windowSequence != kAacEightShort) {
        const int16_t* swb = AacSwbOffsetLong[samplingRateIndex];
        const int32_t bands = std::min(kMaxLongBands, AacNumSwbLong[samplingRateIndex]);
        for (int32_t b = 0; b < bands; ++b) {
            if (pUsed[b + 1] != 0) AddLines(pSrcEst, pSrcDstSpec, swb[b], swb[b + 1]);
        }
        return StatusOk;
    }
    const int16_t* swb = AacSwbOffsetShort[samplingRateIndex];
    const int32_t end = swb[std::min(kMaxShortBands, AacNumSwbShort[samplingRateIndex])];
    for (int32_t w = 0; w < 8; ++w) {
        const int32_t base = kAacShortHalf * w;
        if (pUsed[w] != 0) AddLines(pSrcEst + base, pSrcDstSpec + base, 0, end);
    }
    return StatusOk;
}

}  // namespace

// Both code variants run the same code.
ZEL_SAME_IN_BOTH_VARIANTS(
ZelStatus zelsLongTermPredict_AAC_32s(const int32_t* pBuffer, int32_t* pPredicted, const LtpBlock* pLtp,
                                      int32_t windowSequence) {
    return Predict(pBuffer, pPredicted, pLtp, windowSequence);
}
ZelStatus zelsLongTermReconstruct_AAC_32s(const int32_t* pSrcEst, int32_t* pSrcDstSpec, const int32_t* pUsed,
                                          int32_t windowSequence, int32_t samplingRateIndex) {
    return Reconstruct(pSrcEst, pSrcDstSpec, pUsed, windowSequence, samplingRateIndex);
}
)

}  // namespace zel
