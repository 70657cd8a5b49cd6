// For tests that compare the outputs of the two code variants: such a comparison can fail only
// where an export's dispatch row holds two addresses; with one address it compares a function
// with itself.
#ifndef ZELAC_TESTS_COMMON_VARIANT_AGREEMENT_H
#define ZELAC_TESTS_COMMON_VARIANT_AGREEMENT_H

#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/common/variant.h"

namespace zeltest {

// True when the variants of these exports are worth comparing: one of them has two
// implementations. Otherwise checks that each row holds one address and gives false, and the
// test compares nothing; once an export gains a second implementation, the comparison runs again.
inline bool VariantsCanDiffer(std::initializer_list<const char*> exportNames) {
    if (DistinctVariants(exportNames).size() > 1) return true;
    for (const char* name : exportNames) {
        const void* const* row = DispatchRowOf(name);
        EXPECT_EQ(row[0], row[1]) << name << " has one address";
    }
    return false;
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_VARIANT_AGREEMENT_H
