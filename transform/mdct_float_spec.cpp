// Float MDCT specifications: sizes, builders, release and work size, for both directions.
#include <cmath>

#include "frame/alloc.h"
#include "frame/export_impls.h"
#include "frame/record.h"
#include "transform/mdct_float.h"
#include "transform/mdct_twiddle.h"
#include "vector/memory_ops.h"

namespace zel {

namespace {

constexpr double kForwardScale = 1.4142135623730951;

bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Where the table is applied both before and after the FFT, as in MdctForwardShort, g enters
// squared: 2 for the forward direction. The inverse value squared is 2/N; for len 32, g =
// 1/sqrt(16) = 0.25.
double DirectionScale(uint32_t tag, int32_t len) {
    return tag == kTagMdctForwardSpec32f ? kForwardScale : 1.0 / std::sqrt(len / 2.0);
}

// Table values in the interleaved layout: entry 2k = g sin(theta_k), 2k + 1 = g cos(theta_k).
void SineCosine(int32_t len, double g, int32_t k, float* sine, float* cosine) {
    // Scaling is done in double and rounded to float once, at the store.
    double s = 0, c = 0;
    MdctTwiddleSinCos(k, len, &s, &c);
    *sine = static_cast<float>(g * s);
    *cosine = static_cast<float>(g * c);
}

// The caller's pointer is typed only after its tag matched: foreign memory may lie at any
// address, and only the tag is read from it, without assuming alignment.
ZelStatus GetBufSize(const void* spec, uint32_t tag, int32_t* pSize) {
    if (pSize == nullptr || spec == nullptr) return StatusNullPointer;
    if (!TagIs(spec, tag)) return StatusTagMismatch;
    *pSize = static_cast<const MdctRecord32f*>(spec)->workBytes;
    return StatusOk;
}

template <typename Spec>
ZelStatus Init(uint32_t tag, Spec** ppSpec, int32_t len, uint8_t* pMemSpec, uint8_t* pMemInit) {
    // Separates the two record kinds: powers of two carry an inner FFT and a blocked table, while
    // 12 and 36 have no FFT and an interleaved table.
    const bool pow2 = IsPowerOfTwo(len);
    // The length is tested before the pointers here, so a bad length wins over a null pointer;
    // InitAlloc tests ppSpec first. pMemInit may be null for 12 and 36, which never use it.
    if (!IsMdctLength32f(len)) return StatusBadSize;
    if (ppSpec == nullptr || pMemSpec == nullptr || (pow2 && pMemInit == nullptr))
        return StatusNullPointer;

    // Lays out one caller block: the record at the first 64-byte boundary, the table at the next
    // boundary after it, then the inner FFT's record. The handle can therefore differ from
    // pMemSpec.
    auto* rec = AlignUp64(reinterpret_cast<Spec*>(pMemSpec));
    ZeroVector8(rec, sizeof(MdctRecord32f));
    rec->tag = tag;
    rec->length = len;
    float* table = AlignUp64(reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(rec) + sizeof(Spec)));

    int32_t innerBuf = 0;
    if (pow2) {
        const int32_t order = MdctFftOrder(len);
        // The table holds len / 2 floats, so for len 64 the inner record starts 128 bytes after
        // the table does.
        auto* innerMem = reinterpret_cast<uint8_t*>(table + len / 2);
        ZelStatus status = ComplexFftInit(&rec->fft, order, FftNormNone, 0, innerMem, pMemInit);
        if (status == StatusOk) status = ComplexFftGetBufSize(rec->fft, &innerBuf);
        if (status != StatusOk) {
            // The tag was set before the inner build, so it must be cleared on failure, or the
            // half-built record would pass the tag test.
            rec->tag = 0;
            return status;
        }
        rec->fftOrder = order;
    }
    // innerBuf stays 0 for 12 and 36, so len 12 gives 48 + 0 + 64 = 112 bytes.
    rec->workBytes = 4 * len + innerBuf + 64;
    rec->table = table;
    BuildMdctTable32f(table, len, DirectionScale(tag, len));
    *ppSpec = rec;
    return StatusOk;
}

// Also used on half-built records: fields not yet reached are still null from the initial clearing
// and are skipped. The record goes last because its fields are read first.
void ReleaseOwned(MdctRecord32f* rec) {
    if (rec->table != nullptr) FreeBlock(rec->table);
    if (rec->fft != nullptr) ComplexFftFree(rec->fft);
    FreeBlock(rec);
}

template <typename Spec>
ZelStatus InitAlloc(uint32_t tag, Spec** ppSpec, int32_t len) {
    if (ppSpec == nullptr) return StatusNullPointer;
    if (!IsMdctLength32f(len)) return StatusBadSize;

    // Unlike Init, this makes separate blocks for the record, the inner FFT and the table.
    // ownsMemory = 1 marks them for ReleaseOwned.
    auto* rec = static_cast<Spec*>(AllocBytes(sizeof(Spec)));
    if (rec == nullptr) return StatusNoMemory;
    ZeroVector8(rec, sizeof(MdctRecord32f));
    rec->tag = tag;
    rec->length = len;
    rec->ownsMemory = 1;

    int32_t innerBuf = 0;
    if (IsPowerOfTwo(len)) {
        const int32_t order = MdctFftOrder(len);
        ZelStatus status = ComplexFftInitAlloc(&rec->fft, order, FftNormNone, 0);
        if (status == StatusOk) status = ComplexFftGetBufSize(rec->fft, &innerBuf);
        if (status != StatusOk) {
            rec->tag = 0;
            ReleaseOwned(rec);
            return status;
        }
        rec->fftOrder = order;
    }
    rec->workBytes = 4 * len + innerBuf + 64;
    rec->table = static_cast<float*>(AllocWords32(len / 2));
    // For a power of two the inner FFT already exists at this point, so ReleaseOwned must free it
    // along with the record. *ppSpec is left untouched on failure.
    if (rec->table == nullptr) {
        rec->tag = 0;
        ReleaseOwned(rec);
        return StatusNoMemory;
    }
    BuildMdctTable32f(rec->table, len, DirectionScale(tag, len));
    *ppSpec = rec;
    return StatusOk;
}

ZelStatus Free(void* spec, uint32_t tag) {
    if (spec == nullptr) return StatusNullPointer;
    if (!TagIs(spec, tag)) return StatusTagMismatch;
    auto* rec = static_cast<MdctRecord32f*>(spec);
    // Clearing the tag comes before the release and is the only effect on a record built by Init,
    // whose memory belongs to the caller. A second Free on such a record returns
    // StatusTagMismatch.
    rec->tag = 0;
    if (rec->ownsMemory) ReleaseOwned(rec);
    return StatusOk;
}

}  // namespace

bool IsMdctLength32f(int32_t len) {
    return len == 12 || len == 36 || IsMdctPowerOfTwoLength(len);
}

void BuildMdctTable32f(float* table, int32_t len, double g) {
    const int32_t M = len / 4;
    if (!IsPowerOfTwo(len)) {
        for (int32_t k = 0; k < M; ++k) SineCosine(len, g, k, &table[2 * k], &table[2 * k + 1]);
        return;
    }
    // Each block pairs four points from the front with four from the back, both in rising order.
    // For len 64, M is 16: block 0 holds points 0..3 and 12..15, block 1 holds 4..7 and 8..11. The
    // len / 32 blocks of 16 floats fill exactly len / 2 floats.
    for (int32_t j = 0; j < len / 32; ++j) {
        float* block = table + 16 * j;
        for (int32_t i = 0; i < 4; ++i) {
            SineCosine(len, g, 4 * j + i, &block[i], &block[4 + i]);
            SineCosine(len, g, M - 4 * j - 4 + i, &block[8 + i], &block[12 + i]);
        }
    }
}

ZelStatus zelsMDCTInvGetSize_32f(int32_t len, int32_t* pSpecSize, int32_t* pInitSize,
                                 int32_t* pWorkSize) {
    if (pSpecSize == nullptr || pInitSize == nullptr || pWorkSize == nullptr)
        return StatusNullPointer;
    if (!IsMdctLength32f(len)) return StatusBadSize;
    // No inner FFT and no init memory here. For len 12 the record size is 180 bytes, which covers
    // up to 63 lost to alignment, 64 for the record and its padding, and 24 of table.
    if (!IsPowerOfTwo(len)) {
        *pSpecSize = 2 * len + 156;
        *pInitSize = 0;
        *pWorkSize = 4 * len + 128;
        return StatusOk;
    }
    // The inner sizes go to locals first, so the caller's outputs stay unchanged if the query
    // fails.
    int32_t spec = 0, init = 0, work = 0;
    const ZelStatus status = ComplexFftGetSize(MdctFftOrder(len), FftNormNone, 0, &spec, &init, &work);
    if (status != StatusOk) return status;
    *pSpecSize = spec + 2 * len + 220;
    *pInitSize = init;
    *pWorkSize = 4 * len + work + 192;
    return StatusOk;
}

ZelStatus zelsMDCTFwdGetSize_32f(int32_t len, int32_t* pSpecSize, int32_t* pInitSize,
                                 int32_t* pWorkSize) {
    // Both directions share the record layout and inner FFT and differ only in tag and table
    // scale, so the sizes are the same.
    return zel::zelsMDCTInvGetSize_32f(len, pSpecSize, pInitSize, pWorkSize);
}

ZelStatus zelsMDCTFwdInit_32f(MdctForwardSpec32f** ppSpec, int32_t len, uint8_t* pMemSpec,
                              uint8_t* pMemInit) {
    // The tag passed here also selects the table scale through DirectionScale, so it must match
    // the record type of ppSpec.
    return Init(kTagMdctForwardSpec32f, ppSpec, len, pMemSpec, pMemInit);
}

ZelStatus zelsMDCTInvInit_32f(MdctInverseSpec32f** ppSpec, int32_t len, uint8_t* pMemSpec,
                              uint8_t* pMemInit) {
    return Init(kTagMdctInverseSpec32f, ppSpec, len, pMemSpec, pMemInit);
}

ZelStatus zelsMDCTFwdInitAlloc_32f(MdctForwardSpec32f** ppSpec, int32_t len) {
    return InitAlloc(kTagMdctForwardSpec32f, ppSpec, len);
}

ZelStatus zelsMDCTInvInitAlloc_32f(MdctInverseSpec32f** ppSpec, int32_t len) {
    return InitAlloc(kTagMdctInverseSpec32f, ppSpec, len);
}

ZelStatus zelsMDCTFwdFree_32f(MdctForwardSpec32f* pSpec) {
    // A handle of the other direction is refused with StatusTagMismatch, although both kinds are
    // released in the same way.
    return Free(pSpec, kTagMdctForwardSpec32f);
}

ZelStatus zelsMDCTInvFree_32f(MdctInverseSpec32f* pSpec) {
    return Free(pSpec, kTagMdctInverseSpec32f);
}

ZelStatus zelsMDCTFwdGetBufSize_32f(const MdctForwardSpec32f* pSpec, int32_t* pSize) {
    return GetBufSize(pSpec, kTagMdctForwardSpec32f, pSize);
}

ZelStatus zelsMDCTInvGetBufSize_32f(const MdctInverseSpec32f* pSpec, int32_t* pSize) {
    return GetBufSize(pSpec, kTagMdctInverseSpec32f, pSize);
}

}  // namespace zel
