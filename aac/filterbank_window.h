// The window of a filterbank block as segments of table, flat and zero parts, and the four ways
// the filterbank forms apply it.
#ifndef ZELAC_AAC_FILTERBANK_WINDOW_H
#define ZELAC_AAC_FILTERBANK_WINDOW_H

#include <cstdint>

namespace zel {

enum class AacWindowPart { Table, Flat, Zero };

// Positions [begin, end) of a block; a table part's value at t is table[t - begin] rising, or
// table[end - 1 - t] falling.
struct AacWindowSegment {
    int32_t begin;
    int32_t end;
    AacWindowPart part;
    const int32_t* table;
    bool falling;
};

// At most four segments describe a block's window.
struct AacWindowShape {
    AacWindowSegment segment[4];
    int32_t count;
};

// The window of a 2048-sample long frame (ONLY_LONG, LONG_START, LONG_STOP): the rising half
// follows prevShape, the falling half shape.
AacWindowShape AacLongFrameWindow(int32_t sequence, int32_t shape, int32_t prevShape);
// The window of one 256-sample short block: risingShape's short table rising, shape's falling.
AacWindowShape AacShortBlockWindow(int32_t shape, int32_t risingShape);

// How a form applies the window value w of a table part to its sample.
enum class AacWindowRule {
    ForwardPlain,    // hi(wrap(2x), w); flat x
    ForwardHalved,   // hi(x, w); flat x >> 1
    InverseOutput,   // mul31(y, w); flat y
    InverseHalved,   // hi(y, w); flat y >> 1, or -(x >> 1) where y = -x
};

// out[t] for every position of the window (out may equal x). For InverseHalved, x is the block
// unfolded from a core of coreLines outputs; where the unfolding negated a core output c
// (x[t] = wrap(-c)) the flat rule gives -(c >> 1).
void AacApplyWindow(const int32_t* x, int32_t* out, const AacWindowShape& w, AacWindowRule rule,
                    int32_t coreLines = 0);

}  // namespace zel

#endif  // ZELAC_AAC_FILTERBANK_WINDOW_H
