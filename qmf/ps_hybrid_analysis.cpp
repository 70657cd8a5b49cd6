// Hybrid analysis of one QMF band over a frame of 32 slots.
#include "frame/export_impls.h"
#include "qmf/ps_hybrid_split.h"

namespace zel {

// Splits one QMF band into 2, 4, 8 or 12 sub-bands by sliding a 13-sample window over 32 slots.
// The source must hold 44 complex samples, the first 12 being history.
ZelStatus zelsAnalysisFilter_PS_32fc_D2(const zelComplex32f* pSrc, zelComplex32f* pDst,
                                        int32_t config) {
    if (!pSrc || !pDst) return StatusNullPointer;
    if (static_cast<uint32_t>(config) > 4) return StatusBadArgument;
    const float* src = &pSrc->re;
    float* dst = &pDst->re;
    for (int n = 0; n < 32; ++n) {
        const float* window = src + 2 * n;  // x(n - 12) .. x(n)
        // Rows lie 12 complex values apart for every config; narrower splits leave the rest
        // unwritten.
        float* row = dst + 2 * 12 * n;
        switch (config) {
            case 0: PsHybridSplit2(window, row); break;
            case 1: PsHybridSplit4(window, row); break;
            case 2: PsHybridSplit8(window, row, false); break;
            case 3: PsHybridSplit8(window, row, true); break;
            default: PsHybridSplit12(window, row); break;
        }
    }
    return StatusOk;
}

}  // namespace zel
