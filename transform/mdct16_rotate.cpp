// Q14 table, headroom rule and the fold/pre-rotation and post-rotation of the 16-bit MDCT.
#include "transform/mdct16.h"
#include "transform/mdct_twiddle.h"

namespace zel {

void BuildMdct16Table(int32_t n, int16_t* table) {
    for (int32_t k = 0; k < n / 4; ++k) {
        double s, c;
        MdctTwiddleSinCos(k, n, &s, &c);
        // Both are positive: truncating the sum rounds halves up.
        table[2 * k] = static_cast<int16_t>(16384.0 * s + 0.5);
        table[2 * k + 1] = static_cast<int16_t>(16384.0 * c + 0.5);
    }
}

int32_t Mdct16Headroom(int32_t m) {
    int32_t s = 0;
    while ((m << (s + 1)) <= 46336) ++s;
    return s;
}

// z_k = (a + ib) e^(-i theta_k) 2^(s-2), each part rounded with halves up. With the headroom
// rule |C a + S b| stays below 2^31 and each part within the int16 range.
void Mdct16FoldPreRotate(const int16_t* x, int16_t* z, int32_t n, const int16_t* table, int32_t s) {
    const int32_t shift = 16 - s, round = int32_t{1} << (15 - s);
    const int32_t q = n / 4, h = 3 * n / 4;
    for (int32_t k = 0; k < n / 4; ++k) {
        int32_t a, b;
        if (k < n / 8) {
            a = -int32_t{x[h - 1 - 2 * k]} - x[h + 2 * k];
            b = int32_t{x[q - 1 - 2 * k]} - x[q + 2 * k];
        } else {
            a = int32_t{x[2 * k - q]} - x[h - 1 - 2 * k];
            b = -int32_t{x[q + 2 * k]} - x[5 * q - 1 - 2 * k];
        }
        const int32_t sk = table[2 * k], ck = table[2 * k + 1];
        z[2 * k] = static_cast<int16_t>((ck * a + sk * b + round) >> shift);
        z[2 * k + 1] = static_cast<int16_t>((ck * b - sk * a + round) >> shift);
    }
}

// Y[2k] = C P + S Q, Y[N/2 - 1 - 2k] = S P - C Q for Z_k = (P, Q); exact, |Y| < 2^30.
void Mdct16PostRotate(const int16_t* z, int32_t* y, int32_t n, const int16_t* table) {
    for (int32_t k = 0; k < n / 4; ++k) {
        const int32_t p = z[2 * k], qv = z[2 * k + 1];
        const int32_t sk = table[2 * k], ck = table[2 * k + 1];
        y[2 * k] = ck * p + sk * qv;
        y[n / 2 - 1 - 2 * k] = sk * p - ck * qv;
    }
}

}  // namespace zel
