// Running exports under a chosen code variant.
#ifndef ZELAC_TESTS_COMMON_VARIANT_H
#define ZELAC_TESTS_COMMON_VARIANT_H

#include <cstdint>

#include "frame/entry.h"

namespace zeltest {

// Sets the code variant for the scope's lifetime: every export called meanwhile runs the
// implementation of that variant (0 = q5, 1 = j5).
class VariantScope {
public:
    explicit VariantScope(uint32_t variant) : saved_(zelCodeVariantIndex) {
        zelCodeVariantIndex = variant;
    }
    ~VariantScope() { zelCodeVariantIndex = saved_; }
    VariantScope(const VariantScope&) = delete;
    VariantScope& operator=(const VariantScope&) = delete;

private:
    uint32_t saved_;
};

// For value-parameterised suites: INSTANTIATE_TEST_SUITE_P(BothVariants, Suite, zeltest::kVariants)
// with a fixture that holds a VariantScope built from GetParam().
inline constexpr uint32_t kVariantList[] = {0, 1};

}  // namespace zeltest

#define ZELTEST_BOTH_VARIANTS ::testing::ValuesIn(::zeltest::kVariantList)

#endif  // ZELAC_TESTS_COMMON_VARIANT_H
