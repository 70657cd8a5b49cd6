// The fixed-point AAC filterbank (forward out of place and in place, inverse to 16-bit PCM and
// in place), the long-term prediction exports and the frequency-domain prediction record on
// fuzzed window sequences, shapes, strides, lengths, lags, coefficients, flags, band offsets,
// reset groups and signals (mostly in range, sometimes wild, sometimes at full scale so that the
// wrapping arithmetic is reached; prediction lines sometimes infinite or NaN).
//
// Every array has exactly the size the call's arguments give it (a forward EIGHT_SHORT source
// of 256 samples, 1024 x stride output slots, the 41 long or 8 short LTP flags, ...). The status
// must be the one the check order gives; a refusal changes nothing; a success leaves untouched
// what the call must not write (the odd slots of a stride-2 output, the unflagged windows of a
// short prediction, the lines above the predicted bands, the lines outside the predicted bands)
// and gives the same bytes under a differing code variant. The prediction record lives in exactly
// its GetSize bytes at any address (it has no alignment) and runs a fuzzed sequence of calls.
//
// Seeds: at start-up the target writes one input per export into its working corpus folder.
// fuzz-runs: 5000
// fuzz-max-len: 4096

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "aac/aac_band_tables.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/start_up_seeds.h"
#include "zelac.h"

using namespace zelfuzz;

namespace {

// Turns each fuzz input into one call, or one series of calls, and judges the outcome against a
// model written here. The op is picked first, then the code variant and a memory offset. The
// filterbank and long-term ops go through Make, which builds the arguments, Run, which performs
// the call on copies, and Expected and CheckUntouched, which compare status and contents with the
// originals. The prediction record takes its own path through Fdp and RunFdp, because its state
// carries over from step to step. In both paths the same arguments can be run again under the
// other variant, so the generated arguments must stay unmodified between runs.
enum Op { kFwd, kFwdInPlace, kInv16, kInv32, kPredict, kReconstruct, kUpdate, kFdp, kOps };

// Holds a copy of v in an exactly sized buffer that the export works on, plus the original values
// in before. The element count of before also tells now() how much to read back.
template <typename T>
struct Exact {
    ExactBuffer buf;
    std::vector<T> before;
    // The offset is rounded down to the element's alignment so that the typed pointer from p() is
    // valid: offset 7 becomes 4 for int32_t and 6 for int16_t. Empty vectors skip the memcpy,
    // since their data pointer may be null.
    Exact(const std::vector<T>& v, size_t offset)
        : buf(v.size() * sizeof(T), offset & ~(alignof(T) - 1)), before(v) {
        if (!v.empty()) std::memcpy(buf.data(), v.data(), v.size() * sizeof(T));
    }
    T* p() const { return buf.as<T>(); }
    // Copies the contents out, so the result stays valid after the buffer is freed. Run relies on
    // this when it deletes its buffers.
    std::vector<T> now() const {
        std::vector<T> out(before.size());
        if (!out.empty()) std::memcpy(out.data(), buf.data(), out.size() * sizeof(T));
        return out;
    }
    bool Same() const { return now() == before && buf.HeadUntouched(); }
};

int32_t Sequence(FuzzedDataProvider& in) {
    // About one draw in sixteen takes any 32-bit value to reach the refusal path; the rest stay in
    // 0..3. An exhausted provider returns the minimum of each range, so the sequence then becomes
    // INT32_MIN and a refusal is expected.
    return in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 3);
}
int32_t Shape(FuzzedDataProvider& in) {
    return in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 1);
}
// The unsigned cast covers both ends with one comparison: -1 becomes 4294967295 and fails just as
// 4 does.
bool SeqOk(int32_t s) { return static_cast<uint32_t>(s) <= 3; }
bool ShapeOk(int32_t s) { return static_cast<uint32_t>(s) <= 1; }

// n values: quiet, moderate or full scale, chosen per input.
std::vector<int32_t> Signal(FuzzedDataProvider& in, size_t n) {
    const int kind = in.ConsumeIntegralInRange<int>(0, 3);
    const int32_t mag = kind == 0 ? 64 : kind == 1 ? (1 << 16) : kind == 2 ? (1 << 24) : INT32_MAX;
    std::vector<int32_t> x(n, 0);
    for (int32_t& v : x) {
        // Once the input is used up, the remaining values keep their zeros. Without the break they
        // would all become the minimum of the range, a constant loud signal.
        if (in.remaining_bytes() == 0) break;
        // Full scale uses the unrestricted draw because a range of -mag..mag would leave out
        // INT32_MIN. mag therefore has no effect for kind 3.
        v = kind == 3 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(-mag, mag);
    }
    return x;
}

// The export on fresh exact copies of the inputs, under one code variant: the status and the
// arrays afterwards.
struct Result {
    ZelStatus status;
    std::vector<std::vector<int32_t>> arrays;
    std::vector<int16_t> pcm;
    bool operator==(const Result& o) const { return status == o.status && arrays == o.arrays && pcm == o.pcm; }
};

// One generated call. arrays holds the buffers in the order Run hands them to the export, and it
// doubles as the reference for what must be unchanged, which is why Run takes it as const and
// works on copies.
struct Args {
    Op op;
    // extra is the stride for kInv16, the length for kFwdInPlace and kInv32 and the sampling index
    // for kReconstruct; the other ops leave it 0.
    int32_t seq, shape, prev, extra;  // extra: stride, length or sampling index
    std::vector<std::vector<int32_t>> arrays;
    size_t pcmSlots = 0;
    LtpBlock ltp{};
};

Result Run(const Args& a, size_t off, uint32_t variant) {
    const VariantScope scope(variant);
    std::vector<Exact<int32_t>*> ex;
    for (const auto& v : a.arrays) ex.push_back(new Exact<int32_t>(v, off));
    // The 0x3C3C fill makes unwritten slots recognisable later, both the odd ones at stride 2 and
    // all of them after a refusal.
    Exact<int16_t> pcm(std::vector<int16_t>(a.pcmSlots, 0x3C3C), off);
    ExactBuffer ltp(sizeof(LtpBlock), off & ~size_t{3});
    std::memcpy(ltp.data(), &a.ltp, sizeof(LtpBlock));
    static const int32_t reserved = 0;
    ZelStatus s = StatusOk;
    switch (a.op) {
        case kFwd: s = zelsMDCTFwd_AAC_32s(ex[0]->p(), ex[1]->p(), &reserved, a.seq, a.shape, a.prev, ex[2]->p()); break;
        case kFwdInPlace: s = zelsMDCTFwd_AAC_32s_I(ex[0]->p(), a.seq, a.shape, a.prev, a.extra); break;
        case kInv16: s = zelsMDCTInv_AAC_32s16s(ex[0]->p(), pcm.p(), ex[1]->p(), a.seq, a.shape, a.prev, a.extra); break;
        case kInv32: s = zelsMDCTInv_AAC_32s_I(ex[0]->p(), ex[1]->p(), a.seq, a.shape, a.prev, a.extra); break;
        case kPredict: s = zelsLongTermPredict_AAC_32s(ex[0]->p(), ex[1]->p(), ltp.as<LtpBlock>(), a.seq); break;
        case kReconstruct: s = zelsLongTermReconstruct_AAC_32s(ex[0]->p(), ex[1]->p(), ex[2]->p(), a.seq, a.extra); break;
        // The default case is kUpdate. kFdp does not get here because the entry point sends it to
        // Fdp.
        default: s = zelsLtpUpdate_AAC_32s(ex[0]->p(), ex[1]->p(), a.seq, a.shape, a.prev, ex[2]->p()); break;
    }
    Result r{s, {}, pcm.now()};
    FUZZ_CHECK(pcm.buf.HeadUntouched() && ltp.HeadUntouched());
    // The LTP block is an input, so it must come back unchanged whatever the status. It is checked
    // here because Result does not carry it.
    FUZZ_CHECK(std::memcmp(ltp.data(), &a.ltp, sizeof(LtpBlock)) == 0);
    for (Exact<int32_t>* e : ex) {
        FUZZ_CHECK(e->buf.HeadUntouched());
        r.arrays.push_back(e->now());
        delete e;
    }
    return r;
}

// The expected status of the checks, in their order.
ZelStatus Expected(const Args& a) {
    if (!SeqOk(a.seq)) return StatusAacBadWindowSequence;
    switch (a.op) {
        // No lag or coefficient is refused, so the wild lags from Make must be handled within the
        // 3072-value history.
        case kPredict: return StatusOk;
        case kReconstruct: return static_cast<uint32_t>(a.extra) > 11 ? StatusAacBadSamplingIndex : StatusOk;
        default: break;
    }
    // Predict and reconstruct have already returned, so the shapes are checked for the transforms
    // and the update alone.
    if (!ShapeOk(a.shape) || !ShapeOk(a.prev)) return StatusAacBadWindowShape;
    if (a.op == kFwdInPlace && a.extra != 2048) return StatusBadSize;
    if (a.op == kInv16 && a.extra != 1 && a.extra != 2) return StatusAacBadOutputStride;
    if (a.op == kInv32 && a.extra != 1024) return StatusBadSize;
    return StatusOk;
}

Args Make(FuzzedDataProvider& in, Op op) {
    // Braces evaluate their initialisers from left to right, so the sequence, shape and previous
    // shape are always drawn in that order and a stored input keeps its meaning.
    Args a{op, Sequence(in), Shape(in), Shape(in), 0, {}};
    // A wild sequence counts as long here, so a call that should be refused still gets the large
    // arrays.
    const bool eightShort = a.seq == 2;
    switch (op) {
        case kFwd: {
            const size_t n = eightShort ? 256 : 2048;
            // The outputs start with a fixed pattern instead of zeros. After a refusal the pattern
            // must still be there, which would not be provable if a call had cleared them.
            a.arrays = {Signal(in, n), std::vector<int32_t>(n / 2, 0x5A5A5A5A), std::vector<int32_t>(n, 0x5A5A5A5A)};
            break;
        }
        case kFwdInPlace:
            // The array stays at 2048 values even when a shorter length is passed, and any length
            // other than 2048 must be refused.
            a.extra = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegralInRange<int32_t>(0, 2048) : 2048;
            a.arrays = {Signal(in, 2048)};
            break;
        case kInv16:
            a.extra = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(1, 2);
            // A bad stride gets the 1024 slots of stride 1. The call has to refuse it before
            // writing.
            a.pcmSlots = a.extra == 2 ? 2048 : 1024;
            a.arrays = {Signal(in, 1024), Signal(in, 1024)};
            break;
        case kInv32:
            a.extra = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegralInRange<int32_t>(0, 1024) : 1024;
            a.arrays = {Signal(in, 1024), Signal(in, 1024)};
            break;
        case kPredict: {
            a.ltp.ltp_lag = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 2047);
            a.ltp.ltp_coef = in.ConsumeIntegral<int16_t>();
            for (int w = 0; w < 8; ++w) {
                a.ltp.short_used[w] = in.ConsumeIntegralInRange<int32_t>(0, 1);
                a.ltp.short_lag[w] = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 2816);
            }
            // The 2048 output values are eight windows of 256; the pattern marks the windows that
            // CheckUntouched expects to be skipped.
            a.arrays = {Signal(in, 3072), std::vector<int32_t>(2048, 0x5A5A5A5A)};
            break;
        }
        case kReconstruct: {
            a.extra = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 11);
            // The flag array is sized by the sequence, so reading the long layout's 41 flags
            // during a short sequence would run past its 8 entries.
            std::vector<int32_t> used(eightShort ? 8 : 41);
            for (int32_t& u : used) u = in.ConsumeIntegralInRange<int32_t>(0, 1);
            a.arrays = {Signal(in, 1024), Signal(in, 1024), used};
            break;
        }
        default:
            a.arrays = {Signal(in, 1024), Signal(in, 3072), std::vector<int32_t>(6144, 0x5A5A5A5A)};
            break;
    }
    return a;
}

// What a success must leave as it was.
void CheckUntouched(const Args& a, const Result& r) {
    const bool eightShort = a.seq == 2;
    if (a.op == kFwdInPlace && eightShort) {
        // A short in-place transform works on the first 256 values, although its length argument
        // must still be 2048.
        for (size_t i = 256; i < 2048; ++i) FUZZ_CHECK(r.arrays[0][i] == a.arrays[0][i]);
    }
    if (a.op == kInv16 && a.extra == 2) {
        for (size_t i = 1; i < 2048; i += 2) FUZZ_CHECK(r.pcm[i] == 0x3C3C);
    }
    if (a.op == kPredict && eightShort) {
        for (int w = 0; w < 8; ++w) {
            // Flagged windows may hold anything. An unflagged window 3, for example, must keep the
            // pattern in values 768 to 1023.
            if (a.ltp.short_used[w] != 0) continue;
            for (int i = 0; i < 256; ++i) FUZZ_CHECK(r.arrays[1][256 * w + i] == 0x5A5A5A5A);
        }
    }
    if (a.op == kPredict) FUZZ_CHECK(r.arrays[0] == a.arrays[0]);
    if (a.op == kReconstruct) {
        FUZZ_CHECK(r.arrays[0] == a.arrays[0] && r.arrays[2] == a.arrays[2]);
        const int32_t sfi = a.extra;
        // Marks the lines that reconstruction has to change, so one loop below can check both the
        // sums and the untouched lines.
        std::vector<bool> may(1024, false);
        if (eightShort) {
            const int32_t end = zel::AacSwbOffsetShort[sfi][std::min(8, zel::AacNumSwbShort[sfi])];
            for (int w = 0; w < 8; ++w)
                if (a.arrays[2][w] != 0)
                    for (int32_t i = 0; i < end; ++i) may[128 * w + i] = true;
        } else {
            const int16_t* swb = zel::AacSwbOffsetLong[sfi];
            // Band b is governed by flag b + 1, and flag 0 selects no lines. The cap of 40 bands
            // keeps the highest flag index at 40, the last of the 41 entries.
            for (int32_t b = 0; b < std::min(40, zel::AacNumSwbLong[sfi]); ++b)
                if (a.arrays[2][b + 1] != 0)
                    for (int32_t i = swb[b]; i < swb[b + 1]; ++i) may[i] = true;
        }
        for (int32_t i = 0; i < 1024; ++i) {
            // Adding as unsigned gives the wrapped sum without signed overflow: INT32_MAX plus 1
            // is expected to become INT32_MIN.
            const uint32_t sum = static_cast<uint32_t>(a.arrays[1][i]) + static_cast<uint32_t>(a.arrays[0][i]);
            FUZZ_CHECK(r.arrays[1][i] == (may[i] ? static_cast<int32_t>(sum) : a.arrays[1][i]));
        }
    }
    if (a.op == kFwd) FUZZ_CHECK(r.arrays[0] == a.arrays[0]);
    if (a.op == kUpdate) FUZZ_CHECK(r.arrays[0] == a.arrays[0]);
}


// ---- frequency-domain prediction ----

float Line(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 31)) {
        case 0: return std::numeric_limits<float>::infinity();
        case 1: return -std::numeric_limits<float>::quiet_NaN();
        // Finite but close to the largest float, so merely doubling it overflows to infinity.
        case 2: return 3e38f;
        default: return in.ConsumeFloatingPointInRange<float>(-40000.0f, 40000.0f);
    }
}

// A sequence of calls on one record; the statuses and every array afterwards, as bytes.
struct FdpStep {
    int kind;  // 0 Fwd, 1 Inv, 2 ResetSfb, 3 ResetGroup, 4 Reset
    std::vector<float> lines;
    std::vector<int32_t> offsets;
    std::vector<uint8_t> flags;
    int32_t nBands, start, step;
};

std::vector<std::vector<uint8_t>> RunFdp(int32_t len, int32_t size, const std::vector<FdpStep>& steps, bool badTag,
                                         size_t off, uint32_t variant) {
    const VariantScope scope(variant);
    std::vector<std::vector<uint8_t>> out;
    ExactBuffer mem(static_cast<size_t>(size), off);
    FDPState_32f* st = nullptr;
    // Init must place the state at the very start of the supplied memory, even when that address
    // is odd.
    FUZZ_CHECK(zelsFDPInit_32f(&st, len, mem.data()) == StatusOk && st == reinterpret_cast<FDPState_32f*>(mem.data()));
    // A single flipped bit is enough to make the tag differ. The damage lasts for the whole run,
    // so no later step may succeed.
    if (badTag) mem.data()[28] ^= 0x40;  // the tag word
    for (const FdpStep& s : steps) {
        const std::vector<uint8_t> before(mem.data(), mem.data() + mem.size());
        // Both offsets are multiples of 4, as floats need, and dst sits 4 further on, wrapping
        // within 64: off 62 gives 60 for src and 0 for dst.
        ExactBuffer src(4 * s.lines.size(), off & ~size_t{3}), dst(4 * s.lines.size(), (off + 4) & 60);
        std::memcpy(src.data(), s.lines.data(), src.size());
        ExactBuffer offs(4 * s.offsets.size(), off & ~size_t{3}), flags(s.flags.size(), off);
        std::memcpy(offs.data(), s.offsets.data(), offs.size());
        if (!s.flags.empty()) std::memcpy(flags.data(), s.flags.data(), flags.size());
        // Argument errors override this value below, so they rank above a tag mismatch, while
        // misalignment is expected only when the tag is good.
        ZelStatus status, expect = badTag ? StatusTagMismatch : StatusOk;
        switch (s.kind) {
            case 0:
                status = zelsFDPFwd_32f(src.as<float>(), dst.as<float>(), st);
                if (!badTag && (reinterpret_cast<uintptr_t>(src.data()) % 16 || reinterpret_cast<uintptr_t>(dst.data()) % 16))
                    expect = StatusMisalignedData;
                break;
            case 1:
                status = zelsFDPInv_32f_I(src.as<float>(), offs.as<int32_t>(), s.nBands, flags.as<uint8_t>(), st);
                if (s.nBands < 1) expect = StatusBadSize;
                else if (!badTag && reinterpret_cast<uintptr_t>(src.data()) % 16) expect = StatusMisalignedData;
                break;
            case 2:
                status = zelsFDPResetSfb_32f(offs.as<int32_t>(), s.nBands, flags.as<uint8_t>(), st);
                if (s.nBands < 1) expect = StatusBadSize;
                break;
            case 3:
                status = zelsFDPResetGroup_32f(s.start, s.step, st);
                // The start is judged before the step: start -1 with step 0 must give
                // StatusBadSize.
                if (s.start < 0) expect = StatusBadSize;
                else if (s.step < 1) expect = StatusBadStep;
                break;
            default: status = zelsFDPReset_32f(st); break;
        }
        FUZZ_CHECK(status == expect);
        FUZZ_CHECK(mem.HeadUntouched() && src.HeadUntouched() && dst.HeadUntouched() && offs.HeadUntouched() && flags.HeadUntouched());
        const std::vector<uint8_t> after(mem.data(), mem.data() + mem.size());
        // StatusMisalignedData is handled like a success: the call has still done its work, so its
        // results are checked and recorded. Any other status must leave the record, source and
        // destination as they were.
        if (status != StatusOk && status != StatusMisalignedData) {
            FUZZ_CHECK(after == before && dst.Untouched());
            FUZZ_CHECK(std::memcmp(src.data(), s.lines.data(), src.size()) == 0);
            continue;
        }
        if (s.kind == 1) {
            // Lines outside every band keep their values.
            std::vector<bool> inBand(s.lines.size(), false);
            for (int32_t b = 0; b < s.nBands; ++b)
                for (int64_t i = std::max(0, s.offsets[b]); i < std::min<int64_t>(s.offsets[b + 1], len); ++i) inBand[i] = true;
            // The comparison is on bytes because a NaN line never equals itself as a float.
            for (size_t i = 0; i < s.lines.size(); ++i)
                if (!inBand[i]) FUZZ_CHECK(std::memcmp(src.as<float>() + i, &s.lines[i], 4) == 0);
        }
        // The header and the slack behind the arrays never change.
        FUZZ_CHECK(std::memcmp(after.data(), before.data(), 64) == 0);
        out.push_back(after);
        out.emplace_back(src.data(), src.data() + src.size());
        out.emplace_back(dst.data(), dst.data() + dst.size());
    }
    return out;
}

void Fdp(FuzzedDataProvider& in, VariantPick pick, size_t off) {
    const int32_t len = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? SmallOrWild(in, -4, 0) : in.ConsumeIntegralInRange<int32_t>(1, 1100);
    // The -1 shows whether GetSize wrote its result: a refusal must leave it in place.
    int32_t size = -1;
    const ZelStatus sizeStatus = zelsFDPGetSize_32f(len, &size);
    if (len < 1) {
        FUZZ_CHECK(sizeStatus == StatusBadSize && size == -1);
        ExactBuffer mem(64, off);
        FDPState_32f* st = nullptr;
        FUZZ_CHECK(zelsFDPInit_32f(&st, len, mem.data()) == StatusBadSize && st == nullptr && mem.Untouched());
        return;
    }
    // Six arrays of len floats, each rounded up to 64 bytes, plus 128 bytes. Length 17 needs 68
    // bytes, rounded to 128, so 6 * 128 + 128 = 896. The 64-bit arithmetic keeps wild lengths from
    // overflowing.
    const int64_t bytes = 6 * ((4 * int64_t{len} + 63) / 64 * 64) + 128;
    // The largest length that fits is 89478464, giving 2147483264 bytes; one more gives
    // 2147483648, just above INT32_MAX.
    if (bytes > INT32_MAX) {
        FUZZ_CHECK(sizeStatus == StatusBadSize && size == -1);
        return;
    }
    FUZZ_CHECK(sizeStatus == StatusOk && size == bytes);
    if (len > 4096) return;  // a wild length: its size is all that is checked
    const bool badTag = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    std::vector<FdpStep> steps(static_cast<size_t>(in.ConsumeIntegralInRange<int>(1, 6)));
    for (FdpStep& s : steps) {
        s.kind = in.ConsumeIntegralInRange<int>(0, 4);
        s.lines.resize(static_cast<size_t>(len));
        // An exhausted provider would make Line return infinity every time, so the remaining lines
        // are set to 1.0f instead.
        for (float& v : s.lines) v = in.remaining_bytes() > 0 ? Line(in) : 1.0f;
        s.nBands = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegralInRange<int32_t>(-2, 0) : in.ConsumeIntegralInRange<int32_t>(1, 50);
        const size_t nb = s.nBands > 0 ? static_cast<size_t>(s.nBands) : 0;
        // n bands need n + 1 edges. A band count of zero or less still gets one offset and no
        // flags.
        s.offsets.resize(nb + 1);
        int32_t at = 0;
        for (int32_t& o : s.offsets) {
            if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
                o = in.ConsumeIntegral<int32_t>();
            } else {
                // Regular edges rise by 0 to 64 and stop at len, so empty bands occur. A wild edge
                // replaces one entry without moving at, and the following edges carry on as
                // before.
                o = std::min(at, len);
                at += in.ConsumeIntegralInRange<int32_t>(0, 64);
            }
        }
        s.flags.resize(nb);
        // The value 2 exercises flags that are nonzero but not 1.
        for (uint8_t& f : s.flags) f = in.ConsumeIntegralInRange<uint8_t>(0, 2);
        s.start = SmallOrWild(in, 0, len + 10);
        s.step = SmallOrWild(in, 1, 64);
    }
    const auto a = RunFdp(len, size, steps, badTag, off, pick.variant);
    // Variants are numbered 0 and 1, so 1 - variant is the other one. The second run starts from a
    // fresh record and must reproduce every recorded byte.
    if (pick.otherDiffers) FUZZ_CHECK(RunFdp(len, size, steps, badTag, off, 1 - pick.variant) == a);
}

// The input's code variant, from the exports its op fuzzes.
VariantPick PickVariantFor(FuzzedDataProvider& in, Op op) {
    switch (op) {
        case kFwd: return PickVariant(in, {"zelsMDCTFwd_AAC_32s"});
        case kFwdInPlace: return PickVariant(in, {"zelsMDCTFwd_AAC_32s_I"});
        case kInv16: return PickVariant(in, {"zelsMDCTInv_AAC_32s16s"});
        case kInv32: return PickVariant(in, {"zelsMDCTInv_AAC_32s_I"});
        case kPredict: return PickVariant(in, {"zelsLongTermPredict_AAC_32s"});
        case kReconstruct: return PickVariant(in, {"zelsLongTermReconstruct_AAC_32s"});
        case kUpdate: return PickVariant(in, {"zelsLtpUpdate_AAC_32s"});
        default:
            return PickVariant(in, {"zelsFDPGetSize_32f", "zelsFDPInit_32f", "zelsFDPFwd_32f", "zelsFDPInv_32f_I",
                                    "zelsFDPResetSfb_32f", "zelsFDPResetGroup_32f", "zelsFDPReset_32f"});
    }
}

// Two inputs per export (the data provider takes the export from the last byte).
void MakeSeeds(const std::string& dir) {
    // kOps serves as the number of exports, so it has to stay the last enumerator.
    zelfuzz::WritePatternSeeds(dir, kOps, 2, 29, 7, [](int) { return size_t{1024}; });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zelfuzz::SeedStartUpFolders(*argc, *argv, MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The remainder maps any byte to an op: 10 % 8 is 2, which is kInv16. Reordering the enum
    // changes what stored inputs test.
    const Op op = static_cast<Op>(in.ConsumeIntegral<uint8_t>() % kOps);
    const VariantPick pick = PickVariantFor(in, op);
    // One offset serves all buffers of the call, and each buffer rounds it down as far as its
    // element type requires.
    const size_t off = in.ConsumeIntegralInRange<size_t>(0, 63);
    if (op == kFdp) {
        Fdp(in, pick, off);
        return 0;
    }
    const Args a = Make(in, op);
    const Result r = Run(a, off, pick.variant);
    const ZelStatus expect = Expected(a);
    FUZZ_CHECK(r.status == expect);
    if (expect != StatusOk) {
        // The originals in a, pattern fills included, are the reference, so a refused call that
        // wrote to any array is caught here.
        FUZZ_CHECK(r.arrays == a.arrays);
        for (int16_t v : r.pcm) FUZZ_CHECK(v == 0x3C3C);
        return 0;
    }
    CheckUntouched(a, r);
    // Run copies the inputs again, so the second variant starts from the same bytes as the first;
    // status, arrays and PCM must all agree.
    if (pick.otherDiffers) FUZZ_CHECK(Run(a, off, 1 - pick.variant) == r);
    return 0;
}
