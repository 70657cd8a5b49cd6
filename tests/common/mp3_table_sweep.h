// Table-sweep Layer III streams: MPEG-1 mono frames (44.1 kHz, 320 kbps, no reservoir) whose
// granules code every (x, y) of every big-value table, escapes with their extreme values, and
// every quadruple of count1 tables A and B, built with the library's packers and Huffman encoder.
// A decoder's output on them is compared with a peer's to catch a code typed wrong in both
// directions.
#ifndef ZELAC_TESTS_COMMON_MP3_TABLE_SWEEP_H
#define ZELAC_TESTS_COMMON_MP3_TABLE_SWEEP_H

#include <cstdint>
#include <vector>

#include "zelac.h"

namespace zeltest {

struct Mp3SweepGranule {
    GranuleSideInfo_MP3 side;    // as packed (no scale-factor bits: scalefac_compress 0)
    std::vector<int32_t> values;  // the 576 quantised values the granule codes
};

struct Mp3SweepStream {
    std::vector<uint8_t> bytes;
    std::vector<Mp3SweepGranule> granules;  // two per frame, in stream order
};

Mp3SweepStream MakeMp3TableSweep();

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_MP3_TABLE_SWEEP_H
