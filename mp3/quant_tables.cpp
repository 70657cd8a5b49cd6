// Tables of the Layer III quantiser, noise measure and step search. The power-law tables are
// built at load time by their rules; the others are typed.
#include <array>
#include <cmath>

#include "mp3/quantize.h"

namespace zel {
namespace {

// Fills the quantiser's power-law tables with floating-point maths during static initialisation
// and defines the typed constants beside them. Each builder leaves entries outside its range at
// zero, so a reader must pick the table by the size of the value before indexing.
int32_t RoundToInt(double v) { return static_cast<int32_t>(std::llround(v)); }

// The added 0.4054 rounds up only from a fraction of about 0.5946: n = 2 gives 1.68 and becomes 2,
// n = 3 gives 2.28 and stays 2.
std::array<int32_t, 256> BuildQuantSmall() {
    std::array<int32_t, 256> t{};
    for (int n = 0; n < 256; ++n) t[n] = static_cast<int32_t>(std::floor(std::pow(n, 0.75) + 0.4054));
    return t;
}

std::array<std::array<int32_t, 16>, 4> BuildDequantSmall() {
    std::array<std::array<int32_t, 16>, 4> t{};
    for (int k = 0; k < 4; ++k)
        for (int n = 1; n < 16; ++n)
            t[k][n] = RoundToInt(std::pow(n, 4.0 / 3) * std::exp2(-k / 4.0) * std::exp2(n < 4 ? 28 : 25));
    return t;
}

std::array<int32_t, 129> BuildDequantMid() {
    std::array<int32_t, 129> t{};
    // The scale must drop at 64, since 64^(4/3) is 256 and 256 * 2^23 would be 2^31, one past the
    // int32 maximum.
    for (int n = 16; n <= 128; ++n) t[n] = RoundToInt(std::pow(n, 4.0 / 3) * std::exp2(n < 64 ? 23 : 21));
    return t;
}

std::array<int32_t, 8207> BuildDequantHigh() {
    std::array<int32_t, 8207> t{};
    for (int n = 129; n <= 8206; ++n) t[n] = RoundToInt(std::pow(n, 4.0 / 3) * 8192.0);
    return t;
}

}  // namespace

// These four are zero until their builders have run, so static initialisers in other source files
// must not read them.
const std::array<int32_t, 256> QuantSmallTable_MP3 = BuildQuantSmall();
const std::array<std::array<int32_t, 16>, 4> DequantSmallTable_MP3 = BuildDequantSmall();
const std::array<int32_t, 129> DequantMidTable_MP3 = BuildDequantMid();
const std::array<int32_t, 8207> DequantHighTable_MP3 = BuildDequantHigh();

// Entry 0 is not a factor: multiplying by it would wipe out the value.
const int32_t QuantFracTable_MP3[4] = {0, 638450708, 759250125, 902905651};

const int32_t QuantPowerPieces_MP3[7][3] = {
    {324062684, 10978530, 77669483},  {272471948, 4613194, 130802989},
    {229105831, 1938995, 220162688},  {192656354, 815290, 370390985},
    {162004913, 342796, 623045816},   {136229718, 144130, 1047960546},
    {110668797, 50463, 1941318829},
};

// StepEstimate stops at the first entry below the ratio, so the falling order matters. A ratio of
// 0.1 (214748365) stops at index 1, offset 91; one above no entry reaches index 19, hence the
// twentieth offset.
const int32_t RatioThresholdTable_MP3[19] = {
    374521148, 142163417, 74088186, 45311905, 30494268, 21904333, 16535624,
    12884902,  10307922,  8589935,  7086696,  6012954,  5153961,  4509716,
    3865471,   3435974,   3006477,  2791729,  2576980,
};

const int32_t StepOffsetTable_MP3[20] = {11,  91,  139, 174, 200, 223, 241, 257, 272, 285,
                                         296, 307, 317, 326, 334, 342, 349, 356, 363, 369};

// SetRegions picks the row by how many long-band boundaries lie below the big-values end, 0 to 22.
// Counts are bands less one: {6, 7} ends the regions at boundaries 7 and 15.
const uint8_t RegionSplitTable_MP3[23][2] = {
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {2, 3},
    {3, 4}, {3, 4}, {3, 4}, {4, 5}, {4, 5}, {4, 6}, {5, 6}, {5, 6}, {5, 7}, {6, 7}, {6, 7},
};

}  // namespace zel
