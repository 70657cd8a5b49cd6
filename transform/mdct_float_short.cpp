// The 12- and 36-point MDCTs (the short blocks of Layer III): scalar straight-line code.
#include "transform/mdct_float.h"

namespace zel {

namespace {

struct Cplx {
    float re, im;
};

inline Cplx Add(Cplx a, Cplx b) { return {a.re + b.re, a.im + b.im}; }
inline Cplx Sub(Cplx a, Cplx b) { return {a.re - b.re, a.im - b.im}; }
inline Cplx Scale(Cplx a, float s) { return {a.re * s, a.im * s}; }
inline Cplx Mul(Cplx a, Cplx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

// Both constants carry their minus sign, so Dft3 needs only additions around its Scale calls.
constexpr float kHalf = -0.5f;
constexpr float kSin60 = -0.8660254f;

// Forward 3-point DFT: Z0 = z0 + z1 + z2, Z1,2 = z0 - (z1 + z2)/2 -/+ j (sqrt(3)/2)(z1 - z2).
inline void Dft3(Cplx& z0, Cplx& z1, Cplx& z2) {
    const Cplx t = Add(z1, z2);
    // m must be formed before z0 is overwritten with the full sum, as it needs the original z0.
    const Cplx m = Add(z0, Scale(t, kHalf));
    const Cplx d = Scale(Sub(z1, z2), kSin60);  // -(sqrt(3)/2)(z1 - z2)
    z0 = Add(z0, t);
    z1 = {m.re - d.im, m.im + d.re};  // m + j d
    z2 = {m.re + d.im, m.im - d.re};  // m - j d
}

// omega^1, omega^2 and omega^4 with omega = exp(-j 2 pi / 9).
constexpr Cplx kW1 = {0.76604444f, -0.64278764f};
constexpr Cplx kW2 = {0.17364818f, -0.9848077f};
constexpr Cplx kW4 = {-0.9396926f, -0.34202015f};

// The fold of the forward transform: u[n], n = 0 .. N/2 - 1.
inline float Fold(const float* x, int32_t N, int32_t n) {
    const int32_t q = N / 4;
    return n < q ? -x[3 * q + n] - x[3 * q - 1 - n] : x[n - q] - x[3 * q - 1 - n];
}

// The 9-point kernel of the 36-point inverse: v holds v_0, v_2, .., v_16 as v[0..8].
void Kernel9(const float* v, float* R) {
    constexpr float C20 = 1.8793852f, C40 = 1.5320889f, C80 = 0.34729636f;
    constexpr float C10 = 1.9696155f, C50 = 1.2855753f, C70 = 0.6840403f, r = 1.7320508f;
    const float v0 = v[0], v2 = v[1], v4 = v[2], v6 = v[3], v8 = v[4];
    const float v10 = v[5], v12 = v[6], v14 = v[7], v16 = v[8];
    const float P = v12 + 2 * v0;
    const float A0 = C20 * v4 + C40 * v8 + C80 * v16 + P;
    const float A1 = v4 - v8 - 2 * v12 - v16 + 2 * v0;
    const float A2 = P - C80 * v4 - C20 * v8 + C40 * v16;
    const float A3 = P - C40 * v4 + C80 * v8 - C20 * v16;
    const float Q0 = C10 * v2 + C50 * v10 + C70 * v14 + r * v6;
    const float Q1 = r * (v2 - v10 - v14);
    const float Q2 = C50 * v2 - C70 * v10 + C10 * v14 - r * v6;
    const float Q3 = C70 * v2 + C10 * v10 - C50 * v14 - r * v6;
    R[0] = A0 + Q0;
    R[1] = A1 + Q1;
    R[2] = A2 + Q2;
    R[3] = A3 + Q3;
    // The middle output has no Q part and is left at half scale: v0 counts once here but twice in
    // every other output. The caller's scale tables must allow for this.
    R[4] = v0 - v4 + v8 - v12 + v16;
    R[5] = A3 - Q3;
    R[6] = A2 - Q2;
    R[7] = A1 - Q1;
    R[8] = A0 - Q0;
}

}  // namespace

void Dft9InPlace(float* data) {
    Cplx z[9];
    for (int i = 0; i < 9; ++i) z[i] = {data[2 * i], data[2 * i + 1]};
    // First pass of a 3 x 3 split: each class c takes the inputs c, c + 3 and c + 6.
    for (int c = 0; c < 3; ++c) Dft3(z[c], z[c + 3], z[c + 6]);
    // Element c + 3 k2 is turned by omega^(c k2): z[4] by 1, z[7] and z[5] by 2, z[8] by 4. The
    // other five have exponent 0 and need no product.
    z[4] = Mul(z[4], kW1);
    z[7] = Mul(z[7], kW2);
    z[5] = Mul(z[5], kW2);
    z[8] = Mul(z[8], kW4);
    for (int k = 0; k < 3; ++k) Dft3(z[3 * k], z[3 * k + 1], z[3 * k + 2]);
    // Class c, inner output k2 sits at z[c + 3 k2]; across-class output k1 of column k2 at z[3 k2 + k1].
    const int order[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};  // X[m] = z[order[m]]
    float out[18];
    for (int m = 0; m < 9; ++m) {
        out[2 * m] = z[order[m]].re;
        out[2 * m + 1] = z[order[m]].im;
    }
    for (int i = 0; i < 18; ++i) data[i] = out[i];
}

void MdctForwardShort(const float* x, float* dst, int32_t N, const float* table, float* scratch) {
    const int32_t M = N / 4;
    const int32_t half = N / 2;
    for (int32_t k = 0; k < M; ++k) {
        // Even fold indices come from the front and odd ones from the back. For N = 12 the pairs
        // are (0, 5), (2, 3) and (4, 1), so each folded value is used once.
        const float a = Fold(x, N, 2 * k);
        const float b = Fold(x, N, half - 1 - 2 * k);
        const float s = table[2 * k], c = table[2 * k + 1];
        // Multiplies a + j b by c - j s. All of x is folded into scratch before dst is written, so
        // dst may be the same array as x.
        scratch[2 * k] = c * a + s * b;
        scratch[2 * k + 1] = c * b - s * a;
    }
    if (N == 12) {
        Cplx z0{scratch[0], scratch[1]}, z1{scratch[2], scratch[3]}, z2{scratch[4], scratch[5]};
        Dft3(z0, z1, z2);
        const Cplx z[3] = {z0, z1, z2};
        for (int k = 0; k < 3; ++k) {
            scratch[2 * k] = z[k].re;
            scratch[2 * k + 1] = z[k].im;
        }
    } else {
        Dft9InPlace(scratch);
    }
    for (int32_t k = 0; k < M; ++k) {
        const float P = scratch[2 * k], Q = scratch[2 * k + 1];
        const float s = table[2 * k], c = table[2 * k + 1];
        // The same rotation by c - j s: the real part goes to the even outputs, the negated
        // imaginary part to the odd ones, filled from the end.
        dst[2 * k] = c * P + s * Q;
        dst[half - 1 - 2 * k] = s * P - c * Q;
    }
}

void MdctInverse12(const float* X, float* y) {
    constexpr float h = 0.8660254f;
    // All six inputs are read into these sums before y is written, which keeps the transform
    // correct when X and y are the same array. X[5] enters only O5.
    const float E0 = X[0], E2 = X[1] + X[2], E4 = X[3] + X[4];
    const float O1 = X[0] + X[1], O3 = X[0] + X[1] + X[2] + X[3], O5 = X[2] + X[3] + X[4] + X[5];
    const float a[3] = {E0 + h * E2 + E4 / 2, E0 - E4, E0 - h * E2 + E4 / 2};
    const float b[3] = {(O1 + h * O3 + O5 / 2) * 0.5176381f, (O1 - O5) * 0.70710677f,
                        (O1 - h * O3 + O5 / 2) * 1.9318516f};
    constexpr float d[3] = {0.638442f, 0.217761f, 0.13689f};
    constexpr float e[3] = {0.084052f, 0.090199f, 0.105039f};
    for (int k = 0; k < 3; ++k) {
        const float lo = d[k] * (a[k] - b[k]);
        const float hi = -e[k] * (a[k] + b[k]);
        // The first half of y is odd about its centre and the second half even, so each k yields
        // four samples. For k = 0 these are y[2], y[3] = -y[2], y[8] and y[9] = y[8].
        y[2 - k] = lo;
        y[3 + k] = -lo;
        y[8 - k] = hi;
        y[9 + k] = hi;
    }
}

void MdctInverse36(const float* X, float* y) {
    float E[9], O[9];
    E[0] = X[0];
    O[0] = X[0] + X[1];
    for (int i = 1; i <= 8; ++i) {
        E[i] = X[2 * i - 1] + X[2 * i];
        // At i = 8 this reads X[14] to X[17], the end of the 18 inputs. X[17] enters no E value.
        O[i] = X[2 * i - 2] + X[2 * i - 1] + X[2 * i] + X[2 * i + 1];
    }
    float a[9], B[9];
    Kernel9(E, a);
    Kernel9(O, B);
    constexpr float f[9] = {0.5019099f, 0.517638f, 0.551689f, 0.6103873f, 0.70710677f,
                            0.8717234f, 1.1831008f, 1.9318516f, 5.7368565f};
    // Entry 4 of d and e is larger in magnitude than its neighbours because Kernel9 delivers R[4]
    // at half scale. Changing either side alone would break y[4], y[13], y[22] and y[31].
    constexpr float d[9] = {0.318411f, 0.106407f, 0.06417f, 0.046188f, 0.072587f,
                            0.030079f, 0.025849f, 0.022815f, 0.020558f};
    constexpr float e[9] = {-0.013902f, -0.014009f, -0.014226f, -0.014563f, -0.030066f,
                            -0.015658f, -0.016468f, -0.017507f, -0.018838f};
    for (int k = 0; k < 9; ++k) {
        const float b = B[k] * f[k];
        const float lo = d[k] * (a[k] - b);
        // The table e already holds negative values, so there is no minus sign here, unlike in
        // MdctInverse12.
        const float hi = e[k] * (a[k] + b);
        y[8 - k] = lo;
        y[9 + k] = -lo;
        y[26 - k] = hi;
        y[27 + k] = hi;
    }
}

}  // namespace zel
