// DCT records: path choice, size query and builders.
#include <algorithm>

#include "frame/record.h"
#include "transform/complex_fft.h"
#include "transform/dct.h"
#include "transform/dct_kernels.h"
#include "transform/dct_record.h"
#include "transform/dct_tables.h"
#include "transform/real_fft.h"
#include "vector/float_vector.h"
#include "vector/memory_ops.h"

namespace zel {
namespace {

// Sizes and builds DCT records. DctGetSize and DctInit pick the path by the same tests on the
// length, so a change to one must be made to the other, or the caller's memory no longer matches
// what the build writes. The caller asks for the sizes, allocates, then calls the init of its
// direction, which places the record at a 64-byte boundary and has the path's builder fill the
// tables behind it. The two FFT builders call their own size function again to learn the work
// bytes they store.
constexpr int32_t kDirectLimit = 36;                      // direct path below this length
constexpr int32_t kMaxPow2Length = int32_t{1} << 27;
// The largest odd N, 2^25 - 1, gives 2M - 1 = 2^26 - 3 and so L = 2^26; its tables take 8 (3M +
// L), about 1.34e9 bytes, which an int32_t still holds.
constexpr int32_t kMaxOtherLength = (int32_t{1} << 25) - 1;
constexpr int32_t kFixedSpecBytes = 132;

// Also true for 0, so both callers reject lengths below 1 first.
bool IsPowerOfTwo(int32_t len) { return (len & (len - 1)) == 0; }

// Rounds up: the result is the smallest order with 2^order >= v, so 35 and 64 both give 6.
int32_t Log2(int64_t v) {
    int32_t order = 0;
    while ((int64_t{1} << order) < v) ++order;
    return order;
}

// M and L of the Bluestein path: M = N (odd) or N/2, L the smallest power of two >= 2M - 1.
struct BluesteinShape {
    int32_t m;
    int32_t fftLength;
    int32_t order;
};
// N = 36 gives M = 18, 2M - 1 = 35 and L = 64 (order 6); N = 37 keeps M = 37, so 2M - 1 = 73 and L
// = 128 (order 7).
BluesteinShape ShapeOf(int32_t len) {
    const int32_t m = (len % 2 != 0) ? len : len / 2;
    const int32_t order = Log2(2 * int64_t{m} - 1);
    return {m, int32_t{1} << order, order};
}

struct Sizes {
    int64_t spec;
    int64_t init;
    int64_t work;
};

// Inner terms (without the DCT's slack) of the power-of-two path.
ZelStatus DctPow2GetSize(int32_t len, Sizes* out) {
    // The 4N bytes are added twice for different contents: N/2 complex twiddles in the record, and
    // N reordered floats that lie ahead of the real FFT's own work area in the work buffer.
    int32_t s = 0, i = 0, w = 0;
    const ZelStatus st = RealFftGetSize(Log2(len), FftNormNone, 0, &s, &i, &w);
    if (st != StatusOk) return st;
    *out = {int64_t{s} + 4 * int64_t{len}, i, int64_t{w} + 4 * int64_t{len}};
    return StatusOk;
}

// Inner terms of the Bluestein path; the init buffer also serves as the work buffer of the
// chirp spectrum's FFT during the build.
ZelStatus DctBluesteinGetSize(int32_t len, Sizes* out) {
    const BluesteinShape shape = ShapeOf(len);
    int32_t s = 0, i = 0, w = 0;
    const ZelStatus st = ComplexFftGetSize(shape.order, FftNormNone, 0, &s, &i, &w);
    if (st != StatusOk) return st;
    // A, C and D hold M complex values each and B holds L, at 8 bytes a value: N = 36 needs 8 (54
    // + 64) = 944 bytes.
    const int64_t tables = 8 * (3 * int64_t{shape.m} + shape.fftLength);
    *out = {s + tables, std::max(i, w), w + 8 * int64_t{shape.fftLength}};
    return StatusOk;
}

// Power-of-two build: twiddles D at T, the inner RealFftSpec behind them.
ZelStatus DctPow2Init(DctSpec* spec, uint8_t* tables, uint8_t* pInitBuf, bool forward) {
    const int32_t len = spec->length;
    Sizes inner{};
    const ZelStatus sized = DctPow2GetSize(len, &inner);
    if (sized != StatusOk) return sized;
    // Kept without the 64 bytes of slack that DctGetSize adds; Transform sizes its work buffer
    // from this value.
    spec->workBytes = static_cast<int32_t>(inner.work);
    spec->twiddles = spec->OffsetOf(tables);
    BuildDctPow2Twiddles(len, spec->firstScale, DctTwiddleGain(len, forward),
                         reinterpret_cast<float*>(tables));
    RealFftSpec* real = nullptr;
    // This path starts at N = 16, so 4N is a multiple of 64 and the inner record's area begins on
    // a 64-byte boundary, as T does.
    const ZelStatus st =
        RealFftInit(&real, Log2(len), FftNormNone, 0, tables + 4 * int64_t{len}, pInitBuf);
    if (st != StatusOk) return st;
    spec->inner = spec->OffsetOf(real);
    return StatusOk;
}

// Bluestein build: chirp A, its spectrum B = DFT_L(b)/L, recombination C, twiddles D, then the
// inner ComplexFftSpec.
ZelStatus DctBluesteinInit(DctSpec* spec, uint8_t* tables, uint8_t* pInitBuf, bool forward) {
    const int32_t len = spec->length;
    const BluesteinShape shape = ShapeOf(len);
    const int32_t m = shape.m;
    const int32_t l = shape.fftLength;
    spec->fftLength = l;
    Sizes inner{};
    const ZelStatus sized = DctBluesteinGetSize(len, &inner);
    if (sized != StatusOk) return sized;
    spec->workBytes = static_cast<int32_t>(inner.work);
    float* a = reinterpret_cast<float*>(tables);
    // The order A, B, C, D and the lengths must match the table bytes counted in
    // DctBluesteinGetSize, since the inner record follows directly after D.
    float* b = a + 2 * m;
    float* c = b + 2 * l;
    float* d = c + 2 * m;
    spec->chirp = spec->OffsetOf(a);
    spec->chirpSpectrum = spec->OffsetOf(b);
    spec->recombination = spec->OffsetOf(c);
    spec->twiddles = spec->OffsetOf(d);

    // B's area first serves as scratch for the unit-circle table. Its 2M entries fit because L is
    // an even power of two >= 2M - 1, hence >= 2M. The chirp must be read out of it before the
    // next steps overwrite it.
    BuildUnitCircleTable(2 * m, b);
    BuildDctChirp(m, b, a);
    // b[j] = conj A[|j|] for |j| < M around 0 (mod L), zero elsewhere.
    ConjugateComplexCopy(a, b, m);
    // Zero first, then mirror: for M = 18 and L = 64 this clears entries 18 to 63, the loop fills
    // 47 to 63 again, and 18 to 46 stay zero. As L >= 2M - 1, the mirrored part never reaches the
    // first M entries.
    ZeroComplexVector(b + 2 * m, l - m);
    for (int32_t j = 1; j < m; ++j) {
        b[2 * (l - j)] = b[2 * j];
        b[2 * (l - j) + 1] = b[2 * j + 1];
    }
    ComplexFftSpec* fft = nullptr;
    ZelStatus st = ComplexFftInit(&fft, shape.order, FftNormNone, 0,
                                  reinterpret_cast<uint8_t*>(d + 2 * m), pInitBuf);
    if (st != StatusOk) return st;
    spec->inner = spec->OffsetOf(fft);
    // Runs in place on B with the init buffer as FFT work area, which is why the init size is the
    // larger of the FFT's init and work terms.
    st = ComplexFftForward(b, b, fft, pInitBuf);
    if (st != StatusOk) return st;
    // The inner FFT is built without normalisation, so the factor 1/L is folded into B once here.
    ScaleFloatVector(1.0f / static_cast<float>(l), b, 2 * l);

    BuildDctRecombination(m, forward, c);
    BuildDctBluesteinTwiddles(len, m, spec->firstScale, DctTwiddleGain(len, forward), d);
    return StatusOk;
}

// Builds the record for either direction. The length is checked before the pointers, and *ppSpec
// is written only on success.
ZelStatus DctInit(DctSpec** ppSpec, int32_t len, int32_t hint, uint8_t* pMem, uint8_t* pInitBuf,
                  bool forward) {
    if (len < 1) return StatusBadSize;
    if (ppSpec == nullptr || pMem == nullptr) return StatusNullPointer;
    auto* spec = reinterpret_cast<DctSpec*>(AlignUp64(pMem));
    // Clearing the record leaves the tag, path flags and table offsets at 0, so a build that fails
    // later does not leave a valid tag behind.
    ZeroVector8(spec, sizeof(DctSpec));
    spec->length = len;
    spec->hint = hint;
    const uint32_t tag = forward ? kTagDctForwardSpec : kTagDctInverseSpec;
    if (IsPowerOfTwo(len) && len <= kDctFixedMaxLength) {
        spec->fixedKernel = 1;
        spec->workBytes = 0;
        spec->tag = static_cast<int32_t>(tag);
        *ppSpec = spec;
        return StatusOk;
    }
    spec->firstScale = ReciprocalSqrt(static_cast<float>(len));
    spec->otherScale = DctOtherScale(len);
    uint8_t* tables = reinterpret_cast<uint8_t*>(spec) + kDctTablesOffset;
    // Tested before the direct limit, so 16 and 32 take the FFT path although they are below 36.
    if (IsPowerOfTwo(len)) {
        if (len > kMaxPow2Length) return StatusBadSize;
        const ZelStatus st = DctPow2Init(spec, tables, pInitBuf, forward);
        if (st != StatusOk) return st;
        spec->powerOfTwo = 1;
    } else if (len < kDirectLimit) {
        spec->cosineTable = kDctTablesOffset;
        BuildDctCosineTable(len, reinterpret_cast<float*>(tables));
        // One float per point; the direct path needs no init buffer and never touches pInitBuf.
        spec->workBytes = 4 * len;
    } else {
        if (len > kMaxOtherLength) return StatusBadSize;
        const ZelStatus st = DctBluesteinInit(spec, tables, pInitBuf, forward);
        if (st != StatusOk) return st;
        spec->bluestein = 1;
    }
    spec->tag = static_cast<int32_t>(tag);
    *ppSpec = spec;
    return StatusOk;
}

}  // namespace

// Outputs are written only on success. The 192 bytes added to the record size are the 128 up to
// the tables plus 64 for aligning the caller's pointer. An init size of 0 is reported without
// slack, so it tells the caller that no init buffer is needed.
ZelStatus DctGetSize(int32_t len, int32_t /*hint*/, int32_t* pSpecSize, int32_t* pInitSize,
                     int32_t* pWorkSize) {
    if (len < 1) return StatusBadSize;
    if (pSpecSize == nullptr || pInitSize == nullptr || pWorkSize == nullptr) {
        return StatusNullPointer;
    }
    Sizes sizes{};
    if (IsPowerOfTwo(len)) {
        if (len <= kDctFixedMaxLength) {
            *pSpecSize = kFixedSpecBytes;
            *pInitSize = 0;
            *pWorkSize = 0;
            return StatusOk;
        }
        if (len > kMaxPow2Length) return StatusBadSize;
        const ZelStatus st = DctPow2GetSize(len, &sizes);
        if (st != StatusOk) return st;
    } else if (len < kDirectLimit) {
        // The cosine table has 4N floats, 16N bytes: N = 12 reports 192 + 192 = 384 bytes for the
        // record and 48 + 64 = 112 for work.
        sizes = {16 * int64_t{len}, 0, 4 * int64_t{len}};
    } else {
        if (len > kMaxOtherLength) return StatusBadSize;
        const ZelStatus st = DctBluesteinGetSize(len, &sizes);
        if (st != StatusOk) return st;
    }
    *pSpecSize = static_cast<int32_t>(sizes.spec + 192);
    *pInitSize = static_cast<int32_t>(sizes.init > 0 ? sizes.init + 64 : 0);
    *pWorkSize = static_cast<int32_t>(sizes.work + 64);
    return StatusOk;
}

ZelStatus DctInverseGetSize(int32_t len, int32_t hint, int32_t* pSpecSize, int32_t* pInitSize,
                            int32_t* pWorkSize) {
    return DctGetSize(len, hint, pSpecSize, pInitSize, pWorkSize);
}

ZelStatus DctForwardInit(DctForwardSpec** ppSpec, int32_t len, int32_t hint, uint8_t* pMem,
                         uint8_t* pInitBuf) {
    DctSpec* built = nullptr;
    // A null ppSpec is passed on as null so that DctInit reports it in its usual order, after a
    // bad length. The cast below is only a change of type, as the derived specs add no fields.
    const ZelStatus st = DctInit(ppSpec != nullptr ? &built : nullptr, len, hint, pMem, pInitBuf,
                                 true);
    if (st == StatusOk) *ppSpec = static_cast<DctForwardSpec*>(built);
    return st;
}

ZelStatus DctInverseInit(DctInverseSpec** ppSpec, int32_t len, int32_t hint, uint8_t* pMem,
                         uint8_t* pInitBuf) {
    DctSpec* built = nullptr;
    const ZelStatus st = DctInit(ppSpec != nullptr ? &built : nullptr, len, hint, pMem, pInitBuf,
                                 false);
    if (st == StatusOk) *ppSpec = static_cast<DctInverseSpec*>(built);
    return st;
}

}  // namespace zel
