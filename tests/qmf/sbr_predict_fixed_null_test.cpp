// The one-band prediction coefficients with null pointers: every other export refuses a null
// pointer with StatusNullPointer, these two dereference it (the LP form stores its zero results
// through the output pointers before anything else). Disabled until the exports check them.
#include <gtest/gtest.h>

#include <vector>

#include "zelac.h"

namespace {

TEST(SbrPredictFixedNull, DISABLED_NullPointersAreRefused) {
    std::vector<int32_t> samples(2 * 40, 5);
    std::vector<const int32_t*> rows(40, samples.data());
    std::vector<const zelComplex32s*> crows(40, reinterpret_cast<const zelComplex32s*>(samples.data()));
    int32_t a0 = 7, a1 = 7, refl = 7;
    zelComplex32s c0{7, 7}, c1{7, 7};
    EXPECT_EQ(zelsPredictOneCoef_SBRLP_32s_D2L(nullptr, &a0, &a1, &refl, 0, 10, 1), StatusNullPointer);
    EXPECT_EQ(zelsPredictOneCoef_SBRLP_32s_D2L(rows.data(), nullptr, &a1, &refl, 0, 10, 1), StatusNullPointer);
    EXPECT_EQ(zelsPredictOneCoef_SBRLP_32s_D2L(rows.data(), &a0, nullptr, &refl, 0, 10, 1), StatusNullPointer);
    EXPECT_EQ(zelsPredictOneCoef_SBRLP_32s_D2L(rows.data(), &a0, &a1, nullptr, 0, 10, 1), StatusNullPointer);
    EXPECT_EQ(zelsPredictOneCoef_SBRHQ_32sc_D2L(nullptr, &c0, &c1, 0, 10), StatusNullPointer);
    EXPECT_EQ(zelsPredictOneCoef_SBRHQ_32sc_D2L(crows.data(), nullptr, &c1, 0, 10), StatusNullPointer);
    EXPECT_EQ(zelsPredictOneCoef_SBRHQ_32sc_D2L(crows.data(), &c0, nullptr, 0, 10), StatusNullPointer);
    // Nothing is written by a refused call.
    EXPECT_TRUE(a0 == 7 && a1 == 7 && refl == 7 && c0.re == 7 && c0.im == 7 && c1.re == 7 && c1.im == 7);
}

}  // namespace
