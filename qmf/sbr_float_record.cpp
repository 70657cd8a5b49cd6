/*
 * Sizes, builds and gives access to one memory block that holds a transform followed by a bank's
 * state. The size query and the builder both ask the transform for its byte count, so the builder
 * places the record where the reported size left room for it. The builder then links the two parts
 * by a signed offset stored in the header, which the run forms later follow to find the transform.
 * Between calls the delay line and the position carry the signal history, so a block has to be
 * built before its first run and serves one stream at a time.
 */
#include "qmf/sbr_float_record.h"

#include <cstring>

#include "frame/record.h"
#include "qmf/record_words.h"
#include "transform/complex_fft.h"
#include "transform/dct.h"
#include "vector/memory_ops.h"

namespace zel {
namespace {

// Used by both the size query and the builders, so the bytes reserved match what is built.
constexpr int32_t kFftHint = 2;

// The transform's own size query with the bank's fixed arguments; it cannot fail with them.
void QueryTransform(SbrTransform t, int32_t* spec, int32_t* init, int32_t* work) {
    switch (t) {
        case SbrTransform::kSplitFft32:
        case SbrTransform::kComplexFft32:
            ComplexFftGetSize(5, FftNormNone, kFftHint, spec, init, work);
            return;
        case SbrTransform::kComplexFft64:
            ComplexFftGetSize(6, FftNormNone, kFftHint, spec, init, work);
            return;
        case SbrTransform::kDctInverse32:
            DctInverseGetSize(32, 2, spec, init, work);
            return;
        case SbrTransform::kDctForward64:
            DctGetSize(64, 1, spec, init, work);
            return;
        case SbrTransform::kDctForward32:
            DctGetSize(32, 1, spec, init, work);
            return;
    }
}

// Builds the transform at base; returns its address and the byte offset of the header word
// that holds it. The builders cannot fail with these arguments.
const void* BuildTransform(SbrTransform t, uint8_t* base, uint8_t* init, size_t* word) {
    // Orders, lengths and hints here have to equal those in QueryTransform. A larger transform
    // would run past its reserved bytes into the record behind it.
    switch (t) {
        case SbrTransform::kSplitFft32: {
            SplitComplexFftSpec* s = nullptr;
            SplitComplexFftInit(&s, 5, FftNormNone, kFftHint, base, init);
            *word = offsetof(SbrFloatHeader, splitFftOffset);
            return s;
        }
        case SbrTransform::kComplexFft32:
        case SbrTransform::kComplexFft64: {
            ComplexFftSpec* s = nullptr;
            ComplexFftInit(&s, t == SbrTransform::kComplexFft32 ? 5 : 6, FftNormNone, kFftHint,
                           base, init);
            *word = offsetof(SbrFloatHeader, complexFftOffset);
            return s;
        }
        case SbrTransform::kDctInverse32: {
            DctInverseSpec* s = nullptr;
            DctInverseInit(&s, 32, 2, base, init);
            *word = offsetof(SbrFloatHeader, dctInverseOffset);
            return s;
        }
        case SbrTransform::kDctForward64:
        case SbrTransform::kDctForward32: {
            DctForwardSpec* s = nullptr;
            DctForwardInit(&s, t == SbrTransform::kDctForward64 ? 64 : 32, 1, base, init);
            *word = offsetof(SbrFloatHeader, dctForwardOffset);
            return s;
        }
    }
    // Each enumerator returns inside the switch, so this is reached only with a value outside the
    // enum.
    return nullptr;
}

}  // namespace

ZelStatus SbrFloatGetSize(SbrTransform transform, int32_t recordBytes, int32_t* pSpecSize,
                          int32_t* pInitBufSize, int32_t* pWorkBufSize) {
    if (pSpecSize == nullptr || pInitBufSize == nullptr || pWorkBufSize == nullptr) {
        return StatusNullPointer;
    }
    int32_t spec = 0;
    // With 1000 transform bytes and a recordBytes of 2607, the spec size becomes 1008 + 2607 =
    // 3615.
    QueryTransform(transform, &spec, pInitBufSize, pWorkBufSize);
    *pSpecSize = static_cast<int32_t>(RoundUp(spec, 16) + recordBytes);
    *pInitBufSize += 4;
    *pWorkBufSize += 4;
    return StatusOk;
}

// For pMem at 0x1005 and 1000 transform bytes, base is 0x1010 and the record 0x1400. The 11 bytes
// skipped come out of the slack of 15.
SbrFloatPlacement PlaceSbrFloatRecord(uint8_t* pMem, int32_t transformBytes) {
    uint8_t* base = AlignUp16(pMem);
    return {base, base + RoundUp(transformBytes, 16)};
}

ZelStatus SbrFloatInit(SbrTransform transform, uint32_t tag, int32_t clearValues, void** ppRecord,
                       uint8_t* pMem, uint8_t* pInitBuf) {
    if (ppRecord == nullptr || pMem == nullptr || pInitBuf == nullptr) return StatusNullPointer;
    int32_t spec = 0, init = 0, work = 0;
    // Only spec is used, to find the record; init and work just satisfy the query.
    QueryTransform(transform, &spec, &init, &work);
    const SbrFloatPlacement at = PlaceSbrFloatRecord(pMem, spec);
    uint8_t* r = at.record;
    SetTagAt(r, tag);
    StoreWord(r, offsetof(SbrFloatHeader, position), 0);
    size_t word = 0;
    const void* t = BuildTransform(transform, at.base, pInitBuf, &word);
    // The transform lies before the record, so the difference is negative: one at base + 48 with
    // 1008 reserved bytes gives -960.
    StoreWord(r, word, static_cast<int32_t>(static_cast<const uint8_t*>(t) - r));
    StoreWord(r, offsetof(SbrFloatHeader, delayOffset),
              static_cast<int32_t>(sizeof(SbrFloatHeader)));
    // The window reads older slots from the first run on, so without this clear leftover memory
    // would reach the output.
    ZeroVector32(r + sizeof(SbrFloatHeader), clearValues);
    *ppRecord = r;
    return StatusOk;
}

// The result is a copy; changing its position has no effect on the record until
// StoreSbrFloatPosition is called.
SbrFloatHeader ReadSbrFloatHeader(const void* record) {
    SbrFloatHeader h;
    std::memcpy(&h, record, sizeof h);
    return h;
}

void StoreSbrFloatPosition(void* record, int32_t position) {
    StoreWord(static_cast<uint8_t*>(record), offsetof(SbrFloatHeader, position), position);
}

}  // namespace zel
