// Complex FFT records: size query, builders, release and work size.
#include "transform/complex_fft.h"

#include <xmmintrin.h>

#include "frame/alloc.h"
#include "frame/record.h"
#include "zelac.h"
#include "transform/fft_large.h"
#include "transform/fft_small_kernels.h"
#include "transform/fft_tables.h"
#include "vector/memory_ops.h"

namespace zel {
namespace {

// Sizes, builds and retires the records that the complex FFT transforms read. Control splits three
// ways by order: small orders get a bare header, orders up to kMaxRadixOrder a bit-reversal table
// and a twiddle table, and larger ones go to the LargeFft functions. The size query and the
// builder make this split separately, so a change to the table layout must be made in both.
// Callers query the sizes, supply that memory, then build; the allocating builder runs this
// sequence itself. The tag marks a live record, and release clears it.
constexpr int32_t kMaxRadixOrder = 15;

struct RecordSizes {
    int64_t spec;
    int64_t init;
    int64_t work;
};

RecordSizes SizesOf(int32_t order) {
    const int64_t n = int64_t{1} << order;
    // The n + 4 bytes of sine data are rounded up to 64, with 64 more for aligning the caller's
    // pointer: order 11 gives 2112 + 64 = 2176.
    const int64_t sineBytes = ((n + 67) & ~int64_t{63}) + 64;
    // 148 is a header of up to 84 bytes plus 64 bytes of alignment slack.
    if (order <= kSmallFftMaxOrder) return {148, 0, 0};
    if (order <= kMaxRadixOrder) {
        const int64_t spec = ((8 * n + 71) & ~int64_t{63}) + ((n + 67) & ~int64_t{63}) + 192;
        // N complex floats plus slack; order 6 gives 512 + 64 = 576, which ComplexFftGetBufSize
        // must also report from workBytes.
        const int64_t work = ((8 * n + 63) & ~int64_t{63}) + 64;
        return {spec, order > kStaticSineOrder ? sineBytes : 0, work};
    }
    int32_t s = 0;
    int32_t i = 0;
    int32_t w = 0;
    LargeFftGetSize(order, &s, &i, &w);
    return {int64_t{s} + 192, sineBytes + i, w > 0 ? int64_t{w} + 64 : 0};
}

}  // namespace

bool IsFftFlag(int32_t flag) {
    return flag == FftNormNone || flag == FftNormBySqrtN || flag == FftNormForwardByN ||
           flag == FftNormInverseByN;
}

// r (3 - n r^2) / 2 as h c with h = -r/2, c = n r r - 3.
float ReciprocalSqrt(float n) {
    // The hardware estimate is only approximate, hence the Newton step. For n = 64 and r = 0.125:
    // b = 1, c = -2, h = -0.0625, result 0.125.
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(n)));
    const float a = n * r;
    const float b = a * r;
    const float c = b - 3.0f;
    const float h = r * -0.5f;
    return h * c;
}

// Expects a cleared header, since FftNormNone leaves scale untouched. At order 6, FftNormBySqrtN
// gives about 1/8 in both directions, so a forward and inverse pair together divides by 64.
bool SetFftNormalisation(FftSpecHeader* header, int32_t flag, int32_t order) {
    if (!IsFftFlag(flag)) return false;
    const float n = static_cast<float>(int64_t{1} << order);
    header->forwardScaled = (flag == FftNormForwardByN || flag == FftNormBySqrtN) ? 1 : 0;
    header->inverseScaled = (flag == FftNormInverseByN || flag == FftNormBySqrtN) ? 1 : 0;
    if (flag == FftNormBySqrtN) header->scale = ReciprocalSqrt(n);
    else if (flag != FftNormNone) header->scale = 1.0f / n;
    return true;
}

bool StartFftHeader(FftSpecHeader* header, int32_t order, int32_t flag, int32_t hint) {
    // Clearing first leaves tag and ownsMemory 0, so a record in caller memory is never freed by
    // ComplexFftFree.
    ZeroVector8(header, sizeof(FftSpecHeader));
    header->order = order;
    header->hint = hint;
    return SetFftNormalisation(header, flag, order);
}

ZelStatus CheckFftSizeQuery(int32_t order, int32_t flag, int32_t maxOrder, const int32_t* pSpecSize,
                            const int32_t* pInitSize, const int32_t* pWorkSize) {
    // The unsigned cast turns negative orders into huge values, so one comparison rejects both
    // ends. Order 29 passes here and fails only at the last check, after the pointers and the
    // flag.
    if (static_cast<uint32_t>(order) > 30) return StatusBadFftOrder;
    if (pSpecSize == nullptr || pInitSize == nullptr || pWorkSize == nullptr) {
        return StatusNullPointer;
    }
    if (!IsFftFlag(flag)) return StatusBadFftFlag;
    if (order > maxOrder) return StatusBadFftOrder;
    return StatusOk;
}

ZelStatus ComplexFftGetSize(int32_t order, int32_t flag, int32_t /*hint*/, int32_t* pSpecSize,
                            int32_t* pInitSize, int32_t* pWorkSize) {
    const ZelStatus checked =
        CheckFftSizeQuery(order, flag, kMaxFftOrder, pSpecSize, pInitSize, pWorkSize);
    if (checked != StatusOk) return checked;
    const RecordSizes sizes = SizesOf(order);
    *pSpecSize = static_cast<int32_t>(sizes.spec);
    *pInitSize = static_cast<int32_t>(sizes.init);
    *pWorkSize = static_cast<int32_t>(sizes.work);
    return StatusOk;
}

ZelStatus ComplexFftInit(ComplexFftSpec** ppSpec, int32_t order, int32_t flag, int32_t hint,
                         uint8_t* pMemSpec, uint8_t* pMemInit) {
    if (ppSpec == nullptr) return StatusNullPointer;
    if (order < 0 || order > kMaxFftOrder) return StatusBadFftOrder;
    if (pMemSpec == nullptr) return StatusNullPointer;

    // The record can start up to 63 bytes into pMemSpec, so callers must use the pointer returned
    // in ppSpec.
    auto* spec = reinterpret_cast<ComplexFftSpec*>(AlignUp64(pMemSpec));
    if (!StartFftHeader(spec, order, flag, hint)) return StatusBadFftFlag;
    spec->tag = static_cast<int32_t>(kTagComplexFftSpec);
    if (order <= kSmallFftMaxOrder) {
        spec->workBytes = 0;
        *ppSpec = spec;
        return StatusOk;
    }

    // The returned sine table carries its own order, which is passed on to the twiddle builders
    // beside the record's order.
    const RecordSine sine = RecordSineTable(order, pMemInit);
    if (sine.table == nullptr) return StatusNullPointer;

    uint8_t* behindHeader = reinterpret_cast<uint8_t*>(spec) + sizeof(FftSpecHeader);
    int32_t* bitRev = reinterpret_cast<int32_t*>(behindHeader);
    spec->bitReversalTable = bitRev;
    if (order <= kMaxRadixOrder) {
        // The bit-reversal table must be built first, because its builder returns the address
        // where the twiddles begin.
        float* twiddles = reinterpret_cast<float*>(BuildBitReversalTable(order, bitRev));
        spec->twiddleTable = twiddles;
        BuildRadix4Twiddles(order, sine.table, sine.order, twiddles);
        // Kept without the 64 bytes of slack, which ComplexFftGetBufSize adds back.
        spec->workBytes = static_cast<int32_t>(((int64_t{8} << order) + 63) & ~int64_t{63});
    } else {
        LargeFftInit(spec, order, sine.table, sine.order, behindHeader);
    }
    *ppSpec = spec;
    return StatusOk;
}

ZelStatus SplitComplexFftInit(SplitComplexFftSpec** ppSpec, int32_t order, int32_t flag,
                              int32_t hint, uint8_t* pMemSpec, uint8_t* pMemInit) {
    if (ppSpec == nullptr) return StatusNullPointer;
    ComplexFftSpec* built = nullptr;
    const ZelStatus st = ComplexFftInit(&built, order, flag, hint, pMemSpec, pMemInit);
    if (st != StatusOk) return st;
    // Only the tag tells the two kinds of record apart; with this one, ComplexFftFree and
    // ComplexFftGetBufSize return StatusTagMismatch.
    built->tag = static_cast<int32_t>(kTagSplitComplexFftSpec);
    *ppSpec = static_cast<SplitComplexFftSpec*>(static_cast<FftSpecHeader*>(built));
    return StatusOk;
}

// Sizes, allocates and builds in turn, and on failure releases what it has allocated and leaves
// *ppSpec unwritten.
ZelStatus ComplexFftInitAlloc(ComplexFftSpec** ppSpec, int32_t order, int32_t flag, int32_t hint) {
    if (ppSpec == nullptr) return StatusNullPointer;
    int32_t specBytes = 0;
    int32_t initBytes = 0;
    int32_t workBytes = 0;
    const ZelStatus sizeStatus =
        ComplexFftGetSize(order, flag, hint, &specBytes, &initBytes, &workBytes);
    if (sizeStatus != StatusOk) return sizeStatus;

    auto* specBlock = static_cast<uint8_t*>(AllocBytes(specBytes));
    if (specBlock == nullptr) return StatusNoMemory;
    uint8_t* initBlock = nullptr;
    if (initBytes > 0) {
        initBlock = static_cast<uint8_t*>(AllocBytes(initBytes));
        if (initBlock == nullptr) {
            FreeBlock(specBlock);
            return StatusNoMemory;
        }
    }
    ComplexFftSpec* built = nullptr;
    const ZelStatus st = ComplexFftInit(&built, order, flag, hint, specBlock, initBlock);
    // The init block is scratch for the build and goes whether or not the build succeeded, so the
    // record must keep no pointer into it.
    if (initBlock != nullptr) FreeBlock(initBlock);
    if (st != StatusOk) {
        FreeBlock(specBlock);
        return st;
    }
    // Set after the build, because StartFftHeader clears the whole header.
    built->ownsMemory = 1;
    *ppSpec = built;
    return StatusOk;
}

ZelStatus ComplexFftFree(ComplexFftSpec* pSpec) {
    if (pSpec == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagComplexFftSpec)) return StatusTagMismatch;
    pSpec->tag = 0;
    // FreeBlock receives the record's address, not a saved block address. This relies on
    // AllocBytes returning 64-byte boundaries, where AlignUp64 moves nothing.
    if (pSpec->ownsMemory == 1) FreeBlock(pSpec);
    return StatusOk;
}

ZelStatus ComplexFftGetBufSize(const ComplexFftSpec* pSpec, int32_t* pSize) {
    if (pSize == nullptr || pSpec == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagComplexFftSpec)) return StatusTagMismatch;
    *pSize = pSpec->workBytes > 0 ? pSpec->workBytes + 64 : 0;
    return StatusOk;
}

}  // namespace zel
