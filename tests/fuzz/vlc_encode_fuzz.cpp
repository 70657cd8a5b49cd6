// VLC encode specifications, the plain and escape-form encoders and the bit counters.
//
// GetSize must follow the size rule and Init into exactly its bytes (at a fuzzed distance from a
// 64-byte boundary) must build what InitAlloc builds. Each encoder writes into a stream that
// ends where the contract lets it write: at the byte of the last bit, or for the plain encoders
// at the end of the aligned word they fill with ones. A plain bit writer gives the expected
// image of the whole buffer, so exactly the written bits change; the counters must give the
// bits written; every refusal leaves stream, cursor and count as they were.
// fuzz-runs: 400000
#include <map>
#include <vector>

#include "frame/record.h"
#include "tests/fuzz/fuzz_support.h"
#include "vlc/vlc_encode_spec.h"

using namespace zelfuzz;

namespace {

enum class Coder { kPlain, kAac, kMp3 };

struct Case {
    Coder coder = Coder::kPlain;
    std::vector<VLCCodeEntry> table;
    std::vector<int16_t> src;
    int32_t srcLen = 0;
    int32_t linbits = 0;
    int32_t bitOffset = 0;
    size_t misalign = 0;   // byte pointer's distance from a 64-byte boundary
    size_t memOffset = 0;  // Init memory's distance from a 64-byte boundary
    uint8_t fill = 0;      // what the stream buffer held before
    bool noisyFill = false;
};

int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

int32_t CodeLength(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 31) == 0)
        return in.PickValueInArray({0, -1, 33, INT32_MIN, INT32_MAX});
    return in.ConsumeIntegralInRange<int32_t>(1, 32);
}

Case ReadCase(FuzzedDataProvider& in) {
    Case c;
    c.coder = static_cast<Coder>(in.ConsumeIntegralInRange<int>(0, 2));
    const int n = in.ConsumeIntegralInRange<int>(1, 48);
    const int32_t base = SmallOrWild(in, -100, 100);
    const uint32_t spread = in.ConsumeIntegralInRange<uint32_t>(0, 80);
    const int32_t top = c.coder == Coder::kAac ? 16 : 15;
    for (int i = 0; i < n; ++i) {
        VLCCodeEntry e;
        if (c.coder == Coder::kPlain) {
            e.value = in.ConsumeIntegralInRange<int>(0, 63) == 0
                          ? in.ConsumeIntegral<int32_t>()
                          : static_cast<int32_t>(static_cast<uint32_t>(base) +
                                                 in.ConsumeIntegralInRange<uint32_t>(0, spread));
        } else {
            const int32_t x = in.ConsumeIntegralInRange<int32_t>(-top, top);
            const int32_t y = in.ConsumeIntegralInRange<int32_t>(-top, top);
            e.value = c.coder == Coder::kAac ? x * 64 + y + 16 : x * 32 + y + 15;
        }
        e.code = in.ConsumeIntegral<int32_t>();
        e.length = CodeLength(in);
        c.table.push_back(e);
    }
    c.linbits = SmallOrWild(in, 0, 13);
    c.srcLen = SmallOrWild(in, -1, 40) % 400;
    const int32_t nSrc = c.srcLen > 0 ? c.srcLen : 1;  // EncodeOne takes the first value
    const int32_t stride = c.coder == Coder::kAac ? 64 : 32;
    int32_t pair = 0;  // the packed pair of the table whose elements the next two values take
    for (int32_t i = 0; i < nSrc; ++i) {
        const int32_t v = c.table[in.ConsumeIntegralInRange<size_t>(0, c.table.size() - 1)].value;
        const int kind = in.ConsumeIntegralInRange<int>(0, 15);
        if (kind == 0) {
            c.src.push_back(in.ConsumeIntegral<int16_t>());
            continue;
        }
        if (c.coder == Coder::kPlain) {  // a value of the table
            c.src.push_back(static_cast<int16_t>(v));
            continue;
        }
        // An element of a pair of the table; an escape flag becomes a fuzzed large magnitude.
        if (i % 2 == 0) pair = v + top * stride;  // (x + top) * stride + (y + top)
        const int32_t elem = (i % 2 == 0 ? pair / stride : pair % stride) - top;
        if (elem == top || elem == -top) {
            const int32_t limit =
                c.coder == Coder::kAac
                    ? 8191
                    : 15 + (c.linbits > 0 && c.linbits < 16 ? (1 << c.linbits) - 1 : 0);
            const int64_t m = in.ConsumeIntegralInRange<int64_t>(top, kind == 1 ? 32768 : limit);
            c.src.push_back(Clamp16(elem < 0 ? -m : m));
        } else {
            c.src.push_back(static_cast<int16_t>(elem));
        }
    }
    c.bitOffset = in.ConsumeIntegralInRange<int>(0, 31) == 0
                      ? in.PickValueInArray({-1, 8, INT32_MIN})
                      : in.ConsumeIntegralInRange<int32_t>(0, 7);
    c.misalign = in.ConsumeIntegralInRange<size_t>(0, 63);
    c.memOffset = in.ConsumeIntegralInRange<size_t>(0, 63);
    c.fill = in.ConsumeIntegral<uint8_t>();
    c.noisyFill = in.ConsumeBool();
    return c;
}

// ---- The independent answers ----

struct RefSpec {
    bool ok = false;
    int64_t minValue = 0, range = 0;
    int k = 0;
    int64_t size = 0;
    std::map<int32_t, VLCCodeEntry> first;  // value -> the first record that names it
};

RefSpec RefEncodeSpec(const std::vector<VLCCodeEntry>& t) {
    RefSpec r;
    int64_t lo = t[0].value, hi = t[0].value;
    for (const auto& e : t) {
        lo = e.value < lo ? e.value : lo;
        hi = e.value > hi ? e.value : hi;
        r.first.emplace(e.value, e);  // keeps the first
    }
    r.minValue = lo;
    r.range = hi - lo;
    while ((int64_t{1} << r.k) <= r.range + 1) ++r.k;
    r.size = (r.range + (int64_t{1} << r.k)) * 4 + 132;
    r.ok = r.size <= INT32_MAX;
    return r;
}

uint32_t LowBits(int32_t code, int32_t n) {
    return n >= 32 ? static_cast<uint32_t>(code) : static_cast<uint32_t>(code) & ((1u << n) - 1u);
}

// A value's usable code, or false.
bool RefCode(const RefSpec& r, int32_t v, VLCCodeEntry* e) {
    auto it = r.first.find(v);
    if (it == r.first.end() || it->second.length < 1 || it->second.length > 32) return false;
    *e = it->second;
    return true;
}

// The bits a call must write, as (value, count) chunks; false when it must refuse.
struct Chunk {
    uint32_t bits;
    int n;
};
using Bits = std::vector<Chunk>;

int64_t TotalBits(const Bits& b) {
    int64_t t = 0;
    for (const auto& c : b) t += c.n;
    return t;
}

int FloorLog2(uint32_t m) {
    return 31 - __builtin_clz(m);
}
int32_t Mag(int32_t v) {
    return v < 0 ? -v : v;
}
int32_t Clamp(int32_t v, int32_t lim) {
    return v > lim ? lim : v < -lim ? -lim : v;
}

bool RefPlainBits(const RefSpec& r, const int16_t* src, int32_t n, Bits* out) {
    for (int32_t i = 0; i < n; ++i) {
        VLCCodeEntry e;
        if (!RefCode(r, src[i], &e)) return false;
        out->push_back({LowBits(e.code, e.length), e.length});
    }
    return true;
}

bool RefAacBits(const RefSpec& r, const int16_t* src, int32_t n, Bits* out) {
    for (int32_t i = 0; i + 1 < n; i += 2) {
        const int32_t x = src[i], y = src[i + 1];
        VLCCodeEntry e;
        if (!RefCode(r, Clamp(x, 16) * 64 + Clamp(y, 16) + 16, &e)) return false;
        out->push_back({LowBits(e.code, e.length), e.length});
        for (int32_t v : {x, y}) {
            if (Mag(v) < 16) continue;
            const int L = FloorLog2(static_cast<uint32_t>(Mag(v)));
            for (int k = 0; k < L - 4; ++k) out->push_back({1, 1});
            out->push_back({0, 1});
            out->push_back({static_cast<uint32_t>(Mag(v)) & ((1u << L) - 1u), L});
        }
    }
    return true;
}

bool RefMp3Bits(const RefSpec& r, const int16_t* src, int32_t n, int32_t linbits, Bits* out) {
    for (int32_t i = 0; i + 1 < n; i += 2) {
        const int32_t x = src[i], y = src[i + 1];
        VLCCodeEntry e;
        if (!RefCode(r, Clamp(x, 15) * 32 + Clamp(y, 15) + 15, &e)) return false;
        const uint32_t code = LowBits(e.code, e.length);
        if (Mag(x) < 15 && Mag(y) < 15) {
            out->push_back({code, e.length});
            continue;
        }
        const int signs = (x != 0) + (y != 0);
        if (e.length < signs) return false;  // no Huffman part to split off
        out->push_back({signs == 32 ? 0 : code >> signs, e.length - signs});
        for (int32_t v : {x, y}) {
            if (Mag(v) >= 15) {
                const uint32_t extra = static_cast<uint32_t>(Mag(v) - 15);
                out->push_back({linbits >= 32 ? extra : extra & ((1u << linbits) - 1u), linbits});
            }
            if (v != 0) out->push_back({v < 0 ? 1u : 0u, 1});
        }
    }
    return true;
}

// ---- Running the exports ----

// A stream buffer holding fuzzed bytes, also in the bytes before the byte pointer.
struct Stream {
    std::vector<uint8_t> before;  // the buffer's bytes before the call
    std::vector<uint8_t> head;    // the bytes before the byte pointer
    ExactBuffer buf;
    Stream(size_t size, size_t misalign, const Case& c)
        : before(size), head(misalign), buf(size, misalign) {
        uint32_t s = c.fill * 2654435761u + 1;
        auto next = [&] {
            s = s * 1103515245u + 12345u;
            return c.noisyFill ? static_cast<uint8_t>(s >> 24) : c.fill;
        };
        for (auto& b : head) b = static_cast<uint8_t>(~next());
        for (auto& b : before) b = next();
        if (misalign) std::memcpy(buf.head(), head.data(), misalign);
        if (size) std::memcpy(buf.data(), before.data(), size);
    }
    bool HeadUnchanged() const {
        return head.empty() || std::memcmp(buf.head(), head.data(), head.size()) == 0;
    }
    bool Unchanged() const {
        return HeadUnchanged() &&
               (before.empty() || std::memcmp(buf.data(), before.data(), before.size()) == 0);
    }
};

// Expected image after writing `bits` from bit `offset`, and the end position.
std::vector<uint8_t> Written(std::vector<uint8_t> image, int32_t offset, const Bits& bits,
                             int64_t* end) {
    int64_t pos = offset;
    for (const auto& ch : bits) pos = PutRefBits(image, pos, ch.bits, ch.n);
    *end = pos;
    return image;
}

ZelStatus Encode(const Case& c, const int16_t* src, int32_t srcLen, uint8_t** pp, int32_t* off,
                 const VLCEncodeSpec* spec, bool one) {
    switch (c.coder) {
        case Coder::kPlain:
            return one ? zelsVLCEncodeOne_16s1u(src[0], pp, off, spec)
                       : zelsVLCEncodeBlock_16s1u(src, srcLen, pp, off, spec);
        case Coder::kAac: return zelsVLCEncodeEscBlock_AAC_16s1u(src, srcLen, pp, off, spec);
        default: return zelsVLCEncodeEscBlock_MP3_16s1u(src, srcLen, c.linbits, pp, off, spec);
    }
}

ZelStatus Count(const Case& c, const int16_t* src, int32_t srcLen, int32_t* count,
                const VLCEncodeSpec* spec) {
    switch (c.coder) {
        case Coder::kPlain: return zelsVLCCountBits_16s32s(src, srcLen, count, spec);
        case Coder::kAac: return zelsVLCCountEscBits_AAC_16s32s(src, srcLen, count, spec);
        default: return zelsVLCCountEscBits_MP3_16s32s(src, srcLen, c.linbits, count, spec);
    }
}

// The status a coder call must return before looking at the values (StatusOk: go on).
ZelStatus ArgumentStatus(const Case& c, bool one, bool counter) {
    const bool badOffset = c.bitOffset < 0 || c.bitOffset > 7;
    const bool badLinbits = c.coder == Coder::kMp3 && (c.linbits < 0 || c.linbits > 31);
    if (c.coder == Coder::kPlain) {
        if (!one && c.srcLen < 1) return StatusVLCError;
        if (!counter && badOffset) return StatusVLCError;
        return StatusOk;
    }
    if (!counter && badOffset) return StatusBadBitOffset;
    return badLinbits ? StatusBadArgument : StatusOk;
}

void RunEncoder(const Case& c, const RefSpec& r, const VLCEncodeSpec* spec, bool one) {
    const int32_t n = one ? 1 : c.srcLen;
    Bits bits;
    ZelStatus want = ArgumentStatus(c, one, false);
    if (want == StatusOk) {
        const bool coded = c.coder == Coder::kPlain ? RefPlainBits(r, c.src.data(), n, &bits)
                           : c.coder == Coder::kAac
                               ? RefAacBits(r, c.src.data(), n, &bits)
                               : RefMp3Bits(r, c.src.data(), n, c.linbits, &bits);
        if (!coded) want = StatusVLCError;
    }
    const int32_t offset = want == StatusOk ? c.bitOffset : 0;
    const int64_t total = want == StatusOk ? TotalBits(bits) : 0;
    // The plain coders fill the rest of the aligned word in which the last code began with ones
    // when the code ends inside it.
    const int64_t head = 8 * static_cast<int64_t>(c.misalign & 3);  // bits before p in its word
    int64_t fillTo = 0;
    if (c.coder == Coder::kPlain && want == StatusOk) {
        const int64_t lastStart = head + offset + total - bits.back().n;
        const int64_t lastEnd = lastStart + bits.back().n;
        if (lastEnd / 32 == lastStart / 32 && lastEnd % 32 != 0)
            fillTo = (lastEnd / 32 + 1) * 32 - head;
    }
    const int64_t endBits = fillTo > offset + total ? fillTo : offset + total;
    const size_t size = want == StatusOk && total > 0 ? static_cast<size_t>((endBits + 7) / 8) : 4;
    Stream s(size, c.misalign, c);
    uint8_t* p = s.buf.data();
    int32_t off = c.bitOffset;
    const ZelStatus st = Encode(c, c.src.data(), n, &p, &off, spec, one);
    FUZZ_CHECK(st == want);
    if (st != StatusOk || total == 0) {
        FUZZ_CHECK(s.Unchanged() && p == s.buf.data() && off == c.bitOffset);
        return;
    }
    int64_t end = 0;
    std::vector<uint8_t> image = Written(s.before, offset, bits, &end);
    if (fillTo > end) {
        for (int64_t b = end; b < fillTo; ++b) PutRefBit(image, b, 1);
    }
    FUZZ_CHECK(s.HeadUnchanged());
    FUZZ_CHECK(std::memcmp(s.buf.data(), image.data(), size) == 0);
    FUZZ_CHECK(p == s.buf.data() + end / 8 && off == end % 8);
}

void RunCounter(const Case& c, const RefSpec& r, const VLCEncodeSpec* spec) {
    const int32_t n = c.srcLen;
    Bits bits;
    ZelStatus want = ArgumentStatus(c, false, true);
    if (want == StatusOk) {
        const int32_t used = n > 0 ? n : 0;
        const bool coded = c.coder == Coder::kPlain ? RefPlainBits(r, c.src.data(), used, &bits)
                           : c.coder == Coder::kAac
                               ? RefAacBits(r, c.src.data(), used, &bits)
                               : RefMp3Bits(r, c.src.data(), used, c.linbits, &bits);
        if (!coded) want = StatusVLCError;
    }
    constexpr int32_t kUnset = -777;
    int32_t count = kUnset;
    FUZZ_CHECK(Count(c, c.src.data(), n, &count, spec) == want);
    FUZZ_CHECK(count == (want == StatusOk ? TotalBits(bits) : kUnset));
}

// Init and InitAlloc agree: the record (allocated flag aside), the length array and the codes of
// every value a record names.
void CompareBuilds(const RefSpec& r, const void* initMem, const void* allocMem) {
    const auto* a = static_cast<const zel::VLCEncodeRecord*>(zel::AlignUp64(initMem));
    const auto* b = static_cast<const zel::VLCEncodeRecord*>(zel::AlignUp64(allocMem));
    FUZZ_CHECK(a->k == r.k && a->range == r.range &&
               a->negMinValue == static_cast<int32_t>(-static_cast<uint32_t>(r.minValue)));
    FUZZ_CHECK(a->allocated == 0 && b->allocated == 1);
    FUZZ_CHECK(a->lengthOffset == b->lengthOffset && a->negMinValue == b->negMinValue &&
               a->k == b->k && a->tag == b->tag && a->range == b->range);
    const auto* la =
        reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(a) + a->lengthOffset);
    const auto* lb =
        reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(b) + b->lengthOffset);
    FUZZ_CHECK(std::memcmp(la, lb, sizeof(uint32_t) << r.k) == 0);
    for (const auto& [value, e] : r.first) {
        const size_t at = static_cast<size_t>(value - r.minValue);
        FUZZ_CHECK(la[at] == static_cast<uint32_t>(e.length));
        FUZZ_CHECK(la[(size_t{1} << r.k) + at] == lb[(size_t{1} << r.k) + at]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const VariantScope variant(PickVariant(in, {"zelsVLCEncodeGetSize_32s", "zelsVLCEncodeInit_32s",
        "zelsVLCEncodeInitAlloc_32s", "zelsVLCEncodeFree_32s", "zelsVLCEncodeOne_16s1u",
        "zelsVLCEncodeBlock_16s1u", "zelsVLCEncodeEscBlock_AAC_16s1u", "zelsVLCEncodeEscBlock_MP3_16s1u",
        "zelsVLCCountBits_16s32s", "zelsVLCCountEscBits_AAC_16s32s",
        "zelsVLCCountEscBits_MP3_16s32s"}).variant);
    const Case c = ReadCase(in);
    const RefSpec r = RefEncodeSpec(c.table);
    const auto n = static_cast<int32_t>(c.table.size());

    constexpr int32_t kUnset = -12345;
    int32_t reported = kUnset;
    const ZelStatus sized = zelsVLCEncodeGetSize_32s(c.table.data(), n, &reported);
    FUZZ_CHECK(sized == (r.ok ? StatusOk : StatusVLCError));
    FUZZ_CHECK(reported == (r.ok ? r.size : kUnset));
    if (!r.ok) {
        ExactBuffer mem(256, c.memOffset);
        FUZZ_CHECK(zelsVLCEncodeInit_32s(c.table.data(), n, mem.as<VLCEncodeSpec>()) ==
                       StatusVLCError &&
                   mem.Untouched());
        VLCEncodeSpec* spec = nullptr;
        FUZZ_CHECK(zelsVLCEncodeInitAlloc_32s(c.table.data(), n, &spec) == StatusVLCError &&
                   spec == nullptr);
        return 0;
    }
    if (r.size > (1 << 20)) return 0;
    ExactBuffer mem(static_cast<size_t>(r.size), c.memOffset);
    FUZZ_CHECK(zelsVLCEncodeInit_32s(c.table.data(), n, mem.as<VLCEncodeSpec>()) == StatusOk &&
               mem.HeadUntouched());
    VLCEncodeSpec* alloc = nullptr;
    FUZZ_CHECK(zelsVLCEncodeInitAlloc_32s(c.table.data(), n, &alloc) == StatusOk && alloc);
    CompareBuilds(r, mem.data(), alloc);

    const VLCEncodeSpec* specs[2] = {mem.as<VLCEncodeSpec>(), alloc};
    for (const VLCEncodeSpec* spec : specs) {
        if (c.coder == Coder::kPlain) RunEncoder(c, r, spec, true);
        RunEncoder(c, r, spec, false);
        RunCounter(c, r, spec);
    }
    zelsVLCEncodeFree_32s(mem.as<VLCEncodeSpec>());  // freed: refused, nothing written
    uint8_t byte = 0x3C;
    uint8_t* p = &byte;
    int32_t off = 0;
    const ZelStatus freed = c.coder == Coder::kPlain ? StatusVLCError : StatusTagMismatch;
    const int16_t pair[2] = {0, 0};
    FUZZ_CHECK(Encode(c, pair, 2, &p, &off, mem.as<VLCEncodeSpec>(), false) == freed);
    FUZZ_CHECK(byte == 0x3C && p == &byte && off == 0);
    zelsVLCEncodeFree_32s(alloc);
    return 0;
}
