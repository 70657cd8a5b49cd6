// tns_data (filters per window with their coefficient indices) and ltp_data (lag, gain and the
// per-band or per-window use flags).
#include "aac/aac_tns_ltp.h"

#include "aac/aac_bit_reader.h"
#include "aac/aac_ics_info.h"

namespace zel {

// The gains of the standard's LTP coefficient table, 0.570829 .. 1.369533, times 2^14, rounded.
const int16_t LtpCoefQ14[8] = {9352, 11413, 13320, 14931, 16137, 17496, 19572, 22438};

namespace {

struct TnsWidths {
    int32_t windows, nFiltBits, lengthBits, orderBits, maxOrder;
};

TnsWidths TnsWidthsFor(int32_t windowSequence) {
    if (windowSequence == kAacEightShort) return {8, 1, 4, 3, 7};
    return {1, 2, 6, 5, 12};
}

// A b-bit two's-complement value.
int8_t SignExtend(uint32_t v, int32_t b) {
    const int32_t s = static_cast<int32_t>(v) - ((v >> (b - 1)) != 0 ? (1 << b) : 0);
    return static_cast<int8_t>(s);
}

}  // namespace

ZelStatus AacParseTnsData(BitReader& br, int32_t windowSequence, int32_t* n_filt,
                          int32_t* coef_res, int32_t* length, int32_t* order, int32_t* direction,
                          int8_t* coef) {
    const TnsWidths w = TnsWidthsFor(windowSequence);
    int32_t filter = 0, dir = 0, c = 0;
    for (int32_t win = 0; win < w.windows; ++win) {
        n_filt[win] = AacGetField(br, w.nFiltBits);
        if (n_filt[win] == 0) continue;
        coef_res[win] = AacGetField(br, 1) + 3;
        for (int32_t f = 0; f < n_filt[win]; ++f, ++filter) {
            length[filter] = AacGetField(br, w.lengthBits);
            const int32_t ord = AacGetField(br, w.orderBits);
            order[filter] = ord;
            if (ord > w.maxOrder) return StatusAacBadTnsOrder;
            if (ord == 0) continue;
            direction[dir++] = AacGetField(br, 1);
            const int32_t bits = coef_res[win] - AacGetField(br, 1);  // coef_compress
            for (int32_t k = 0; k < ord; ++k) coef[c++] = SignExtend(AacGetBits(br, bits), bits);
        }
    }
    return StatusOk;
}

namespace {

// Short windows: the first used window takes ltp_lag; each later used window moves the lag of
// the used window before it by 16 - d when it codes a difference d, else keeps it.
void ReadShortLags(BitReader& br, LtpBlock* ltp) {
    ltp->short_lag[0] = ltp->ltp_lag;
    int32_t prev = -1;
    for (int32_t w = 0; w < 8; ++w) {
        ltp->short_used[w] = AacGetField(br, 1);
        if (!ltp->short_used[w]) continue;
        if (prev < 0) {
            ltp->short_lag_present[w] = 0;
            ltp->short_lag[w] = ltp->ltp_lag;
        } else {
            ltp->short_lag_present[w] = AacGetField(br, 1);
            int32_t lag = ltp->short_lag[prev];
            if (ltp->short_lag_present[w]) {
                const uint32_t d = AacGetBits(br, 5);
                lag = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(lag) - d)) +
                      16;
            }
            ltp->short_lag[w] = lag;
        }
        prev = w;
    }
}

// Long windows: entry 0 copies ltp_data_present, entries 1..n the flags of bands 0..n-1,
// n = min(max_sfb, 40); the rest up to entry 40 cleared.
void ReadLongFlags(BitReader& br, int32_t maxSfb, LtpBlock* ltp) {
    constexpr uint32_t kMaxLtpSfb = 40;
    const int32_t n = static_cast<int32_t>(
        static_cast<uint32_t>(maxSfb) < kMaxLtpSfb ? static_cast<uint32_t>(maxSfb) : kMaxLtpSfb);
    ltp->long_used[0] = ltp->ltp_data_present;
    for (int32_t sfb = 1; sfb <= n; ++sfb) ltp->long_used[sfb] = AacGetField(br, 1);
    for (int32_t sfb = n + 1; sfb <= static_cast<int32_t>(kMaxLtpSfb); ++sfb) {
        ltp->long_used[sfb] = 0;
    }
}

}  // namespace

void AacParseLtpData(BitReader& br, const MainHeader* holder, LtpBlock* ltp) {
    ltp->ltp_lag = AacGetField(br, 11);
    ltp->ltp_coef = LtpCoefQ14[AacGetBits(br, 3)];
    if (holder->window_sequence == kAacEightShort) {
        ReadShortLags(br, ltp);
    } else {
        ReadLongFlags(br, holder->max_sfb, ltp);
    }
}

void AacParseOptionalLtpData(BitReader& br, const MainHeader* holder, LtpBlock* ltp) {
    ltp->ltp_data_present = AacGetField(br, 1);
    if (ltp->ltp_data_present) AacParseLtpData(br, holder, ltp);
}

}  // namespace zel
