// VLC decode specifications and the plain and tuple decoders.
//
// Each input makes a code table (prefix-free with fuzzed codes, a large one-length table, or raw
// records), sub-table counts and a stream. GetSize must give the size rule's answer, Init into
// exactly that many bytes at a fuzzed distance from a 64-byte boundary must build what InitAlloc
// builds, and every decoder, from every bit offset, must match a linear-match decoder in values,
// status and cursor while reading only the bytes that hold the bits it may look at.
// fuzz-runs: 5000
#include <vector>

#include "tests/fuzz/vlc_tables.h"
#include "vlc/vlc_decode_spec.h"

using namespace zelfuzz;

namespace {

constexpr int32_t kSizeUnset = -12345;
constexpr int32_t kMaxBuildBytes = 1 << 20;

struct Case {
    bool tuple = false;
    int32_t tupleSize = 0, elementBits = 0;
    std::vector<VLCCodeEntry> table;
    bool prefixFree = false;
    std::vector<int32_t> counts;
    int32_t dstLen = 0;
    int32_t badOffset = 8;
    size_t memOffset = 0;
    std::vector<uint8_t> stream;
    bool symbolStream = false;  // the stream bytes choose codes of the table instead
};

// A stream of the table's codes from bit `offset` on, one code per byte of c.stream (its index
// modulo the table size); tuple codes get sign bits from the byte's bits. The bits before the
// offset and a tail of four bytes come from the bytes themselves.
std::vector<uint8_t> SymbolStream(const Case& c, int32_t offset) {
    std::vector<uint8_t> out(c.stream.size() * 9 + 8, 0);
    int64_t pos = PutRefBits(out, 0, c.stream.empty() ? 0u : c.stream[0], offset);
    const int32_t fieldBits = c.tuple ? c.tupleSize * c.elementBits : 0;
    for (uint8_t byte : c.stream) {
        const VLCCodeEntry& e = c.table[byte % c.table.size()];
        if (e.length < 1 || e.length > 32) continue;
        pos = PutRefBits(out, pos, CodeBits(e), e.length);
        if (!c.tuple || fieldBits > 32 || c.tupleSize > 8) continue;
        const uint32_t payload = static_cast<uint32_t>(e.value) & Mask(fieldBits);
        for (int32_t j = 0; j < c.tupleSize; ++j) {
            if ((payload >> (fieldBits - c.elementBits * (j + 1))) & Mask(c.elementBits))
                pos = PutRefBits(out, pos, (byte >> j) & 1u, 1);
        }
    }
    for (size_t i = 0; i < 4 && i < c.stream.size(); ++i) pos = PutRefBits(out, pos, c.stream[i], 8);
    out.resize(static_cast<size_t>((pos + 7) / 8));
    return out;
}

int32_t SubTableCount(FuzzedDataProvider& in) { return SmallOrWild(in, 1, 12); }

Case ReadCase(FuzzedDataProvider& in) {
    Case c;
    c.tuple = in.ConsumeBool();
    if (c.tuple) {
        c.tupleSize = SmallOrWild(in, 1, 4);
        c.elementBits = SmallOrWild(in, 1, 6);
    }
    // Shapes: raw records, a large table (rare: its count costs the builder n^2/2 comparisons),
    // prefix-free fuzzed codes.
    const int shape = in.ConsumeIntegralInRange<int>(0, 31) == 0  ? 1
                      : in.ConsumeIntegralInRange<int>(0, 3) == 0 ? 0
                                                                  : 2;
    const int maxLen = in.ConsumeIntegralInRange<int>(1, 32);
    const int valueKind = in.ConsumeIntegralInRange<int>(0, 3);
    auto value = [&](int32_t i) -> int32_t {
        switch (valueKind) {
            case 0: return i - 8;
            case 1: return in.ConsumeIntegralInRange<int32_t>(-40000, 40000);
            case 2: return in.ConsumeIntegral<int32_t>();
            default: return in.ConsumeIntegralInRange<int32_t>(-300, 300);
        }
    };
    if (shape == 0) {  // raw records: any length, duplicates and prefixes allowed
        const int n = in.ConsumeIntegralInRange<int>(0, 40);
        for (int i = 0; i < n; ++i) {
            VLCCodeEntry e;
            e.length = SmallOrWild(in, 1, 12);
            e.code = in.ConsumeIntegral<int32_t>();
            e.value = value(i);
            c.table.push_back(e);
        }
    } else if (shape == 1) {  // 1024 or more records: the builders' other counting path
        const int L = in.ConsumeIntegralInRange<int>(11, 14);
        const int n = in.ConsumeIntegralInRange<int>(1000, 1060);
        const uint32_t mult = in.ConsumeIntegral<uint32_t>(),
                       offset = in.ConsumeIntegral<uint32_t>();
        c.table = FlatTable(n, L, mult, offset,
                            [&](int32_t i) { return valueKind == 2 ? i * 977 : i - 500; });
        c.prefixFree = true;
    } else {
        c.table = PrefixFreeTable(in, in.ConsumeIntegralInRange<int>(1, 48), maxLen, value);
        c.prefixFree = true;
    }
    const int nCounts = in.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < nCounts; ++i) c.counts.push_back(SubTableCount(in));
    // Usually reach any maxLen: with small sub-tables, or with one count that is cut.
    const int tail = in.ConsumeIntegralInRange<int>(0, 3);
    if (tail == 1) c.counts.push_back(32);
    if (tail >= 2) c.counts.insert(c.counts.end(), {8, 8, 8, 8});
    c.dstLen = SmallOrWild(in, -2, 40);
    if (c.dstLen > 400 || c.dstLen < -400) c.dstLen = c.dstLen % 400;
    c.badOffset = in.PickValueInArray({-1, 8, 9, INT32_MIN, INT32_MAX});
    c.memOffset = in.ConsumeIntegralInRange<size_t>(0, 63);
    c.symbolStream = in.ConsumeBool();
    c.stream = in.ConsumeRemainingBytes<uint8_t>();
    if (c.stream.size() > 512) c.stream.resize(512);
    return c;
}

// What a decoder call must give: status, values written, end position and the furthest bit.
struct Expect {
    ZelStatus status = StatusOk;
    std::vector<int16_t> out;
    int64_t end = 0;
};

// Plain values: `count` codes from bit `start` (count below 1: nothing).
Expect RefPlain(const LinearMatch& m, RefBits& bits, int64_t start, int32_t count, int maxLen) {
    Expect e;
    int64_t pos = start;
    for (int32_t i = 0; i < count; ++i) {
        bits.Look(pos, maxLen);
        const VLCCodeEntry* code = m.At(bits, pos);
        if (!code) {
            e.status = StatusVLCError;
            e.end = start;
            return e;
        }
        e.out.push_back(static_cast<int16_t>(static_cast<uint16_t>(code->value)));
        pos += code->length;
    }
    e.end = pos;
    return e;
}

// Tuples: the magnitudes from the value's fields, a sign bit after each nonzero one.
Expect RefTuples(const LinearMatch& m, RefBits& bits, int64_t start, int32_t tuples, int maxLen,
                 int32_t size, int32_t elemBits) {
    Expect e;
    const int32_t fieldBits = size * elemBits;
    int64_t pos = start;
    for (int32_t t = 0; t < tuples; ++t) {
        bits.Look(pos, maxLen + size);
        const VLCCodeEntry* code = m.At(bits, pos);
        if (!code) {
            e.status = StatusVLCError;
            e.end = start;
            return e;
        }
        pos += code->length;
        const uint32_t payload = static_cast<uint32_t>(code->value) & Mask(fieldBits);
        for (int32_t j = 0; j < size; ++j) {
            const uint32_t mag = (payload >> (fieldBits - elemBits * (j + 1))) & Mask(elemBits);
            const bool negative = mag != 0 && bits.Bit(pos++) != 0;
            e.out.push_back(static_cast<int16_t>(static_cast<uint16_t>(negative ? 0u - mag : mag)));
        }
    }
    e.end = pos;
    return e;
}

enum class Decoder { kOne, kBlock, kTupleOne, kTupleBlock };

ZelStatus Call(Decoder d, uint8_t** pp, int32_t* off, int16_t* dst, int32_t dstLen,
               const void* spec) {
    switch (d) {
        case Decoder::kOne:
            return zelsVLCDecodeOne_1u16s(pp, off, dst, static_cast<const VLCDecodeSpec*>(spec));
        case Decoder::kBlock:
            return zelsVLCDecodeBlock_1u16s(pp, off, dst, dstLen,
                                            static_cast<const VLCDecodeSpec*>(spec));
        case Decoder::kTupleOne:
            return zelsVLCDecodeUTupleOne_1u16s(pp, off, dst,
                                                static_cast<const VLCDecodeUTupleSpec*>(spec));
        default:
            return zelsVLCDecodeUTupleBlock_1u16s(pp, off, dst, dstLen,
                                                  static_cast<const VLCDecodeUTupleSpec*>(spec));
    }
}

// Runs one decoder from one bit offset against the reference. `checked`: the table is
// prefix-free, so values (when exact), status and cursor are compared; otherwise only memory
// safety and the stream's integrity are.
void RunDecoder(const Case& c, const RefLayout& lay, const LinearMatch& m, const void* spec,
                Decoder d, int32_t offset, bool checked) {
    const bool tuple = d == Decoder::kTupleOne || d == Decoder::kTupleBlock;
    const bool one = d == Decoder::kOne || d == Decoder::kTupleOne;
    const int32_t outLen = one ? (tuple ? c.tupleSize : 1) : (c.dstLen > 0 ? c.dstLen : 0);
    const int32_t count = one ? 1 : (tuple ? c.dstLen / c.tupleSize : c.dstLen);
    const std::vector<uint8_t> data = c.symbolStream ? SymbolStream(c, offset) : c.stream;
    RefBits bits(data);
    Expect e;
    if (checked) {
        e = tuple ? RefTuples(m, bits, offset, count, lay.maxLen, c.tupleSize, c.elementBits)
                  : RefPlain(m, bits, offset, count, lay.maxLen);
    } else if (count > 0) {  // any table: at most a window per code
        const int64_t window = lay.maxLen + (tuple ? c.tupleSize : 0);
        bits.Look(offset, window * (int64_t{count} + 1));
    }
    const std::vector<uint8_t> window = bits.Window();
    ExactBuffer stream(window.size());
    if (!window.empty()) std::memcpy(stream.data(), window.data(), window.size());
    ExactBuffer out(2 * static_cast<size_t>(outLen));
    uint8_t* p = stream.data();
    int32_t off = offset;
    const ZelStatus st = Call(d, &p, &off, out.as<int16_t>(), c.dstLen, spec);
    FUZZ_CHECK(window.empty() || std::memcmp(stream.data(), window.data(), window.size()) == 0);
    if (!checked) {
        if (st != StatusOk) FUZZ_CHECK(p == stream.data() && off == offset);
        return;
    }
    FUZZ_CHECK(st == e.status);
    FUZZ_CHECK(p == stream.data() + e.end / 8 && off == e.end % 8);
    const int16_t* o = out.as<int16_t>();
    for (size_t i = 0; i < e.out.size(); ++i) {
        if (lay.exactValues) FUZZ_CHECK(o[i] == e.out[i]);
    }
    for (size_t i = 2 * e.out.size(); i < out.size(); ++i) FUZZ_CHECK(out.data()[i] == kCanary);
}

// Status, cursor and output of a call that must be refused before any work.
void ExpectRefused(Decoder d, const void* spec, int32_t offset, int32_t dstLen, ZelStatus want) {
    uint8_t byte = 0x5A;
    uint8_t* p = &byte;
    int32_t off = offset;
    int16_t dst[64];
    std::memset(dst, kCanary, sizeof dst);
    FUZZ_CHECK(Call(d, &p, &off, dst, dstLen, spec) == want);
    FUZZ_CHECK(p == &byte && off == offset);
    for (size_t i = 0; i < sizeof dst; ++i)
        FUZZ_CHECK(reinterpret_cast<uint8_t*>(dst)[i] == kCanary);
}

// Never null, also for an empty table or count list: the null checks are not what is fuzzed.
const VLCCodeEntry* Table(const Case& c) {
    static const VLCCodeEntry none{};
    return c.table.empty() ? &none : c.table.data();
}
const int32_t* Counts(const Case& c) {
    static const int32_t none = 0;
    return c.counts.empty() ? &none : c.counts.data();
}

ZelStatus GetSize(const Case& c, int32_t* size) {
    const int32_t n = static_cast<int32_t>(c.table.size());
    return c.tuple
               ? zelsVLCDecodeUTupleGetSize_32s(Table(c), n, Counts(c), (int32_t)c.counts.size(),
                                                c.tupleSize, c.elementBits, size)
               : zelsVLCDecodeGetSize_32s(Table(c), n, Counts(c), (int32_t)c.counts.size(), size);
}
ZelStatus Init(const Case& c, void* mem) {
    const int32_t n = static_cast<int32_t>(c.table.size());
    return c.tuple ? zelsVLCDecodeUTupleInit_32s(Table(c), n, Counts(c), (int32_t)c.counts.size(),
                                                 c.tupleSize, c.elementBits,
                                                 static_cast<VLCDecodeUTupleSpec*>(mem))
                   : zelsVLCDecodeInit_32s(Table(c), n, Counts(c), (int32_t)c.counts.size(),
                                           static_cast<VLCDecodeSpec*>(mem));
}
ZelStatus InitAlloc(const Case& c, void** spec) {
    const int32_t n = static_cast<int32_t>(c.table.size());
    if (c.tuple) {
        return zelsVLCDecodeUTupleInitAlloc_32s(Table(c), n, Counts(c), (int32_t)c.counts.size(),
                                                c.tupleSize, c.elementBits,
                                                reinterpret_cast<VLCDecodeUTupleSpec**>(spec));
    }
    return zelsVLCDecodeInitAlloc_32s(Table(c), n, Counts(c), (int32_t)c.counts.size(),
                                      reinterpret_cast<VLCDecodeSpec**>(spec));
}
void Free(const Case& c, void* spec) {
    if (c.tuple)
        zelsVLCDecodeUTupleFree_32s(static_cast<VLCDecodeUTupleSpec*>(spec));
    else
        zelsVLCDecodeFree_32s(static_cast<VLCDecodeSpec*>(spec));
}

// Init and InitAlloc records agree byte for byte, the allocated flag aside.
void CompareBuilds(const RefLayout& lay, const void* initMem, const void* allocMem, bool tuple) {
    const auto* a = reinterpret_cast<const uint8_t*>(zel::VLCRecordAt(initMem));
    const auto* b = reinterpret_cast<const uint8_t*>(zel::VLCRecordAt(allocMem));
    const auto* rec = reinterpret_cast<const zel::VLCDecodeRecord*>(a);
    FUZZ_CHECK(rec->maxLen == lay.maxLen && rec->entryBits == lay.entryBits &&
               rec->lenBits == lay.lenBits);
    FUZZ_CHECK(rec->allocated == 0 &&
               reinterpret_cast<const zel::VLCDecodeRecord*>(b)->allocated == 1);
    const size_t recordBytes =
        tuple ? sizeof(zel::VLCDecodeTupleRecord) : sizeof(zel::VLCDecodeRecord);
    FUZZ_CHECK(std::memcmp(a, b, 4) == 0 && std::memcmp(a + 8, b + 8, recordBytes - 8) == 0);
    const size_t tableBytes = static_cast<size_t>(lay.entries) * lay.entryBits / 8;
    FUZZ_CHECK(std::memcmp(a + 64, b + 64, tableBytes) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const VariantScope variant(PickVariant(in, {"zelsVLCDecodeGetSize_32s", "zelsVLCDecodeInit_32s",
        "zelsVLCDecodeInitAlloc_32s", "zelsVLCDecodeFree_32s", "zelsVLCDecodeOne_1u16s",
        "zelsVLCDecodeBlock_1u16s", "zelsVLCDecodeUTupleGetSize_32s", "zelsVLCDecodeUTupleInit_32s",
        "zelsVLCDecodeUTupleInitAlloc_32s", "zelsVLCDecodeUTupleFree_32s", "zelsVLCDecodeUTupleOne_1u16s",
        "zelsVLCDecodeUTupleBlock_1u16s"}).variant);
    const Case c = ReadCase(in);
    const RefLayout lay = RefDecodeLayout(c.table, c.counts, c.tuple, c.tupleSize, c.elementBits);

    int32_t reported = kSizeUnset;
    FUZZ_CHECK(GetSize(c, &reported) == lay.status);
    FUZZ_CHECK(reported == (lay.status == StatusOk ? lay.size : kSizeUnset));
    if (lay.status != StatusOk) {  // refused: nothing written, nothing allocated
        ExactBuffer mem(256, c.memOffset);
        FUZZ_CHECK(Init(c, mem.data()) == lay.status && mem.Untouched());
        void* spec = &reported;
        FUZZ_CHECK(InitAlloc(c, &spec) == lay.status && spec == &reported);
        return 0;
    }
    if (lay.size > kMaxBuildBytes) return 0;

    ExactBuffer mem(static_cast<size_t>(lay.size), c.memOffset);
    const ZelStatus built = Init(c, mem.data());
    void* alloc = nullptr;
    const ZelStatus allocated = InitAlloc(c, &alloc);
    FUZZ_CHECK(built == allocated && mem.HeadUntouched());
    if (c.prefixFree) FUZZ_CHECK(built == StatusOk);
    if (built != StatusOk) {  // a conflict met during the build: the block is stored to be freed
        FUZZ_CHECK(built == StatusBadCodeTable && alloc != nullptr);
        Free(c, alloc);
        return 0;
    }
    CompareBuilds(lay, mem.data(), alloc, c.tuple);

    const LinearMatch match(c.table);
    for (int32_t offset = 0; offset < 8; ++offset) {
        const void* spec = offset & 1 ? alloc : mem.data();
        if (c.tuple) {
            RunDecoder(c, lay, match, spec, Decoder::kTupleOne, offset, c.prefixFree);
            RunDecoder(c, lay, match, spec, Decoder::kTupleBlock, offset, c.prefixFree);
        } else {
            RunDecoder(c, lay, match, spec, Decoder::kOne, offset, c.prefixFree);
            RunDecoder(c, lay, match, spec, Decoder::kBlock, offset, c.prefixFree);
        }
    }
    const Decoder block = c.tuple ? Decoder::kTupleBlock : Decoder::kBlock;
    ExpectRefused(block, alloc, c.badOffset, c.dstLen, StatusVLCError);
    if (!c.tuple) ExpectRefused(Decoder::kTupleBlock, alloc, 0, 8, StatusVLCError);
    Free(c, mem.data());
    ExpectRefused(block, mem.data(), 0, c.dstLen, StatusVLCError);
    Free(c, alloc);
    return 0;
}
