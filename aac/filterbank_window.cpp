// Window segments of the AAC block types and the per-form windowing rules.
#include "aac/filterbank_window.h"

#include <cstring>

#include "aac/filterbank_core.h"
#include "aac/filterbank_tables.h"
#include "transform/fixed_arith.h"
#include "transform/fixed_fft_simd.h"

namespace zel {
namespace {

// Describes a window as consecutive table, flat and zero segments and applies them under one of
// four scaling rules. The two shape builders choose the segments, and AacApplyWindow turns the
// runtime rule into a template argument, so the inner loops carry no rule test. Each output
// depends only on the input at the same position, which is why the source and destination may be
// the same buffer.
inline int32_t Mul31(int64_t a, int64_t b) { return Wrap32(FloorShift64(a * b, 31)); }

AacWindowSegment Table(int32_t begin, int32_t end, const int32_t* table, bool falling) {
    return {begin, end, AacWindowPart::Table, table, falling};
}
AacWindowSegment Flat(int32_t begin, int32_t end) { return {begin, end, AacWindowPart::Flat, nullptr, false}; }
AacWindowSegment Zero(int32_t begin, int32_t end) { return {begin, end, AacWindowPart::Zero, nullptr, false}; }

// With Q31 weights the plain high word gives half scale: x = 1000 and w = 2^30 yield 250.
// ForwardPlain doubles x first and yields 500, but wraps once x reaches 2^30; InverseOutput gets
// 500 from the wide product without that doubling.
template <AacWindowRule rule>
inline int32_t Windowed(int32_t x, int32_t w) {
    if constexpr (rule == AacWindowRule::ForwardPlain) return HighWord(WrapShl32(x, 1), w);
    if constexpr (rule == AacWindowRule::InverseOutput) return Mul31(x, w);
    return HighWord(x, w);  // ForwardHalved, InverseHalved
}

// The same products four lanes at a time.
template <AacWindowRule rule>
inline fixedsimd::V Windowed4(fixedsimd::V x, fixedsimd::V w) {
    if constexpr (rule == AacWindowRule::ForwardPlain) {
        return fixedsimd::HighOfProduct(_mm_slli_epi32(x, 1), w);
    }
    if constexpr (rule == AacWindowRule::InverseOutput) return fixedsimd::Mul31(x, w);
    return fixedsimd::HighOfProduct(x, w);
}

// A table part: four positions per step, the rest one at a time.
template <AacWindowRule rule>
void TablePart(const int32_t* x, int32_t* out, const AacWindowSegment& g) {
    using namespace fixedsimd;
    int32_t t = g.begin;
    if (g.falling) {
        for (; t + 4 <= g.end; t += 4) {
            // Position t needs entry end - 1 - t, so four entries are loaded and reversed. For the
            // segment 1472..1600, the first step loads entries 124..127 and gives 127 to position
            // 1472.
            Store(out + t, Windowed4<rule>(Load(x + t), Reverse(Load(g.table + (g.end - 4 - t)))));
        }
        for (; t < g.end; ++t) out[t] = Windowed<rule>(x[t], g.table[g.end - 1 - t]);
    } else {
        for (; t + 4 <= g.end; t += 4) {
            Store(out + t, Windowed4<rule>(Load(x + t), Load(g.table + (t - g.begin))));
        }
        for (; t < g.end; ++t) out[t] = Windowed<rule>(x[t], g.table[t - g.begin]);
    }
}

template <AacWindowRule rule>
void FlatPart(const int32_t* x, int32_t* out, int32_t begin, int32_t end, int32_t coreLines) {
    if constexpr (rule == AacWindowRule::ForwardPlain || rule == AacWindowRule::InverseOutput) {
        // Weight one at full scale leaves the values unchanged, so in-place calls have nothing to
        // do.
        if (out != x) std::memmove(out + begin, x + begin, sizeof(int32_t) * static_cast<size_t>(end - begin));
    } else {
        for (int32_t t = begin; t < end; ++t) {
            if constexpr (rule == AacWindowRule::ForwardHalved) {
                out[t] = x[t] >> 1;
            } else {
                // Where unfolding negated the core's value, the halving is applied to the value
                // before negation, so rounding follows the core output: a core value 3 arrives as
                // -3 and gives -1, where a direct shift would give -2. coreLines must therefore be
                // the n used for unfolding.
                out[t] = AacUnfoldAt(t, coreLines).negated ? WrapNeg32(WrapNeg32(x[t]) >> 1) : x[t] >> 1;
            }
        }
    }
}

template <AacWindowRule rule>
void Apply(const int32_t* x, int32_t* out, const AacWindowShape& w, int32_t coreLines) {
    for (int32_t s = 0; s < w.count; ++s) {
        const AacWindowSegment& g = w.segment[s];
        switch (g.part) {
            case AacWindowPart::Table:
                TablePart<rule>(x, out, g);
                break;
            case AacWindowPart::Flat:
                FlatPart<rule>(x, out, g.begin, g.end, coreLines);
                break;
            case AacWindowPart::Zero:
                std::memset(out + g.begin, 0, sizeof(int32_t) * static_cast<size_t>(g.end - g.begin));
                break;
        }
    }
}

}  // namespace

AacWindowShape AacLongFrameWindow(int32_t sequence, int32_t shape, int32_t prevShape) {
    // The rising half takes the previous shape, to pair with the falling half that the preceding
    // frame overlaps into it.
    const int32_t* rising = AacLongWindow(prevShape);
    switch (sequence) {
        case kAacLongStart:
            // The 128-value short slope sits in the middle of the second half: 448 flat, 128
            // falling, 448 zero.
            return {{Table(0, 1024, rising, false), Flat(1024, 1472),
                     Table(1472, 1600, AacShortWindow(shape), true), Zero(1600, 2048)},
                    4};
        case kAacLongStop:
            return {{Zero(0, 448), Table(448, 576, AacShortWindow(prevShape), false), Flat(576, 1024),
                     Table(1024, 2048, AacLongWindow(shape), true)},
                    4};
        // EIGHT_SHORT would also land here, so callers must branch to AacShortBlockWindow first.
        default:
            return {{Table(0, 1024, rising, false), Table(1024, 2048, AacLongWindow(shape), true)}, 2};
    }
}

// The rising shape is separate because the inverse passes the previous frame's shape for the first
// of its eight blocks only.
AacWindowShape AacShortBlockWindow(int32_t shape, int32_t risingShape) {
    return {{Table(0, 128, AacShortWindow(risingShape), false), Table(128, 256, AacShortWindow(shape), true)},
            2};
}

void AacApplyWindow(const int32_t* x, int32_t* out, const AacWindowShape& w, AacWindowRule rule,
                    int32_t coreLines) {
    switch (rule) {
        case AacWindowRule::ForwardPlain: return Apply<AacWindowRule::ForwardPlain>(x, out, w, coreLines);
        case AacWindowRule::ForwardHalved: return Apply<AacWindowRule::ForwardHalved>(x, out, w, coreLines);
        case AacWindowRule::InverseOutput: return Apply<AacWindowRule::InverseOutput>(x, out, w, coreLines);
        case AacWindowRule::InverseHalved: return Apply<AacWindowRule::InverseHalved>(x, out, w, coreLines);
    }
}

// Same arithmetic as ForwardPlain, including the wrapping doubling, for one slope of L values.
void AacWindowRising(const int32_t* x, const int32_t* table, int32_t* out, int32_t L) {
    for (int32_t t = 0; t < L; ++t) out[t] = HighWord(WrapShl32(x[t], 1), table[t]);
}

void AacWindowFalling(const int32_t* x, const int32_t* table, int32_t* out, int32_t L) {
    for (int32_t t = 0; t < L; ++t) out[t] = HighWord(WrapShl32(x[t], 1), table[L - 1 - t]);
}

}  // namespace zel
