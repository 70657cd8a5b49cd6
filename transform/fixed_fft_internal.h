// The two halves of the vector split-radix core of FixedComplexFft: the twiddled stages of the
// blocks of 32 points and more, and the in-register transforms of the smaller blocks.
#ifndef ZELAC_TRANSFORM_FIXED_FFT_INTERNAL_H
#define ZELAC_TRANSFORM_FIXED_FFT_INTERNAL_H

#include <cstdint>

namespace zel {

// Calls f(b) for every start b of the blocks of length len that the split-radix decomposition of
// n points holds at the stage of that block length.
template <typename F>
void ForEachSplitRadixBlock(int32_t n, int32_t len, F f) {
    int32_t start = 0;
    int32_t step = 2 * len;
    do {
        for (int32_t b = start; b < n; b += step) f(b);
        start = 2 * step - len;
        step *= 4;
    } while (start < n);
}

// Stage s (block length 2^order / 2^s, at least 32) of the split-radix decomposition.
void FixedFftTwiddledStage(int32_t* x, int32_t order, int32_t s, const int32_t* twiddles);

// Every stage of the blocks of 16 points and fewer, block by block, once the twiddled stages ran.
void FixedFftSmallBlocks(int32_t* x, int32_t order, const int32_t* twiddles);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_FIXED_FFT_INTERNAL_H
