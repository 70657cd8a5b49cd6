/*
 * Answers the version query from two constant records, one per variant; the dispatch table's
 * choice of function decides which one a caller gets.
 */
#include "frame/export_impls.h"

namespace zel {

namespace {
const char kVersionText[] = "7.1.0 (r36264)";
const char kBuildDate[] = "Jul 23 2012";

// Values are positional and must follow LibVersionRecord's field order.
const LibVersionRecord kVersionQ5 = {7, 1, 0, 36264, {'q', '5', 0, 0},
                                     "zelAC SSSE3 (q5)", kVersionText, kBuildDate};
const LibVersionRecord kVersionJ5 = {7, 1, 0, 36264, {'j', '5', 0, 0},
                                     "zelAC Nubo (j5)", kVersionText, kBuildDate};
}  // namespace

namespace q5 {
const LibVersionRecord* zelacGetLibVersion(void) { return &kVersionQ5; }
}  // namespace q5

namespace j5 {
const LibVersionRecord* zelacGetLibVersion(void) { return &kVersionJ5; }
}  // namespace j5

}  // namespace zel
