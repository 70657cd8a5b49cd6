// The fixed-point AAC filterbank bit for bit: a plain scalar form of its four exports and of the
// DCT-IV cores, written step by step from their fixed-point rules (pre-twiddle products, block
// exponent and its rounding, the scalar reference FFT, post-twiddle scaling, placement, unfolding,
// windowing, overlap and output) with the helpers of transform/fixed_arith.h and the library's
// tables, compared word for word with the library on whole transforms: every window sequence and
// shape pair, long and short, random and structured inputs of every scale up to the int32 limits,
// buffers at four alignments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "aac/filterbank_core.h"
#include "aac/filterbank_tables.h"
#include "tests/common/fixed_fft_reference.h"
#include "tests/common/variant.h"
#include "transform/fixed_arith.h"
#include "zelac.h"

namespace {

using zel::FloorShift64;
using zel::HighWord;
using zel::HighWord64;
using zel::MagnitudeU32;
using zel::Saturate16;
using zel::Wrap32;
using zel::WrapAdd32;
using zel::WrapNeg32;
using zel::WrapShl32;
using zel::WrapSub32;

constexpr int32_t kOnlyLong = 0, kLongStart = 1, kEightShort = 2, kLongStop = 3;

// ---- The plain form ------------------------------------------------------------------------

// The tables of one DCT-IV size, taken from the library's arrays.
struct Size {
    int32_t n, order;
    const int32_t* twiddles;
    const int32_t* fftTwiddles;
    const uint8_t* fftBitRev;
};
const Size kLongSize{1024, 9, zel::AacDctIvTwiddleLong.data(), zel::AacFixedFftTwiddle512.data(),
                     zel::AacFixedFftBitReversal512.data()};
const Size kShortSize{128, 6, zel::AacDctIvTwiddleShort.data(), zel::AacFixedFftTwiddle64.data(),
                      zel::AacFixedFftBitReversal64.data()};

// The 64-bit sums of a complex value (re, im) with twiddle pair i: re C + im S and im C - re S.
struct Sums {
    int64_t reCimS, imCreS;
};
Sums TwiddleSums(int32_t re, int32_t im, const Size& z, int32_t i) {
    const int64_t c = z.twiddles[2 * i], s = z.twiddles[2 * i + 1];
    return {re * c + im * s, im * c - re * s};
}

// Smallest s >= 0 with (sum |v|) >> s <= 2^29 - 1.
int32_t BlockExponent(const std::vector<int32_t>& v) {
    uint64_t sum = 0;
    for (int32_t x : v) sum += MagnitudeU32(x);
    int32_t s = 0;
    while ((sum >> s) > (uint64_t{1} << 29) - 1) ++s;
    return s;
}

// The block exponent found and applied: every value (v + 2^(s-1)) >> s when s > 0.
int32_t ApplyBlockExponent(std::vector<int32_t>& c) {
    const int32_t s = BlockExponent(c);
    if (s > 0) {
        for (int32_t& v : c) v = Wrap32(FloorShift64(int64_t{v} + (int64_t{1} << (s - 1)), s));
    }
    return s;
}

// R(P) of the block-floating post-twiddles, e = order - s - 3.
int32_t Rescale(int64_t p, int32_t e) {
    if (e >= 1) return Wrap32(FloorShift64(int64_t{HighWord64(p)} + (int64_t{1} << (e - 1)), e));
    return Wrap32(FloorShift64(p, 32 + e));
}

void Fft(std::vector<int32_t>& c, const Size& z) {
    zeltest::ReferenceFixedComplexFft(c.data(), z.order, z.fftTwiddles, z.fftBitRev);
}

// Inverse DCT-IV of the n lines x in place, with block floating point or plain (no exponent,
// post-twiddle keeps the high word).
void InverseCore(int32_t* x, const Size& z, bool blockFloat) {
    const int32_t n = z.n;
    std::vector<int32_t> c(n);
    for (int32_t i = 0; i < n / 2; ++i) {
        const Sums p = TwiddleSums(x[2 * i], x[n - 1 - 2 * i], z, i);
        c[2 * i] = HighWord64(p.reCimS);
        c[2 * i + 1] = HighWord64(p.imCreS);
    }
    const int32_t s = blockFloat ? ApplyBlockExponent(c) : 0;
    Fft(c, z);
    const int32_t e = z.order - s - 3;
    for (int32_t k = 0; k < n / 2; ++k) {
        const Sums p = TwiddleSums(c[2 * k], c[2 * k + 1], z, k);
        const int32_t re = blockFloat ? Rescale(p.reCimS, e) : HighWord64(p.reCimS);
        const int32_t im = blockFloat ? Rescale(p.imCreS, e) : HighWord64(p.imCreS);
        if (k < n / 4) {
            x[n - 1 - 2 * k] = WrapNeg32(re);
            x[n / 2 - 1 - 2 * k] = WrapNeg32(im);
        } else {
            x[2 * k - n / 2] = re;
            x[2 * k] = im;
        }
    }
}

// Forward DCT-IV of the windowed block z of 2n values into out[0..n - 1]: plain (rounded
// pre-twiddle, post-twiddle shifted by 29) or with block floating point.
void ForwardCore(const int32_t* block, int32_t* out, const Size& z, bool blockFloat) {
    const int32_t n = z.n;
    auto u = [&](int32_t t) { return t < n / 2 ? WrapNeg32(block[t + 3 * n / 2]) : block[t - n / 2]; };
    std::vector<int32_t> v(n), c(n);
    for (int32_t k = 0; k < n; ++k) v[k] = WrapSub32(u(k), u(2 * n - 1 - k));
    for (int32_t i = 0; i < n / 2; ++i) {
        const Sums p = TwiddleSums(v[2 * i], v[n - 1 - 2 * i], z, i);
        const int64_t half = blockFloat ? 0 : int64_t{1} << 29;
        const int32_t shift = blockFloat ? 32 : 30;
        c[2 * i] = Wrap32(FloorShift64(p.reCimS + half, shift));
        c[2 * i + 1] = Wrap32(FloorShift64(p.imCreS + half, shift));
    }
    const int32_t s = blockFloat ? ApplyBlockExponent(c) : 0;
    Fft(c, z);
    const int32_t e = z.order - s - 3;
    for (int32_t j = 0; j < n / 2; ++j) {
        const Sums p = TwiddleSums(c[2 * j], c[2 * j + 1], z, j);
        const int64_t second = -p.imCreS;  // re S - im C
        out[2 * j] = blockFloat ? Rescale(p.reCimS, e) : Wrap32(FloorShift64(p.reCimS, 29));
        out[n - 1 - 2 * j] = blockFloat ? Rescale(second, e) : Wrap32(FloorShift64(second, 29));
    }
}

// Unfolded sample t of 2n from the core's n outputs: the source index and whether it is negated.
struct Source {
    int32_t index;
    bool negated;
};
Source UnfoldSource(int32_t t, int32_t n) {
    const int32_t h = n / 2;
    if (t < h) return {t, false};
    if (t < n) return {n - 1 - t, true};
    if (t < n + h) return {t - n + h, false};
    return {3 * n / 2 - 1 - (t - n), false};
}

// The window value at position t of a block: a table entry, the flat part or the zero part.
enum class Part { Table, Flat, Zero };
struct WindowValue {
    Part part;
    int32_t w;
};
WindowValue WindowAt(int32_t sequence, int32_t shape, int32_t risingShape, int32_t t) {
    const int32_t* longRise = zel::AacLongWindow(risingShape);
    const int32_t* longFall = zel::AacLongWindow(shape);
    const int32_t* shortRise = zel::AacShortWindow(risingShape);
    const int32_t* shortFall = zel::AacShortWindow(shape);
    if (sequence == kEightShort) return {Part::Table, t < 128 ? shortRise[t] : shortFall[255 - t]};
    if (t < 1024) {
        if (sequence != kLongStop) return {Part::Table, longRise[t]};
        if (t < 448) return {Part::Zero, 0};
        if (t < 576) return {Part::Table, shortRise[t - 448]};
        return {Part::Flat, 0};
    }
    if (sequence != kLongStart) return {Part::Table, longFall[2047 - t]};
    if (t < 1472) return {Part::Flat, 0};
    if (t < 1600) return {Part::Table, shortFall[1599 - t]};
    return {Part::Zero, 0};
}

enum class Rule { ForwardPlain, ForwardHalved, InverseOutput, InverseHalved };

// Windowed sample x at a position with window value v; `core` and `negated` give the core
// output an unfolded sample came from (the halved inverse rule's flat part reads it).
int32_t Windowed(Rule rule, WindowValue v, int32_t x, int32_t core = 0, bool negated = false) {
    if (v.part == Part::Zero) return 0;
    switch (rule) {
        case Rule::ForwardPlain:
            return v.part == Part::Flat ? x : HighWord(WrapShl32(x, 1), v.w);
        case Rule::ForwardHalved:
            return v.part == Part::Flat ? x >> 1 : HighWord(x, v.w);
        case Rule::InverseOutput:
            return v.part == Part::Flat ? x : Wrap32(FloorShift64(int64_t{x} * v.w, 31));
        case Rule::InverseHalved:
            if (v.part == Part::Table) return HighWord(x, v.w);
            return negated ? WrapNeg32(core >> 1) : x >> 1;
    }
    return 0;
}

// The windowed 2048-value frame of the inverse forms from the spectrum x (left holding the cores'
// outputs).
std::vector<int32_t> InverseFrame(int32_t* x, int32_t sequence, int32_t shape, int32_t prevShape, bool output) {
    const Rule rule = output ? Rule::InverseOutput : Rule::InverseHalved;
    std::vector<int32_t> frame(2048, 0);
    const bool isShort = sequence == kEightShort;
    const Size& z = isShort ? kShortSize : kLongSize;
    for (int32_t b = 0; b < (isShort ? 8 : 1); ++b) {
        int32_t* lines = x + z.n * b;
        InverseCore(lines, z, output);
        const int32_t rising = b == 0 ? prevShape : shape;
        for (int32_t t = 0; t < 2 * z.n; ++t) {
            const Source src = UnfoldSource(t, z.n);
            const int32_t core = lines[src.index];
            const int32_t y = src.negated ? WrapNeg32(core) : core;
            const int32_t at = isShort ? 448 + 128 * b + t : t;
            const int32_t v = Windowed(rule, WindowAt(sequence, shape, rising, t), y, core, src.negated);
            frame[at] = WrapAdd32(frame[at], v);
        }
    }
    return frame;
}

void PlainInverse16(int32_t* src, int16_t* dst, int32_t* overlap, int32_t sequence, int32_t shape,
                    int32_t prevShape, int32_t stride) {
    const std::vector<int32_t> frame = InverseFrame(src, sequence, shape, prevShape, true);
    for (int32_t t = 0; t < 1024; ++t) {
        const int32_t o = WrapAdd32(WrapAdd32(frame[t], overlap[t]), 4) >> 3;
        if (sequence != kEightShort) src[t] = o;
        dst[t * stride] = Saturate16(o);
        overlap[t] = frame[1024 + t];
    }
}

void PlainInverseInPlace(int32_t* x, int32_t* overlap, int32_t sequence, int32_t shape, int32_t prevShape) {
    const std::vector<int32_t> frame = InverseFrame(x, sequence, shape, prevShape, false);
    for (int32_t t = 0; t < 1024; ++t) {
        x[t] = WrapAdd32(frame[t], overlap[t]);
        overlap[t] = frame[1024 + t];
    }
}

// The forward forms: the block (2048 values, 256 for EIGHT_SHORT) windowed into `windowed`, then
// the core into out.
void PlainForward(const int32_t* x, int32_t* windowed, int32_t* out, int32_t sequence, int32_t shape,
                  int32_t prevShape, bool inPlace) {
    const Size& z = sequence == kEightShort ? kShortSize : kLongSize;
    const Rule rule = inPlace ? Rule::ForwardHalved : Rule::ForwardPlain;
    for (int32_t t = 0; t < 2 * z.n; ++t) windowed[t] = Windowed(rule, WindowAt(sequence, shape, prevShape, t), x[t]);
    std::vector<int32_t> coefficients(z.n);
    ForwardCore(windowed, coefficients.data(), z, inPlace);
    for (int32_t k = 0; k < z.n; ++k) out[k] = coefficients[k];
}

// ---- Inputs --------------------------------------------------------------------------------

// 2048 values of one kind: uniform in +-2^bits (bits 31: the whole int32 range), or structured.
enum class Kind { Random, Zero, AllMin, AllMax, MinMax, Impulses, PowerImpulses, Sawtooth, Tone, BlockEdge };
struct Input {
    const char* name;
    Kind kind;
    int32_t bits;
};
const Input kInputs[] = {
    {"zero", Kind::Zero, 0},        {"random 2^0", Kind::Random, 0},     {"random 2^4", Kind::Random, 4},
    {"random 2^12", Kind::Random, 12}, {"random 2^18", Kind::Random, 18}, {"random 2^22", Kind::Random, 22},
    {"random 2^26", Kind::Random, 26}, {"random 2^29", Kind::Random, 29}, {"random int32", Kind::Random, 31},
    {"all INT32_MIN", Kind::AllMin, 0}, {"all INT32_MAX", Kind::AllMax, 0}, {"INT32_MIN, INT32_MAX", Kind::MinMax, 0},
    {"impulses", Kind::Impulses, 0},
    {"power-of-two impulses", Kind::PowerImpulses, 0}, {"full-scale sawtooth", Kind::Sawtooth, 0},
    {"full-scale tone", Kind::Tone, 0}, {"block exponent edge", Kind::BlockEdge, 0},
};

// A single first line a whose pre-twiddled pair sums in magnitude to exactly `target` (the first
// line only enters pair 0, as its real part): the block exponent's edge between 0 and 1.
int32_t LineWithPreTwiddleSum(const Size& z, uint64_t target) {
    auto sum = [&](int32_t a) {
        const Sums p = TwiddleSums(a, 0, z, 0);
        return uint64_t{MagnitudeU32(HighWord64(p.reCimS))} + MagnitudeU32(HighWord64(p.imCreS));
    };
    int32_t lo = 0, hi = INT32_MAX;  // sum(lo) < target <= sum(hi), sum rises with a
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        (sum(mid) < target ? lo : hi) = mid;
    }
    EXPECT_EQ(sum(hi), target);
    return hi;
}

std::vector<int32_t> MakeInput(const Input& in, uint32_t seed, int32_t sequence) {
    std::vector<int32_t> v(2048, 0);
    std::mt19937 rng(seed);
    switch (in.kind) {
        case Kind::Random: {
            const int64_t a = in.bits >= 31 ? 0 : int64_t{1} << in.bits;
            std::uniform_int_distribution<int32_t> d(in.bits >= 31 ? INT32_MIN : int32_t(-a),
                                                     in.bits >= 31 ? INT32_MAX : int32_t(a));
            for (int32_t& x : v) x = d(rng);
            break;
        }
        case Kind::Zero:
            break;
        case Kind::AllMin:
            v.assign(2048, INT32_MIN);
            break;
        case Kind::AllMax:
            v.assign(2048, INT32_MAX);
            break;
        case Kind::MinMax:
            for (size_t i = 0; i < v.size(); ++i) v[i] = i % 2 ? INT32_MAX : INT32_MIN;
            break;
        case Kind::Impulses:
            for (int32_t i : {0, 1, 127, 128, 511, 512, 1023, 1024, 1471, 1599, 2047}) v[i] = INT32_MIN;
            v[3] = INT32_MAX;
            v[700] = -1;
            break;
        case Kind::PowerImpulses:  // in the flat window parts too: pre-twiddle sums on rounding ties
            for (int32_t i = 0; i < 16; ++i) v[100 + 127 * i] = (i % 2 ? -1 : 1) * (int32_t{1} << (29 - i % 3));
            break;
        case Kind::Sawtooth:  // 0 up to INT32_MAX, then INT32_MIN up to -2^21
            for (size_t i = 0; i < v.size(); ++i) v[i] = WrapShl32(int32_t(i), 21);
            break;
        case Kind::Tone:
            for (size_t i = 0; i < v.size(); ++i) {
                v[i] = int32_t(std::lround(2147483647.0 * std::sin(2 * M_PI * 37.3 * double(i) / 2048 + 0.4)));
            }
            break;
        case Kind::BlockEdge: {
            // One nonzero line per core: exponent 0 (sum 2^29 - 1) in odd seeds, 1 (2^29) in even ones.
            const Size& z = sequence == kEightShort ? kShortSize : kLongSize;
            const int32_t a = LineWithPreTwiddleSum(z, (uint64_t{1} << 29) - (seed % 2));
            for (int32_t b = 0; b < 1024 / z.n; ++b) v[z.n * b] = b % 2 ? WrapNeg32(a) : a;
            break;
        }
    }
    return v;
}

// A buffer of `count` values starting `offset` words past a 16-byte boundary.
template <typename T>
class Buffer {
public:
    Buffer(const std::vector<T>& values, size_t offset) : store_(values.size() + 16), offset_(offset) {
        while (reinterpret_cast<uintptr_t>(store_.data() + shift_) % 16 != 0) ++shift_;
        std::copy(values.begin(), values.end(), data());
    }
    T* data() { return store_.data() + shift_ + offset_; }
    std::vector<T> values(size_t count) { return {data(), data() + count}; }

private:
    std::vector<T> store_;
    size_t offset_, shift_ = 0;
};

// -1 when equal, else the first index that differs.
template <typename T>
long FirstDifference(const std::vector<T>& a, const std::vector<T>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return long(i);
    }
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

class AacFilterbankExact : public testing::TestWithParam<uint32_t> {
protected:
    zeltest::VariantScope variant_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Variants, AacFilterbankExact,
                         ZELTEST_VARIANTS_OF("zelsMDCTInv_AAC_32s16s", "zelsMDCTInv_AAC_32s_I",
                                             "zelsMDCTFwd_AAC_32s", "zelsMDCTFwd_AAC_32s_I"));

// ---- Tests ---------------------------------------------------------------------------------

// All four exports, every input kind under every sequence and shape pair, with random
// full-range overlap buffers; buffer alignments and output strides rotate with the case.
TEST_P(AacFilterbankExact, ExportsMatchThePlainFormBitForBit) {
    uint32_t seed = 1;
    for (const Input& in : kInputs) {
        for (int32_t sequence = 0; sequence < 4; ++sequence) {
            for (int32_t pair = 0; pair < 4; ++pair, ++seed) {
                const int32_t shape = pair & 1, prev = pair >> 1;
                const size_t align = seed % 4;
                const int32_t stride = 1 + int32_t(seed / 4 % 2);
                const std::string what = std::string(in.name) + ", sequence " + std::to_string(sequence) +
                                         ", shapes " + std::to_string(shape) + "/" + std::to_string(prev) +
                                         ", offset " + std::to_string(align) + ", stride " + std::to_string(stride);
                const std::vector<int32_t> x = MakeInput(in, seed, sequence);
                const std::vector<int32_t> ov = MakeInput({"", Kind::Random, 31}, seed + 1000, sequence);
                const std::vector<int32_t> lines(x.begin(), x.begin() + 1024), ov1024(ov.begin(), ov.begin() + 1024);

                {  // 16-bit inverse
                    Buffer<int32_t> src(lines, align), overlap(ov1024, (align + 1) % 4);
                    Buffer<int16_t> pcm(std::vector<int16_t>(2048, 0x5A5A), (align * 3) % 8);
                    std::vector<int32_t> refSrc = lines, refOv = ov1024;
                    std::vector<int16_t> refPcm(2048, 0x5A5A);
                    ASSERT_EQ(zelsMDCTInv_AAC_32s16s(src.data(), pcm.data(), overlap.data(), sequence, shape, prev,
                                                     stride),
                              StatusOk);
                    PlainInverse16(refSrc.data(), refPcm.data(), refOv.data(), sequence, shape, prev, stride);
                    EXPECT_EQ(FirstDifference(pcm.values(2048), refPcm), -1) << "16-bit pcm, " << what;
                    EXPECT_EQ(FirstDifference(overlap.values(1024), refOv), -1) << "16-bit overlap, " << what;
                    EXPECT_EQ(FirstDifference(src.values(1024), refSrc), -1) << "16-bit src, " << what;
                }
                {  // in-place inverse
                    Buffer<int32_t> io(lines, (align + 2) % 4), overlap(ov1024, align);
                    std::vector<int32_t> refIo = lines, refOv = ov1024;
                    ASSERT_EQ(zelsMDCTInv_AAC_32s_I(io.data(), overlap.data(), sequence, shape, prev, 1024), StatusOk);
                    PlainInverseInPlace(refIo.data(), refOv.data(), sequence, shape, prev);
                    EXPECT_EQ(FirstDifference(io.values(1024), refIo), -1) << "in-place samples, " << what;
                    EXPECT_EQ(FirstDifference(overlap.values(1024), refOv), -1) << "in-place overlap, " << what;
                }
                const int32_t n = sequence == kEightShort ? 128 : 1024;
                {  // forward, out of place
                    Buffer<int32_t> src(x, (align + 3) % 4), dst(std::vector<int32_t>(1024, 0x5A5A5A5A), align);
                    Buffer<int32_t> work(std::vector<int32_t>(2048, 0), (align + 1) % 4);
                    std::vector<int32_t> refDst(1024, 0x5A5A5A5A), refWork(2048);
                    const int32_t reserved = 0;  // must not be null, not read
                    ASSERT_EQ(zelsMDCTFwd_AAC_32s(src.data(), dst.data(), &reserved, sequence, shape, prev,
                                                  work.data()),
                              StatusOk);
                    PlainForward(x.data(), refWork.data(), refDst.data(), sequence, shape, prev, false);
                    EXPECT_EQ(FirstDifference(dst.values(1024), refDst), -1) << "forward, n " << n << ", " << what;
                }
                {  // forward, in place: coefficients below n, the windowed block above, the rest untouched
                    Buffer<int32_t> io(x, (align + 2) % 4);
                    std::vector<int32_t> ref = x;
                    ASSERT_EQ(zelsMDCTFwd_AAC_32s_I(io.data(), sequence, shape, prev, 2048), StatusOk);
                    PlainForward(x.data(), ref.data(), ref.data(), sequence, shape, prev, true);
                    EXPECT_EQ(FirstDifference(io.values(2048), ref), -1) << "forward in place, " << what;
                }
            }
        }
    }
}

// The cores as the LTP update and the exports call them, on one block of each size per input,
// and the block exponent on counts whose tails run past the four-value steps.
TEST(AacDctIvCoresExact, CoresAndBlockExponentMatchThePlainForm) {
    uint32_t seed = 7;
    for (const Input& in : kInputs) {
        for (const Size* z : {&kLongSize, &kShortSize}) {
            const zel::AacDctIvTables& tables = z->n == 1024 ? zel::AacDctIvLong() : zel::AacDctIvShort();
            const size_t align = ++seed % 4;
            const std::vector<int32_t> x = MakeInput(in, seed, z->n == 1024 ? kOnlyLong : kEightShort);
            const std::vector<int32_t> lines(x.begin(), x.begin() + z->n);
            const std::string what = std::string(in.name) + ", n " + std::to_string(z->n);
            for (bool blockFloat : {true, false}) {
                Buffer<int32_t> got(lines, align);
                std::vector<int32_t> ref = lines;
                (blockFloat ? zel::AacDctIvFixed : zel::AacDctIvPlain)(got.data(), tables);
                InverseCore(ref.data(), *z, blockFloat);
                EXPECT_EQ(FirstDifference(got.values(z->n), ref), -1) << (blockFloat ? "fixed, " : "plain, ") << what;
            }
            // AacImdctFixed: the block-floating core and the unfolding, in place on 2n values.
            std::vector<int32_t> block = lines;
            block.resize(2 * z->n, 0x55555555);
            Buffer<int32_t> got(block, align);
            zel::AacImdctFixed(got.data(), tables);
            std::vector<int32_t> core = lines, ref(2 * z->n);
            InverseCore(core.data(), *z, true);
            for (int32_t t = 0; t < 2 * z->n; ++t) {
                const Source s = UnfoldSource(t, z->n);
                ref[t] = s.negated ? WrapNeg32(core[s.index]) : core[s.index];
            }
            EXPECT_EQ(FirstDifference(got.values(2 * z->n), ref), -1) << "imdct, " << what;
        }
        const std::vector<int32_t> v = MakeInput(in, ++seed, kOnlyLong);
        for (int32_t count : {1, 3, 4, 7, 1023, 2048}) {
            Buffer<int32_t> b(v, count % 4);
            EXPECT_EQ(zel::AacBlockExponent(b.data(), count), BlockExponent({v.begin(), v.begin() + count}))
                << in.name << ", count " << count;
        }
    }
}

}  // namespace
