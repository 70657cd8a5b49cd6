// Modulation of one DTS synthesis call. The bank's filters are
//   h_k(m) = p(m) cos(pi/32 (k + 1/2)(m - 127.5) + (-1)^k pi/4),  p(m) = (-1)^floor(m/64)
//   coef(m)/4,
// so the output is y(j) = sum_c p(32c + j) S_(t-c)(32c + j) with the modulated values
//   S(r) = sum_k x_k cos(pi/32 (k + 1/2)(r - 127.5) + (-1)^k pi/4).
// S has period 128 and S(r) = (C(r) + C(r + 32))/sqrt 2, C the length-32 DCT-IV of x extended by
// C(63 - r) = -C(r), C(r + 64) = -C(r); with S(31 - r) = -S(r) and S(95 - r) = S(r) the four
// quarters of a period are S(j), S(32 + j), -S(j), -S(32 + j) (j = 0..31), and the prototype's
// sign pattern (-1)^floor(c/2) cancels their signs: y(j) = 1/4 sum_c coef(32c + j) (c even ?
// S(j) : S(32 + j)) of call t - c. S(j) is odd about 15.5 and S(32 + j) even, so 16 values of
// each are kept per call:
//   a_j = S(j)/4 = (D(j) - D(31 - j))/(4 sqrt 2),  b_j = S(32 + j)/4 = -(D(j) + D(31 - j))/(4 sqrt
//   2).
// The DCT-IV D comes from the sums z_k = x_k + x_(k-1) (z_0 = x_0):
//   2 cos(pi (2n + 1)/128) D(n) = T(n) = sum_k z_k cos(pi k (2n + 1)/64),
//   T(n) = E(n) + O(n) and T(31 - n) = E(n) - O(n) for n < 16,
// E the DCT-III of the even z (the orthonormal DctInverse of 16 on (sqrt 2 z_0, z_2, .., z_30)
// gives E/(2 sqrt 2)) and O the DCT-IV of 16 of the odd z, computed on 8 complex points:
// w_p = (u_2p + i u_(15-2p)) e^(-i pi (p + 1/8)/16), W = FFT_8(w), Z_q = W_q e^(-i pi (q +
// 1/8)/16), O(2q) = Re Z_q, O(15 - 2q) = -Im Z_q. The scale 1/(2 sqrt 2) of the odd branch is
// folded into the post-twiddles, 1/(2 cos(pi (2n + 1)/128)) and the remaining 1/2 into the weights.
#include <cmath>

#include "qmf/dts_record.h"
#include "vector/float_vector.h"

namespace zel {
namespace {

struct DtsTables {
    float pre[16];     // 8 complex e^(-i pi (p + 1/8)/16)
    float post[16];    // 8 complex e^(-i pi (q + 1/8)/16) / (2 sqrt 2)
    float weight[32];  // 1/(4 cos(pi (2n + 1)/128))
};

DtsTables BuildDtsTables() {
    const double pi = 3.14159265358979323846;
    DtsTables t{};
    for (int p = 0; p < 8; ++p) {
        const double a = -pi * (p + 0.125) / 16;
        t.pre[2 * p] = static_cast<float>(std::cos(a));
        t.pre[2 * p + 1] = static_cast<float>(std::sin(a));
        t.post[2 * p] = static_cast<float>(std::cos(a) / (2 * std::sqrt(2.0)));
        t.post[2 * p + 1] = static_cast<float>(std::sin(a) / (2 * std::sqrt(2.0)));
    }
    for (int n = 0; n < 32; ++n)
        t.weight[n] = static_cast<float>(0.25 / std::cos(pi * (2 * n + 1) / 128));
    return t;
}

// Built once when the library loads.
const DtsTables kDts = BuildDtsTables();

}  // namespace

void DtsModulate(const float* x, float* dst, DtsRecord* r) {
    uint8_t* work = DtsWork(r);
    float even[16], evenOut[16];
    even[0] = 1.41421356f * x[0];
    for (int i = 1; i < 16; ++i) even[i] = x[2 * i] + x[2 * i - 1];
    DctInverse(even, evenOut, DtsDct(r), work);

    float w[16];  // (u_2p, u_(15-2p)) with u_i = x_(2i+1) + x_(2i)
    for (int p = 0; p < 8; ++p) {
        w[2 * p] = x[4 * p + 1] + x[4 * p];
        w[2 * p + 1] = x[31 - 4 * p] + x[30 - 4 * p];
    }
    MultiplyComplexInPlace(kDts.pre, w, 8);
    ComplexFftForward(w, w, DtsFft(r), work);
    MultiplyComplexInPlace(kDts.post, w, 8);
    float odd[16];
    for (int q = 0; q < 8; ++q) {
        odd[2 * q] = w[2 * q];
        odd[15 - 2 * q] = -w[2 * q + 1];
    }
    for (int j = 0; j < 16; ++j) {
        const float lo = kDts.weight[j] * (evenOut[j] + odd[j]);       // D(j)
        const float hi = kDts.weight[31 - j] * (evenOut[j] - odd[j]);  // D(31 - j)
        dst[j] = lo - hi;
        dst[16 + j] = -(lo + hi);
    }
}

}  // namespace zel
