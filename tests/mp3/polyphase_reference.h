// The Layer III polyphase filterbanks as the standard writes them (1024-value V FIFO for the
// synthesis, 512-sample X FIFO for the analysis), in long double, for comparison with the
// library's factorised filters. The windows come from the typed decimal tables.
//
// Also the two syntheses written plainly, one scalar operation at a time, on the library's
// 512-word V buffer: the bits the vector paths must reproduce.
#ifndef ZELAC_TESTS_MP3_POLYPHASE_REFERENCE_H
#define ZELAC_TESTS_MP3_POLYPHASE_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "mp3/polyphase_dct.h"
#include "mp3/polyphase_windows.h"
#include "mp3/round_under_mode.h"

namespace zeltest {

inline long double WindowCoefficient(const std::array<double, 257>& typed, int32_t i) {
    return static_cast<long double>(zel::MirrorSign(i)) * typed[zel::MirrorIndex(i)];
}

class ReferenceSynthesis {
public:
    // 32 subband samples (standard scale) in, 32 output samples (standard scale) out.
    std::vector<long double> Run(const long double* s) {
        for (int i = 1023; i >= 64; --i) v_[i] = v_[i - 64];
        for (int i = 0; i < 64; ++i) {
            long double sum = 0;
            for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * kPi / 64) * s[k];
            v_[i] = sum;
        }
        std::vector<long double> out(32, 0.0L);
        for (int j = 0; j < 32; ++j)
            for (int i = 0; i < 8; ++i) {
                out[j] +=
                    v_[128 * i + j] * WindowCoefficient(zel::SynthesisWindowDecimalMP3, 64 * i + j);
                out[j] += v_[128 * i + 96 + j] *
                          WindowCoefficient(zel::SynthesisWindowDecimalMP3, 64 * i + 32 + j);
            }
        return out;
    }

private:
    static constexpr long double kPi = 3.141592653589793238462643383279502884L;
    long double v_[1024] = {};
};

class ReferenceAnalysis {
public:
    // 32 new samples, oldest first, in; 32 subband samples out (same scale as the input).
    std::vector<long double> Run(const long double* in) {
        for (int i = 511; i >= 32; --i) x_[i] = x_[i - 32];
        for (int k = 0; k < 32; ++k) x_[31 - k] = in[k];
        long double y[64] = {};
        for (int k = 0; k < 64; ++k)
            for (int j = 0; j < 8; ++j)
                y[k] +=
                    WindowCoefficient(zel::AnalysisWindowDecimalMP3, k + 64 * j) * x_[k + 64 * j];
        std::vector<long double> out(32, 0.0L);
        for (int i = 0; i < 32; ++i)
            for (int k = 0; k < 64; ++k)
                out[i] += std::cos((2 * i + 1) * (k - 16) * kPi / 64) * y[k];
        return out;
    }

private:
    static constexpr long double kPi = 3.141592653589793238462643383279502884L;
    long double x_[512] = {};
};

// Word index of stored value V[i] (i = 0..15 or 33..48) of slot q in a 512-word V buffer.
inline int32_t VWordIndex(int32_t q, int32_t i) {
    const int32_t upper = 248 * (q % 2), lower = 248 * (1 - q % 2);
    if (i == 0) return q;
    if (i == 48) return upper + 16 + q / 2;
    if (i > 32) return upper + 8 + q + 16 * (48 - i);
    return lower + 8 + q + 16 * (16 - i);
}

// V[n] of slot q, n = 0..63, as (sign, stored value index): V[16] = 0 is never asked for.
inline void VSource(int32_t n, int32_t* sign, int32_t* index) {
    *sign = 1;
    *index = n;
    if (n > 16 && n <= 32) {
        *sign = -1;
        *index = 32 - n;
    } else if (n > 48) {
        *index = 96 - n;
    }
}

// The float synthesis in scalar steps: LeeDct2<float, 32> with the single-precision factors;
// per output j (not 16) the products w * (sign * D[32m + j]) over the slots q = 0..15 in slot
// order, lane sums S_l = ((p_l + p_(l+4)) + p_(l+8)) + p_(l+12), then (S_0 + S_2) + (S_1 + S_3);
// output 16 the odd ages' products summed by age from 0.
inline void PlainFloatSynthesis(const float* y, float* out, float* v, int32_t* position) {
    const auto& d = zel::SynthesisWindow32fMP3;
    const int32_t s = *position;
    *position = (s + 15) % 16;
    float x[32];
    zel::LeeDct2<float, 32>(y, x, zel::LeeFactors32f.data());
    for (int32_t i = 0; i < 16; ++i) v[VWordIndex(s, i)] = x[16 + i];
    for (int32_t k = 0; k < 16; ++k) v[VWordIndex(s, 48 - k)] = -x[k];
    for (int32_t j = 0; j < 32; ++j) {
        if (j == 16) continue;
        float p[16];
        for (int32_t q = 0; q < 16; ++q) {
            const int32_t m = (q - s + 16) % 16;
            int32_t sign, index;
            VSource(j + 32 * (m % 2), &sign, &index);
            p[q] = v[VWordIndex(q, index)] * (static_cast<float>(sign) * d[32 * m + j]);
        }
        float lane[4];
        for (int32_t l = 0; l < 4; ++l) lane[l] = ((p[l] + p[l + 4]) + p[l + 8]) + p[l + 12];
        out[j] = (lane[0] + lane[2]) + (lane[1] + lane[3]);
    }
    float acc = 0.0f;
    for (int32_t m = 1; m < 16; m += 2) acc += v[VWordIndex((s + m) % 16, 48)] * d[32 * m + 16];
    out[16] = acc;
}

// The fixed-point synthesis in scalar steps: the partial transforms by LeeDct2<double, 8> after
// two splits in double, rounded under the caller's mode; the windowing term by term with 64-bit
// products, wrapping 32-bit sums and the final shift and saturation.
inline void PlainFixedSynthesis(const int32_t* y, int16_t* out, int32_t* v, int32_t* position) {
    const auto& f = zel::LeeFactors64f;
    const auto& dq = zel::SynthesisWindowQ30MP3;
    const int32_t p = (*position + 15) % 16;
    *position = p;
    double g[16], h[16], u[4][8];
    for (int k = 0; k < 16; ++k) {
        g[k] = static_cast<double>(y[k]) + y[31 - k];
        h[k] = (static_cast<double>(y[k]) - y[31 - k]) * f[15 + k];
    }
    for (int k = 0; k < 8; ++k) {
        u[0][k] = g[k] + g[15 - k];
        u[1][k] = (g[k] - g[15 - k]) * f[7 + k];
        u[2][k] = h[k] + h[15 - k];
        u[3][k] = (h[k] - h[15 - k]) * f[7 + k];
    }
    uint32_t t[32];
    for (int b = 0; b < 4; ++b) {
        double r[8];
        zel::LeeDct2<double, 8>(u[b], r, f.data());
        for (int q = 0; q < 8; ++q) t[8 * b + q] = static_cast<uint32_t>(zel::RoundUnderMode(r[q]));
    }
    uint32_t x[32];
    for (int q = 0; q < 7; ++q) {
        x[4 * q] = t[q];
        x[4 * q + 2] = t[8 + q] + t[9 + q];
        x[4 * q + 1] = t[16 + q] + t[24 + q] + t[25 + q];
        x[4 * q + 3] = t[17 + q] + t[24 + q] + t[25 + q];
    }
    x[28] = t[7];
    x[29] = t[23] + t[31];
    x[30] = t[15];
    x[31] = t[31];
    for (int32_t i = 0; i < 16; ++i) v[VWordIndex(p, i)] = static_cast<int32_t>(x[16 + i]);
    for (int32_t k = 0; k < 16; ++k) v[VWordIndex(p, 48 - k)] = static_cast<int32_t>(0u - x[k]);
    auto high = [](int32_t w, int32_t c) {
        return static_cast<uint32_t>(static_cast<int32_t>((int64_t{w} * c) >> 32));
    };
    auto pcm = [](uint32_t acc) {
        const int64_t r = (int64_t{static_cast<int32_t>(acc)} + 64) >> 7;
        return static_cast<int16_t>(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
    };
    for (int32_t j = 1; j < 32; ++j) {
        uint32_t acc = 0;
        for (int32_t m = 0; m < 16; ++m) {
            const int32_t q = (p + m) % 16, n = j + 32 * (m % 2), i = 32 * m + j;
            if (n == 16) continue;
            int32_t sign, index;
            VSource(n, &sign, &index);
            if (i > 256) sign = -sign;
            const uint32_t term = high(v[VWordIndex(q, index)], dq[i <= 256 ? i : 512 - i]);
            acc = sign > 0 ? acc + term : acc - term;
        }
        out[j] = pcm(acc);
    }
    auto v0 = [&](int32_t m) { return static_cast<uint32_t>(v[(p + m) % 16]); };
    uint32_t acc0 = high(static_cast<int32_t>(v0(8)), dq[256]);
    for (int32_t m = 1; m < 8; ++m) {
        const uint32_t a = (m % 2) ? v0(16 - m) - v0(m) : v0(16 - m) + v0(m);
        acc0 += high(static_cast<int32_t>(a), dq[32 * m]);
    }
    out[0] = pcm(acc0);
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_MP3_POLYPHASE_REFERENCE_H
