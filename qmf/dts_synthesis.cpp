// DTS 32-band synthesis: record set-up and release, and one filter call.
//
// Call t writes its modulated values a, b (dts_modulation.cpp) to the front of the memory; the
// calls t - c sit at value 32c. Output j < 16 and its mirror 31 - j are
//   y(j)      = carry(j)      + sum_{c even} coef(32c + j)      a_(t-c)(j)
//   y(31 - j) = carry(31 - j) - sum_{c even} coef(32c + 31 - j) a_(t-c)(j)
// and the odd blocks, applied now with this call's prototype, become the next call's carry:
//   carry(j)      = sum_{c even} coef(32(c + 1) + j)      b_(t-c)(j)
//   carry(31 - j) = sum_{c even} coef(32(c + 1) + 31 - j) b_(t-c)(j)
// The stored prototype keeps coef(32c + j) and coef(32c + 31 - j) at offsets j and 16 + j of
// block c. The carry is kept in that order as well (y(j) terms at j, y(31 - j) at 16 + j).
#include <emmintrin.h>

#include "frame/alloc.h"
#include "frame/export_impls.h"
#include "frame/record.h"
#include "qmf/dts_prototypes.h"
#include "qmf/dts_record.h"
#include "qmf/sbr_float_lanes.h"
#include "vector/memory_ops.h"

namespace zel {
namespace {

constexpr uint32_t kHeaderBytes = sizeof(DtsRecord);
constexpr uint32_t kMemoryBytes = kDtsMemoryValues * 4;
constexpr int32_t kFixedBytes = 2379;  // alignment slack, header, memory and spare words

struct DtsSizes {
    int32_t dctSpec, fftSpec, work;
};

DtsSizes TransformSizes() {
    int32_t ds = 0, di = 0, dw = 0, fs = 0, fi = 0, fw = 0;
    DctInverseGetSize(16, 1, &ds, &di, &dw);
    ComplexFftGetSize(3, FftNormNone, 1, &fs, &fi, &fw);
    int32_t work = di > dw ? di : dw;
    work = work > fi ? work : fi;
    work = work > fw ? work : fw;
    return {static_cast<int32_t>(RoundUp(ds, 16)), static_cast<int32_t>(RoundUp(fs, 16)), work};
}

int32_t RecordBytes() {
    const DtsSizes s = TransformSizes();
    return kFixedBytes + s.dctSpec + s.fftSpec + s.work;
}

DtsRecord* RecordOf(void* handle) {
    return static_cast<DtsRecord*>(AlignUp16(handle));
}

void BuildRecord(uint8_t* mem, int32_t owned) {
    DtsRecord* r = RecordOf(mem);
    const DtsSizes s = TransformSizes();
    const uint32_t dctArea = kHeaderBytes + kMemoryBytes;
    const uint32_t fftArea = dctArea + s.dctSpec;
    r->tag = kTagDtsSynthesisState;
    r->historyIndex = 15;
    r->owned = owned;
    r->historyOffset = kHeaderBytes;
    r->carryOffset = kHeaderBytes + kDtsCarryIndex * 4;
    r->workOffset = fftArea + s.fftSpec;
    ZeroVector32(DtsHistory(r), kDtsMemoryValues);
    uint8_t* base = DtsBase(r);
    DctInverseSpec* dct = nullptr;
    ComplexFftSpec* fft = nullptr;
    DctInverseInit(&dct, 16, 1, base + dctArea, DtsWork(r));
    ComplexFftInit(&fft, 3, FftNormNone, 1, base + fftArea, DtsWork(r));
    r->dctOffset = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(dct) - base);
    r->fftOffset = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(fft) - base);
}

using namespace qmflanes;

// The windowing of one call over the modulated values in memory (this call's at the front).
void Window(const float* memory, const float* coef, const float* carry, float* out,
            float* nextCarry) {
    for (int j = 0; j < 16; j += 4) {
        __m128 lo = Load(carry + j), hi = _mm_setzero_ps();
        __m128 cLo = _mm_setzero_ps(), cHi = _mm_setzero_ps();
        for (int c = 0; c < 16; c += 2) {
            const float* v = memory + 32 * c;
            const __m128 a = Load(v + j), b = Load(v + 16 + j);
            const float* even = coef + 32 * c;
            const float* odd = even + 32;
            lo = _mm_add_ps(lo, _mm_mul_ps(Load(even + j), a));
            hi = _mm_add_ps(hi, _mm_mul_ps(Load(even + 16 + j), a));
            cLo = _mm_add_ps(cLo, _mm_mul_ps(Load(odd + j), b));
            cHi = _mm_add_ps(cHi, _mm_mul_ps(Load(odd + 16 + j), b));
        }
        Store(out + j, lo);
        // y(31 - j - 3) .. y(31 - j), in ascending order
        const __m128 mirrored = _mm_sub_ps(Load(carry + 16 + j), hi);
        Store(out + 28 - j, Reverse(mirrored));
        Store(nextCarry + j, cLo);
        Store(nextCarry + 16 + j, cHi);
    }
}

}  // namespace

ZelStatus zelsSynthesisFilterGetSize_DTS_32f(int32_t* pSize) {
    if (!pSize) return StatusNullPointer;
    *pSize = RecordBytes();
    return StatusOk;
}

ZelStatus zelsSynthesisFilterInit_DTS_32f(uint8_t* pMem) {
    if (!pMem) return StatusNullPointer;
    BuildRecord(pMem, 0);
    return StatusOk;
}

ZelStatus zelsSynthesisFilterInitAlloc_DTS_32f(DtsSynthesisState** ppState) {
    if (!ppState) return StatusNullPointer;
    uint8_t* block = static_cast<uint8_t*>(AllocBytes(RecordBytes()));
    if (!block) return StatusNoMemory;
    BuildRecord(block, 1);
    *ppState = reinterpret_cast<DtsSynthesisState*>(block);
    return StatusOk;
}

ZelStatus zelsSynthesisFilterFree_DTS_32f(DtsSynthesisState* pState) {
    if (!pState) return StatusNullPointer;
    DtsRecord* r = RecordOf(pState);
    if (!TagIs(r, kTagDtsSynthesisState)) return StatusTagMismatch;
    if (r->owned == 1) FreeBlock(pState);
    return StatusOk;
}

ZelStatus zelsSynthesisFilter_DTS_32f(const float* pSrc, float* pDst, int32_t filterType,
                                      DtsSynthesisState* pState) {
    if (!pSrc || !pDst || !pState) return StatusNullPointer;
    if (filterType != 0 && filterType != 1) return StatusBadArgument;
    DtsRecord* r = RecordOf(pState);
    if (!TagIs(r, kTagDtsSynthesisState)) return StatusTagMismatch;
    float* memory = DtsHistory(r);
    float* carry = DtsCarry(r);
    const float* coef = filterType == 1 ? DtsPrototypePerfect : DtsPrototypeNonPerfect;
    DtsModulate(pSrc, memory, r);
    float out[32], nextCarry[32];
    Window(memory, coef, carry, out, nextCarry);
    CopyVector32(out, pDst, 32);
    CopyVector32(nextCarry, carry, 32);
    MoveVector32(memory, memory + 32, 480);
    return StatusOk;
}

}  // namespace zel
