// Fixed orthonormal DCT kernels. Each reads all its inputs before the first store.
#include "transform/dct_kernels.h"

#include "transform/real_fft_kernels.h"

namespace zel {
namespace {

// Computes orthonormal DCTs of 2, 4 and 8 points with unrolled butterflies and lists them by
// length in two tables, one per direction. The forward kernels fold the input into sums and
// differences of mirrored elements; sums feed the even outputs, differences the odd ones. The
// inverse kernels rebuild those two halves, then add and subtract them to get mirrored output
// pairs. The weights are part of the constants, so no scaling pass follows.
constexpr float kQ2 = 0.70710677f;   // 1/sqrt 2
constexpr float kP1 = 0.6532815f;    // cos(pi/8)/sqrt 2
constexpr float kP3 = 0.27059805f;   // sin(pi/8)/sqrt 2
constexpr float kQ8 = 0.35355338f;   // 1/sqrt 8
constexpr float kR2 = 1.4142135f;    // sqrt 2
constexpr float kB1 = 0.46193975f;   // cos(pi/8)/2
constexpr float kB2 = 0.19134171f;   // sin(pi/8)/2
constexpr float kA1 = 0.34675997f;   // cos(j pi/16)/(2 sqrt 2), j = 1, 3, 5, 7
constexpr float kA3 = 0.2939689f;
constexpr float kA5 = 0.19642374f;
constexpr float kA7 = 0.068974845f;

}  // namespace

// The matrix is symmetric and its own inverse, so one kernel serves both directions.
void DctOrthoTwoPoint(const float* src, float* dst) {
    const float u = src[0] * kQ2;
    const float v = src[1] * kQ2;
    dst[0] = u + v;
    dst[1] = u - v;
}

// Input 1, 2, 3, 4 gives s = t = 5, d = -3, e = -1, and so about 5, -2.230, 0, -0.159.
void DctForward4(const float* src, float* dst) {
    const float x0 = src[0], x1 = src[1], x2 = src[2], x3 = src[3];
    const float s = x0 + x3, t = x1 + x2, d = x0 - x3, e = x1 - x2;
    dst[0] = (s + t) * 0.5f;
    dst[2] = (s - t) * 0.5f;
    dst[1] = kP1 * d + kP3 * e;
    dst[3] = d * kP3 - e * kP1;
}

// Feeding back 5, -2.230, 0, -0.159 gives e = f = 2.5, u = -1.5, v = -0.5, and so 1, 2, 3, 4.
void DctInverse4(const float* src, float* dst) {
    const float x0 = src[0], x1 = src[1], x2 = src[2], x3 = src[3];
    const float u = x1 * kP1 + x3 * kP3;
    const float v = x1 * kP3 - x3 * kP1;
    const float e = (x2 + x0) * 0.5f;
    const float f = (x0 - x2) * 0.5f;
    dst[0] = e + u;
    dst[3] = e - u;
    dst[1] = f + v;
    dst[2] = f - v;
}

void DctForward8(const float* src, float* dst) {
    float x[8];
    for (int i = 0; i < 8; ++i) x[i] = src[i];
    const float s07 = x[0] + x[7], s34 = x[3] + x[4], s16 = x[1] + x[6], s25 = x[2] + x[5];
    const float e0 = s07 + s34, e1 = s07 - s34, e2 = s16 + s25, e3 = s16 - s25;
    const float o1 = (x[2] - x[5]) + (x[1] - x[6]);
    const float o2 = (x[1] - x[6]) - (x[2] - x[5]);
    // Only the outer and innermost differences carry sqrt 2. This lets four constants cover the
    // odd outputs: x[1] - x[6] enters dst[1] with kA1 + kA7 = 0.41573, which is cos(3 pi/16)/2.
    const float o3 = (x[0] - x[7]) * kR2;
    const float o4 = (x[3] - x[4]) * kR2;
    const float f1 = o3 + o1, f2 = o3 - o1, f3 = o4 + o2, f4 = o4 - o2;
    dst[0] = (e0 + e2) * kQ8;
    dst[4] = (e0 - e2) * kQ8;
    dst[2] = kB1 * e1 + kB2 * e3;
    dst[6] = kB2 * e1 - kB1 * e3;
    dst[1] = kA1 * f1 + kA7 * f3;
    dst[7] = f1 * kA7 - kA1 * f3;
    dst[5] = kA5 * f2 + kA3 * f4;
    dst[3] = f2 * kA3 - kA5 * f4;
}

void DctInverse8(const float* src, float* dst) {
    float x[8];
    for (int i = 0; i < 8; ++i) x[i] = src[i];
    const float s1 = x[1] * kA1 + x[7] * kA7;
    const float s2 = x[5] * kA5 + x[3] * kA3;
    const float d1 = x[1] * kA7 - x[7] * kA1;
    const float d2 = x[5] * kA3 - x[3] * kA5;
    const float t1 = s1 - s2, t2 = d1 - d2;
    // Mirrors the forward weighting: sqrt 2 goes to output pairs 0/7 and 3/4, while 1/6 and 2/5
    // use the plain sum and difference of t1 and t2.
    const float g1 = (s1 + s2) * kR2, g2 = (d1 + d2) * kR2;
    const float t3 = t1 - t2, t4 = t1 + t2;
    const float e1 = x[2] * kB2 - x[6] * kB1;
    const float e2 = x[2] * kB1 + x[6] * kB2;
    const float f = (x[0] - x[4]) * kQ8;
    const float h0 = (x[4] + x[0]) * kQ8;
    const float fp = f + e1, fm = f - e1, hp = h0 + e2, hm = h0 - e2;
    dst[0] = g1 + hp;
    dst[7] = hp - g1;
    dst[1] = t4 + fp;
    dst[6] = fp - t4;
    dst[2] = t3 + fm;
    dst[5] = fm - t3;
    dst[3] = g2 + hm;
    dst[4] = hm - g2;
}

// Nine entries make length 8 a valid index; a longer kernel needs a larger array in both tables.
const InterleavedFftKernel DctForwardKernelTable[9] = {
    nullptr, RealFftCopy1, DctOrthoTwoPoint, nullptr, DctForward4,
    nullptr, nullptr,      nullptr,          DctForward8,
};

const InterleavedFftKernel DctInverseKernelTable[9] = {
    nullptr, RealFftCopy1, DctOrthoTwoPoint, nullptr, DctInverse4,
    nullptr, nullptr,      nullptr,          DctInverse8,
};

}  // namespace zel
