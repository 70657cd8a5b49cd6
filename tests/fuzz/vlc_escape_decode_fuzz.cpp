// The AAC and Layer III escape-form pair decoders, with signed and unsigned pair tables.
//
// Each input makes a pair alphabet with prefix-free Huffman parts, builds the codec's signed or
// unsigned table from it, and decodes a fuzzed stream from every bit offset. A reference decoder
// that follows the stream order bit by bit gives the values, status and cursor, and the furthest
// bit the decoder may look at: the stream buffer ends at the byte holding that bit. linbits is
// fuzzed beyond 0..31; raw tables check memory safety only.
// fuzz-runs: 100000
#include <vector>

#include "tests/fuzz/vlc_tables.h"

using namespace zelfuzz;

namespace {

// ReadCase casts a fuzzed integer from 0 to 3 to this type, so the values must stay consecutive
// from zero. Call handles kMp3Unsigned in its default branch, so a new form needs its own case
// there.
enum class Form { kAacSigned, kAacUnsigned, kMp3Signed, kMp3Unsigned };

bool IsAac(Form f) {
    return f == Form::kAacSigned || f == Form::kAacUnsigned;
}
bool IsUnsigned(Form f) {
    return f == Form::kAacUnsigned || f == Form::kMp3Unsigned;
}

struct Case {
    Form form = Form::kAacSigned;
    bool raw = false;
    // Width of one magnitude field in an unsigned pair value; the signed forms do not use it.
    int32_t elementBits = 5;
    int32_t linbits = 0;
    std::vector<VLCCodeEntry> table;
    std::vector<int32_t> counts;
    int32_t dstLen = 0;
    int32_t badOffset = 8;
    std::vector<uint8_t> stream;
};

// The signed table's value of a pair: x * 256 + y + 128.
int32_t SignedPairValue(int32_t x, int32_t y) {
    // Magnitudes of at most 16 keep y + 128 between 112 and 144, inside the low byte, so RefPairs
    // can split the value again. For x = -3 and y = 5 the value is -635: -635 >> 8 gives -3, and
    // (-635 & 255) - 128 = 133 - 128 gives 5.
    return x * 256 + y + 128;
}

// A pair alphabet of magnitudes with prefix-free Huffman parts, turned into the form's table:
// signed tables append the sign bits of the nonzero elements to each Huffman part.
std::vector<VLCCodeEntry> PairTable(FuzzedDataProvider& in, Form form, int32_t elementBits) {
    // The largest magnitude doubles as the escape mark: AacFinish looks for 16, the Layer III
    // branches of Pair look for 15.
    const int32_t top = IsAac(form) ? 16 : 15;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // The lambda runs once per kept code, in order, so pairs[i] belongs to huff[i]; the 0 it
    // returns is not used. Lengths stop at 30 so that two sign bits still fit in a 32-bit code.
    std::vector<VLCCodeEntry> huff =
        PrefixFreeTable(in, in.ConsumeIntegralInRange<int>(1, 40),
                        in.ConsumeIntegralInRange<int>(1, 30), [&](int32_t) {
                            int32_t a = in.ConsumeIntegralInRange<int32_t>(0, top);
                            int32_t b = in.ConsumeIntegralInRange<int32_t>(0, top);
                            if (in.ConsumeIntegralInRange<int>(0, 3) == 0)
                                a = top;  // escapes often
                            pairs.push_back({a, b});
                            return 0;
                        });
    std::vector<VLCCodeEntry> t;
    for (size_t i = 0; i < huff.size(); ++i) {
        const auto [a, b] = pairs[i];
        const uint32_t h = CodeBits(huff[i]);
        if (IsUnsigned(form)) {
            // With elementBits 5, the pair (16, 3) becomes 16 * 32 + 3 = 515. The signs stay out
            // of the code here and are read from the stream after it.
            t.push_back({(a << elementBits) | b, static_cast<int32_t>(h), huff[i].length});
            continue;
        }
        const int signs = (a != 0) + (b != 0);
        // One entry per sign combination, with the sign of x as the earlier bit. For code 101 and
        // the pair (2, 3), s = 2 gives code 10110 of length 5 for (-2, 3). Entries sharing a
        // Huffman part get equally many sign bits, so the table stays prefix-free.
        for (uint32_t s = 0; s < (1u << signs); ++s) {
            // The test of a comes first because two zeros give signs = 0, and the shift count
            // would then be -1.
            const bool negX = a != 0 && ((s >> (signs - 1)) & 1u);
            const bool negY = b != 0 && (s & 1u);
            t.push_back({SignedPairValue(negX ? -a : a, negY ? -b : b),
                         static_cast<int32_t>((h << signs) | s), huff[i].length + signs});
        }
    }
    return t;
}

Case ReadCase(FuzzedDataProvider& in) {
    Case c;
    c.form = static_cast<Form>(in.ConsumeIntegralInRange<int>(0, 3));
    c.raw = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    // The lower bound makes room for the escape mark: 16 needs five bits, 15 needs four. With a
    // narrower field, b would spill into the bits of a.
    c.elementBits = in.ConsumeIntegralInRange<int32_t>(IsAac(c.form) ? 5 : 4, 8);
    c.linbits = SmallOrWild(in, 0, 13);
    if (c.raw) {
        if (in.ConsumeBool()) c.elementBits = in.ConsumeIntegralInRange<int32_t>(1, 12);
        const int n = in.ConsumeIntegralInRange<int>(1, 40);
        for (int i = 0; i < n; ++i) {
            VLCCodeEntry e;
            e.length = in.ConsumeIntegralInRange<int32_t>(1, 30);
            e.code = in.ConsumeIntegral<int32_t>();
            e.value = in.ConsumeBool() ? in.ConsumeIntegral<int32_t>()
                                       : in.ConsumeIntegralInRange<int32_t>(-5000, 5000);
            c.table.push_back(e);
        }
    } else {
        c.table = PairTable(in, c.form, c.elementBits);
    }
    const int nCounts = in.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < nCounts; ++i) c.counts.push_back(in.ConsumeIntegralInRange<int32_t>(1, 12));
    c.counts.insert(c.counts.end(), {8, 8, 8, 8});  // reach any maxLen with small sub-tables
    // The remainder keeps its sign, so negative lengths survive while the size of the output
    // buffer stays bounded.
    c.dstLen = SmallOrWild(in, -1, 40) % 400;
    c.badOffset = in.PickValueInArray({-1, 8, INT32_MIN});
    // This uses up the rest of the input, so other choices must be drawn before it.
    c.stream = in.ConsumeRemainingBytes<uint8_t>();
    if (c.stream.size() > 512) c.stream.resize(512);
    return c;
}

struct Expect {
    ZelStatus status = StatusOk;
    std::vector<int16_t> out;
    // Counted in bits from the first byte of the stream, not from the start offset; after an error
    // it equals the start offset.
    int64_t end = 0;
};

// Large linbits can exceed 16 bits, and the expected sample is then the low half: with linbits 16
// and 65535 read, 15 + 65535 = 65550 is stored as 14.
int16_t Low16(uint32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}
uint32_t Signed(uint32_t m, bool negative) {
    return negative ? 0u - m : m;
}

// Reference pair decoding, following the stream order of each codec bit by bit.
class RefPairs {
public:
    // match_ keeps pointers into c.table, so the case must outlive this object and its table must
    // not change meanwhile.
    RefPairs(const Case& c, RefBits& bits, int maxLen)
        : c_(c), bits_(bits), match_(c.table), maxLen_(maxLen) {}

    Expect Decode(int64_t start, int32_t pairs) {
        Expect e;
        pos_ = start;
        for (int32_t i = 0; i < pairs; ++i) {
            if (!Pair(e.out)) {
                e.status = StatusVLCError;
                // An error puts the cursor back to the start even when earlier pairs decoded, but
                // their samples stay in out and are still compared.
                e.end = start;
                return e;
            }
        }
        e.end = pos_;
        return e;
    }

private:
    uint32_t Read(int n) {
        // Looked-at bits determine the window that RunDecoder copies for the decoder. Reading
        // without this mark could make the buffer too short for a correct decoder.
        bits_.Look(pos_, n);
        const uint32_t v = bits_.Get(pos_, n);
        pos_ += n;
        return v;
    }
    uint32_t SignAfter(uint32_t m) { return m == 0 ? 0 : Signed(m, Read(1) != 0); }

    // n ones (n <= 8), a zero and an (n + 4)-bit word: 2^(n+4) + word.
    bool AacEscape(uint32_t* pMagnitude) {
        // Nine bits are marked whatever the prefix length, because a decoder may fetch them
        // together to find the zero.
        bits_.Look(pos_, 9);
        int n = 0;
        while (n < 9 && bits_.Bit(pos_ + n)) ++n;
        if (n > 8) return false;
        // Steps over the ones and the zero. The prefix 110 gives n = 2 and a six-bit word, so a
        // word of 5 yields 64 + 5 = 69. Results run from 16 (n = 0, word 0) to 8191 (n = 8, word
        // 4095).
        pos_ += n + 1;
        *pMagnitude = (1u << (n + 4)) + Read(n + 4);
        return true;
    }
    // Both signs have been consumed by now, so x and y arrive signed. A mark of 16 or -16 passes
    // its sign to the escape magnitude that replaces it.
    bool AacFinish(uint32_t x, uint32_t y, std::vector<int16_t>& out) {
        uint32_t m;
        const int32_t sx = static_cast<int32_t>(x), sy = static_cast<int32_t>(y);
        if (sx == 16 || sx == -16) {
            if (!AacEscape(&m)) return false;
            x = Signed(m, sx < 0);
        }
        // x is stored before the escape of y is examined. If that escape fails, x remains in out,
        // and RunDecoder expects the decoder to have written it too.
        out.push_back(Low16(x));
        if (sy == 16 || sy == -16) {
            if (!AacEscape(&m)) return false;
            y = Signed(m, sy < 0);
        }
        out.push_back(Low16(y));
        return true;
    }
    // linbits bits added to 15, then the sign bit.
    uint32_t Mp3Escaped() {
        // A separate statement guarantees that linbits are read before the sign. RunDecoder has
        // already ruled out values outside 0..31 for the Layer III forms.
        const uint32_t extra = Read(c_.linbits);
        return Signed(15u + extra, Read(1) != 0);
    }

    bool Pair(std::vector<int16_t>& out) {
        // The full window is marked even when a shorter code matches, since a decoder may load
        // maxLen_ bits before it knows the length.
        bits_.Look(pos_, maxLen_);
        const VLCCodeEntry* code = match_.At(bits_, pos_);
        if (!code) return false;
        if (IsUnsigned(c_.form)) {
            pos_ += code->length;
            const uint32_t v = static_cast<uint32_t>(code->value) & Mask(2 * c_.elementBits);
            const uint32_t a = v >> c_.elementBits, b = v & Mask(c_.elementBits);
            if (IsAac(c_.form)) {
                // Separate statements fix the reading order: both signs, then the escapes. Layer
                // III below differs, finishing x with its linbits and sign before starting on y.
                const uint32_t x = SignAfter(a);
                const uint32_t y = SignAfter(b);
                return AacFinish(x, y, out);
            }
            const uint32_t x = a == 15 ? Mp3Escaped() : SignAfter(a);
            const uint32_t y = b == 15 ? Mp3Escaped() : SignAfter(b);
            out.push_back(Low16(x));
            out.push_back(Low16(y));
            return true;
        }
        const int32_t x = code->value >> 8, y = (code->value & 255) - 128;
        if (IsAac(c_.form)) {
            pos_ += code->length;
            return AacFinish(static_cast<uint32_t>(x), static_cast<uint32_t>(y), out);
        }
        const bool xEsc = x == 15 || x == -15, yEsc = y == 15 || y == -15;
        if (!xEsc && !yEsc) {
            pos_ += code->length;
            out.push_back(Low16(static_cast<uint32_t>(x)));
            out.push_back(Low16(static_cast<uint32_t>(y)));
            return true;
        }
        // Huffman part, then per element: linbits when escaped, the sign when nonzero.
        pos_ += code->length - (x != 0) - (y != 0);
        // The table matched the bits after the Huffman part as signs, but with an escape they may
        // be linbits, so the signs in x and y mean nothing here and only magnitudes are used. For
        // (-15, 2) with length 7, the cursor moved 5 bits; linbits and the sign of x follow, then
        // the sign of y.
        const uint32_t rx = xEsc ? Mp3Escaped() : SignAfter(static_cast<uint32_t>(x < 0 ? -x : x));
        const uint32_t ry = yEsc ? Mp3Escaped() : SignAfter(static_cast<uint32_t>(y < 0 ? -y : y));
        out.push_back(Low16(rx));
        out.push_back(Low16(ry));
        return true;
    }

    const Case& c_;
    RefBits& bits_;
    LinearMatch match_;
    int maxLen_;
    int64_t pos_ = 0;
};

ZelStatus Call(const Case& c, uint8_t** pp, int32_t* off, int16_t* dst, int32_t dstLen,
               const void* spec) {
    switch (c.form) {
        case Form::kAacSigned:
            return zelsVLCDecodeEscBlock_AAC_1u16s(pp, off, dst, dstLen,
                                                   static_cast<const VLCDecodeSpec*>(spec));
        case Form::kAacUnsigned:
            return zelsVLCDecodeUTupleEscBlock_AAC_1u16s(
                pp, off, dst, dstLen, static_cast<const VLCDecodeUTupleSpec*>(spec));
        case Form::kMp3Signed:
            return zelsVLCDecodeEscBlock_MP3_1u16s(pp, off, c.linbits, dst, dstLen,
                                                   static_cast<const VLCDecodeSpec*>(spec));
        default:
            return zelsVLCDecodeUTupleEscBlock_MP3_1u16s(
                pp, off, c.linbits, dst, dstLen, static_cast<const VLCDecodeUTupleSpec*>(spec));
    }
}

void RunDecoder(const Case& c, const void* spec, int maxLen, int32_t offset) {
    // An odd length leaves its last sample unwritten: 7 gives 3 pairs, and the canary check below
    // covers the seventh.
    const int32_t pairs = c.dstLen < 2 ? 0 : c.dstLen / 2;
    const bool linbitsOk = IsAac(c.form) || (c.linbits >= 0 && c.linbits <= 31);
    RefBits bits(c.stream);
    Expect e;
    if (!linbitsOk) {
        e.status = StatusBadArgument;
        e.end = offset;
    } else if (!c.raw) {
        e = RefPairs(c, bits, maxLen).Decode(offset, pairs);
    } else if (pairs > 0) {  // a code window, sign bits, two escapes of at most 21 or 33 bits
        // For 20 pairs and maxLen 30 this marks 20 * (30 + 2 + 66) + 64 = 2024 bits.
        bits.Look(offset, int64_t{pairs} * (maxLen + 2 + 2 * 33) + 64);
    }
    const std::vector<uint8_t> window = bits.Window();
    ExactBuffer stream(window.size());
    if (!window.empty()) std::memcpy(stream.data(), window.data(), window.size());
    ExactBuffer out(2 * static_cast<size_t>(c.dstLen > 0 ? c.dstLen : 0));
    uint8_t* p = stream.data();
    int32_t off = offset;
    const ZelStatus st = Call(c, &p, &off, out.as<int16_t>(), c.dstLen, spec);
    FUZZ_CHECK(window.empty() || std::memcmp(stream.data(), window.data(), window.size()) == 0);
    if (c.raw && linbitsOk) {
        // Raw tables have no reference answer, so a failure must merely be a VLC error with the
        // cursor unmoved.
        if (st != StatusOk) FUZZ_CHECK(st == StatusVLCError && p == stream.data() && off == offset);
        return;
    }
    FUZZ_CHECK(st == e.status);
    // Starting at offset 5 and consuming 30 bits gives end = 35, which is byte 4, bit 3.
    FUZZ_CHECK(p == stream.data() + e.end / 8 && off == e.end % 8);
    const int16_t* o = out.as<int16_t>();
    for (size_t i = 0; i < e.out.size(); ++i) FUZZ_CHECK(o[i] == e.out[i]);
    // This index counts bytes, two per expected sample.
    for (size_t i = 2 * e.out.size(); i < out.size(); ++i) FUZZ_CHECK(out.data()[i] == kCanary);
}

// A call refused before any work: status, cursor and output untouched.
void ExpectRefused(const Case& c, const void* spec, int32_t offset, ZelStatus want) {
    uint8_t byte = 0x5A;
    uint8_t* p = &byte;
    int32_t off = offset;
    int16_t dst[8];
    std::memset(dst, kCanary, sizeof dst);
    // The length of 8 asks for four pairs, so an untouched dst shows that the refusal came before
    // decoding.
    FUZZ_CHECK(Call(c, &p, &off, dst, 8, spec) == want);
    FUZZ_CHECK(p == &byte && off == offset);
    for (size_t i = 0; i < sizeof dst; ++i)
        FUZZ_CHECK(reinterpret_cast<uint8_t*>(dst)[i] == kCanary);
}

// Builds the table into caller memory (the decode target covers InitAlloc); null when refused.
void* Build(const Case& c, bool asUnsigned, std::vector<uint8_t>& mem) {
    const auto n = static_cast<int32_t>(c.table.size());
    const auto nc = static_cast<int32_t>(c.counts.size());
    int32_t size = 0;
    ZelStatus st = asUnsigned
                       ? zelsVLCDecodeUTupleGetSize_32s(c.table.data(), n, c.counts.data(), nc, 2,
                                                        c.elementBits, &size)
                       : zelsVLCDecodeGetSize_32s(c.table.data(), n, c.counts.data(), nc, &size);
    if (!c.raw) FUZZ_CHECK(st == StatusOk);
    if (st != StatusOk || size > (1 << 20)) return nullptr;
    // The specification lives inside mem, so the caller must keep mem alive and unresized while
    // using the returned pointer.
    mem.assign(static_cast<size_t>(size), 0);
    st = asUnsigned
             ? zelsVLCDecodeUTupleInit_32s(c.table.data(), n, c.counts.data(), nc, 2, c.elementBits,
                                           reinterpret_cast<VLCDecodeUTupleSpec*>(mem.data()))
             : zelsVLCDecodeInit_32s(c.table.data(), n, c.counts.data(), nc,
                                     reinterpret_cast<VLCDecodeSpec*>(mem.data()));
    if (!c.raw) FUZZ_CHECK(st == StatusOk);
    return st == StatusOk ? mem.data() : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const VariantScope variant(PickVariant(in, {"zelsVLCDecodeGetSize_32s", "zelsVLCDecodeInit_32s",
        "zelsVLCDecodeFree_32s", "zelsVLCDecodeEscBlock_AAC_1u16s", "zelsVLCDecodeEscBlock_MP3_1u16s",
        "zelsVLCDecodeUTupleGetSize_32s", "zelsVLCDecodeUTupleInit_32s", "zelsVLCDecodeUTupleFree_32s",
        "zelsVLCDecodeUTupleEscBlock_AAC_1u16s", "zelsVLCDecodeUTupleEscBlock_MP3_1u16s"}).variant);
    const Case c = ReadCase(in);
    // PrefixFreeTable returns nothing when the input has already run out.
    if (c.table.empty()) return 0;
    const bool asUnsigned = IsUnsigned(c.form);
    std::vector<uint8_t> mem;
    void* spec = Build(c, asUnsigned, mem);
    if (!spec) return 0;
    int maxLen = 0;
    // For signed forms these lengths include the appended sign bits.
    for (const auto& e : c.table) maxLen = e.length > maxLen ? e.length : maxLen;
    for (int32_t offset = 0; offset < 8; ++offset) RunDecoder(c, spec, maxLen, offset);
    // c.linbits may be invalid here as well, so the offset error must take precedence over the
    // linbits error.
    ExpectRefused(c, spec, c.badOffset, StatusBadBitOffset);
    std::vector<uint8_t> plainMem;
    // c keeps its unsigned form, so Call hands the plain specification to the unsigned decoder.
    // Separate memory leaves spec intact for the free test.
    if (asUnsigned && !c.raw && Build(c, false, plainMem)) {  // a plain specification is refused
        const bool badLinbits = !IsAac(c.form) && (c.linbits < 0 || c.linbits > 31);
        ExpectRefused(c, plainMem.data(), 0, badLinbits ? StatusBadArgument : StatusVLCError);
    }
    if (asUnsigned)
        zelsVLCDecodeUTupleFree_32s(static_cast<VLCDecodeUTupleSpec*>(spec));
    else
        zelsVLCDecodeFree_32s(static_cast<VLCDecodeSpec*>(spec));
    // mem still owns the storage, so spec can be passed again after the free call.
    ExpectRefused(c, spec, 0, StatusTagMismatch);  // freed: the tag is cleared
    return 0;
}
