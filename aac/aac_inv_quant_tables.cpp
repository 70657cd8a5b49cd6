/*
 * Computes the magnitude tables of inverse quantisation at load time and holds the constants used
 * beside them. Build fills kAacInvQuant in long double arithmetic; the kSmallRows constructor then
 * shifts those entries for every scale it covers and splits the results into bytes. After that
 * AacInvQuantSmallRowAt is just a clamp and an index. Static initialisers in other sources may run
 * before these tables are filled, so they must not read them.
 */
#include "aac/aac_inv_quant_tables.h"

#include <cmath>

namespace zel {
namespace {

int32_t RoundQ(long double a, int32_t r, int32_t q) {
    return static_cast<int32_t>(
        std::llround(std::pow(a, 4.0L / 3.0L) * std::exp2(-r / 4.0L) * std::exp2(static_cast<long double>(q))));
}

AacInvQuantTables Build() {
    AacInvQuantTables t{};
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t a = 1; a < 16; ++a) t.small[r][a] = RoundQ(a, r, a < 4 ? 28 : 25);
    }
    // 64^(4/3) is 256, which in Q23 would be 2^31 and overflow int32, so Q21 takes over at 64.
    for (int32_t a = 16; a <= 128; ++a) t.mid[a] = RoundQ(a, 0, a < 64 ? 23 : 21);
    return t;
}

}  // namespace

const AacInvQuantTables kAacInvQuant = Build();

namespace {

// At q = -8 magnitude 15 still gives 1 (about 1.24e9 >> 30); at -9 it is 0 as well.
constexpr int32_t kSmallLowQ = -9;
constexpr int32_t kSmallHighQ = 25;

// Built after kAacInvQuant, which the rows read (one source is initialised in order).
struct SmallRows {
    AacInvQuantSmallRow row[kSmallHighQ - kSmallLowQ + 1][4];
    SmallRows() : row{} {
        for (int32_t q = kSmallLowQ; q <= kSmallHighQ; ++q) {
            for (int32_t r = 0; r < 4; ++r) {
                AacInvQuantSmallRow& out = row[q - kSmallLowQ][r];
                for (int32_t a = 1; a < 16; ++a) out.y[a] = AacInvQuantSmallMagnitude(a, q, r);
                for (int32_t a = 0; a < 16; ++a) {
                    for (int32_t k = 0; k < 4; ++k) {
                        out.plane[k][a] = static_cast<uint8_t>(static_cast<uint32_t>(out.y[a]) >> (8 * k));
                    }
                }
            }
        }
    }
};
const SmallRows kSmallRows;

}  // namespace

const AacInvQuantSmallRow& AacInvQuantSmallRowAt(int32_t q, int32_t r) {
    const int32_t c = q < kSmallLowQ ? kSmallLowQ : (q > kSmallHighQ ? kSmallHighQ : q);
    return kSmallRows.row[c - kSmallLowQ][r];
}

const int32_t InvQuantFracGain[4] = {2147483647, 1805811301, 1518500250, 1276901417};
const int32_t InvQuantPowCoef[8] = {-457633446, 1445956062, -2036421417, 1707815404,
                                    -991941369, 535739478,  127541088,   -1613111};
// Gain times 2^-shift falls by 2^(-4/3) with each step of s: 2^(-2/3 - 13), 2^-15, 2^(-1/3 - 16)
// and so on.
const int32_t InvQuantOctaveGain[7] = {0,          1352829926, 2147483647, 1704458900,
                                       1352829926, 2147483647, 1704458900};
const int32_t InvQuantOctaveShift[7] = {0, 13, 15, 16, 17, 19, 20};
const int32_t IntensityScaleQ30[11] = {1805811301, 1518500250, 1276901417, 1073741824,
                                       902905651,  759250125,  638450708,  536870912,
                                       451452825,  379625062,  319225354};

}  // namespace zel
