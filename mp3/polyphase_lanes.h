// Lane-wise arithmetic on SSE vectors of float or double, and the 8-point Lee recursion
// LeeDct2<T, 8> carried out in every lane at once: each lane gets the same operations on the same
// operands as the scalar template, so the same bits under any rounding mode.
#ifndef ZELAC_MP3_POLYPHASE_LANES_H
#define ZELAC_MP3_POLYPHASE_LANES_H

#include <emmintrin.h>

namespace zel {

inline __m128 Add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 Sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
inline __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128d Add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
inline __m128d Sub(__m128d a, __m128d b) { return _mm_sub_pd(a, b); }
inline __m128d Mul(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }

// LeeDct2<T, 4> in each lane; f holds the split factors of lengths 2, 4 and 8 (LeeFactorTable
// entries 0..6), each in all lanes.
template <typename V>
inline void LaneDct4(V z0, V z1, V z2, V z3, const V* f, V* out) {
    const V g0 = Add(z0, z3), g1 = Add(z1, z2);
    const V h0 = Mul(Sub(z0, z3), f[1]), h1 = Mul(Sub(z1, z2), f[2]);
    const V o0 = Add(h0, h1), o1 = Mul(Sub(h0, h1), f[0]);
    out[0] = Add(g0, g1);
    out[1] = Add(o0, o1);
    out[2] = Mul(Sub(g0, g1), f[0]);
    out[3] = o1;
}

// LeeDct2<T, 8> in each lane.
template <typename V>
inline void LaneDct8(const V* w, const V* f, V* out) {
    V e[4], o[4];
    LaneDct4(Add(w[0], w[7]), Add(w[1], w[6]), Add(w[2], w[5]), Add(w[3], w[4]), f, e);
    LaneDct4(Mul(Sub(w[0], w[7]), f[3]), Mul(Sub(w[1], w[6]), f[4]), Mul(Sub(w[2], w[5]), f[5]),
             Mul(Sub(w[3], w[4]), f[6]), f, o);
    out[0] = e[0];
    out[1] = Add(o[0], o[1]);
    out[2] = e[1];
    out[3] = Add(o[1], o[2]);
    out[4] = e[2];
    out[5] = Add(o[2], o[3]);
    out[6] = e[3];
    out[7] = o[3];
}

}  // namespace zel

#endif  // ZELAC_MP3_POLYPHASE_LANES_H
