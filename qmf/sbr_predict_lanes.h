// One band (float) or four bands side by side (Lanes4) through the same arithmetic: the
// prediction kernel is written once over these operations, so a band gives the same bits in a
// group of four as alone (every lane operation is the correctly rounded single-precision one;
// which NaN operand propagates is not fixed, so a NaN result's sign and payload may differ).
#ifndef ZELAC_QMF_SBR_PREDICT_LANES_H
#define ZELAC_QMF_SBR_PREDICT_LANES_H

#include <xmmintrin.h>

namespace zel {

struct Lanes4 {
    __m128 v;
};

inline Lanes4 operator+(Lanes4 a, Lanes4 b) {
    return {_mm_add_ps(a.v, b.v)};
}
inline Lanes4 operator-(Lanes4 a, Lanes4 b) {
    return {_mm_sub_ps(a.v, b.v)};
}
inline Lanes4 operator*(Lanes4 a, Lanes4 b) {
    return {_mm_mul_ps(a.v, b.v)};
}
inline Lanes4 operator/(Lanes4 a, Lanes4 b) {
    return {_mm_div_ps(a.v, b.v)};
}
inline Lanes4 operator-(Lanes4 a) {
    return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))};
}

template <typename L>
inline L Splat(float x);
template <>
inline float Splat<float>(float x) {
    return x;
}
template <>
inline Lanes4 Splat<Lanes4>(float x) {
    return {_mm_set1_ps(x)};
}

// Masks: bool for one band, all-ones lanes for four.
inline bool NonZero(float a) {
    return a != 0.0f;
}
inline bool Positive(float a) {
    return a > 0.0f;
}
inline bool AtLeast(float a, float b) {
    return a >= b;
}
inline bool Either(bool a, bool b) {
    return a || b;
}
inline float Pick(bool m, float a, float b) {
    return m ? a : b;
}

inline Lanes4 NonZero(Lanes4 a) {
    return {_mm_cmpneq_ps(a.v, _mm_setzero_ps())};
}
inline Lanes4 Positive(Lanes4 a) {
    return {_mm_cmpgt_ps(a.v, _mm_setzero_ps())};
}
inline Lanes4 AtLeast(Lanes4 a, Lanes4 b) {
    return {_mm_cmpge_ps(a.v, b.v)};
}
inline Lanes4 Either(Lanes4 a, Lanes4 b) {
    return {_mm_or_ps(a.v, b.v)};
}
inline Lanes4 Pick(Lanes4 m, Lanes4 a, Lanes4 b) {
    return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
}

}  // namespace zel

#endif  // ZELAC_QMF_SBR_PREDICT_LANES_H
