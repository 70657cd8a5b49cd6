// A test fixture that runs each of its tests under the code variant of its parameter.
#ifndef ZELAC_TESTS_VECTOR_EXPORT_VARIANTS_H
#define ZELAC_TESTS_VECTOR_EXPORT_VARIANTS_H

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>

#include "tests/common/variant.h"

namespace zeltest {

// Derive a suite from it and instantiate it with ZELTEST_VARIANTS_OF(the exports it calls), so it
// runs under both variants only where they are different code.
class UnderVariant : public ::testing::TestWithParam<uint32_t> {
private:
    VariantScope scope_{GetParam()};
};

// Sets the SSE control and status register for the scope's lifetime.
class CsrScope {
public:
    explicit CsrScope(uint32_t csr) : saved_(_mm_getcsr()) { _mm_setcsr(csr); }
    ~CsrScope() { _mm_setcsr(saved_); }
    CsrScope(const CsrScope&) = delete;
    CsrScope& operator=(const CsrScope&) = delete;

private:
    uint32_t saved_;
};

constexpr uint32_t kCsrDefault = 0x1F80;       // all exceptions masked, round to nearest
constexpr uint32_t kCsrTowardZero = 0x7F80;
constexpr uint32_t kCsrUpward = 0x5F80;
constexpr uint32_t kCsrDownward = 0x3F80;

}  // namespace zeltest

#endif  // ZELAC_TESTS_VECTOR_EXPORT_VARIANTS_H
