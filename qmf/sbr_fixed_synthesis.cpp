// Fixed-point 64-band SBR synthesis banks, high quality (complex bands) and low power (real
// bands), one slot per call.
//
// Complex bank: V[n] = (1/16) sum_k Re(X[k] e^(i pi (k + 1/2)(2n - 255)/128)), n < 128, from two
// DCT-IV of length 64 (the real parts, and the imaginary parts in reverse order), each on a
// 32-point FFT between three-multiplication rotations. Real bank: V[n] = (1/16) sum_k X[k]
// cos(pi (k + 1/2)(2n - 64)/128) from one 128-point FFT of i^k X[k]/4. Both window the history
// with the Q30 prototype: the complex bank gives the standard's output, the real bank the
// standard windowing of v = (1/64) sum X cos(..).
#include "frame/export_impls.h"
#include "frame/record.h"
#include "qmf/sbr_fixed_arith.h"
#include "qmf/sbr_fixed_modulation.h"
#include "qmf/sbr_fixed_record.h"
#include "qmf/sbr_fixed_synthesis_slot.h"
#include "qmf/sbr_fixed_tables.h"
#include "qmf/sbr_fixed_windows.h"
#include "transform/fixed_fft.h"

namespace zel {
namespace {

constexpr int32_t kSynthesisWords = 1280;

// y = DCT-IV(x)/16, 64 points: pre-rotation by e^(-i(4n + 1)pi/256)/4 of (x[2n], x[63 - 2n]),
// 32-point FFT, post-rotation by e^(-ik pi/64)/4 and unfolding.
void Dct4Fixed(const int32_t* x, int32_t* y) {
    int32_t z[64];
    for (int n = 0; n < 32; ++n) {
        const SbrRotation3 r = kSbrFixed.synthesisPre[n];
        const int32_t a = x[2 * n], b = x[63 - 2 * n];
        const int32_t t = HighWordOfSum(r.s, a, b);
        z[2 * n] = WrapAdd32(HighWord(r.d, a), t);
        z[2 * n + 1] = WrapSub32(HighWord(r.u, b), t);
    }
    FixedComplexFft(z, 5, kSbrFixed.fft32.twiddles, kSbrFixed.fft32.bitReversal);
    for (int k = 0; k < 32; ++k) {
        const int32_t zr = z[2 * k], zi = z[2 * k + 1];
        if (k < 16) {
            const SbrRotation3 r = kSbrFixed.synthesisPost[k];
            const int32_t t = HighWordOfSum(r.s, zr, zi);
            y[2 * k] = WrapAdd32(HighWord(r.d, zr), t);
            y[63 - 2 * k] = WrapSub32(t, HighWord(r.u, zi));
        } else {
            const SbrRotation3 r = kSbrFixed.synthesisPost[32 - k];
            const int32_t g = WrapNeg32(zi);
            const int32_t t = HighWordOfSum(r.s, zr, g);
            y[2 * k] = WrapSub32(t, HighWord(r.u, g));
            y[63 - 2 * k] = WrapAdd32(t, HighWord(r.d, zr));
        }
    }
}

void ModulateHq(const int32_t* src, int32_t* v) {
    int32_t re[64], imReversed[64], a[64], b[64];
    for (int k = 0; k < 64; ++k) {
        re[k] = src[2 * k];
        imReversed[63 - k] = src[2 * k + 1];
    }
    Dct4Fixed(re, a);
    Dct4Fixed(imReversed, b);
    for (int m = 0; m < 32; ++m) {
        v[2 * m] = WrapSub32(b[2 * m], a[2 * m]);
        v[2 * m + 1] = WrapSub32(WrapNeg32(b[2 * m + 1]), a[2 * m + 1]);
        v[127 - 2 * m] = WrapAdd32(a[2 * m], b[2 * m]);
        v[126 - 2 * m] = WrapSub32(a[2 * m + 1], b[2 * m + 1]);
    }
}

void ModulateLp(const int32_t* src, int32_t* v) {
    int32_t z[256];
    TurnRealBands(src, 64, 128, z);
    FftToRotatedReal(z, kSbrFixed.fft128, kSbrFixed.synthesisRealPost, v);
}

constexpr SbrFixedSynthesisBank kHq = {kTagSbrSynthesisStateHq32s, kTagSbrSynthesisStateHq32s, 128,
                                       ModulateHq, SbrSynthesisWindowFixed};
constexpr SbrFixedSynthesisBank kLp = {kTagSbrSynthesisStateLp32s, kTagSbrSynthesisStateLp32s, 128,
                                       ModulateLp, SbrSynthesisWindowFixed};

}  // namespace

ZelStatus zelsSynthesisFilterGetSize_SBRHQ_32sc32s(int32_t* pSize) {
    return SbrFixedGetSize(kSynthesisWords, pSize);
}
ZelStatus zelsSynthesisFilterGetSize_SBRLP_32s(int32_t* pSize) {
    return SbrFixedGetSize(kSynthesisWords, pSize);
}
ZelStatus zelsSynthesisFilterInit_SBRHQ_32sc32s(uint8_t* pMem) {
    return SbrFixedInit(pMem, kTagSbrSynthesisStateHq32s, kSynthesisWords);
}
ZelStatus zelsSynthesisFilterInit_SBRLP_32s(uint8_t* pMem) {
    return SbrFixedInit(pMem, kTagSbrSynthesisStateLp32s, kSynthesisWords);
}
ZelStatus zelsSynthesisFilterInitAlloc_SBRHQ_32sc32s(SbrSynthesisStateHq32s** ppState) {
    return SbrFixedInitAlloc(reinterpret_cast<void**>(ppState), kTagSbrSynthesisStateHq32s,
                             kSynthesisWords);
}
ZelStatus zelsSynthesisFilterInitAlloc_SBRLP_32s(SbrSynthesisStateLp32s** ppState) {
    return SbrFixedInitAlloc(reinterpret_cast<void**>(ppState), kTagSbrSynthesisStateLp32s,
                             kSynthesisWords);
}
ZelStatus zelsSynthesisFilterFree_SBRHQ_32sc32s(SbrSynthesisStateHq32s* pState) {
    return SbrFixedFree(pState, kTagSbrSynthesisStateHq32s);
}
ZelStatus zelsSynthesisFilterFree_SBRLP_32s(SbrSynthesisStateLp32s* pState) {
    return SbrFixedFree(pState, kTagSbrSynthesisStateLp32s);
}

ZelStatus zelsSynthesisFilter_SBRHQ_32sc32s(const zelComplex32s* pSrc, int32_t* pDst,
                                            SbrSynthesisStateHq32s* pState) {
    return SbrFixedSynthesisSlot(kHq, pSrc ? &pSrc->re : nullptr, pDst, pState);
}

ZelStatus zelsSynthesisFilter_SBRLP_32s(const int32_t* pSrc, int32_t* pDst,
                                        SbrSynthesisStateLp32s* pState) {
    return SbrFixedSynthesisSlot(kLp, pSrc, pDst, pState);
}

}  // namespace zel
