// Float and 16-bit MDCT size queries, builders and small transforms.
//
// GetSize over fuzzed lengths must refuse every length outside the supported set and write
// nothing then. Supported lengths up to 4096 are built with Init into exactly the reported spec
// and init bytes (at fuzzed offsets from a 64-byte boundary) and with InitAlloc; GetBufSize of
// both must agree. Up to 1024 points a transform runs with both specifications, with an
// exact-size work buffer at a fuzzed offset and without one, out of place and in place, on
// float-aligned data at any offset (16-bit blocks at any loudness): all results must be
// identical bit for bit, and the float forward transform must match the closed formula on tame
// data.
// fuzz-runs: 150000
// fuzz-max-len: 4096
#include <cmath>
#include <vector>

#include <cfloat>

#include "tests/fuzz/fuzz_support.h"
#include "transform/mdct16.h"
#include "transform/mdct_float.h"
#include "zelac.h"

using namespace zelfuzz;

namespace {

// FuzzedDataProvider draws 0 to 2 and casts straight to this type, so the values must stay
// contiguous from 0. The switches below let kFwd16s fall to their default branch, so a new kind
// needs its own case in each of them.
enum class Kind { kFwd32f, kInv32f, kFwd16s };

// The range test comes before the bit test, so zero and negative lengths never reach len - 1. A
// power of two shares no bit with its predecessor: 64 & 63 is 0, while 48 & 47 is 32 and 48 is
// refused. The lengths 12 and 36 count as supported for the float kinds only.
bool Supported(Kind k, int32_t len) {
    const bool pow2 = len >= 32 && len <= (1 << 28) && (len & (len - 1)) == 0;
    return pow2 || (k != Kind::kFwd16s && (len == 12 || len == 36));
}

ZelStatus GetSize(Kind k, int32_t len, int32_t* spec, int32_t* init, int32_t* work) {
    switch (k) {
        case Kind::kFwd32f: return zelsMDCTFwdGetSize_32f(len, spec, init, work);
        case Kind::kInv32f: return zelsMDCTInvGetSize_32f(len, spec, init, work);
        default: return zelsMDCTFwdGetSize_16s(len, spec, init, work);
    }
}

// The specification travels as void* so that the callers handle the three kinds alike; the cast
// back to the record type happens only here and in the sibling dispatchers. Each of them must be
// given the same kind the specification was built with.
ZelStatus Init(Kind k, void** spec, int32_t len, uint8_t* mem, uint8_t* init) {
    switch (k) {
        case Kind::kFwd32f:
            return zelsMDCTFwdInit_32f(reinterpret_cast<MdctForwardSpec32f**>(spec), len, mem,
                                       init);
        case Kind::kInv32f:
            return zelsMDCTInvInit_32f(reinterpret_cast<MdctInverseSpec32f**>(spec), len, mem,
                                       init);
        default:
            return zelsMDCTFwdInit_16s(reinterpret_cast<MdctForwardSpec16s**>(spec), len, mem,
                                       init);
    }
}

ZelStatus InitAlloc(Kind k, void** spec, int32_t len) {
    switch (k) {
        case Kind::kFwd32f:
            return zelsMDCTFwdInitAlloc_32f(reinterpret_cast<MdctForwardSpec32f**>(spec), len);
        case Kind::kInv32f:
            return zelsMDCTInvInitAlloc_32f(reinterpret_cast<MdctInverseSpec32f**>(spec), len);
        default: return zelsMDCTFwdInitAlloc_16s(reinterpret_cast<MdctForwardSpec16s**>(spec), len);
    }
}

ZelStatus BufSize(Kind k, const void* spec, int32_t* size) {
    switch (k) {
        case Kind::kFwd32f:
            return zelsMDCTFwdGetBufSize_32f(static_cast<const MdctForwardSpec32f*>(spec), size);
        case Kind::kInv32f:
            return zelsMDCTInvGetBufSize_32f(static_cast<const MdctInverseSpec32f*>(spec), size);
        default:
            return zelsMDCTFwdGetBufSize_16s(static_cast<const MdctForwardSpec16s*>(spec), size);
    }
}

ZelStatus Free(Kind k, void* spec) {
    switch (k) {
        case Kind::kFwd32f: return zelsMDCTFwdFree_32f(static_cast<MdctForwardSpec32f*>(spec));
        case Kind::kInv32f: return zelsMDCTInvFree_32f(static_cast<MdctInverseSpec32f*>(spec));
        default: return zelsMDCTFwdFree_16s(static_cast<MdctForwardSpec16s*>(spec));
    }
}

// One transform call; src == dst gives the in-place form for the float kinds.
ZelStatus Transform(Kind k, const void* spec, const uint8_t* src, uint8_t* dst, uint8_t* buf,
                    int32_t scale) {
    // Only the float kinds have a separate in-place export. The 16-bit kind passes equal pointers
    // to its one export, and it alone uses scale.
    switch (k) {
        case Kind::kFwd32f:
            if (src == dst)
                return zelsMDCTFwd_32f_I(reinterpret_cast<float*>(dst),
                                         static_cast<const MdctForwardSpec32f*>(spec), buf);
            return zelsMDCTFwd_32f(reinterpret_cast<const float*>(src),
                                   reinterpret_cast<float*>(dst),
                                   static_cast<const MdctForwardSpec32f*>(spec), buf);
        case Kind::kInv32f:
            if (src == dst)
                return zelsMDCTInv_32f_I(reinterpret_cast<float*>(dst),
                                         static_cast<const MdctInverseSpec32f*>(spec), buf);
            return zelsMDCTInv_32f(reinterpret_cast<const float*>(src),
                                   reinterpret_cast<float*>(dst),
                                   static_cast<const MdctInverseSpec32f*>(spec), buf);
        default:
            return zelsMDCTFwd_16s_Sfs(reinterpret_cast<const int16_t*>(src),
                                       reinterpret_cast<int16_t*>(dst),
                                       static_cast<const MdctForwardSpec16s*>(spec), scale, buf);
    }
}

// Init and InitAlloc records agree (ownership aside) and hold the same table, Init's inside the
// caller's block.
template <typename Record>
void CompareRecords(const void* initSpec, const void* allocSpec, const ExactBuffer& mem,
                    size_t tableBytes) {
    // The argument order matters: the first record must come from Init and the second from
    // InitAlloc, because the ownership flags are expected to be 0 and 1 in that order.
    const auto* a = static_cast<const Record*>(initSpec);
    const auto* b = static_cast<const Record*>(allocSpec);
    FUZZ_CHECK(a->tag == b->tag && a->length == b->length && a->workBytes == b->workBytes &&
               a->fftOrder == b->fftOrder && a->ownsMemory == 0 && b->ownsMemory == 1);
    const auto* t = reinterpret_cast<const uint8_t*>(a->table);
    // Both ends are tested, so a table that starts inside the block but runs past its reported
    // size fails too.
    FUZZ_CHECK(t >= mem.data() && t + tableBytes <= mem.data() + mem.size());
    FUZZ_CHECK(std::memcmp(a->table, b->table, tableBytes) == 0);
}

// Three of the six draws take the list of chosen lengths, so that many inputs get as far as a
// transform. The others look for lengths that must be refused: any integer, a power of two up to
// 2^30 (2^29 and 2^30 are above the limit), or a neighbour of one. Stopping at 2^30 keeps both the
// shift and the + 1 inside int32_t.
int32_t FuzzedLength(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: return in.ConsumeIntegral<int32_t>();
        case 1: return int32_t{1} << in.ConsumeIntegralInRange<int>(0, 30);
        case 2:
            return (int32_t{1} << in.ConsumeIntegralInRange<int>(0, 30)) +
                   in.ConsumeIntegralInRange<int32_t>(-1, 1);
        default:
            return in.PickValueInArray(
                {12, 36, 32, 64, 128, 256, 512, 1024, 2048, 4096, 24, 48, 16, 0, -32});
    }
}

// Sizes: refused lengths write nothing; the short float lengths follow their rule.
void CheckGetSize(Kind k, int32_t len, int32_t* spec, int32_t* init, int32_t* work) {
    *spec = *init = *work = -3;
    // The outputs hold -3 at this point, a value that no accepted size may have, so a write on the
    // refusal path shows up.
    const ZelStatus st = GetSize(k, len, spec, init, work);
    if (!Supported(k, len)) {
        FUZZ_CHECK(st == StatusBadSize && *spec == -3 && *init == -3 && *work == -3);
        return;
    }
    // The init size may be 0, which the short float lengths require; the other two sizes must be
    // positive.
    FUZZ_CHECK(st == StatusOk && *spec > 0 && *init >= 0 && *work > 0);
    // Length 12 gives 180 spec bytes and 176 work bytes, length 36 gives 228 and 272. The 16-bit
    // kind has already returned for both lengths.
    if (len == 12 || len == 36)
        FUZZ_CHECK(*spec == 2 * len + 156 && *init == 0 && *work == 4 * len + 128);
}

// Twice the textbook MDCT, in double.
void ForwardReference(const float* x, int32_t N, std::vector<double>* out, double* scale) {
    out->assign(size_t(N / 2), 0.0);
    *scale = 0;
    // The sum of magnitudes bounds the result, since no output can exceed twice it. The caller
    // scales its tolerance by it.
    for (int32_t n = 0; n < N; ++n) *scale += std::fabs(x[n]);
    for (int32_t k = 0; k < N / 2; ++k) {
        double s = 0;
        // The direct sum costs N * N / 2 cosines, 524288 at 1024 points, which is affordable only
        // because the caller limits the length.
        for (int32_t n = 0; n < N; ++n)
            s += x[n] * std::cos(2 * M_PI / N * (n + 0.5 + N / 4.0) * (k + 0.5));
        (*out)[k] = 2 * s;
    }
}

void RunTransforms(Kind k, int32_t len, const void* initSpec, const void* allocSpec,
                   FuzzedDataProvider& in) {
    const bool is16 = k == Kind::kFwd16s;
    const size_t elem = is16 ? 2 : 4;
    // A forward transform halves the count and an inverse doubles it: length 32 reads 32 values
    // and writes 16 forward, but reads 16 and writes 32 inverse.
    const int32_t nIn = k == Kind::kInv32f ? len / 2 : len;
    const int32_t nOut = k == Kind::kInv32f ? len : len / 2;
    const bool tame = in.ConsumeBool();
    // 16-bit blocks at every loudness, silence included, so that every headroom shift is met.
    const int quiet = is16 ? in.ConsumeIntegralInRange<int>(0, 16) : 0;
    std::vector<uint8_t> src(elem * nIn);
    for (int32_t i = 0; i < nIn; ++i) {
        if (is16) {
            // Silence needs its own case because an arithmetic right shift never brings a negative
            // value to 0: -20000 >> 15 is -1, and so is -20000 >> 16.
            const int16_t v =
                quiet == 16 ? 0 : static_cast<int16_t>(in.ConsumeIntegral<int16_t>() >> quiet);
            std::memcpy(&src[2 * i], &v, 2);
        } else {
            float v = tame ? in.ConsumeFloatingPointInRange<float>(-1000.0f, 1000.0f)
                           : in.PickValueInArray({NAN, INFINITY, -INFINITY, FLT_MAX, FLT_MIN / 4,
                                                  0.0f, 1.0f, -3.5f});
            // About half of the special values are replaced by ordinary ones, so NaN, infinities
            // and subnormals also occur in the middle of normal data.
            if (!tame && in.ConsumeBool()) v = in.ConsumeFloatingPointInRange<float>(-1.0f, 1.0f);
            std::memcpy(&src[4 * i], &v, 4);
        }
    }
    const int32_t scale = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-20, 20)
                                           : in.ConsumeIntegral<int32_t>();
    // Counting in whole elements keeps the data aligned to its type: the offset is at most 30
    // bytes for 16-bit data and 60 for float.
    const size_t dataOffset = elem * in.ConsumeIntegralInRange<size_t>(0, 15);
    int32_t workBytes = 0;
    FUZZ_CHECK(BufSize(k, initSpec, &workBytes) == StatusOk && workBytes > 0);

    // First result: Init's spec, no work buffer, out of place.
    std::vector<uint8_t> first;
    int variant = 0;
    // Two specifications times three modes give six runs. The first one becomes the reference for
    // the other five.
    for (const void* spec : {initSpec, allocSpec}) {
        for (int mode = 0; mode < 3; ++mode) {  // 0: no buffer, 1: exact work buffer, 2: in place
            // The output sits 4 bytes further than the input, modulo 64, so the two differ in
            // alignment while both stay element-aligned. An input offset of 60 puts the output at
            // 0.
            ExactBuffer a(elem * nIn, dataOffset), b(elem * nOut, (dataOffset + 4) % 64);
            ExactBuffer work(static_cast<size_t>(workBytes),
                             in.ConsumeIntegralInRange<size_t>(0, 63));
            std::memcpy(a.data(), src.data(), src.size());
            // The in-place mode gets the work buffer as well; only mode 0 passes null.
            uint8_t* buf = mode == 0 ? nullptr : work.data();
            const bool inPlace = mode == 2;
            // An in-place inverse writes twice what it reads, so the shared block takes the larger
            // of the two counts.
            ExactBuffer io(elem * std::max(nIn, nOut), dataOffset);
            if (inPlace) std::memcpy(io.data(), src.data(), src.size());
            const uint8_t* s = inPlace ? io.data() : a.data();
            uint8_t* d = inPlace ? io.data() : b.data();
            FUZZ_CHECK(Transform(k, spec, s, d, buf, scale) == StatusOk);
            if (!inPlace)
                FUZZ_CHECK(std::memcmp(a.data(), src.data(), src.size()) == 0);  // input kept
            FUZZ_CHECK(work.HeadUntouched() && a.HeadUntouched() && b.HeadUntouched() &&
                       io.HeadUntouched());
            // Only the nOut output elements are compared; what an in-place forward transform
            // leaves in the second half of the block is not checked. Comparing bytes also lets
            // equal NaN patterns match, which a float comparison would reject.
            std::vector<uint8_t> result(d, d + elem * nOut);
            if (variant++ == 0)
                first = result;
            else
                FUZZ_CHECK(result == first);
        }
    }
    // Data that is not tame may hold NaN or infinity, for which an error bound has no meaning.
    if (k != Kind::kFwd32f || !tame) return;
    std::vector<double> ref;
    double mag;
    ForwardReference(reinterpret_cast<const float*>(src.data()), len, &ref, &mag);
    const float* got = reinterpret_cast<const float*>(first.data());
    // The bound grows with the input: 32 samples of 1.0 give mag 32 and allow 0.000321. For
    // silence only the absolute 1e-6 remains.
    for (int32_t i = 0; i < nOut; ++i) FUZZ_CHECK(std::fabs(got[i] - ref[i]) <= 1e-5 * mag + 1e-6);
}

}  // namespace

// Each input settles a kind and a length, then goes as far as the length permits: refused lengths
// end after the refusal checks, those above 4096 after the size query, and those above 1024 skip
// the transforms but are still built, compared and freed. The draws from the provider happen in a
// fixed order, so moving one changes what existing corpus inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const VariantScope variant(PickVariant(in, {"zelsMDCTFwdGetSize_32f", "zelsMDCTInvGetSize_32f",
        "zelsMDCTFwdGetSize_16s", "zelsMDCTFwdInit_32f", "zelsMDCTInvInit_32f", "zelsMDCTFwdInit_16s",
        "zelsMDCTFwdInitAlloc_32f", "zelsMDCTInvInitAlloc_32f", "zelsMDCTFwdInitAlloc_16s",
        "zelsMDCTFwdGetBufSize_32f", "zelsMDCTInvGetBufSize_32f", "zelsMDCTFwdGetBufSize_16s",
        "zelsMDCTFwdFree_32f", "zelsMDCTInvFree_32f", "zelsMDCTFwdFree_16s", "zelsMDCTFwd_32f_I",
        "zelsMDCTFwd_32f", "zelsMDCTInv_32f_I", "zelsMDCTInv_32f", "zelsMDCTFwd_16s_Sfs"}).variant);
    const Kind k = static_cast<Kind>(in.ConsumeIntegralInRange<int>(0, 2));
    const int32_t len = FuzzedLength(in);
    int32_t specBytes, initBytes, workBytes;
    CheckGetSize(k, len, &specBytes, &initBytes, &workBytes);
    {  // foreign memory at any address: refused by its tag
        // With a start of at most 15, at least 65 zeroed bytes lie behind the pointer. The block
        // is on the stack, so Free has to refuse it before releasing anything.
        uint8_t foreign[80];
        std::memset(foreign, 0, sizeof foreign);
        void* p = foreign + in.ConsumeIntegralInRange<int>(0, 15);
        int32_t s = -3;
        FUZZ_CHECK(BufSize(k, p, &s) == StatusTagMismatch && s == -3);
        FUZZ_CHECK(Free(k, p) == StatusTagMismatch);
    }
    if (!Supported(k, len)) {
        void* spec = nullptr;
        FUZZ_CHECK(InitAlloc(k, &spec, len) == StatusBadSize && spec == nullptr);
        // No sizes were reported for a refused length, so any block will do here; it only has to
        // come back unwritten.
        ExactBuffer mem(64), init(64);
        FUZZ_CHECK(Init(k, &spec, len, mem.data(), init.data()) == StatusBadSize &&
                   spec == nullptr);
        FUZZ_CHECK(mem.Untouched() && init.Untouched());
        return 0;
    }
    // Supported lengths reach 2^28, and building those would take too much memory and time for
    // each input.
    if (len > 4096) return 0;
    // The block has to outlive the specification, because Init places the table in it and does not
    // take ownership.
    ExactBuffer mem(static_cast<size_t>(specBytes), in.ConsumeIntegralInRange<size_t>(0, 63));
    ExactBuffer init(static_cast<size_t>(initBytes), in.ConsumeIntegralInRange<size_t>(0, 63));
    void* spec = nullptr;
    FUZZ_CHECK(Init(k, &spec, len, mem.data(), init.data()) == StatusOk && spec);
    FUZZ_CHECK(mem.HeadUntouched() && init.HeadUntouched());
    void* alloc = nullptr;
    FUZZ_CHECK(InitAlloc(k, &alloc, len) == StatusOk && alloc);
    int32_t bufA = 0, bufB = 0;
    FUZZ_CHECK(BufSize(k, spec, &bufA) == StatusOk && BufSize(k, alloc, &bufB) == StatusOk);
    FUZZ_CHECK(bufA == bufB && bufA > 0);
    // The table takes len bytes for the 16-bit kind and 2 * len for the float kinds, so 32 and 64
    // bytes at length 32.
    if (k == Kind::kFwd16s)
        CompareRecords<zel::Mdct16Record>(spec, alloc, mem, size_t(len));
    else
        CompareRecords<zel::MdctRecord32f>(spec, alloc, mem, 2 * size_t(len));
    if (len <= 1024) RunTransforms(k, len, spec, alloc, in);
    FUZZ_CHECK(Free(k, spec) == StatusOk && Free(k, alloc) == StatusOk);
    int32_t after = -3;
    // Only Init's specification can be queried after Free, since its memory still belongs to mem.
    // The one from InitAlloc owned its memory and must not be touched any more.
    FUZZ_CHECK(BufSize(k, spec, &after) == StatusTagMismatch && after == -3);  // freed: tag cleared
    return 0;
}
