// Fixed real FFT kernels of 1 to 16 points: decimation in frequency on real data. Each network of
// N points splits its input into sums a_t = x_t + x_(t+N/2), whose N/2-point real transform gives
// the even bins, and differences b_t = x_t - x_(t+N/2), which give the odd bins through constant
// twiddles. The inverse networks are the transposes: the even bins give e_t by the half-size
// inverse, the odd bins give o_t (each conjugate pair counted twice), x_t = e_t + o_t and
// x_(t+N/2) = e_t - o_t.
#include "transform/real_fft_kernels.h"

#include <cstring>

namespace zel {
namespace {

constexpr float kRootHalf = 0.70710677f;  // sqrt(1/2)
constexpr float kRoot2 = 1.4142135f;      // sqrt 2
constexpr float kCos8 = 0.9238795f;       // cos(pi/8)
constexpr float kSin8 = 0.38268343f;      // sin(pi/8)

// A first-stage value, times the scale in a scaled twin.
template <bool kScaled>
inline float Stage(float v, float scale) {
    if constexpr (kScaled) return v * scale;
    else return v;
}

// x[0..3] -> X_0, X_2, Re X_1, Im X_1.
template <bool kScaled>
inline void Forward4Net(const float* x, float* out, float s) {
    const float a = Stage<kScaled>(x[0] + x[2], s);
    const float b = Stage<kScaled>(x[0] - x[2], s);
    const float c = Stage<kScaled>(x[3] + x[1], s);
    const float d = Stage<kScaled>(x[3] - x[1], s);
    out[0] = a + c;
    out[1] = a - c;
    out[2] = b;
    out[3] = d;
}

template <bool kScaled>
inline void Forward8Net(const float* x, float* out, float s) {
    float a[4];
    float b[4];
    for (int t = 0; t < 4; ++t) {
        a[t] = Stage<kScaled>(x[t] + x[t + 4], s);
        b[t] = Stage<kScaled>(x[t] - x[t + 4], s);
    }
    float even[4];
    Forward4Net<false>(a, even, 0.0f);
    const float u = kRootHalf * (b[1] - b[3]);
    const float v = -kRootHalf * (b[1] + b[3]);
    out[0] = even[0];
    out[1] = even[1];
    out[2] = b[0] + u;
    out[3] = v - b[2];
    out[4] = even[2];
    out[5] = even[3];
    out[6] = b[0] - u;
    out[7] = b[2] + v;
}

template <bool kScaled>
inline void Forward16Net(const float* x, float* out, float s) {
    float a[8];
    float b[8];
    for (int t = 0; t < 8; ++t) {
        a[t] = Stage<kScaled>(x[t] + x[t + 8], s);
        b[t] = Stage<kScaled>(x[t] - x[t + 8], s);
    }
    float even[8];
    Forward8Net<false>(a, even, 0.0f);
    // Odd bins X_(2k+1) = sum_t b_t e^(-i pi t(2k+1)/8), pairing t with 8 - t.
    const float d1 = b[1] - b[7], d2 = b[2] - b[6], d3 = b[3] - b[5];
    const float s1 = b[1] + b[7], s2 = b[2] + b[6], s3 = b[3] + b[5];
    const float p = kCos8 * d1 + kSin8 * d3;
    const float q = kSin8 * d1 - kCos8 * d3;
    const float r = kRootHalf * d2;
    const float pi = kSin8 * s1 + kCos8 * s3;
    const float qi = kCos8 * s1 - kSin8 * s3;
    const float ri = kRootHalf * s2;
    const float e = ri + b[4];
    const float f = b[4] - ri;
    out[0] = even[0];
    out[1] = even[1];
    out[2] = (b[0] + r) + p;
    out[3] = -(e + pi);
    out[4] = even[2];
    out[5] = even[3];
    out[6] = (b[0] - r) + q;
    out[7] = f - qi;
    out[8] = even[4];
    out[9] = even[5];
    out[10] = (b[0] - r) - q;
    out[11] = -(f + qi);
    out[12] = even[6];
    out[13] = even[7];
    out[14] = (b[0] + r) - p;
    out[15] = e - pi;
}

// (X_0, X_2, R_1, I_1) -> x[0..3].
template <bool kScaled>
inline void Inverse4Net(float x0, float x2, float r1, float i1, float* out, float s) {
    const float e0 = Stage<kScaled>(x0 + x2, s);
    const float e1 = Stage<kScaled>(x0 - x2, s);
    const float r = Stage<kScaled>(r1 + r1, s);
    const float i = Stage<kScaled>(i1 + i1, s);
    out[0] = e0 + r;
    out[1] = e1 - i;
    out[2] = e0 - r;
    out[3] = e1 + i;
}

// Packed (X_0, X_4, R_1, I_1, R_2, I_2, R_3, I_3) -> x[0..7].
template <bool kScaled>
inline void Inverse8Net(const float* in, float* out, float s) {
    float e[4];
    Inverse4Net<kScaled>(in[0], in[1], in[4], in[5], e, s);
    const float sr = Stage<kScaled>(in[2] + in[6], s);
    const float dr = Stage<kScaled>(in[2] - in[6], s);
    const float si = Stage<kScaled>(in[3] + in[7], s);
    const float di = Stage<kScaled>(in[3] - in[7], s);
    float o[4];
    o[0] = sr + sr;
    o[1] = kRoot2 * (dr - si);
    o[2] = -(di + di);
    o[3] = -kRoot2 * (dr + si);
    for (int t = 0; t < 4; ++t) {
        out[t] = e[t] + o[t];
        out[t + 4] = e[t] - o[t];
    }
}

// Packed 16-point spectrum -> x[0..15].
template <bool kScaled>
inline void Inverse16Net(const float* in, float* out, float s) {
    const float evenIn[8] = {in[0], in[1], in[4], in[5], in[8], in[9], in[12], in[13]};
    float e[8];
    Inverse8Net<kScaled>(evenIn, e, s);
    // Odd bins 1, 3, 5, 7 (R at in[2k], I at in[2k+1]), each pair doubled for its conjugate.
    const float a17 = Stage<kScaled>(2.0f * (in[2] + in[14]), s);
    const float d17 = Stage<kScaled>(2.0f * (in[2] - in[14]), s);
    const float a35 = Stage<kScaled>(2.0f * (in[6] + in[10]), s);
    const float d35 = Stage<kScaled>(2.0f * (in[6] - in[10]), s);
    const float j17 = Stage<kScaled>(2.0f * (in[3] + in[15]), s);
    const float k17 = Stage<kScaled>(2.0f * (in[3] - in[15]), s);
    const float j35 = Stage<kScaled>(2.0f * (in[7] + in[11]), s);
    const float k35 = Stage<kScaled>(2.0f * (in[7] - in[11]), s);
    // o_t = C_t - S_t and o_(8-t) = -(C_t + S_t), C and S the cosine and sine sums.
    const float c1 = kCos8 * d17 + kSin8 * d35;
    const float c2 = kRootHalf * (a17 - a35);
    const float c3 = kSin8 * d17 - kCos8 * d35;
    const float s1 = kSin8 * j17 + kCos8 * j35;
    const float s2 = kRootHalf * (k17 + k35);
    const float s3 = kCos8 * j17 - kSin8 * j35;
    const float o[8] = {a17 + a35, c1 - s1,    c2 - s2,    c3 - s3,
                        k35 - k17, -(c3 + s3), -(c2 + s2), -(c1 + s1)};
    for (int t = 0; t < 8; ++t) {
        out[t] = e[t] + o[t];
        out[t + 8] = e[t] - o[t];
    }
}

// Loads every input before the first store, so src may equal dst.
template <int kN, void (*kNet)(const float*, float*, float)>
void Run(const float* src, float* dst, float scale) {
    float in[kN];
    float out[kN];
    std::memcpy(in, src, sizeof in);
    kNet(in, out, scale);
    std::memcpy(dst, out, sizeof out);
}

}  // namespace

void RealFftCopy1(const float* src, float* dst) { dst[0] = src[0]; }
void RealFftCopy1Scaled(const float* src, float* dst, float scale) { dst[0] = src[0] * scale; }

void RealFftButterfly2(const float* src, float* dst) {
    const float x0 = src[0];
    const float x1 = src[1];
    dst[0] = x0 + x1;
    dst[1] = x0 - x1;
}
void RealFftButterfly2Scaled(const float* src, float* dst, float scale) {
    const float x0 = src[0];
    const float x1 = src[1];
    dst[0] = (x0 + x1) * scale;
    dst[1] = (x0 - x1) * scale;
}

void RealFftForward4(const float* src, float* dst) { Run<4, Forward4Net<false>>(src, dst, 0.0f); }
void RealFftForward8(const float* src, float* dst) { Run<8, Forward8Net<false>>(src, dst, 0.0f); }
void RealFftForward16(const float* src, float* dst) {
    Run<16, Forward16Net<false>>(src, dst, 0.0f);
}
void RealFftForward4Scaled(const float* src, float* dst, float scale) {
    Run<4, Forward4Net<true>>(src, dst, scale);
}
void RealFftForward8Scaled(const float* src, float* dst, float scale) {
    Run<8, Forward8Net<true>>(src, dst, scale);
}
void RealFftForward16Scaled(const float* src, float* dst, float scale) {
    Run<16, Forward16Net<true>>(src, dst, scale);
}

namespace {
template <bool kScaled>
void Inverse4Packed(const float* in, float* out, float s) {
    Inverse4Net<kScaled>(in[0], in[1], in[2], in[3], out, s);
}
}  // namespace

void RealFftInverse4(const float* src, float* dst) {
    Run<4, Inverse4Packed<false>>(src, dst, 0.0f);
}
void RealFftInverse8(const float* src, float* dst) { Run<8, Inverse8Net<false>>(src, dst, 0.0f); }
void RealFftInverse16(const float* src, float* dst) {
    Run<16, Inverse16Net<false>>(src, dst, 0.0f);
}
void RealFftInverse4Scaled(const float* src, float* dst, float scale) {
    Run<4, Inverse4Packed<true>>(src, dst, scale);
}
void RealFftInverse8Scaled(const float* src, float* dst, float scale) {
    Run<8, Inverse8Net<true>>(src, dst, scale);
}
void RealFftInverse16Scaled(const float* src, float* dst, float scale) {
    Run<16, Inverse16Net<true>>(src, dst, scale);
}

const RealFftKernelTable RealFftForwardKernelTable = {
    {RealFftCopy1, RealFftButterfly2, RealFftForward4, RealFftForward8, RealFftForward16, nullptr},
    {RealFftCopy1Scaled, RealFftButterfly2Scaled, RealFftForward4Scaled, RealFftForward8Scaled,
     RealFftForward16Scaled, nullptr},
    &ComplexFftForwardKernelTable,
};

const RealFftKernelTable RealFftInverseKernelTable = {
    {RealFftCopy1, RealFftButterfly2, RealFftInverse4, RealFftInverse8, RealFftInverse16, nullptr},
    {RealFftCopy1Scaled, RealFftButterfly2Scaled, RealFftInverse4Scaled, RealFftInverse8Scaled,
     RealFftInverse16Scaled, nullptr},
    &ComplexFftInverseKernelTable,
};

}  // namespace zel
