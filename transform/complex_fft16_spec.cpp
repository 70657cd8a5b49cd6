// ComplexFft16Spec: sizes, builders, release and work-buffer query.
#include <climits>

#include "frame/alloc.h"
#include "frame/record.h"
#include "transform/complex_fft16.h"
#include "transform/complex_fft16_kernels.h"
#include "transform/fft_permute.h"
#include "vector/memory_ops.h"

namespace zel {
namespace {

// Sizes, builds and releases the record for a 16-bit complex FFT of 2^order points. Orders 1 to 3
// with hint 0 or 1 get integer tables right behind the header, other nonzero orders an inner float
// FFT record, and order 0 only the header. Both builders run StartHeader, then SetFlagFields, then
// BuildPath; one works in the caller's memory, the other allocates. The size computation and the
// build choose the path by the same test, so they must change together. The tag marks a usable
// record, and release clears it.
bool OrderInRange(int32_t order) { return static_cast<uint32_t>(order) <= 30; }

bool IsIntegerPath(int32_t order, int32_t hint) {
    return (hint == 0 || hint == 1) && order >= 1 && order <= 3;
}

// Sets the shift fields for the flag; false for an unknown flag.
bool SetFlagFields(ComplexFft16Spec* spec, int32_t flag) {
    const int32_t order = spec->order;
    switch (flag) {
        // Leaves the shifts at the zeros written by StartHeader, which must therefore run first.
        case FftNormNone: return true;
        case FftNormForwardByN: spec->forwardShift = order; return true;
        case FftNormInverseByN: spec->inverseShift = order; return true;
        // Splits 1/sqrt N into whole shifts and a remainder: order 5 gives shifts of 2 and oddFlag
        // 1, since sqrt 32 = 4 sqrt 2.
        case FftNormBySqrtN:
            spec->forwardShift = order / 2;
            spec->inverseShift = order / 2;
            spec->oddFlag = order % 2;
            return true;
        default: return false;
    }
}

uint8_t* Bytes(ComplexFft16Spec* spec) { return reinterpret_cast<uint8_t*>(spec); }

int32_t OffsetOf(ComplexFft16Spec* spec, const void* p) {
    return static_cast<int32_t>(static_cast<const uint8_t*>(p) - Bytes(spec));
}

// Clears the header and fills what every path has; tag 1.
void StartHeader(ComplexFft16Spec* spec, int32_t order, int32_t hint, int32_t owns) {
    // Must come before any field is set: offsets, shifts, usesFloat and workBytes keep this zero
    // on paths that do not fill them.
    ZeroVector8(spec, sizeof(ComplexFft16Spec));
    spec->tag = kTagComplexFft16Spec;
    spec->order = order;
    spec->hint = hint;
    spec->ownsMemory = owns;
}

// Tables behind the header; the sine table goes to the init memory.
void BuildIntegerPath(ComplexFft16Spec* spec, uint8_t* init) {
    const int32_t order = spec->order;
    int16_t* sine = reinterpret_cast<int16_t*>(init);
    BuildQuarterSineTable16(order, sine);
    int32_t* swap = reinterpret_cast<int32_t*>(spec + 1);
    // The table builder returns the position where the twiddles start, so the swap table has to be
    // built first.
    int16_t* twiddles = reinterpret_cast<int16_t*>(BuildBitReversalSwapTable(order, swap));
    spec->swapTableOffset = OffsetOf(spec, swap);
    spec->twiddleTableOffset = OffsetOf(spec, twiddles);
    BuildTwiddles16(order, sine, order, twiddles);
    spec->workBytes = 8 << order;
}

// The inner float record directly behind the header. Orders above kMaxFft16Order are refused
// here: their work size does not fit an int32.
ZelStatus BuildFloatPath(ComplexFft16Spec* spec, int32_t flag, uint8_t* init) {
    const int32_t order = spec->order;
    spec->usesFloat = 1;
    if (order > kMaxFft16Order) return StatusBadFftOrder;
    ComplexFftSpec* inner = nullptr;
    ZelStatus status = ComplexFftInit(&inner, order, flag, 0, reinterpret_cast<uint8_t*>(spec + 1), init);
    if (status != StatusOk) return status;
    // Taken from the pointer the inner builder handed back, not assumed to equal spec + 1.
    spec->innerSpecOffset = OffsetOf(spec, inner);
    int32_t innerBuffer = 0;
    status = ComplexFftGetBufSize(inner, &innerBuffer);
    if (status != StatusOk) return status;
    spec->workBytes = innerBuffer + (8 << order);
    return StatusOk;
}

ZelStatus BuildPath(ComplexFft16Spec* spec, int32_t flag, uint8_t* init) {
    // Order 0 must not get here, as it would fall through to the float path; both builders skip
    // the call for it.
    if (IsIntegerPath(spec->order, spec->hint)) {
        BuildIntegerPath(spec, init);
        return StatusOk;
    }
    return BuildFloatPath(spec, flag, init);
}

// Sizes without the alignment slack of the caller's memory.
struct BareSizes {
    int64_t spec, init, work;
};

ZelStatus BareSizesOf(int32_t order, int32_t flag, int32_t hint, BareSizes* sizes) {
    // 64-bit, because 8 * n reaches 2^33 at order 30.
    const int64_t n = int64_t{1} << order;
    if (order == 0) {
        *sizes = {0, 0, 0};
    } else if (IsIntegerPath(order, hint)) {
        // Order 3 gives n = 8 and q = 2: 64 + 64 = 128 record bytes, 64 init bytes and 64 work
        // bytes.
        const int64_t q = n / 4;
        *sizes = {RoundUp(8 * n, 64) + ((4 * q + 67) & ~int64_t{63}), (2 * q + 65) & ~int64_t{63}, 8 * n};
    } else {
        int32_t spec = 0, init = 0, work = 0;
        const ZelStatus status = ComplexFftGetSize(order, flag, 0, &spec, &init, &work);
        if (status != StatusOk) return status;
        *sizes = {spec, init, int64_t{work} + 8 * n};
        // Leaves room for the 64 bytes of alignment slack added later; order 28 already fails, as
        // 8 * 2^28 is 2^31.
        if (sizes->work + 64 > INT32_MAX) return StatusBadFftOrder;
    }
    return StatusOk;
}

}  // namespace

ZelStatus ComplexFft16GetSize(int32_t order, int32_t flag, int32_t hint, int32_t* pSpecSize,
                              int32_t* pInitSize, int32_t* pWorkSize) {
    if (!OrderInRange(order)) return StatusBadFftOrder;
    if (pSpecSize == nullptr || pInitSize == nullptr || pWorkSize == nullptr) return StatusNullPointer;
    if (!IsFftFlag(flag)) return StatusBadFftFlag;
    if (order == 0) {
        *pSpecSize = 116;
        *pInitSize = 0;
        *pWorkSize = 0;
        return StatusOk;
    }
    // The record size grows by 128 here but by only 64 in ComplexFft16InitAlloc, which does not
    // align the address itself.
    BareSizes bare;
    const ZelStatus status = BareSizesOf(order, flag, hint, &bare);
    if (status != StatusOk) return status;
    *pSpecSize = static_cast<int32_t>(bare.spec + 128);
    *pInitSize = static_cast<int32_t>(bare.init + 64);
    *pWorkSize = static_cast<int32_t>(bare.work + 64);
    return StatusOk;
}

ZelStatus ComplexFft16Init(ComplexFft16Spec** ppSpec, int32_t order, int32_t flag, int32_t hint,
                           uint8_t* pMemSpec, uint8_t* pMemInit) {
    if (ppSpec == nullptr) return StatusNullPointer;
    if (!OrderInRange(order)) return StatusBadFftOrder;
    if (pMemSpec == nullptr) return StatusNullPointer;
    // The record can start up to 63 bytes into the caller's memory, so later calls need the
    // pointer stored in *ppSpec, not pMemSpec.
    ComplexFft16Spec* spec = reinterpret_cast<ComplexFft16Spec*>(AlignUp64(pMemSpec));
    StartHeader(spec, order, hint, 0);
    if (!SetFlagFields(spec, flag)) {
        // StartHeader has already set the tag, so a refused flag has to take it back.
        spec->tag = 0;
        return StatusBadFftFlag;
    }
    if (order != 0) {
        if (pMemInit == nullptr) return StatusNullPointer;
        const ZelStatus status = BuildPath(spec, flag, AlignUp64(pMemInit));
        if (status != StatusOk) {
            spec->tag = 0;
            return status;
        }
    }
    *ppSpec = spec;
    return StatusOk;
}

ZelStatus ComplexFft16InitAlloc(ComplexFft16Spec** ppSpec, int32_t order, int32_t flag, int32_t hint) {
    if (ppSpec == nullptr) return StatusNullPointer;
    if (!OrderInRange(order)) return StatusBadFftOrder;
    BareSizes bare;
    ZelStatus status = BareSizesOf(order, flag, hint, &bare);
    if (status != StatusOk) return status;
    // For order 0 bare.spec is 0, so these 64 bytes are all the header has; it must not outgrow
    // them.
    ComplexFft16Spec* spec = static_cast<ComplexFft16Spec*>(AllocBytes(static_cast<int32_t>(bare.spec + 64)));
    if (spec == nullptr) return StatusNoMemory;
    StartHeader(spec, order, hint, 1);
    // BareSizesOf ignores the flag for order 0 and the integer path, so a bad one is first caught
    // here.
    status = SetFlagFields(spec, flag) ? StatusOk : StatusBadFftFlag;
    if (status == StatusOk && order != 0) {
        uint8_t* init = nullptr;
        if (bare.init > 0) {
            init = static_cast<uint8_t*>(AllocBytes(static_cast<int32_t>(bare.init)));
            if (init == nullptr) status = StatusNoMemory;
        }
        if (status == StatusOk) status = BuildPath(spec, flag, init);
        // Needed only during the build, so it is freed whether or not the build succeeded.
        if (init != nullptr) FreeBlock(init);
    }
    if (status != StatusOk) {
        spec->tag = 0;
        FreeBlock(spec);
        return status;
    }
    *ppSpec = spec;
    return StatusOk;
}

ZelStatus ComplexFft16Free(ComplexFft16Spec* pSpec) {
    if (pSpec == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagComplexFft16Spec)) return StatusTagMismatch;
    // For a record in caller memory this is the whole release: a second call then returns
    // StatusTagMismatch.
    pSpec->tag = 0;
    if (pSpec->ownsMemory == 1) FreeBlock(pSpec);
    return StatusOk;
}

// Adds 64 bytes of slack to a nonzero work size, matching ComplexFft16GetSize: order 3 on the
// integer path gives 64 + 64 = 128. Zero stays zero, meaning that no buffer is needed.
ZelStatus ComplexFft16GetBufSize(const ComplexFft16Spec* pSpec, int32_t* pSize) {
    if (pSize == nullptr || pSpec == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagComplexFft16Spec)) return StatusTagMismatch;
    *pSize = pSpec->workBytes > 0 ? pSpec->workBytes + 64 : 0;
    return StatusOk;
}

}  // namespace zel
