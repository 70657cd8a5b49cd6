// Second-order prediction coefficients of one band (or four), by the covariance method:
//   phi(0,1) = sum x(n+2) x(n+1)*, phi(0,2) = sum x(n+2) x(n)*, phi(1,2) = sum x(n+1) x(n)*,
//   phi(1,1) = sum |x(n+1)|^2, phi(2,2) = sum |x(n)|^2, n = 0 .. len - 1;
//   d = phi22 phi11 - r |phi12|^2 with r = 1 - 2^-20;
//   alpha1 = (phi01 phi12 - phi02 phi11)/d (0 when d is 0);
//   alpha0 = -(phi01 + alpha1 phi12*)/phi11 (0 unless phi11 > 0);
//   both zero when |alpha0|^2 or |alpha1|^2 reaches 16.
// Every sum runs in slot order in single precision; the operation order is fixed here, so the
// scalar and four-lane forms agree bit for bit.
#ifndef ZELAC_QMF_SBR_PREDICT_KERNEL_H
#define ZELAC_QMF_SBR_PREDICT_KERNEL_H

#include <cstdint>

#include "qmf/sbr_predict_lanes.h"

namespace zel {

constexpr float kSbrPredictRelax = 1.0f - 1.0f / 1048576.0f;  // 0.99999905 = 1 - 2^-20

template <typename L>
struct PredictComplex {
    L re, im;
};

template <typename L>
struct PredictResult {
    PredictComplex<L> alpha0, alpha1;
};

// load(j) gives the band's sample of row j as PredictComplex<L>.
template <typename L, typename Load>
PredictResult<L> PredictComplexBand(Load load, int32_t len) {
    const L zero = Splat<L>(0.0f);
    PredictComplex<L> p01{zero, zero}, p02{zero, zero}, p12{zero, zero};
    L p11 = zero, p22 = zero;
    PredictComplex<L> x0 = load(0), x1 = load(1);
    for (int32_t n = 0; n < len; ++n) {
        const PredictComplex<L> x2 = load(n + 2);
        p01.re = p01.re + (x2.re * x1.re + x2.im * x1.im);
        p01.im = p01.im + (x2.im * x1.re - x2.re * x1.im);
        p02.re = p02.re + (x2.re * x0.re + x2.im * x0.im);
        p02.im = p02.im + (x2.im * x0.re - x2.re * x0.im);
        p12.re = p12.re + (x1.re * x0.re + x1.im * x0.im);
        p12.im = p12.im + (x1.im * x0.re - x1.re * x0.im);
        p11 = p11 + (x1.re * x1.re + x1.im * x1.im);
        p22 = p22 + (x0.re * x0.re + x0.im * x0.im);
        x0 = x1;
        x1 = x2;
    }
    const L d = p22 * p11 - Splat<L>(kSbrPredictRelax) * (p12.re * p12.re + p12.im * p12.im);
    const auto haveD = NonZero(d);
    const L n1re = p01.re * p12.re - p01.im * p12.im - p02.re * p11;
    const L n1im = p01.re * p12.im + p01.im * p12.re - p02.im * p11;
    PredictResult<L> r;
    r.alpha1.re = Pick(haveD, n1re / d, zero);
    r.alpha1.im = Pick(haveD, n1im / d, zero);
    const auto haveP11 = Positive(p11);
    // alpha1 times conj(phi12)
    const L tre = p01.re + (r.alpha1.re * p12.re + r.alpha1.im * p12.im);
    const L tim = p01.im + (r.alpha1.im * p12.re - r.alpha1.re * p12.im);
    r.alpha0.re = Pick(haveP11, -(tre / p11), zero);
    r.alpha0.im = Pick(haveP11, -(tim / p11), zero);
    const L limit = Splat<L>(16.0f);
    const auto unstable =
        Either(AtLeast(r.alpha0.re * r.alpha0.re + r.alpha0.im * r.alpha0.im, limit),
               AtLeast(r.alpha1.re * r.alpha1.re + r.alpha1.im * r.alpha1.im, limit));
    r.alpha0.re = Pick(unstable, zero, r.alpha0.re);
    r.alpha0.im = Pick(unstable, zero, r.alpha0.im);
    r.alpha1.re = Pick(unstable, zero, r.alpha1.re);
    r.alpha1.im = Pick(unstable, zero, r.alpha1.im);
    return r;
}

// The real form: load(j) gives the band's sample of row j as L.
template <typename L, typename Load>
void PredictRealBand(Load load, int32_t len, L* alpha0, L* alpha1) {
    const L zero = Splat<L>(0.0f);
    L p01 = zero, p02 = zero, p12 = zero, p11 = zero, p22 = zero;
    L x0 = load(0), x1 = load(1);
    for (int32_t n = 0; n < len; ++n) {
        const L x2 = load(n + 2);
        p01 = p01 + x2 * x1;
        p02 = p02 + x2 * x0;
        p12 = p12 + x1 * x0;
        p11 = p11 + x1 * x1;
        p22 = p22 + x0 * x0;
        x0 = x1;
        x1 = x2;
    }
    const L d = p22 * p11 - Splat<L>(kSbrPredictRelax) * (p12 * p12);
    const L a1 = Pick(NonZero(d), (p01 * p12 - p02 * p11) / d, zero);
    const L a0 = Pick(Positive(p11), -((p01 + a1 * p12) / p11), zero);
    const L limit = Splat<L>(16.0f);
    const auto unstable = Either(AtLeast(a0 * a0, limit), AtLeast(a1 * a1, limit));
    *alpha0 = Pick(unstable, zero, a0);
    *alpha1 = Pick(unstable, zero, a1);
}

}  // namespace zel

#endif  // ZELAC_QMF_SBR_PREDICT_KERNEL_H
