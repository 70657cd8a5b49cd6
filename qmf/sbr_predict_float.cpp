// Float prediction coefficients of the SBR high-frequency generator: planar complex,
// interleaved complex and real rows. Bands go four at a time, the last numBands mod 4 singly,
// through one kernel, so a band's coefficients do not depend on numBands (with non-finite
// samples, only a NaN result's sign and payload can: the compiler orders the operands of each
// path on its own).
#include "frame/export_impls.h"
#include "qmf/sbr_predict_kernel.h"

namespace zel {
namespace {

using C1 = PredictComplex<float>;
using C4 = PredictComplex<Lanes4>;

inline Lanes4 Load4(const float* p) {
    return {_mm_loadu_ps(p)};
}

// Four interleaved complex values split into a real and an imaginary group.
inline C4 LoadInterleaved4(const float* p) {
    const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
    return {{_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))},
            {_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))}};
}

inline void StoreInterleaved4(float* p, C4 v) {
    _mm_storeu_ps(p, _mm_unpacklo_ps(v.re.v, v.im.v));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(v.re.v, v.im.v));
}

bool NothingToDo(int32_t numBands, int32_t len) {
    return numBands < 1 || len < 1;
}

}  // namespace

ZelStatus zelsPredictCoef_SBR_C_32f_D2L(const float** ppSrcRe, const float** ppSrcIm,
                                        float* pAlpha0Re, float* pAlpha0Im, float* pAlpha1Re,
                                        float* pAlpha1Im, int32_t numBands, int32_t len) {
    if (!ppSrcRe || !ppSrcIm || !pAlpha0Re || !pAlpha0Im || !pAlpha1Re || !pAlpha1Im) {
        return StatusNullPointer;
    }
    if (NothingToDo(numBands, len)) return StatusOk;
    int32_t k = 0;
    for (; k + 4 <= numBands; k += 4) {
        const auto r = PredictComplexBand<Lanes4>(
            [&](int32_t j) {
                return C4{Load4(ppSrcRe[j] + k), Load4(ppSrcIm[j] + k)};
            },
            len);
        _mm_storeu_ps(pAlpha0Re + k, r.alpha0.re.v);
        _mm_storeu_ps(pAlpha0Im + k, r.alpha0.im.v);
        _mm_storeu_ps(pAlpha1Re + k, r.alpha1.re.v);
        _mm_storeu_ps(pAlpha1Im + k, r.alpha1.im.v);
    }
    for (; k < numBands; ++k) {
        const auto r = PredictComplexBand<float>(
            [&](int32_t j) {
                return C1{ppSrcRe[j][k], ppSrcIm[j][k]};
            },
            len);
        pAlpha0Re[k] = r.alpha0.re;
        pAlpha0Im[k] = r.alpha0.im;
        pAlpha1Re[k] = r.alpha1.re;
        pAlpha1Im[k] = r.alpha1.im;
    }
    return StatusOk;
}

ZelStatus zelsPredictCoef_SBR_C_32fc_D2L(const zelComplex32f** ppSrc, zelComplex32f* pAlpha0,
                                         zelComplex32f* pAlpha1, int32_t numBands, int32_t len) {
    if (!ppSrc || !pAlpha0 || !pAlpha1) return StatusNullPointer;
    if (NothingToDo(numBands, len)) return StatusOk;
    int32_t k = 0;
    for (; k + 4 <= numBands; k += 4) {
        const auto r = PredictComplexBand<Lanes4>(
            [&](int32_t j) { return LoadInterleaved4(&ppSrc[j][k].re); }, len);
        StoreInterleaved4(&pAlpha0[k].re, r.alpha0);
        StoreInterleaved4(&pAlpha1[k].re, r.alpha1);
    }
    for (; k < numBands; ++k) {
        const auto r = PredictComplexBand<float>(
            [&](int32_t j) {
                return C1{ppSrc[j][k].re, ppSrc[j][k].im};
            },
            len);
        pAlpha0[k] = {r.alpha0.re, r.alpha0.im};
        pAlpha1[k] = {r.alpha1.re, r.alpha1.im};
    }
    return StatusOk;
}

ZelStatus zelsPredictCoef_SBR_R_32f_D2L(const float** ppSrc, float* pAlpha0, float* pAlpha1,
                                        int32_t numBands, int32_t len) {
    if (!ppSrc || !pAlpha0 || !pAlpha1) return StatusNullPointer;
    if (NothingToDo(numBands, len)) return StatusOk;
    int32_t k = 0;
    for (; k + 4 <= numBands; k += 4) {
        Lanes4 a0, a1;
        PredictRealBand<Lanes4>([&](int32_t j) { return Load4(ppSrc[j] + k); }, len, &a0, &a1);
        _mm_storeu_ps(pAlpha0 + k, a0.v);
        _mm_storeu_ps(pAlpha1 + k, a1.v);
    }
    for (; k < numBands; ++k) {
        PredictRealBand<float>([&](int32_t j) { return ppSrc[j][k]; }, len, pAlpha0 + k,
                               pAlpha1 + k);
    }
    return StatusOk;
}

}  // namespace zel
