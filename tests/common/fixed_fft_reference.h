// The plain scalar form of FixedComplexFft, butterfly by butterfly, its block walk written
// independently (recursively) from the library's: the reference that the vector transform must
// match bit for bit, for every input.
#ifndef ZELAC_TESTS_COMMON_FIXED_FFT_REFERENCE_H
#define ZELAC_TESTS_COMMON_FIXED_FFT_REFERENCE_H

#include <cstdint>

namespace zeltest {

// Same arguments and result as zel::FixedComplexFft; order 0 leaves its one value as it is.
void ReferenceFixedComplexFft(int32_t* x, int32_t order, const int32_t* twiddles, const uint8_t* bitRevTable);

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_FIXED_FFT_REFERENCE_H
