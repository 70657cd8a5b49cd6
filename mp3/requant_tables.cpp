/*
 * Supplies constant tables for requantisation and stereo: the 4/3-power table is computed during
 * static initialisation, so other static initialisers must not read it; the rest are literals.
 */
#include "mp3/requant_tables.h"

#include "vector/exact_root.h"

namespace zel {
namespace {

struct Pow43Q14 {
    uint32_t v[kPow43Last_MP3 + 1];
    Pow43Q14() {
        for (int32_t n = 0; n <= kPow43Last_MP3; ++n) {
            // At n = 8206 the shifted value is near 2^94, hence 128 bits; its root, about 2.71e9,
            // fits uint32_t but not int32_t.
            const Uint128 n4 = Uint128(n) * n * n * n;
            v[n] = static_cast<uint32_t>(RoundRoot(n4 << 42, 3));  // (n^4 * 2^42)^(1/3)
        }
    }
};

const Pow43Q14 kPow43Q14;

}  // namespace

const uint32_t* Pow43TableQ14() { return kPow43Q14.v; }

const uint8_t kPretab_MP3[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// For example, p = 3 has t = 1, giving 2^31 / 2 = 1073741824.
const int32_t kIntensityMpeg1_MP3[8] = {0,          453816693,  786033569,  1073741824,
                                        1361450079, 1693666955, 0x7FFFFFFF, 0x7FFFFFFF};

const int32_t kQuarterStepDownQ31_MP3[4] = {0x7FFFFFFF, 1805811301, 1518500250, 1276901417};

}  // namespace zel
