// Real FFT records: size query and builder.
//
// Layout from the header R (first 64-byte boundary of the caller's memory):
//   orders 0 to 4:  the header alone;
//   orders 5, 6:    forward split table at the first 64-byte boundary after the header;
//   orders 7 to 16: bit-reversal table of order - 1 directly behind the header, the radix-4
//                   twiddle table at its 64-byte end, the forward split table at the twiddles' end;
//   orders 17 up:   the large-order tables from behind the header, the split table at their end.
// The inverse split table follows the forward one.
#include "frame/record.h"
#include "zelac.h"
#include "transform/fft_large.h"
#include "transform/fft_tables.h"
#include "transform/real_fft.h"
#include "transform/real_fft_kernels.h"

namespace zel {
namespace {

constexpr int32_t kHalfSmallMaxOrder = 6;   // half-length transforms by the fixed complex kernels
constexpr int32_t kHalfRadixMaxOrder = 16;  // half-length transforms by the radix kernels
constexpr int64_t kMinimalSpecBytes = 148;

static_assert(sizeof(RealFftSpec) + 63 <= kMinimalSpecBytes,
              "the real FFT header outgrows the smallest reported record size");

struct RealFftSizes {
    int64_t spec;
    int64_t init;
    int64_t work;
};

int64_t Floor64(int64_t v) { return v & ~int64_t{63}; }

RealFftSizes SizesOf(int32_t order) {
    const int64_t n = int64_t{1} << order;
    const int64_t half = n / 2;
    if (order <= kRealFftSmallMaxOrder) return {kMinimalSpecBytes, 0, 0};
    const int64_t splitBytes = (4 * n + 126) & ~int64_t{127};
    if (order <= kHalfSmallMaxOrder) return {splitBytes + 192, 0, 0};
    const int64_t sineBytes = Floor64(n + 67) + 64;
    if (order <= kHalfRadixMaxOrder) {
        const int64_t spec = Floor64(8 * half + 71) + Floor64(half + 67) + splitBytes + 192;
        return {spec, order > kStaticSineOrder ? sineBytes : 0, Floor64(8 * half + 63) + 64};
    }
    int32_t s = 0;
    int32_t i = 0;
    int32_t w = 0;
    LargeFftGetSize(order - 1, &s, &i, &w);
    const int64_t twoLevelSplitBytes = ((int64_t{1} << (order - 8)) + 16510) & ~int64_t{127};
    const int64_t split = order < kRealFftTwoLevelOrder ? splitBytes : twoLevelSplitBytes;
    return {s + split + 192, sineBytes + i, w > 0 ? int64_t{w} + 64 : 0};
}

// The half-length complex FFT's tables behind the header; returns where the split tables go.
uint8_t* BuildHalfLengthTables(RealFftSpec* spec, int32_t order, const float* sine,
                               int32_t sineOrder) {
    uint8_t* behindHeader = reinterpret_cast<uint8_t*>(spec) + sizeof(FftSpecHeader);
    if (order <= kHalfSmallMaxOrder) return AlignUp64(behindHeader);
    const int32_t halfOrder = order - 1;
    int32_t* bitRev = reinterpret_cast<int32_t*>(behindHeader);
    spec->bitReversalTable = bitRev;
    if (order <= kHalfRadixMaxOrder) {
        float* twiddles = reinterpret_cast<float*>(BuildBitReversalTable(halfOrder, bitRev));
        spec->twiddleTable = twiddles;
        spec->workBytes = static_cast<int32_t>(Floor64((int64_t{4} << order) + 63));
        float* end = BuildRadix4Twiddles(halfOrder, sine, sineOrder, twiddles);
        return reinterpret_cast<uint8_t*>(end);
    }
    return LargeFftInit(spec, halfOrder, sine, sineOrder, behindHeader);
}

}  // namespace

ZelStatus RealFftGetSize(int32_t order, int32_t flag, int32_t /*hint*/, int32_t* pSpecSize,
                         int32_t* pInitSize, int32_t* pWorkSize) {
    const ZelStatus checked =
        CheckFftSizeQuery(order, flag, kMaxRealFftOrder, pSpecSize, pInitSize, pWorkSize);
    if (checked != StatusOk) return checked;
    const RealFftSizes sizes = SizesOf(order);
    *pSpecSize = static_cast<int32_t>(sizes.spec);
    *pInitSize = static_cast<int32_t>(sizes.init);
    *pWorkSize = static_cast<int32_t>(sizes.work);
    return StatusOk;
}

ZelStatus RealFftInit(RealFftSpec** ppSpec, int32_t order, int32_t flag, int32_t hint,
                      uint8_t* pMem, uint8_t* pInitBuf) {
    if (ppSpec == nullptr) return StatusNullPointer;
    if (order < 0 || order > kMaxRealFftOrder) return StatusBadFftOrder;
    if (pMem == nullptr) return StatusNullPointer;

    auto* spec = reinterpret_cast<RealFftSpec*>(AlignUp64(pMem));
    if (!StartFftHeader(spec, order, flag, hint)) return StatusBadFftFlag;
    spec->tag = static_cast<int32_t>(kTagRealFftSpec);
    if (order <= kRealFftSmallMaxOrder) {
        *ppSpec = spec;
        return StatusOk;
    }

    const RecordSine sine = RecordSineTable(order, pInitBuf);
    if (sine.table == nullptr) return StatusNullPointer;

    float* forward =
        reinterpret_cast<float*>(BuildHalfLengthTables(spec, order, sine.table, sine.order));
    float* inverse = BuildRealFftForwardSplitTable(order, sine.table, sine.order, forward);
    BuildRealFftInverseSplitTable(order, sine.table, sine.order, inverse);
    spec->forwardSplitTable = forward;
    spec->inverseSplitTable = inverse;
    *ppSpec = spec;
    return StatusOk;
}

}  // namespace zel
