// The psychoacoustic model's parameter rows: typed columns and the generated spreading
// coefficients and masking level differences.
#include "mp3/psy_params.h"

#include <cmath>

namespace zel {
namespace {

// Row 0 (44.1 kHz).
const int16_t kLongBounds0[64] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39, 41, 44, 47, 50,
    53, 56, 59, 62, 66, 70, 74, 79, 84, 89, 95, 101, 108, 115, 122, 131,
    140, 149, 159, 169, 180, 194, 208, 223, 243, 263, 284, 311, 338, 374, 447, 465,
};

// Partition b covers the bins from bounds[b] up to but not including bounds[b + 1], so 39
// partitions need 40 entries. Partition 19 holds bins 19 and 20, and bins from 109 up belong to no
// partition.
const int16_t kShortBounds0[40] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    16, 17, 18, 19, 21, 23, 25, 27, 29, 31, 34, 37, 40, 43, 46, 50,
    54, 59, 64, 69, 76, 83, 90, 109,
};

// Floors in the units of the partition energies. PsyLongThresholdMP3 picks the larger of floor and
// computed threshold by signed comparison, so entries must stay below 2^63.
const uint64_t kLongQuiet0[63] = {
    893292u, 893292u, 34683u, 6653u, 2742u, 1566u, 1061u, 795u,
    637u, 533u, 461u, 408u, 367u, 336u, 310u, 544u,
    489u, 446u, 412u, 384u, 360u, 338u, 318u, 300u,
    282u, 265u, 248u, 231u, 310u, 274u, 240u, 209u,
    180u, 155u, 134u, 149u, 128u, 114u, 133u, 133u,
    139u, 189u, 240u, 372u, 522u, 705u, 1159u, 1490u,
    1854u, 2562u, 3319u, 4788u, 8144u, 11155u, 14876u, 22639u,
    25430u, 33739u, 73905u, 241511u, 1775830u, 78371400u, 3490730000u,
};

const uint64_t kShortQuiet0[39] = {
    25181u, 77u, 18u, 10u, 8u, 6u, 5u, 5u, 4u, 4u,
    3u, 3u, 2u, 2u, 2u, 1u, 1u, 1u, 1u, 2u,
    2u, 2u, 3u, 4u, 6u, 12u, 16u, 21u, 29u, 40u,
    72u, 100u, 152u, 172u, 204u, 424u, 1232u, 6377u, 154800u,
};

// Entry k is the partition where band k starts and entry k + 1 the one where it ends; neighbouring
// bands share that boundary partition, so 22 entries describe 21 bands. Where entries are
// adjacent, as 17 and 18, the band is built from its two boundary shares alone.
const uint8_t kLongSfbPart0[22] = {
    0, 4, 7, 11, 14, 17, 18, 21, 24, 27, 30, 33, 36, 40, 43, 46, 49, 52, 55, 57, 59, 61,
};

// Share of boundary partition k that goes to band k; band k - 1 gets 2^31 - 1 minus it. Boundary 1
// is partition 4: 2027224563 / 2^31, about 0.944, goes to band 1 and the other 0.056 to band 0.
const int32_t kLongSfbWeight0[22] = {
    2147483647, 2027224563, 835371139, 1788853878, 597000454, 1848983420,
    178241142, 895500681, 1610612736, 416611827, 914828034, 994284929,
    386547056, 1932735283, 1142461300, 807453851, 1181116006, 962072674,
    1282047737, 766651662, 597000454, 85899345,
};

const uint8_t kShortSfbPart0[13] = {
    0, 3, 5, 8, 11, 15, 20, 23, 27, 30, 33, 36, 38,
};

// The closing 0 hands the whole of partition 38 to the last band, whose upper weight becomes 2^31
// - 1 - 0.
const int32_t kShortSfbWeight0[13] = {
    2147483647, 1788853878, 358629769, 1073741824, 1788853878, 1788853878,
    1610612736, 895500681, 2027224563, 1342177280, 1503238553, 1788853878,
    0,
};

// Fixed ratios of threshold to spread energy, used where the long model computes a factor from
// tonality: 322053827 / 2^31 is about 0.15, rising to about 0.30. The 0 at the last partition
// leaves it with the quiet threshold alone.
const int32_t kShortSmr0[39] = {
    322053827, 322053827, 322053827, 322053827, 322053827, 322053827,
    322053827, 322053827, 322053827, 322053827, 386570678, 386570678,
    386570678, 386570678, 386570678, 386570678, 386570678, 386570678,
    386570678, 386570678, 429466664, 429466664, 429466664, 429466664,
    429466664, 429466664, 429466664, 429466664, 429466664, 429466664,
    536946073, 536946073, 536946073, 536946073, 644212882, 644212882,
    644212882, 644212882, 0,
};

// Row 1 (48 kHz).
const int16_t kLongBounds1[63] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 45, 48,
    51, 54, 57, 61, 65, 69, 73, 77, 82, 87, 92, 98, 105, 112, 120, 128,
    136, 146, 156, 166, 179, 192, 206, 224, 242, 262, 287, 312, 347, 414, 481,
};

const int16_t kShortBounds1[39] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    16, 17, 18, 19, 21, 23, 25, 27, 29, 31, 33, 36, 39, 42, 46, 50,
    55, 60, 65, 72, 79, 90, 107,
};

// The last entry, 12993300000, does not fit in 32 bits, so the column has to be 64 bits wide.
const uint64_t kLongQuiet1[62] = {
    893292u, 893292u, 23467u, 5015u, 2191u, 1298u, 902u, 689u,
    559u, 473u, 413u, 368u, 334u, 307u, 285u, 267u,
    477u, 434u, 400u, 371u, 347u, 324u, 304u, 284u,
    265u, 247u, 229u, 211u, 194u, 253u, 217u, 185u,
    158u, 134u, 147u, 125u, 112u, 106u, 106u, 138u,
    159u, 197u, 306u, 490u, 685u, 1027u, 1312u, 1621u,
    2501u, 3311u, 4447u, 7692u, 10524u, 14045u, 20530u, 23021u,
    32362u, 71205u, 241043u, 1939620u, 104272000u, 12993300000u,
};

const uint64_t kShortQuiet1[38] = {
    25181u, 62u, 16u, 9u, 7u, 6u, 5u, 4u, 4u, 3u,
    3u, 2u, 2u, 2u, 1u, 1u, 1u, 1u, 1u, 2u,
    2u, 3u, 4u, 6u, 8u, 10u, 19u, 26u, 38u, 70u,
    100u, 154u, 175u, 220u, 522u, 2020u, 23840u, 3443830u,
};

const uint8_t kLongSfbPart1[22] = {
    0, 4, 7, 11, 14, 17, 19, 22, 24, 27, 30, 33, 36, 40, 43, 46, 49, 52, 54, 57, 59, 60,
};

const int32_t kLongSfbWeight1[22] = {
    2147483647, 2027224563, 835371139, 1788853878, 597000454, 775241596,
    1251982966, 1969242505, 536870912, 1251982966, 755914244, 835371139,
    805306368, 1838246002, 1312112508, 1803886264, 1681479696, 1752346656,
    244813135, 1475321266, 1176821039, 197568495,
};

const uint8_t kShortSfbPart1[13] = {
    0, 3, 5, 8, 11, 15, 19, 22, 26, 30, 32, 35, 37,
};

// The last entry is not 0 here: the top band takes (2147483647 - 820338753) / 2^31, about 0.62, of
// partition 37, and the rest of it enters no band.
const int32_t kShortSfbWeight1[13] = {
    2147483647, 1788853878, 358629769, 1073741824, 1788853878, 1788853878,
    895500681, 178241142, 118111600, 2057289334, 929860419, 1788853878,
    820338753,
};

const int32_t kShortSmr1[38] = {
    322053827, 322053827, 322053827, 322053827, 322053827, 322053827,
    322053827, 322053827, 322053827, 322053827, 386570678, 386570678,
    386570678, 386570678, 386570678, 386570678, 386570678, 386570678,
    386570678, 386570678, 429466664, 429466664, 429466664, 429466664,
    429466664, 429466664, 429466664, 429466664, 429466664, 429466664,
    536946073, 536946073, 536946073, 536946073, 644212882, 644212882,
    644212882, 0,
};

// Row 2 (32 kHz).
const int16_t kLongBounds2[60] = {
    0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
    32, 34, 36, 39, 42, 45, 48, 51, 54, 57, 60, 63, 67, 71, 75, 80,
    85, 90, 95, 100, 106, 112, 118, 126, 134, 142, 152, 162, 172, 184, 196, 209,
    223, 237, 253, 273, 293, 316, 343, 370, 402, 439, 476, 488,
};

// The longest of the short layouts: its 42 partitions fill kPsyShortSlots, which is also the
// spacing between windows in the work arrays, so a longer row needs a larger constant.
const int16_t kShortBounds2[43] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    16, 17, 18, 19, 21, 23, 25, 27, 29, 31, 33, 35, 38, 41, 44, 47,
    50, 54, 58, 62, 67, 72, 78, 85, 92, 100, 110,
};

const uint64_t kLongQuiet2[59] = {
    1786580u, 46934u, 7243u, 3022u, 1804u, 1278u, 998u, 827u,
    712u, 631u, 570u, 523u, 485u, 454u, 428u, 405u,
    385u, 367u, 514u, 481u, 451u, 422u, 394u, 366u,
    339u, 312u, 286u, 337u, 295u, 256u, 268u, 224u,
    190u, 164u, 147u, 162u, 160u, 161u, 230u, 275u,
    354u, 588u, 828u, 1108u, 1682u, 2116u, 2823u, 3835u,
    5012u, 7546u, 12706u, 17173u, 23985u, 31695u, 36021u, 57212u,
    134177u, 506989u, 1032010u,
};

const uint64_t kShortQuiet2[42] = {
    25181u, 210u, 32u, 16u, 11u, 8u, 7u, 6u, 6u, 5u,
    5u, 4u, 4u, 4u, 3u, 3u, 3u, 2u, 2u, 3u,
    2u, 2u, 2u, 2u, 2u, 2u, 2u, 5u, 7u, 10u,
    13u, 16u, 26u, 35u, 48u, 82u, 113u, 170u, 228u, 258u,
    391u, 966u,
};

const uint8_t kLongSfbPart2[22] = {
    0, 2, 4, 6, 7, 9, 11, 14, 16, 19, 22, 26, 30, 34, 37, 41, 44, 48, 51, 54, 56, 58,
};

const int32_t kLongSfbWeight2[22] = {
    2147483647, 1013612281, 1490353651, 1969242505, 298500227, 775241596,
    1251982966, 1969242505, 536870912, 279172874, 358629769, 1312112508,
    1120986464, 2076616687, 178241142, 822486237, 10737418, 1559073128,
    1114544013, 1586990415, 249108103, 0,
};

const uint8_t kShortSfbPart2[13] = {
    0, 3, 5, 8, 11, 15, 20, 24, 29, 33, 37, 40, 41,
};

const int32_t kShortSfbWeight2[13] = {
    2147483647, 1788853878, 358629769, 1073741824, 1788853878, 1788853878,
    1610612736, 1610612736, 2027224563, 1342177280, 1133871366, 133143986,
    0,
};

const int32_t kShortSmr2[42] = {
    322053827, 322053827, 322053827, 322053827, 322053827, 322053827,
    322053827, 322053827, 322053827, 322053827, 386570678, 386570678,
    386570678, 386570678, 386570678, 386570678, 386570678, 386570678,
    386570678, 386570678, 429466664, 429466664, 429466664, 429466664,
    429466664, 429466664, 429466664, 429466664, 429466664, 429466664,
    536946073, 536946073, 536946073, 536946073, 644212882, 644212882,
    644212882, 644212882, 751675111, 751675111, 858875347, 0,
};

// Generated columns of one row.
struct Generated {
    int16_t longRange[kPsyLongSlots][2];
    // Coefficients of all targets packed back to back. Where a target starts is recovered from the
    // range column alone, so both columns must come from the same BuildSpreading run, and the
    // total must fit in 63 * 14 = 882.
    int32_t longSpread[kPsyMaxSpread];
    int16_t shortRange[kPsyShortSlots][2];
    int32_t shortSpread[kPsyMaxSpread];
    int32_t longMld[kPsyLongSlots];
    int32_t shortMld[kPsyShortSlots];
    int32_t longCount;
    int32_t shortCount;
};

// Bark of a partition: the mean of the Bark values of its first and last line.
double PartitionBark(const int16_t* bounds, int32_t b, double lineHz) {
    // The upper bound is exclusive, hence the - 1. For a partition of one line both terms are
    // equal and the mean is that line's Bark value.
    return (PsyBark(bounds[b] * lineHz) + PsyBark((bounds[b + 1] - 1) * lineHz)) / 2;
}

// Spreading of source partition j into target b, Bark distance dz = z_j - z_b: t = dz times 3
// for a source above the target, 1.5 otherwise; 10^((x + y)/10) where y > -60, else none.
bool SpreadingValue(double dz, double* value) {
    const double t = dz * (dz > 0 ? 3.0 : 1.5);
    // A dip between t = 0.5 and t = 2.5: 0 at both ends and -8 dB at t = 1.5. As t is positive
    // there, it affects only sources above the target.
    const double x = (t >= 0.5 && t <= 2.5) ? 8 * ((t - 0.5) * (t - 0.5) - 2 * (t - 0.5)) : 0.0;
    const double u = t + 0.474;
    // At dz = 0 this gives 15.811 + 3.555 - 19.366 = 0 dB, so a partition spreads into itself with
    // value 1 before normalisation.
    const double y = 15.811389 + 7.5 * u - 17.5 * std::sqrt(1 + u * u);
    // The cut is reached about 2.3 Bark away on either side. *value stays unwritten then, so the
    // caller must have set it beforehand.
    if (y <= -60) return false;
    *value = std::pow(10.0, (x + y) / 10);
    return true;
}

// Per target the contiguous range of sources with a coefficient, normalised to sum 2^31.
int32_t BuildSpreading(const int16_t* bounds, int32_t n, double lineHz, int16_t (*range)[2],
                       int32_t* coef) {
    // Sized for the long layout, which also holds the at most 42 short partitions.
    double z[kPsyLongSlots];
    for (int32_t b = 0; b < n; ++b) z[b] = PartitionBark(bounds, b, lineHz);
    int32_t count = 0;
    for (int32_t b = 0; b < n; ++b) {
        double v[kPsyLongSlots], sum = 0;
        int32_t first = -1, last = -1;
        for (int32_t j = 0; j < n; ++j) {
            v[j] = 0;
            if (!SpreadingValue(z[j] - z[b], &v[j])) continue;
            // The sources found form one unbroken run, because z rises with the partition index
            // and y has a single peak. The target itself always qualifies with value 1, so first
            // is never left at -1 and sum is never 0.
            if (first < 0) first = j;
            last = j + 1;
            sum += v[j];
        }
        range[b][0] = static_cast<int16_t>(first);
        range[b][1] = static_cast<int16_t>(last);
        // Dividing by the sum makes each target's coefficients add up to about 2^31, so a spectrum
        // with the same energy in each partition keeps that energy after spreading.
        for (int32_t j = first; j < last; ++j)
            coef[count++] = static_cast<int32_t>(std::llround(v[j] * 2147483648.0 / sum));
    }
    return count;
}

// mld(z) = 10^(1.5 (1 - cos(pi min(z, 15.5)/15.5)) - 3) in Q31, rounded down and capped, z the
// Bark of the partition's centre line.
void BuildMld(const int16_t* bounds, int32_t n, double lineHz, int32_t* mld) {
    const double pi = 3.141592653589793;
    for (int32_t b = 0; b < n; ++b) {
        const double z = PsyBark(((bounds[b] + bounds[b + 1] - 1) / 2) * lineHz);
        // Runs from 10^-3 at 0 Bark to 10^0 = 1 at 15.5 Bark and stays there above.
        const double v = std::pow(10.0, 1.5 * (1 - std::cos(pi * std::fmin(z, 15.5) / 15.5)) - 3);
        // The cap matters from 15.5 Bark up, where v = 1 would give 2^31, one more than int32
        // holds.
        mld[b] = static_cast<int32_t>(std::fmin(std::floor(v * 2147483648.0), 2147483647.0));
    }
}

constexpr double kRate[3] = {44100.0, 48000.0, 32000.0};
const int16_t* const kLongBounds[3] = {kLongBounds0, kLongBounds1, kLongBounds2};
const int16_t* const kShortBounds[3] = {kShortBounds0, kShortBounds1, kShortBounds2};
// One less than the length of the matching bounds array. The same counts are written again in
// PsyParamRows_MP3 and must be changed together.
constexpr int32_t kNLong[3] = {63, 62, 59};
constexpr int32_t kNShort[3] = {39, 38, 42};

Generated Build(int row) {
    Generated g{};
    // Width of one spectral line in Hz. At 44.1 kHz a long line is about 43.07 Hz and a short one
    // about 172.27 Hz, four times as wide.
    const double longHz = kRate[row] / 1024, shortHz = kRate[row] / 256;
    g.longCount = BuildSpreading(kLongBounds[row], kNLong[row], longHz, g.longRange, g.longSpread);
    g.shortCount =
        BuildSpreading(kShortBounds[row], kNShort[row], shortHz, g.shortRange, g.shortSpread);
    BuildMld(kLongBounds[row], kNLong[row], longHz, g.longMld);
    BuildMld(kShortBounds[row], kNShort[row], shortHz, g.shortMld);
    return g;
}

// Must be defined before PsyParamRows_MP3: initialisation within a source file follows definition
// order, and MakeRow copies the two counts out of these objects. Reversed, the counts would be
// copied as 0. The rows also keep pointers into this array, so it has to live as long as they do.
const Generated kGenerated[3] = {Build(0), Build(1), Build(2)};

// The initialiser follows the field order of PsyParamRow_MP3. Long and short columns often share a
// type, so a swapped pair would still compile.
constexpr PsyParamRow_MP3 MakeRow(const Generated& g, const int16_t* lb, const int16_t* sb,
                                  int32_t nLong, int32_t nShort, const uint64_t* lq,
                                  const uint64_t* sq, const uint8_t* lp, const int32_t* lw,
                                  const uint8_t* sp, const int32_t* sw, const int32_t* smr) {
    return {lb, sb, nLong, nShort, g.longRange, g.longSpread, g.shortRange, g.shortSpread,
            g.longMld, g.shortMld, lq, sq, lp, lw, sp, sw, smr, g.longCount, g.shortCount};
}

}  // namespace

// Rises steadily with f, from 0 at 0 Hz through about 8.5 at 1000 Hz; BuildSpreading needs that
// for its unbroken source ranges.
double PsyBark(double f) {
    return 13 * std::atan(0.00076 * f) + 3.5 * std::atan((f / 7500) * (f / 7500));
}

// Filled at load time, so initialisers of static objects in other source files may run before it
// and must not read it.
const PsyParamRow_MP3 PsyParamRows_MP3[3] = {
    MakeRow(kGenerated[0], kLongBounds0, kShortBounds0, 63, 39, kLongQuiet0, kShortQuiet0,
            kLongSfbPart0, kLongSfbWeight0, kShortSfbPart0, kShortSfbWeight0, kShortSmr0),
    MakeRow(kGenerated[1], kLongBounds1, kShortBounds1, 62, 38, kLongQuiet1, kShortQuiet1,
            kLongSfbPart1, kLongSfbWeight1, kShortSfbPart1, kShortSfbWeight1, kShortSmr1),
    MakeRow(kGenerated[2], kLongBounds2, kShortBounds2, 59, 42, kLongQuiet2, kShortQuiet2,
            kLongSfbPart2, kLongSfbWeight2, kShortSfbPart2, kShortSfbWeight2, kShortSmr2),
};

}  // namespace zel
