// Split tables of the real FFT, taken from a quarter-wave sine table t (t[j st] = sin th_j and
// t[(Q - j) st] = cos th_j, th_j = 2 pi j/N, Q = N/4).
#include "frame/record.h"
#include "transform/real_fft.h"

namespace zel {
namespace {

constexpr int32_t kFineEntries = 1024;

// One entry's two values from the sine and cosine of th_j.
using EntryRule = void (*)(float sine, float cosine, float* first, float* second);

void ForwardEntry(float sine, float cosine, float* first, float* second) {
    *first = cosine * 0.5f;
    *second = static_cast<float>(0.5 - 0.5 * static_cast<double>(sine));
}

void CosineNegSineEntry(float sine, float cosine, float* first, float* second) {
    *first = cosine;
    *second = 0.0f - sine;
}

// Entries j = 1 .. count in blocks of four: first values of 4b+2, 4b+1, 4b+4, 4b+3, then the
// second values in the same order. Returns the float after the last block.
float* WriteBlocks(int32_t count, int32_t quarter, const float* t, int32_t st, EntryRule rule,
                   float* dst) {
    static constexpr int32_t kLaneEntry[4] = {2, 1, 4, 3};
    for (int32_t b = 0; b < count / 4; ++b, dst += 8) {
        for (int32_t lane = 0; lane < 4; ++lane) {
            const int32_t j = 4 * b + kLaneEntry[lane];
            rule(t[j * st], t[(quarter - j) * st], &dst[lane], &dst[4 + lane]);
        }
    }
    return dst;
}

float* BuildSplitTable(int32_t order, const float* t, int32_t sineOrder, EntryRule rule,
                       float* dst) {
    const int32_t st = int32_t{1} << (sineOrder - order);
    const int32_t quarter = int32_t{1} << (order - 2);
    if (order < kRealFftTwoLevelOrder) {
        return AlignUp64(WriteBlocks(quarter, quarter, t, st, rule, dst));
    }
    float* coarse = WriteBlocks(kFineEntries, quarter, t, st, CosineNegSineEntry, dst);
    const int32_t coarseCount = quarter / kFineEntries;
    for (int32_t m = 0; m < coarseCount; ++m) {
        coarse[2 * m] = t[(quarter - kFineEntries * m) * st];
        coarse[2 * m + 1] = 0.0f - t[kFineEntries * m * st];
    }
    return AlignUp64(coarse + 2 * coarseCount);
}

}  // namespace

float* BuildRealFftForwardSplitTable(int32_t order, const float* sineTable, int32_t sineOrder,
                                     float* dst) {
    return BuildSplitTable(order, sineTable, sineOrder, ForwardEntry, dst);
}

float* BuildRealFftInverseSplitTable(int32_t order, const float* sineTable, int32_t sineOrder,
                                     float* dst) {
    return BuildSplitTable(order, sineTable, sineOrder, CosineNegSineEntry, dst);
}

}  // namespace zel
