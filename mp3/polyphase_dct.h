// Lee's recursive factorisation of the unnormalised cosine transforms of the polyphase banks, in
// float or double, for power-of-two lengths up to 32:
//   DCT-II   X[n] = sum_k x[k] cos(n (2k + 1) pi / 2N)
//   DCT-III  S[i] = sum_m F[m] cos((2i + 1) m pi / 2N)
// Each level splits with the factors f_N[k] = 1 / (2 cos((2k + 1) pi / 2N)), k < N/2.
#ifndef ZELAC_MP3_POLYPHASE_DCT_H
#define ZELAC_MP3_POLYPHASE_DCT_H

#include <array>
#include <cstdint>

namespace zel {

// f_N[k] at index N/2 - 1 + k for N = 2, 4, 8, 16, 32 (31 entries).
template <typename T>
using LeeFactorTable = std::array<T, 31>;

extern const LeeFactorTable<double> LeeFactors64f;
extern const LeeFactorTable<float> LeeFactors32f;

template <typename T, int N>
inline void LeeDct2(const T* x, T* out, const T* factors) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        constexpr int kHalf = N / 2;
        const T* f = factors + kHalf - 1;
        T g[kHalf], h[kHalf], ge[kHalf], ho[kHalf];
        for (int k = 0; k < kHalf; ++k) {
            g[k] = x[k] + x[N - 1 - k];
            h[k] = (x[k] - x[N - 1 - k]) * f[k];
        }
        LeeDct2<T, kHalf>(g, ge, factors);
        LeeDct2<T, kHalf>(h, ho, factors);
        for (int r = 0; r + 1 < kHalf; ++r) {
            out[2 * r] = ge[r];
            out[2 * r + 1] = ho[r] + ho[r + 1];
        }
        out[N - 2] = ge[kHalf - 1];
        out[N - 1] = ho[kHalf - 1];
    }
}

template <typename T, int N>
inline void LeeDct3(const T* x, T* out, const T* factors) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        constexpr int kHalf = N / 2;
        const T* f = factors + kHalf - 1;
        T even[kHalf], odd[kHalf], e[kHalf], o[kHalf];
        even[0] = x[0];
        odd[0] = x[1];
        for (int r = 1; r < kHalf; ++r) {
            even[r] = x[2 * r];
            odd[r] = x[2 * r + 1] + x[2 * r - 1];
        }
        LeeDct3<T, kHalf>(even, e, factors);
        LeeDct3<T, kHalf>(odd, o, factors);
        for (int i = 0; i < kHalf; ++i) {
            const T t = o[i] * f[i];
            out[i] = e[i] + t;
            out[N - 1 - i] = e[i] - t;
        }
    }
}

}  // namespace zel

#endif  // ZELAC_MP3_POLYPHASE_DCT_H
