// zelsMDCTFwd_16s_Sfs: peak and headroom, fold and pre-rotation, 16-bit FFT, post-rotation,
// narrowing.
#include "frame/export_impls.h"
#include "frame/record.h"
#include "transform/fixed_arith.h"
#include "transform/mdct16.h"
#include "transform/mdct16_vector.h"
#include "transform/work_buffer.h"

namespace zel {
namespace {

// Work area: z (then Z) in the first N bytes; the inner FFT's buffer, later Y, from byte N on.
ZelStatus Transform(const int16_t* x, int16_t* dst, const Mdct16Record* r, int32_t scaleFactor, uint8_t* w) {
    const int32_t n = r->length;
    int16_t lo = 0, hi = 0;
    MinMaxInt16(x, n, &lo, &hi);
    const int32_t peak = -int32_t{lo} > hi ? -int32_t{lo} : hi;
    if (peak == 0) {
        ZeroVector16(dst, n / 2);
        return StatusOk;
    }
    const int32_t s = Mdct16Headroom(peak);
    int16_t* z = reinterpret_cast<int16_t*>(w);
    Mdct16FoldPreRotate(x, z, n, r->table, s);
    const ZelStatus status = ComplexFft16Forward(z, z, r->fft, r->fftOrder + 1, w + n);
    if (status != StatusOk) return status;
    int32_t* y = reinterpret_cast<int32_t*>(w + n);
    Mdct16PostRotate(z, y, n, r->table);
    // Y = 2^(s - o + 11) X, X the textbook MDCT; the float result is 2X. Summed in 64 bits so
    // that an extreme scale factor keeps its meaning.
    const int64_t v = int64_t{scaleFactor} - r->fftOrder + s + 10;
    ConvertInt32ToInt16(y, dst, n / 2, static_cast<int32_t>(Clamp64(v, -64, 64)));
    return StatusOk;
}

}  // namespace

ZelStatus zelsMDCTFwd_16s_Sfs(const int16_t* pSrc, int16_t* pDst, const MdctForwardSpec16s* pSpec,
                              int32_t scaleFactor, uint8_t* pBuffer) {
    if (pSpec == nullptr) return StatusNullPointer;
    if (!TagIs(pSpec, kTagMdctForwardSpec16s)) return StatusTagMismatch;
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    const Mdct16Record* r = reinterpret_cast<const Mdct16Record*>(pSpec);
    const CallWorkBuffer work(r->workBytes, pBuffer, WorkBufferRule::kAlways);
    if (work.failed()) return StatusNoMemory;
    return Transform(pSrc, pDst, r, scaleFactor, work.bytes());
}

}  // namespace zel
