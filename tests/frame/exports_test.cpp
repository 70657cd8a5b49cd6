// The export directory: names, ordinals, the dynamic symbol table and the dispatch rows.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/zelcore.h"
#include "frame/dispatch.h"
#include "tests/common/run_tool.h"
#include "tests/common/variant.h"
#include "tests/common/variant_agreement.h"
#include "zelac.h"

namespace {

struct Row {
    int ordinal;
    std::string name;
    std::string kind;   // ONE, TWO, SHARED, SHARED_TWO
    std::string first;  // the name whose implementation a SHARED row uses
};

// The export list, expanded once into data.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
#define ZEL_EXPORT_ONE(ord, name) {ord, #name, "ONE", ""},
#define ZEL_EXPORT_TWO(ord, name) {ord, #name, "TWO", ""},
#define ZEL_EXPORT_SHARED(ord, name, first) {ord, #name, "SHARED", #first},
#define ZEL_EXPORT_SHARED_TWO(ord, name, first) {ord, #name, "SHARED_TWO", #first},
#include "frame/exports.def"
    };
    return rows;
}

// The dynamic symbols nm lists with the given option (--defined-only or --undefined-only).
std::vector<std::string> DynamicSymbols(const char* library, const char* which) {
    std::vector<std::string> names;
    std::string listing;
    if (!zeltest::RunTool({"nm", "-D", which, library}, &listing)) return names;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        char address[64], type[8], name[400];
        // Undefined symbols have no address column.
        if (sscanf(line.c_str(), "%63s %7s %399s", address, type, name) != 3 &&
            sscanf(line.c_str(), "%7s %399s", type, name) != 2) {
            continue;
        }
        std::string symbol = name;
        symbol = symbol.substr(0, symbol.find('@'));  // drop the version suffix
        names.push_back(symbol);
    }
    return names;
}

TEST(ExportList, OrdinalsFollowByteOrderWithThreeExceptions) {
    const auto& rows = Rows();
    ASSERT_EQ(rows.size(), 214u);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].ordinal, static_cast<int>(i) + 1);

    // Each exception: a longer name whose extra suffix starts with a digit precedes its prefix.
    const std::set<int> exceptions = {13, 22, 110};
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        const std::string& a = rows[i].name;
        const std::string& b = rows[i + 1].name;
        if (exceptions.count(rows[i].ordinal)) {
            EXPECT_GT(a, b);
            EXPECT_EQ(a.compare(0, b.size(), b), 0) << a << " extends " << b;
            EXPECT_TRUE(isdigit(static_cast<unsigned char>(a[b.size()])));
        } else {
            EXPECT_LT(a, b) << "ordinal " << rows[i].ordinal;
        }
    }
    EXPECT_EQ(rows[0].name, "zelacGetLibVersion");
    EXPECT_EQ(rows[12].name, "zelsAnalysisFilterGetSize_SBR_RToC_32f32fc");
    EXPECT_EQ(rows[21].name, "zelsAnalysisFilterInit_SBR_RToC_32f32fc");
    EXPECT_EQ(rows[109].name, "zelsPow34_32f16s");
    EXPECT_EQ(rows[110].name, "zelsPow34_32f");
    EXPECT_EQ(rows[86].name, "zelsMDCTFwd_32f");
    EXPECT_EQ(rows[87].name, "zelsMDCTFwd_32f_I");
}

TEST(ExportList, TwentyEightTwoVariantRowsAndEightSharedNames) {
    std::map<std::string, int> kinds;
    for (const Row& r : Rows()) ++kinds[r.kind];
    EXPECT_EQ(kinds["TWO"] + kinds["SHARED_TWO"], 28);
    EXPECT_EQ(kinds["SHARED"] + kinds["SHARED_TWO"], 8);
}

TEST(DispatchTable, RowsMatchTheirKind) {
    std::map<std::string, int> ordinalOf;
    for (const Row& r : Rows()) ordinalOf[r.name] = r.ordinal;
    for (const Row& r : Rows()) {
        const void* const* row = zelExportDispatchTable[r.ordinal - 1];
        if (r.kind == "ONE") {
            EXPECT_EQ(row[0], row[1]) << r.name;
        } else if (r.kind == "SHARED" || r.kind == "SHARED_TWO") {
            const void* const* firstRow = zelExportDispatchTable[ordinalOf.at(r.first) - 1];
            EXPECT_EQ(row[0], firstRow[0]) << r.name;
            EXPECT_EQ(row[1], firstRow[1]) << r.name;
        }
    }
    // The version query's two implementations are distinct code.
    EXPECT_NE(zelExportDispatchTable[0][0], zelExportDispatchTable[0][1]);
}

TEST(SharedLibrary, ExportsExactlyTheListedNames) {
    std::set<std::string> expected;
    for (const Row& r : Rows()) expected.insert(r.name);

    std::set<std::string> exported;
    for (const std::string& s : DynamicSymbols(ZELAC_SHARED_LIBRARY, "--defined-only")) {
        if (s.rfind("ZELAC_", 0) != 0) exported.insert(s);  // skip the version node
    }
    EXPECT_EQ(exported, expected);

    void* lib = dlopen(ZELAC_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const std::string& name : expected) EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
    EXPECT_EQ(dlsym(lib, "zelCodeVariantIndex"), nullptr);
    EXPECT_EQ(dlsym(lib, "zelExportDispatchTable"), nullptr);
    dlclose(lib);
}

// Tables are built at compile time or while the library loads: no function-local static with a
// dynamic initialiser, so no export takes the runtime's initialisation lock.
TEST(SharedLibrary, ImportsNoStaticInitialisationGuard) {
    const std::vector<std::string> imports =
        DynamicSymbols(ZELAC_SHARED_LIBRARY, "--undefined-only");
    ASSERT_FALSE(imports.empty());
    for (const std::string& s : imports) {
        EXPECT_EQ(s.find("__cxa_guard"), std::string::npos) << s;
    }
}

}  // namespace

namespace {

// Loading the real library under a controlled feature mask picks the variant at load time.
TEST(SharedLibrary, LoadTimeVariantThroughTheExportedSymbol) {
    struct Case {
        uint64_t mask;
        const char* target;
    };
    for (const Case& c : {Case{0x30, "j5"}, Case{0x10, "q5"}, Case{0x20, "q5"}, Case{0, "q5"}}) {
        zelcoreTestSetFeatureMask(c.mask);
        void* lib = dlopen(ZELAC_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        using Query = const LibVersionRecord* (*)();
        auto query = reinterpret_cast<Query>(dlsym(lib, "zelacGetLibVersion"));
        ASSERT_NE(query, nullptr);
        EXPECT_STREQ(query()->targetCode, c.target) << "mask " << c.mask;
        EXPECT_STREQ(query()->versionText, "7.1.0 (r36264)");
        dlclose(lib);
    }
    zelcoreTestClearFeatureMask();
}

// Every row holds two implementations: the export list links each one, so a missing definition is
// a link error, never a silent stand-in.
TEST(DispatchTable, EveryExportHasBothEntries) {
    for (const Row& r : Rows()) {
        const void* const* row = zelExportDispatchTable[r.ordinal - 1];
        EXPECT_NE(row[0], nullptr) << r.name;
        EXPECT_NE(row[1], nullptr) << r.name;
    }
}

}  // namespace

// The suites' variant helper follows the dispatch rows: two addresses give both variants, one
// address variant 0 alone, and a name outside the list both (a typo never skips a variant).
TEST(DispatchTable, DistinctVariantsFollowTheRows) {
    EXPECT_EQ(zeltest::DistinctVariants({"zelacGetLibVersion"}), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(zeltest::DistinctVariants({"zelsAnalysisFilterEncFree_SBR_32f"}), (std::vector<uint32_t>{0}));
    EXPECT_EQ(zeltest::DistinctVariants({"zelsAnalysisFilterEncFree_SBR_32f", "zelacGetLibVersion"}),
              (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(zeltest::DistinctVariants({"zelsNoSuchExport"}), (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(
        zeltest::VariantsCanDiffer({"zelsAnalysisFilterEncFree_SBR_32f", "zelacGetLibVersion"}));
    EXPECT_FALSE(zeltest::VariantsCanDiffer({"zelsAnalysisFilterEncFree_SBR_32f"}));
    for (const Row& r : Rows()) {
        const void* const* row = zelExportDispatchTable[r.ordinal - 1];
        EXPECT_EQ(zeltest::DispatchRowOf(r.name.c_str()), row) << r.name;
        EXPECT_EQ(zeltest::HasTwoImplementations(r.name.c_str()), row[0] != row[1]) << r.name;
    }
}
