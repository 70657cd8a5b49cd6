// Layer III joint stereo of one granule: M/S and intensity stereo in the MPEG-1 and LSF forms,
// on the requantised values (long values in place, short windows in their waiting buffers).
#include <emmintrin.h>

#include <cstring>

#include "mp3/requant_granule.h"
#include "mp3/requant_tables.h"
#include "mp3/requantize.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

// L := L + R, R := L - R over n lines (wrapping sums, four lines at a time).
void MidSide(int32_t* l, int32_t* r, int32_t n) {
    int32_t i = 0;
    // Both vectors are loaded before either store, because each result needs both old values.
    // Unaligned access lets a band start at any line.
    for (; i + 4 <= n; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(l + i), _mm_add_epi32(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), _mm_sub_epi32(a, b));
    }
    // Takes the last n % 4 lines: n = 6 makes one vector step and two scalar ones.
    for (; i < n; ++i) {
        const int32_t a = l[i], b = r[i];
        l[i] = WrapAdd32(a, b);
        r[i] = WrapSub32(a, b);
    }
}

// MPEG-1 positions 0..7 with the factor kL[p]: L' = hi(2L kL), R := L - L', L := L'.
void IntensityMpeg1(int32_t* l, int32_t* r, int32_t n, int32_t p) {
    const int32_t k = kIntensityMpeg1_MP3[p];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = IntensityProduct_MP3(l[i], k);
        // r is taken from the old l before l is replaced, so the two outputs add up to the
        // original left value.
        r[i] = WrapSub32(l[i], v);
        l[i] = v;
    }
}

// LSF position p >= 0 with the intensity scale es.
void IntensityLsf(int32_t* l, int32_t* r, int32_t n, int32_t p, int32_t es) {
    // e splits into a table index (e & 3) and a right shift (e >> 2). Position 3 with es = 1 gives
    // e = 4: entry 0 and a shift of 1; with es = 0 it gives e = 2: entry 2 and no shift.
    const int32_t e = ((p + 1) >> 1) << es;
    const int32_t k = kQuarterStepDownQ31_MP3[e & 3];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t scaled = static_cast<int32_t>(FloorShift64(IntensityProduct_MP3(l[i], k), e >> 2));
        // Parity picks the side that is scaled: an even position scales the right and keeps the
        // left, an odd one copies the left to the right and scales the left.
        if (p % 2 == 0) {
            r[i] = scaled;
        } else {
            r[i] = l[i];
            l[i] = scaled;
        }
    }
}

// One band of intensity stereo at position p; `shortWindow` selects the short-window rules.
ZelStatus IntensityBand(const RequantGranule& q, int32_t* l, int32_t* r, int32_t n, int32_t p,
                        bool shortWindow) {
    if (q.mpeg1) {
        // The unsigned cast turns -1 into 4294967295, so one comparison refuses negative positions
        // as well as those above 7.
        if (static_cast<uint32_t>(p) > 7) return StatusBadData;
        // Position 7 under M/S yields what MidSide would give for a zero right channel: both sides
        // equal to l. Without M/S, a long band at position 7 is left alone, while a short one
        // still goes through the table.
        if (p == 7 && q.ms) {
            std::memcpy(r, l, n * sizeof(int32_t));
        } else if (p < 7 || shortWindow) {
            IntensityMpeg1(l, r, n, p);
        }
        return StatusOk;
    }
    // A negative position does not fail here, unlike in the MPEG-1 branch; the left channel stays
    // unchanged in each of these cases.
    if (p < 0) {
        if (q.ms) {
            for (int32_t i = 0; i < n; ++i) r[i] = IntensityProduct_MP3(l[i], kQuarterStepDownQ31_MP3[0]);
        } else if (shortWindow) {
            std::memset(r, 0, n * sizeof(int32_t));
        }
        return StatusOk;
    }
    IntensityLsf(l, r, n, p, q.ch[1].g->scalefac_compress & 1);
    return StatusOk;
}

}  // namespace

// Returns the long band where intensity takes over from M/S, and fills sw with the same limit per
// window for short blocks. StereoLongMP3 and StereoShortMP3 take these as arguments, so this has
// to run first.
int32_t StereoSetupMP3(RequantGranule& q, int32_t sw[3]) {
    RequantChannel& a = q.ch[0];
    RequantChannel& b = q.ch[1];
    std::memset(a.mark, 0, sizeof a.mark);
    std::memset(b.mark, 0, sizeof b.mark);
    int32_t s0 = 0;
    if (!a.isShort || a.mixed) {
        // With intensity on, M/S stops where the right channel's own values end; otherwise it must
        // cover the wider of the two.
        int32_t ref = q.is ? *b.bound : (*a.bound > *b.bound ? *a.bound : *b.bound);
        if (a.mixed && ref > 36) ref = 36;
        // s0 ends as the number of bands starting below ref: starts 0, 4, 8, 12 and ref 10 give 3,
        // so a partly filled band counts whole.
        for (int32_t band = 0; band < 22 && ref > 0; ++band)
            if (q.L[band] < ref) s0 = band + 1;
        if (q.ms) {
            std::memset(a.mark, 2, s0);
            std::memset(b.mark, 2, s0);
        }
        const int32_t longLimit = a.mixed ? a.c : 22;
        if (q.ms && q.is) {
            // Only the left is marked, since IntensityBand derives the right values from the left
            // here.
            for (int32_t band = s0; band < longLimit; ++band)
                if (q.Illegal(q.LongPosition(band))) a.mark[band] = 2;
        }
    }
    if (a.isShort) {
        for (int32_t w = 0; w < 3; ++w) {
            const int32_t wider = a.lim[w] > b.lim[w] ? a.lim[w] : b.lim[w];
            sw[w] = q.is ? b.lim[w] : wider;
            if (q.ms) {
                for (int32_t band = a.f; band < sw[w]; ++band) {
                    a.mark[a.ShortIndex(band, w)] = 2;
                    b.mark[b.ShortIndex(band, w)] = 2;
                }
            }
            if (q.ms && q.is) {
                for (int32_t band = sw[w]; band < a.lim[w]; ++band)
                    if (q.Illegal(q.ShortPosition(band, w))) a.mark[a.ShortIndex(band, w)] = 2;
            }
            // Must come last: sw and the loop above need the separate limits. Afterwards both
            // channels share the wider one, as stereo can fill lines that were empty in one of
            // them.
            a.lim[w] = b.lim[w] = wider;
        }
    }
    return s0;
}

ZelStatus StereoLongMP3(RequantGranule& q, int32_t s0) {
    RequantChannel& a = q.ch[0];
    RequantChannel& b = q.ch[1];
    int32_t* l = a.LongValues();
    int32_t* r = b.LongValues();
    int32_t bound;
    if (a.mixed) {
        bound = *a.bound < 36 ? *a.bound : 36;
        *a.bound = bound;
    } else {
        bound = *a.bound > *b.bound ? *a.bound : *b.bound;
        *a.bound = *b.bound = bound;
    }
    if (q.ms && q.L[s0] >= 1) MidSide(l, r, q.L[s0]);
    if (!q.is) return StatusOk;
    // Bands are processed whole, even when bound falls inside the last one. An error leaves the
    // earlier bands already converted.
    for (int32_t band = s0; band < 22 && q.L[band] < bound; ++band) {
        const int32_t from = q.L[band], n = q.L[band + 1] - from;
        const ZelStatus s = IntensityBand(q, l + from, r + from, n, q.LongPosition(band), false);
        if (s != StatusOk) return s;
    }
    return StatusOk;
}

ZelStatus StereoShortMP3(RequantGranule& q, const int32_t sw[3]) {
    RequantChannel& a = q.ch[0];
    RequantChannel& b = q.ch[1];
    for (int32_t w = 0; w < 3; ++w) {
        if (q.ms) {
            for (int32_t band = a.f; band < sw[w]; ++band) {
                const int32_t from = q.ShortStart(band, w);
                MidSide(a.work + from, b.work + from, q.ShortWidth(band));
            }
        }
        if (!q.is) continue;
        for (int32_t band = sw[w]; band < a.lim[w]; ++band) {
            const int32_t from = q.ShortStart(band, w);
            const ZelStatus s = IntensityBand(q, a.work + from, b.work + from, q.ShortWidth(band),
                                              q.ShortPosition(band, w), true);
            if (s != StatusOk) return s;
        }
    }
    // The factor 3 spans the three windows: reaches of 30 and 40 set both bounds to 120.
    const int32_t reach = a.reach > b.reach ? a.reach : b.reach;
    *a.bound = *b.bound = 3 * reach;
    return StatusOk;
}

}  // namespace zel
