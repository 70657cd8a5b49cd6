// The Layer III polyphase filterbanks as the standard writes them (1024-value V FIFO for the
// synthesis, 512-sample X FIFO for the analysis), in long double, for comparison with the
// library's factorised filters. The windows come from the typed decimal tables.
#ifndef ZELAC_TESTS_MP3_POLYPHASE_REFERENCE_H
#define ZELAC_TESTS_MP3_POLYPHASE_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "mp3/polyphase_windows.h"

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

}  // namespace zeltest

#endif  // ZELAC_TESTS_MP3_POLYPHASE_REFERENCE_H
