// The 16-bit forward MDCT's record: sizes, builders, release and work-buffer query.
#include <algorithm>

#include "frame/alloc.h"
#include "frame/export_impls.h"
#include "frame/record.h"
#include "transform/mdct16.h"
#include "transform/mdct_twiddle.h"
#include "vector/memory_ops.h"

namespace zel {
namespace {

// Handle and record share one address, so the cast changes only the type. Callers cast only after
// TagIs has matched.
Mdct16Record* AsRecord(MdctForwardSpec16s* spec) { return reinterpret_cast<Mdct16Record*>(spec); }
const Mdct16Record* AsRecord(const MdctForwardSpec16s* spec) {
    return reinterpret_cast<const Mdct16Record*>(spec);
}

// Clears the record and fills length, order, ownership and the table's place (tag stays 0).
void StartRecord(Mdct16Record* r, int32_t len, int32_t owns) {
    // Clearing first leaves tag and fft at zero, so a build that stops early does not pass for a
    // finished record, and cleanup can tell whether fft was ever set.
    ZeroVector8(r, sizeof(Mdct16Record));
    r->ownsMemory = owns;
    r->table = reinterpret_cast<int16_t*>(AlignUp64(reinterpret_cast<uint8_t*>(r + 1)));
    r->length = len;
    r->fftOrder = MdctFftOrder(len);
}

// The larger of 4 * len and the inner FFT's need is taken, not their sum. For len 256 and an inner
// need of 500 bytes: 256 + max(1024, 500) + 64 = 1344. The 64-bit product keeps 4 * len from
// overflowing before the final narrowing.
int32_t WorkBytes(int32_t len, int32_t innerBuffer) {
    return static_cast<int32_t>(len + std::max<int64_t>(4 * int64_t{len}, innerBuffer) + 64);
}

// Work bytes from the inner record, the table, then the tag.
ZelStatus FinishRecord(Mdct16Record* r) {
    int32_t innerBuffer = 0;
    const ZelStatus status = ComplexFft16GetBufSize(r->fft, &innerBuffer);
    if (status != StatusOk) return status;
    r->workBytes = WorkBytes(r->length, innerBuffer);
    BuildMdct16Table(r->length, r->table);
    // The tag is written last, once the size query and the table are done, because Free and
    // GetBufSize accept a record by its tag alone.
    r->tag = kTagMdctForwardSpec16s;
    return StatusOk;
}

}  // namespace

ZelStatus zelsMDCTFwdGetSize_16s(int32_t len, int32_t* pSpecSize, int32_t* pInitSize, int32_t* pWorkSize) {
    if (pSpecSize == nullptr || pInitSize == nullptr || pWorkSize == nullptr) return StatusNullPointer;
    if (!IsMdctPowerOfTwoLength(len)) return StatusBadSize;
    int32_t spec = 0, init = 0, work = 0;
    // The order, norm and hint must equal those passed in Init, or the reported sizes would
    // describe a different inner FFT. The outputs are written only when this query succeeds.
    const ZelStatus status = ComplexFft16GetSize(MdctFftOrder(len), FftNormNone, 0, &spec, &init, &work);
    if (status != StatusOk) return status;
    *pSpecSize = len + spec + 220;
    *pInitSize = init;
    *pWorkSize = WorkBytes(len, work);
    return StatusOk;
}

ZelStatus zelsMDCTFwdInit_16s(MdctForwardSpec16s** ppSpec, int32_t len, uint8_t* pMemSpec,
                              uint8_t* pMemInit) {
    if (ppSpec == nullptr || pMemSpec == nullptr || pMemInit == nullptr) return StatusNullPointer;
    if (!IsMdctPowerOfTwoLength(len)) return StatusBadSize;
    // The record may start up to 63 bytes past pMemSpec, so callers must use the handle from
    // *ppSpec, not their own pointer.
    Mdct16Record* r = reinterpret_cast<Mdct16Record*>(AlignUp64(pMemSpec));
    StartRecord(r, len, 0);
    // The table takes len bytes, that is len / 2 int16 values, and the inner FFT's record follows
    // it in the same block.
    uint8_t* innerMemory = reinterpret_cast<uint8_t*>(r->table) + len;
    ZelStatus status = ComplexFft16Init(&r->fft, r->fftOrder, FftNormNone, 0, innerMemory, pMemInit);
    if (status == StatusOk) status = FinishRecord(r);
    if (status != StatusOk) return status;
    *ppSpec = reinterpret_cast<MdctForwardSpec16s*>(r);
    return StatusOk;
}

ZelStatus zelsMDCTFwdInitAlloc_16s(MdctForwardSpec16s** ppSpec, int32_t len) {
    if (ppSpec == nullptr) return StatusNullPointer;
    if (!IsMdctPowerOfTwoLength(len)) return StatusBadSize;
    Mdct16Record* r = static_cast<Mdct16Record*>(AllocBytes(len + 92));
    if (r == nullptr) return StatusNoMemory;
    StartRecord(r, len, 1);
    ZelStatus status = ComplexFft16InitAlloc(&r->fft, r->fftOrder, FftNormNone, 0);
    if (status == StatusOk) status = FinishRecord(r);
    if (status != StatusOk) {
        r->tag = 0;
        // The inner FFT is a separate allocation here and is released before the record that holds
        // its pointer.
        if (r->fft != nullptr) ComplexFft16Free(r->fft);
        FreeBlock(r);
        return status;
    }
    *ppSpec = reinterpret_cast<MdctForwardSpec16s*>(r);
    return StatusOk;
}

ZelStatus zelsMDCTFwdFree_16s(MdctForwardSpec16s* pSpec) {
    if (pSpec == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagMdctForwardSpec16s)) return StatusTagMismatch;
    Mdct16Record* r = AsRecord(pSpec);
    // Dropping the tag makes a record in caller memory invalid for later calls. With ownsMemory 0
    // nothing else happens, and the memory stays with the caller.
    r->tag = 0;
    if (r->ownsMemory != 0) {
        if (r->fft != nullptr) ComplexFft16Free(r->fft);
        FreeBlock(r);
    }
    return StatusOk;
}

ZelStatus zelsMDCTFwdGetBufSize_16s(const MdctForwardSpec16s* pSpec, int32_t* pSize) {
    if (pSize == nullptr || pSpec == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagMdctForwardSpec16s)) return StatusTagMismatch;
    *pSize = AsRecord(pSpec)->workBytes;
    return StatusOk;
}

}  // namespace zel
