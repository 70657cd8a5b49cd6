// Steps shared by the fixed-point synthesis modulations: the real banks' turned input and the
// FFT followed by the rotation into real delay values.
#ifndef ZELAC_QMF_SBR_FIXED_MODULATION_H
#define ZELAC_QMF_SBR_FIXED_MODULATION_H

#include <cstdint>

#include "qmf/sbr_fixed_arith.h"
#include "qmf/sbr_fixed_tables.h"
#include "transform/fixed_fft.h"

namespace zel {

// z[k] = i^k x[k]/4 as hi(x[k], i^k 2^30) for the `bands` real bands, interleaved, and zero up
// to `points` complex values.
inline void TurnRealBands(const int32_t* x, int32_t bands, int32_t points, int32_t* z) {
    constexpr int32_t kOne = 1 << 30;
    static constexpr int32_t kTurn[4][2] = {{kOne, 0}, {0, kOne}, {-kOne, 0}, {0, -kOne}};
    for (int32_t k = 0; k < bands; ++k) {
        z[2 * k] = HighWord(x[k], kTurn[k % 4][0]);
        z[2 * k + 1] = HighWord(x[k], kTurn[k % 4][1]);
    }
    for (int32_t k = 2 * bands; k < 2 * points; ++k) z[k] = 0;
}

// z (2^Order complex values) through FixedComplexFft, then
// v[n] = hi(post[n][0], Re z[n]) - hi(post[n][1], Im z[n]) for n < 2^Order.
template <int Order>
void FftToRotatedReal(int32_t* z, const SbrFftTables<Order>& fft, const int32_t (*post)[2],
                      int32_t* v) {
    FixedComplexFft(z, Order, fft.twiddles, fft.bitReversal);
    for (int32_t n = 0; n < (1 << Order); ++n)
        v[n] = WrapSub32(HighWord(post[n][0], z[2 * n]), HighWord(post[n][1], z[2 * n + 1]));
}

}  // namespace zel

#endif  // ZELAC_QMF_SBR_FIXED_MODULATION_H
