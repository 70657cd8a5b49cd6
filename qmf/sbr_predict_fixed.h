// Integer helpers of the one-band fixed-point prediction coefficients (Q29 results).
#ifndef ZELAC_QMF_SBR_PREDICT_FIXED_H
#define ZELAC_QMF_SBR_PREDICT_FIXED_H

#include <cstdint>

#include "qmf/sbr_fixed_arith.h"

namespace zel {

// Leading zero bits of x; 32 for zero.
inline int CountLeadingZeros32(uint32_t x) {
    return x ? __builtin_clz(x) : 32;
}

// Common normalisation of 64-bit values (the parts of five complex values, or five reals): with
// lz the leading zero count of the 64-bit OR of their magnitudes, each becomes v / 2^(34 - lz)
// (floor) when lz < 34, else v 2^(lz - 34), so the largest magnitude lands just below 2^30.
void NormShift64(const int64_t* v, int count, int32_t* out);
inline void NormShift64Hq(const int64_t (&v)[10], int32_t (&out)[10]) {
    NormShift64(v, 10, out);
}
inline void NormShift64Lp(const int64_t (&v)[5], int32_t (&out)[5]) {
    NormShift64(v, 5, out);
}

// For x > 0: n = CountLeadingZeros32(x) - 1, y = x 2^n (2^30 <= y < 2^31), and r = 2^29 2^31 / y
// by a first guess and four Newton steps in high-word arithmetic. A quotient a/x in Q29 is then
// HighWord(a, r) 2^(n + 1).
struct ReciprocalQ29Result {
    int32_t r;
    int n;
};
ReciprocalQ29Result ReciprocalQ29(int32_t x);

}  // namespace zel

#endif  // ZELAC_QMF_SBR_PREDICT_FIXED_H
