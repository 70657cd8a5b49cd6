// Reference model of the Layer III requantiser for the tests: the standard's formula in long
// double and the band layouts and short-window order written out from their definitions.
#ifndef ZELAC_TESTS_MP3_MP3_REQUANT_REFERENCE_H
#define ZELAC_TESTS_MP3_MP3_REQUANT_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "mp3/sfb_tables.h"
#include "zelac.h"

namespace zeltest {

inline const uint8_t kRefPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// sign(x) |x|^(4/3) 2^(-A/4) 2^26, unrounded.
inline long double RefRequant(int32_t x, int32_t A) {
    const long double m = std::pow(static_cast<long double>(x < 0 ? -x : x), 4.0L / 3.0L) *
                          std::exp2(26.0L - A / 4.0L);
    return x < 0 ? -m : m;
}

// Truncated toward zero and saturated, as the requantiser gives it (up to the table rounding).
inline int64_t RefRequantInt(int32_t x, int32_t A) {
    long double v = std::trunc(RefRequant(x, A));
    if (v > 2147483647.0L) v = 2147483647.0L;
    if (v < -2147483647.0L) v = -2147483647.0L;
    return static_cast<int64_t>(v);
}

// The error of the Q14 power table carried to the output, plus two units.
inline double RefTolerance(int32_t A) { return 0.5 * std::exp2(12.0 - A / 4.0) + 2.0; }

// Where each output value of a channel comes from: its input position and its exponent.
struct RefSource {
    int32_t in;  // -1: the output has no source (a short window position past the bands)
    int32_t A;
};

inline std::vector<RefSource> RefLayout(const FrameHeader_MP3& h, const GranuleSideInfo_MP3& g,
                                        const int8_t* sf, const uint8_t* mark = nullptr) {
    const int row = 3 * h.ID + h.sampling_frequency;
    const int16_t* L = zel::SfbTableLong_MP3[row];
    const int16_t* S = zel::SfbTableShort_MP3[row];
    const auto m = [mark](int i) { return mark ? mark[i] : 0; };
    const int shift = 1 + g.scalefac_scale;
    std::vector<RefSource> out(576, RefSource{-1, 0});
    const auto longBand = [&](int line) {
        int b = 0;
        while (L[b + 1] <= line) ++b;
        return b;
    };
    const bool isShort = g.block_type == 2, mixed = isShort && g.mixed_block_flag == 1;
    if (!isShort) {
        for (int p = 0; p < 576; ++p) {
            const int b = longBand(p);
            const int s = (sf[b] < 0 ? -sf[b] : sf[b]) + g.preflag * kRefPretab[b];
            out[p] = {p, 210 - g.global_gain + (s << shift) + m(b)};
        }
        return out;
    }
    const int firstShort = mixed ? 3 : 0, longBands = mixed ? (h.ID ? 8 : 6) : 0;
    if (mixed) {
        for (int p = 0; p < 36; ++p) {
            const int b = longBand(p);
            const int s = (sf[b] < 0 ? -sf[b] : sf[b]) + g.preflag * kRefPretab[b];
            out[p] = {p, 210 - g.global_gain + (s << shift) + m(b)};
        }
    }
    for (int b = firstShort; b < 13; ++b) {
        const int width = S[b + 1] - S[b];
        for (int w = 0; w < 3; ++w) {
            const int i = longBands + 3 * (b - firstShort) + w;
            const int s = sf[i] < 0 ? -sf[i] : sf[i];
            const int A = 210 - g.global_gain + 8 * g.subblock_gain[w] + (s << shift) + m(i);
            for (int k = S[b]; k < S[b + 1]; ++k)
                out[18 * (k / 6) + 6 * w + k % 6] = {3 * S[b] + w * width + (k - S[b]), A};
        }
    }
    return out;
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_MP3_MP3_REQUANT_REFERENCE_H
