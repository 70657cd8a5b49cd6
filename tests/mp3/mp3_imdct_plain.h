// The Layer III inverse hybrid filterbank in plain scalar form: one subband at a time, each output
// computed alone in scalar double from the library's factor tables, in the order of operations
// the vector form keeps per lane, converted by cvtsd2si under the caller's rounding mode and
// saturated to int32. The reference of the bit-exact tests and of the step benchmark.
#ifndef ZELAC_TESTS_MP3_MP3_IMDCT_PLAIN_H
#define ZELAC_TESTS_MP3_MP3_IMDCT_PLAIN_H

#include <cstdint>

#include "mp3/imdct_mp3.h"
#include "mp3/round_under_mode.h"

namespace zeltest {

inline int32_t PlainSaturate(int64_t v) {
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}

inline void PlainAliasReduce(int32_t* xr, int32_t n) {
    const zel::ImdctTablesMP3& f = zel::kImdctMP3;
    for (int32_t s = 1; s < (n > 2 ? n : 2); ++s)
        for (int32_t i = 0; i < 8; ++i) {
            const double u = xr[18 * s - 1 - i], d = xr[18 * s + i];
            xr[18 * s - 1 - i] = zel::RoundSaturateUnderMode(u * f.cs[i] - d * f.ca[i]);
            xr[18 * s + i] = zel::RoundSaturateUnderMode(d * f.cs[i] + u * f.ca[i]);
        }
}

// 9-point DCT-III of g: d[n] and d[8 - n] from the even-m and odd-m partial sums.
inline void PlainDct3Nine(const double* g, double* d) {
    for (int32_t n = 0; n < 4; ++n) {
        const double* c = zel::kImdctMP3.cos9[n];
        double even = g[0], odd = g[1] * c[1];
        for (int32_t m = 2; m < 9; m += 2) even = even + g[m] * c[m];
        for (int32_t m = 3; m < 9; m += 2) odd = odd + g[m] * c[m];
        d[n] = even + odd;
        d[8 - n] = even - odd;
    }
    d[4] = g[0] - g[2] + g[4] - g[6] + g[8];
}

// w[n] = p and w[2H - 1 - n] = q at their read-out positions.
inline void PlainSpread(int32_t h, int32_t n, double p, double q, double* out) {
    out[h - 1 - n] = q;
    out[h + n] = q;
    out[3 * h - 1 - n] = p;
    out[3 * h + n] = p;
}

// The 36 windowed samples of one subband before conversion.
inline void PlainSubbandUnconverted(const int32_t* x, int32_t window, double* acc) {
    const zel::ImdctTablesMP3& f = zel::kImdctMP3;
    for (int32_t j = 0; j < 36; ++j) acc[j] = 0.0;
    if (window == 2) {
        for (int32_t v = 0; v < 3; ++v) {
            const int32_t* xv = x + 6 * v;
            double u[6], r[12], d[2][3];
            u[0] = xv[0];
            for (int32_t k = 1; k < 6; ++k) u[k] = static_cast<double>(xv[k]) + xv[k - 1];
            const double g[2][3] = {{u[0], u[2], u[4]}, {u[1], u[3] + u[1], u[5] + u[3]}};
            for (int32_t s = 0; s < 2; ++s) {
                const double mid = g[s][0] + 0.5 * g[s][2], side = 0.8660254037844386 * g[s][1];
                d[s][0] = mid + side;
                d[s][1] = g[s][0] - g[s][2];
                d[s][2] = mid - side;
            }
            for (int32_t n = 0; n < 3; ++n) {
                const double odd = d[1][n] * f.odd3[n];
                PlainSpread(3, n, d[0][n] + odd, d[0][n] - odd, r);
            }
            for (int32_t i = 0; i < 12; ++i) acc[6 + 6 * v + i] += f.shortOut[i] * r[i];
        }
    } else {
        double u[18], ge[9], go[9], de[9], dd[9], r[36];
        u[0] = x[0];
        for (int32_t k = 1; k < 18; ++k) u[k] = static_cast<double>(x[k]) + x[k - 1];
        ge[0] = u[0];
        go[0] = u[1];
        for (int32_t m = 1; m < 9; ++m) {
            ge[m] = u[2 * m];
            go[m] = u[2 * m + 1] + u[2 * m - 1];
        }
        PlainDct3Nine(ge, de);
        PlainDct3Nine(go, dd);
        for (int32_t n = 0; n < 9; ++n) {
            const double odd = dd[n] * f.odd9[n];
            PlainSpread(9, n, de[n] + odd, de[n] - odd, r);
        }
        for (int32_t j = 0; j < 36; ++j) acc[j] = f.longOut[window][j] * r[j];
    }
}

inline void PlainSubband(const int32_t* x, int32_t* y, int32_t window) {
    double acc[36];
    PlainSubbandUnconverted(x, window, acc);
    for (int32_t j = 0; j < 36; ++j) y[j] = zel::RoundSaturateUnderMode(acc[j]);
}

// zelsMDCTInv_MP3_32s for valid arguments.
inline void PlainGranule(int32_t* xr, int32_t* out, int32_t* overlap, int32_t bound, int32_t* prev,
                         int32_t blockType, int32_t mixed) {
    int32_t n;
    if (blockType == 2) {
        n = (bound + 17) / 18;
        if (mixed && n < 2) n = 2;
    } else {
        n = (bound + 8) / 18 + 1;
    }
    if (n > 32) n = 32;
    if (blockType != 2 || mixed) PlainAliasReduce(xr, blockType == 2 ? 2 : n);
    const int32_t m = *prev > n ? *prev : n;
    for (int32_t sb = 0; sb < 32; ++sb) {
        int32_t buf[36] = {};
        if (sb < n) PlainSubband(xr + 18 * sb, buf, blockType == 2 && mixed && sb < 2 ? 0 : blockType);
        for (int32_t t = 0; t < 18; ++t) {
            int64_t v = 0;
            if (sb < m) {
                v = int64_t{buf[t]} + overlap[18 * sb + t];
                overlap[18 * sb + t] = buf[18 + t];
            }
            out[32 * t + sb] = PlainSaturate((sb & 1) && (t & 1) ? -v : v);
        }
    }
    *prev = n;
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_MP3_MP3_IMDCT_PLAIN_H
