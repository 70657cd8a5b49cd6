// Window segments of the AAC block types and the per-form windowing rules.
#include "aac/filterbank_window.h"

#include "aac/filterbank_core.h"
#include "aac/filterbank_tables.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

inline int32_t High(int64_t a, int64_t b) { return Wrap32(FloorShift64(a * b, 32)); }
inline int32_t Mul31(int64_t a, int64_t b) { return Wrap32(FloorShift64(a * b, 31)); }

AacWindowSegment Table(int32_t begin, int32_t end, const int32_t* table, bool falling) {
    return {begin, end, AacWindowPart::Table, table, falling};
}
AacWindowSegment Flat(int32_t begin, int32_t end) { return {begin, end, AacWindowPart::Flat, nullptr, false}; }
AacWindowSegment Zero(int32_t begin, int32_t end) { return {begin, end, AacWindowPart::Zero, nullptr, false}; }

int32_t Windowed(int32_t x, int32_t w, AacWindowRule rule) {
    switch (rule) {
        case AacWindowRule::ForwardPlain: return High(WrapShl32(x, 1), w);
        case AacWindowRule::InverseOutput: return Mul31(x, w);
        case AacWindowRule::ForwardHalved:
        case AacWindowRule::InverseHalved: return High(x, w);
    }
    return 0;
}

int32_t FlatValue(int32_t x, int32_t t, AacWindowRule rule, int32_t coreLines) {
    switch (rule) {
        case AacWindowRule::ForwardPlain:
        case AacWindowRule::InverseOutput: return x;
        case AacWindowRule::ForwardHalved: return x >> 1;
        case AacWindowRule::InverseHalved:
            if (AacUnfoldAt(t, coreLines).negated) return WrapNeg32(WrapNeg32(x) >> 1);
            return x >> 1;
    }
    return 0;
}

}  // namespace

AacWindowShape AacLongFrameWindow(int32_t sequence, int32_t shape, int32_t prevShape) {
    const int32_t* rising = AacLongWindow(prevShape);
    switch (sequence) {
        case kAacLongStart:
            return {{Table(0, 1024, rising, false), Flat(1024, 1472),
                     Table(1472, 1600, AacShortWindow(shape), true), Zero(1600, 2048)},
                    4};
        case kAacLongStop:
            return {{Zero(0, 448), Table(448, 576, AacShortWindow(prevShape), false), Flat(576, 1024),
                     Table(1024, 2048, AacLongWindow(shape), true)},
                    4};
        default:
            return {{Table(0, 1024, rising, false), Table(1024, 2048, AacLongWindow(shape), true)}, 2};
    }
}

AacWindowShape AacShortBlockWindow(int32_t shape, int32_t risingShape) {
    return {{Table(0, 128, AacShortWindow(risingShape), false), Table(128, 256, AacShortWindow(shape), true)},
            2};
}

void AacApplyWindow(const int32_t* x, int32_t* out, const AacWindowShape& w, AacWindowRule rule,
                    int32_t coreLines) {
    for (int32_t s = 0; s < w.count; ++s) {
        const AacWindowSegment& g = w.segment[s];
        switch (g.part) {
            case AacWindowPart::Table:
                for (int32_t t = g.begin; t < g.end; ++t) {
                    const int32_t v = g.falling ? g.table[g.end - 1 - t] : g.table[t - g.begin];
                    out[t] = Windowed(x[t], v, rule);
                }
                break;
            case AacWindowPart::Flat:
                for (int32_t t = g.begin; t < g.end; ++t) out[t] = FlatValue(x[t], t, rule, coreLines);
                break;
            case AacWindowPart::Zero:
                for (int32_t t = g.begin; t < g.end; ++t) out[t] = 0;
                break;
        }
    }
}

void AacWindowRising(const int32_t* x, const int32_t* table, int32_t* out, int32_t L) {
    for (int32_t t = 0; t < L; ++t) out[t] = High(WrapShl32(x[t], 1), table[t]);
}

void AacWindowFalling(const int32_t* x, const int32_t* table, int32_t* out, int32_t L) {
    for (int32_t t = 0; t < L; ++t) out[t] = High(WrapShl32(x[t], 1), table[L - 1 - t]);
}

}  // namespace zel
