// The big-value regions of a granule, shared by the Huffman reader and writer.
#ifndef ZELAC_MP3_HUFFMAN_REGIONS_H
#define ZELAC_MP3_HUFFMAN_REGIONS_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// Region ends in lines, each within 0..B (B = 2 big_values) and not below the one before.
struct HuffmanRegions_MP3 {
    int32_t end[3];
    int32_t count;  // 2 for switched blocks, else 3
};

// A switched granule's region 0 ends at switchedEnd and region 1 holds the rest; otherwise the
// ends are the long-band boundaries longRow gives after region0_count and region1_count.
inline HuffmanRegions_MP3 HuffmanRegionsOf_MP3(const GranuleSideInfo_MP3& g, bool switched,
                                               const int16_t* longRow, int32_t switchedEnd) {
    const int32_t b = 2 * g.big_values;
    const auto cap = [b](int32_t v, int32_t lo) { return v < lo ? lo : v > b ? b : v; };
    if (switched) return {{cap(switchedEnd, 0), b, b}, 2};
    const int32_t r0 = cap(longRow[g.region0_count + 1], 0);
    return {{r0, cap(longRow[g.region0_count + g.region1_count + 2], r0), b}, 3};
}

}  // namespace zel

#endif  // ZELAC_MP3_HUFFMAN_REGIONS_H
