// Fixed-point down-sampled SBR synthesis banks: 32 bands into 32 samples per slot.
//
// Complex bank: V[n] = (1/16) sum_k Re(X[k] e^(i pi (k + 1/2)(2n - 127.5)/64)), n < 64, from one
// 64-point FFT of conj(X[k] e^(ik pi/128))/4 and an output rotation; real bank:
// V[n] = (1/16) sum_k X[k] cos(pi (k + 1/2)(2n - 32)/64) from the FFT of i^k X[k]/4. Both window
// the 640-value history with the even Q30 prototype coefficients. The run functions also take a
// 64-band record of their kind, whose first 640 delay words then serve as the history.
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

constexpr int32_t kDownWords = 640;

// The complex bank's modulation: conj(X[k] e^(ik pi/128))/4 into the lower half of the FFT.
void ModulateHq(const int32_t* src, int32_t* v) {
    int32_t z[128];
    for (int k = 0; k < 32; ++k) {
        const int32_t xr = src[2 * k], xi = src[2 * k + 1];
        const int32_t c = kSbrFixed.downPre[k][0], s = kSbrFixed.downPre[k][1];
        z[2 * k] = WrapAdd32(HighWord(xr, c), HighWord(xi, s));
        z[2 * k + 1] = WrapAdd32(HighWord(WrapNeg32(xi), c), HighWord(xr, s));
    }
    for (int k = 64; k < 128; ++k) z[k] = 0;
    FftToRotatedReal(z, kSbrFixed.fft64, kSbrFixed.downPost, v);
}

// The real bank's modulation: V from the 32 real bands.
void ModulateLp(const int32_t* src, int32_t* v) {
    int32_t z[128];
    TurnRealBands(src, 32, 64, z);
    FftToRotatedReal(z, kSbrFixed.fft64, kSbrFixed.downRealPost, v);
}

// Each bank also runs on a 64-band record of its kind.
constexpr SbrFixedSynthesisBank kHq = {kTagSbrDownSynthesisStateHq32s, kTagSbrSynthesisStateHq32s,
                                       64, ModulateHq, SbrDownSynthesisWindowFixed};
constexpr SbrFixedSynthesisBank kLp = {kTagSbrDownSynthesisStateLp32s, kTagSbrSynthesisStateLp32s,
                                       64, ModulateLp, SbrDownSynthesisWindowFixed};

}  // namespace

ZelStatus zelsSynthesisDownFilterGetSize_SBRHQ_32sc32s(int32_t* pSize) {
    return SbrFixedGetSize(kDownWords, pSize);
}
ZelStatus zelsSynthesisDownFilterGetSize_SBRLP_32s(int32_t* pSize) {
    return SbrFixedGetSize(kDownWords, pSize);
}
ZelStatus zelsSynthesisDownFilterInit_SBRHQ_32sc32s(uint8_t* pMem) {
    return SbrFixedInit(pMem, kTagSbrDownSynthesisStateHq32s, kDownWords);
}
ZelStatus zelsSynthesisDownFilterInit_SBRLP_32s(uint8_t* pMem) {
    return SbrFixedInit(pMem, kTagSbrDownSynthesisStateLp32s, kDownWords);
}
ZelStatus zelsSynthesisDownFilterInitAlloc_SBRHQ_32sc32s(SbrDownSynthesisStateHq32s** ppState) {
    return SbrFixedInitAlloc(reinterpret_cast<void**>(ppState), kTagSbrDownSynthesisStateHq32s,
                             kDownWords);
}
ZelStatus zelsSynthesisDownFilterInitAlloc_SBRLP_32s(SbrDownSynthesisStateLp32s** ppState) {
    return SbrFixedInitAlloc(reinterpret_cast<void**>(ppState), kTagSbrDownSynthesisStateLp32s,
                             kDownWords);
}
ZelStatus zelsSynthesisDownFilterFree_SBRHQ_32sc32s(SbrDownSynthesisStateHq32s* pState) {
    return SbrFixedFree(pState, kTagSbrDownSynthesisStateHq32s);
}
ZelStatus zelsSynthesisDownFilterFree_SBRLP_32s(SbrDownSynthesisStateLp32s* pState) {
    return SbrFixedFree(pState, kTagSbrDownSynthesisStateLp32s);
}

ZelStatus zelsSynthesisDownFilter_SBRHQ_32sc32s(const zelComplex32s* pSrc, int32_t* pDst,
                                                SbrDownSynthesisStateHq32s* pState) {
    return SbrFixedSynthesisSlot(kHq, pSrc ? &pSrc->re : nullptr, pDst, pState);
}

ZelStatus zelsSynthesisDownFilter_SBRLP_32s(const int32_t* pSrc, int32_t* pDst,
                                            SbrDownSynthesisStateLp32s* pState) {
    return SbrFixedSynthesisSlot(kLp, pSrc, pDst, pState);
}

}  // namespace zel
