// The float 3/4 powers: two reciprocal-square-root estimates and two products per element.
#include <xmmintrin.h>
#include <emmintrin.h>

#include "frame/export_impls.h"
#include "frame/record.h"
#include "vector/loop_bounds.h"
#include "vector/power_laws.h"
#include "vector/unaligned.h"

namespace zel {

namespace {

constexpr uint32_t kExceptionMasks = 0x1F80;
constexpr uint32_t kDenormalsAreZero = 0x0040;
constexpr uint32_t kPrecisionFlag = 0x0020;

constexpr int32_t kAbsMask = 0x7FFFFFFF;
constexpr int32_t kInfinityBits = 0x7F800000;
constexpr int32_t kLowerThresholdBits = 0x02081CEA;  // 1e-37
constexpr int32_t kUpperThresholdBits = 0x49742400;  // 1000000.0
constexpr float kSaturation = 31623.0f;

// Keeps the compiler from moving memory accesses across a change of the control register.
inline void CompilerBarrier() { asm volatile("" ::: "memory"); }

inline __m128 Abs(__m128 x) { return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(kAbsMask))); }

// (a * r1) * r2 with r1 = RSQRT(a), r2 = RSQRT(r1): about a^(3/4), no refinement.
inline __m128 RsqrtPow34(__m128 a) {
    const __m128 r1 = _mm_rsqrt_ps(a);
    const __m128 r2 = _mm_rsqrt_ps(r1);
    return _mm_mul_ps(_mm_mul_ps(a, r1), r2);
}

// Lanes above 1e-37 and not NaN, compared on the bits of the magnitudes (no float compare, so
// a NaN raises nothing here).
inline __m128 Pow34Float(__m128 x) {
    const __m128 a = Abs(x);
    const __m128i bits = _mm_castps_si128(a);
    const __m128i above = _mm_cmpgt_epi32(bits, _mm_set1_epi32(kLowerThresholdBits));
    const __m128i nan = _mm_cmpgt_epi32(bits, _mm_set1_epi32(kInfinityBits));
    return _mm_and_ps(RsqrtPow34(a), _mm_castsi128_ps(_mm_andnot_si128(nan, above)));
}

// 32-bit integers of the 3/4 power: 31623 for finite magnitudes above 10^6; the conversion
// follows the caller's rounding mode and a NaN's 0x80000000 loses its sign bit to give 0.
inline __m128i Pow34Int(__m128 x) {
    const __m128 a = Abs(x);
    const __m128i bits = _mm_castps_si128(a);
    const __m128i big = _mm_and_si128(_mm_cmpgt_epi32(bits, _mm_set1_epi32(kUpperThresholdBits)),
                                      _mm_cmplt_epi32(bits, _mm_set1_epi32(kInfinityBits)));
    const __m128 bigMask = _mm_castsi128_ps(big);
    const __m128 y = _mm_or_ps(_mm_and_ps(bigMask, _mm_set1_ps(kSaturation)),
                               _mm_andnot_ps(bigMask, RsqrtPow34(a)));
    return _mm_and_si128(_mm_cvtps_epi32(y), _mm_set1_epi32(kAbsMask));
}

ZelStatus AlignmentStatus(const void* src, const void* dst) {
    return IsAligned16(src) && IsAligned16(dst) ? StatusOk : StatusMisalignedData;
}

}  // namespace

Pow34FloatEnvironment::Pow34FloatEnvironment() : saved_(_mm_getcsr()) {
    if ((saved_ & kExceptionMasks) == kExceptionMasks) _mm_setcsr(saved_ & ~kDenormalsAreZero);
    CompilerBarrier();
}

Pow34FloatEnvironment::~Pow34FloatEnvironment() {
    CompilerBarrier();
    const uint32_t now = _mm_getcsr();
    const uint32_t wanted = saved_ | (now & kPrecisionFlag);
    if (now != wanted) _mm_setcsr(wanted);
}

ZelStatus zelsPow34_32f(const float* pSrc, float* pDst, int32_t len) {
    if (!pSrc || !pDst) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    {
        Pow34FloatEnvironment environment;
        int32_t i = 0;
        for (; BlockFits(i, 8, len); i += 8) {
            const __m128 lo = Pow34Float(_mm_loadu_ps(pSrc + i));
            const __m128 hi = Pow34Float(_mm_loadu_ps(pSrc + i + 4));
            _mm_storeu_ps(pDst + i, lo);
            _mm_storeu_ps(pDst + i + 4, hi);
        }
        for (; BlockFits(i, 4, len); i += 4)
            _mm_storeu_ps(pDst + i, Pow34Float(_mm_loadu_ps(pSrc + i)));
        for (; i < len; ++i) {
            StoreElem(pDst, i, _mm_cvtss_f32(Pow34Float(_mm_set1_ps(LoadElem(pSrc, i)))));
        }
    }
    return AlignmentStatus(pSrc, pDst);
}

ZelStatus zelsPow34_32f16s(const float* pSrc, int16_t* pDst, int32_t len) {
    if (!pSrc || !pDst) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    {
        Pow34FloatEnvironment environment;
        int32_t i = 0;
        for (; BlockFits(i, 8, len); i += 8) {
            const __m128i lo = Pow34Int(_mm_loadu_ps(pSrc + i));
            const __m128i hi = Pow34Int(_mm_loadu_ps(pSrc + i + 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + i), _mm_packs_epi32(lo, hi));
        }
        for (; i < len; ++i) {
            const __m128i v = _mm_packs_epi32(Pow34Int(_mm_set1_ps(LoadElem(pSrc, i))), _mm_setzero_si128());
            StoreElem(pDst, i, static_cast<int16_t>(_mm_cvtsi128_si32(v)));
        }
    }
    return AlignmentStatus(pSrc, pDst);
}

}  // namespace zel
