// Weighted squared distances of the vector-quantiser searches.
//
// Every sum runs over n elements (n >= 0; 0 gives 0) in four single-precision partial sums, lane
// k mod 4 taking element k, combined as (s0 + s1) + (s2 + s3). Code vectors (c, c0, c1) are rows
// of a codebook and must be 16-byte aligned; x and w may have any alignment. The order does not
// depend on the alignment of x and w, so every caller sees the same bits.
#ifndef ZELAC_VLC_VQ_DISTANCE_H
#define ZELAC_VLC_VQ_DISTANCE_H

#include <cstdint>

namespace zel {

// Sum w[k] * (c[k] - x[k])^2: the distance of code vector c to x.
float VQDistanceMinus(const float* c, const float* x, const float* w, int32_t n);

// Sum w[k] * (c[k] + x[k])^2: the distance of c to the negated x.
float VQDistancePlus(const float* c, const float* x, const float* w, int32_t n);

// Sum w[k] * (x[k] - (s1 * c1[k] + s0 * c0[k]) / books)^2: the distance of x to the mean of two
// signed code vectors. The quotient is exact: a multiplication by 1 / books only when that
// reciprocal is exact (books a power of two), a division otherwise.
float VQDistanceToMean(const float* x, const float* w, const float* c0, float s0, const float* c1,
                       float s1, float books, int32_t n);

// Sum w[k] * (s0 * c0[k] - s1 * c1[k])^2: the pair term of the parallelogram identity.
float VQPairDifference(const float* w, const float* c0, float s0, const float* c1, float s1,
                       int32_t n);

}  // namespace zel

#endif  // ZELAC_VLC_VQ_DISTANCE_H
