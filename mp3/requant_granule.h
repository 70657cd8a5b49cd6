// One granule of the Layer III requantiser: the channels' layouts, limits and M/S marks, shared
// by the requantisation steps and the stereo steps.
#ifndef ZELAC_MP3_REQUANT_GRANULE_H
#define ZELAC_MP3_REQUANT_GRANULE_H

#include <cstdint>

#include "zelac.h"

namespace zel {

struct RequantChannel {
    int32_t* xr;        // the channel's own 576 values
    int32_t* work;      // short blocks: where the requantised values wait for reordering
    const int8_t* sf;   // its ScaleFactors_MP3
    const GranuleSideInfo_MP3* g;
    bool isShort, mixed;
    int32_t f;          // first short band: 3 in a mixed block, else 0
    int32_t c;          // long bands of a mixed block (8 MPEG-1, 6 LSF), else 0
    int32_t lim[3];     // short blocks: 1 + the last band of each window that holds a value
    int32_t reach;      // short blocks: window-local reach of the values
    int32_t* bound;
    uint8_t mark[40];   // M/S marks in scale-factor positions (2: a further 2^(-1/2))
    // Where the long values are (a mixed block's long part waits in work).
    int32_t* LongValues() const { return isShort ? work : xr; }
    // The scale-factor position of short band b, window w.
    int32_t ShortIndex(int32_t b, int32_t w) const { return c + 3 * (b - f) + w; }
};

struct RequantGranule {
    RequantChannel ch[2];
    int32_t nch;
    bool mpeg1, ms, is;
    const int16_t* L;  // long row, 23 boundaries
    const int16_t* S;  // short row, 14 boundaries
    int32_t ShortWidth(int32_t b) const { return S[b + 1] - S[b]; }
    // First line of window w of short band b in bitstream order.
    int32_t ShortStart(int32_t b, int32_t w) const { return 3 * S[b] + w * ShortWidth(b); }
    // The right channel's intensity position of long band b / short band b, window w. Band 21 and
    // short band 12 carry none: they take the position of band 20 / band 11 of the window.
    int32_t LongPosition(int32_t b) const { return ch[1].sf[b == 21 ? 20 : b]; }
    int32_t ShortPosition(int32_t b, int32_t w) const {
        return ch[1].sf[ch[1].ShortIndex(b == 12 ? 11 : b, w)];
    }
    bool Illegal(int32_t p) const { return mpeg1 ? p == 7 : p < 0; }
};

// Stereo set-up: the marks, the long intensity start s0 (returned) and the short starts sw.
int32_t StereoSetupMP3(RequantGranule& q, int32_t sw[3]);

// Stereo processing of the long values (long blocks and a mixed block's long bands).
ZelStatus StereoLongMP3(RequantGranule& q, int32_t s0);

// Stereo processing of the short windows (short blocks and a mixed block's short bands).
ZelStatus StereoShortMP3(RequantGranule& q, const int32_t sw[3]);

}  // namespace zel

#endif  // ZELAC_MP3_REQUANT_GRANULE_H
