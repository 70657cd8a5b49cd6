// Running exports under a chosen code variant, and knowing when that choice matters: an export
// whose dispatch row holds one address runs the same code under both variants, so running its
// cases twice, or comparing its variants, would compare a function with itself.
#ifndef ZELAC_TESTS_COMMON_VARIANT_H
#define ZELAC_TESTS_COMMON_VARIANT_H

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "frame/dispatch.h"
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

// The dispatch row of an exported name (from the export list); null for a name not in it.
inline const void* const* DispatchRowOf(const char* exportName) {
    struct Entry {
        const char* name;
        int ordinal;
    };
    static const Entry kEntries[] = {
#define ZEL_EXPORT_ONE(ord, name) {#name, ord},
#define ZEL_EXPORT_TWO(ord, name) {#name, ord},
#define ZEL_EXPORT_SHARED(ord, name, first) {#name, ord},
#define ZEL_EXPORT_SHARED_TWO(ord, name, first) {#name, ord},
#include "frame/exports.def"
#undef ZEL_EXPORT_ONE
#undef ZEL_EXPORT_TWO
#undef ZEL_EXPORT_SHARED
#undef ZEL_EXPORT_SHARED_TWO
    };
    for (const Entry& e : kEntries) {
        if (std::strcmp(e.name, exportName) == 0) return zelExportDispatchTable[e.ordinal - 1];
    }
    return nullptr;
}

// True when the export's two variants are different code (its row holds two addresses). A name
// outside the export list counts as two, so a misspelt name never silently skips a variant.
inline bool HasTwoImplementations(const char* exportName) {
    const void* const* row = DispatchRowOf(exportName);
    return row == nullptr || row[0] != row[1];
}

// The variants worth running a suite of these exports under: {0, 1} when any of them has two
// implementations, otherwise {0} alone. If an export gains a second implementation, its suites
// run both variants again by themselves.
inline std::vector<uint32_t> DistinctVariants(std::initializer_list<const char*> exportNames) {
    for (const char* name : exportNames) {
        if (HasTwoImplementations(name)) return {0, 1};
    }
    return {0};
}

// Both variants, whatever the exports (the variant-choice tests of the frame).
inline constexpr uint32_t kVariantList[] = {0, 1};

}  // namespace zeltest

// For value-parameterised suites whose fixture holds a VariantScope built from GetParam():
// INSTANTIATE_TEST_SUITE_P(Variants, Suite, ZELTEST_VARIANTS_OF("zelsFoo", "zelsBar")).
#define ZELTEST_VARIANTS_OF(...) ::testing::ValuesIn(::zeltest::DistinctVariants({__VA_ARGS__}))
#define ZELTEST_BOTH_VARIANTS ::testing::ValuesIn(::zeltest::kVariantList)

#endif  // ZELAC_TESTS_COMMON_VARIANT_H
