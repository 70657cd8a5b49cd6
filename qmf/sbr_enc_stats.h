// Statistics behind the SBR encoder tools.
#ifndef ZELAC_QMF_SBR_ENC_STATS_H
#define ZELAC_QMF_SBR_ENC_STATS_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// Sample standard deviation sqrt((n S2 - S1^2) / (n (n - 1))) of pSrc[0 .. len - 1], the final
// expression in x87 extended precision and rounded to float; 0 when the quotient's sign bit is
// set. pSrc or pStdDev null: StatusNullPointer; len below 2: StatusBadSize.
//   hint 1: blocked sums. Up to 8 values, each term is added in extended precision; longer
//     inputs go in blocks of 1024 values, each summed into four single-precision lanes (value
//     i in lane i mod 4, counted from index 0 so that the result does not depend on the
//     address), the lanes reduced as (l0 + l1) + (l2 + l3) in single precision and the block
//     totals added in extended precision.
//   other hints: every term in extended precision, in four interleaved partial sums (value i
//     in sum i mod 4) combined as (s0 + s1) + (s2 + s3).
ZelStatus StdDev32f(const float* pSrc, int32_t len, float* pStdDev, int32_t hint);

// The covariance sums of 16 complex samples x (interleaved) over n = 2..15, in index order, in
// single precision, into phi: phi00, phi11, Re phi01, Im phi01, Re phi02, Im phi02, Re phi12,
// Im phi12, phi22 and det = phi11 phi22 - (1 - 2^-20) |phi12|^2.
void TnrCovariance(const float* x, float* phi);

}  // namespace zel

#endif  // ZELAC_QMF_SBR_ENC_STATS_H
