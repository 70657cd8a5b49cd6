// Bit-reversal permutations: input value i goes to output position rev_o(i), N = 2^o. Values
// are moved bit for bit, never computed; data need only 4-byte alignment.
//
// Quarter-block permutations (N a power of two >= 16, FftBitReversalTable of order o): they move
// the 16 elements of group g (four consecutive elements in each quarter) onto the group
// rev_(o-4)(g), transposing quarter and low index. The copying forms need separate buffers and
// leave the source unchanged.
//
// Swap-table permutations (n a power of two; nothing below 4): driven by a BitReversalSwapTable
// of order log2 n, which lists the index pairs that exchange and then the self-reversed indices.
#ifndef ZELAC_TRANSFORM_FFT_PERMUTE_H
#define ZELAC_TRANSFORM_FFT_PERMUTE_H

#include <cstdint>

namespace zel {

void BitReverseComplexInPlace(float* buf, int32_t n, const int32_t* bitRevTable);
void BitReverseComplexCopy(const float* src, float* dst, int32_t n, const int32_t* bitRevTable);
void BitReverseFloatInPlace(float* buf, int32_t n, const int32_t* bitRevTable);
void BitReverseFloatCopy(const float* src, float* dst, int32_t n, const int32_t* bitRevTable);

// BitReversalSwapTable of order o >= 2, M = 2^(o-2), M + 1 entries: the pairs 4i, 4j (i < j =
// rev_(o-2)(i), ascending i), a 0, the self-reversed indices i >= 1 as 4i in descending order,
// and a final 0. Returns the first 64-byte boundary at or after the entries; writes nothing and
// returns dst below order 2.
int32_t* BuildBitReversalSwapTable(int32_t order, int32_t* dst);

// n interleaved complex values / n floats in place.
void SwapPermuteComplexBlock(float* buf, int32_t n, const int32_t* swapTable);
void SwapPermuteFloat(float* buf, int32_t n, const int32_t* swapTable);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_FFT_PERMUTE_H
