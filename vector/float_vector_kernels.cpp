// Unchecked kernels behind the complex and real float vector operations. Single elements go
// through the same vector instructions as the bulk (on a half-filled register), so every path
// gives the same bits, NaN payloads included.
#include <pmmintrin.h>

#include "vector/float_vector.h"
#include "vector/loop_bounds.h"
#include "vector/unaligned.h"

namespace zel {

namespace {

inline uintptr_t Offset16(const void* p) { return reinterpret_cast<uintptr_t>(p) & 15; }

inline __m128 Load4(const float* p) { return _mm_loadu_ps(p); }
inline void Store4(float* p, __m128 v) { _mm_storeu_ps(p, v); }
// One complex element (8 bytes at any address) in the low half of a register.
inline __m128 Load2(const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
inline void Store2(float* p, __m128 v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }

// Whole elements from k until p + k (elements of elemBytes) is 16-byte aligned, or len.
inline int64_t ElementsToAlign(const void* p, int64_t elemBytes, int64_t len) {
    int64_t k = 0;
    for (uintptr_t a = reinterpret_cast<uintptr_t>(p); k < len && (a & 15) != 0; a += uintptr_t(elemBytes)) ++k;
    return k;
}

// ---- split and combine -------------------------------------------------------------------------

// Real (kPart 0) or imaginary (kPart 1) parts of len complex elements.
template <int kPart>
void ComplexPart(const float* src, float* dst, int64_t len) {
    int64_t k = 0;
    const int64_t head = (reinterpret_cast<uintptr_t>(dst) & 3) ? len : ElementsToAlign(dst, 4, len);
    for (; k < head; ++k) StoreElem(dst, k, LoadElem(src, 2 * k + kPart));
    constexpr int kPick = kPart == 0 ? _MM_SHUFFLE(2, 0, 2, 0) : _MM_SHUFFLE(3, 1, 3, 1);
    for (; BlockFits(k, 8, len); k += 8) {
        const float* s = src + 2 * k;
        Store4(dst + k, _mm_shuffle_ps(Load4(s), Load4(s + 4), kPick));
        Store4(dst + k + 4, _mm_shuffle_ps(Load4(s + 8), Load4(s + 12), kPick));
    }
    for (; k < len; ++k) StoreElem(dst, k, LoadElem(src, 2 * k + kPart));
}

// dst[k] = (re[k], im[k]); a null part is +0.0.
void Combine(const float* re, const float* im, float* dst, int64_t len) {
    auto one = [&](int64_t k) {
        StoreElem(dst, 2 * k, re ? LoadElem(re, k) : 0.0f);
        StoreElem(dst, 2 * k + 1, im ? LoadElem(im, k) : 0.0f);
    };
    auto load = [](const float* p, int64_t k) { return p ? Load4(p + k) : _mm_setzero_ps(); };
    int64_t k = 0;
    if ((reinterpret_cast<uintptr_t>(dst) & 7) == 0 && Offset16(dst) != 0) one(k++);
    for (; BlockFits(k, 4, len); k += 4) {
        const __m128 r = load(re, k), i = load(im, k);
        Store4(dst + 2 * k, _mm_unpacklo_ps(r, i));
        Store4(dst + 2 * k + 4, _mm_unpackhi_ps(r, i));
    }
    for (; k < len; ++k) one(k);
}

// ---- complex products --------------------------------------------------------------------------

// Two complex products a * b: re = ar*br - ai*bi, im = ai*br + ar*bi, every step rounded.
inline __m128 ComplexProduct(__m128 a, __m128 b) {
    const __m128 bRe = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 bIm = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128 aSwap = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_addsub_ps(_mm_mul_ps(a, bRe), _mm_mul_ps(aSwap, bIm));  // (p1 - p2, p3 + p4)
}

// dst[k] = a[k] * b[k]; dst may be a or b (each element is read before it is written).
void Multiply(const float* a, const float* b, float* dst, int64_t len) {
    auto one = [&](int64_t k) { Store2(dst + 2 * k, ComplexProduct(Load2(a + 2 * k), Load2(b + 2 * k))); };
    int64_t k = 0;
    if (len < 5) {
        for (; k < len; ++k) one(k);
        return;
    }
    if (Offset16(dst) == 8) one(k++);
    for (; BlockFits(k, 4, len); k += 4) {
        const __m128 lo = ComplexProduct(Load4(a + 2 * k), Load4(b + 2 * k));
        const __m128 hi = ComplexProduct(Load4(a + 2 * k + 4), Load4(b + 2 * k + 4));
        Store4(dst + 2 * k, lo);
        Store4(dst + 2 * k + 4, hi);
    }
    for (; k < len; ++k) one(k);
}

// ---- scaling and conjugation -------------------------------------------------------------------

constexpr int64_t kScalePrefetchElements = 262144;

void Scale(float value, float* p, int64_t len) {
    const __m128 v = _mm_set1_ps(value);
    auto one = [&](int64_t k) { StoreElem(p, k, _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(LoadElem(p, k)), v))); };
    int64_t k = 0;
    if (len >= 11) {
        if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) {
            for (const int64_t head = ElementsToAlign(p, 4, len); k < head; ++k) one(k);
        }
        const int64_t bulk = (len - k) & ~int64_t(7);
        const bool prefetch = bulk > kScalePrefetchElements;
        for (const int64_t end = k + bulk; k < end; k += 8) {
            if (prefetch) _mm_prefetch(reinterpret_cast<const char*>(p + k) + 64, _MM_HINT_NTA);
            const __m128 x0 = _mm_mul_ps(Load4(p + k), v), x1 = _mm_mul_ps(Load4(p + k + 4), v);
            Store4(p + k, x0);
            Store4(p + k + 4, x1);
        }
    }
    for (; k < len; ++k) one(k);
}

void Conjugate(const float* src, float* dst, int64_t len) {
    const __m128 mask = _mm_castsi128_ps(_mm_set_epi32(int32_t(0x80000000u), 0, int32_t(0x80000000u), 0));
    auto one = [&](int64_t k) { Store2(dst + 2 * k, _mm_xor_ps(Load2(src + 2 * k), mask)); };
    int64_t k = 0;
    if ((reinterpret_cast<uintptr_t>(dst) & 7) == 0 && Offset16(dst) != 0 && len > 0) one(k++);
    for (; BlockFits(k, 8, len); k += 8) {
        const float* s = src + 2 * k;
        const __m128 x0 = Load4(s), x1 = Load4(s + 4), x2 = Load4(s + 8), x3 = Load4(s + 12);
        Store4(dst + 2 * k, _mm_xor_ps(x0, mask));
        Store4(dst + 2 * k + 4, _mm_xor_ps(x1, mask));
        Store4(dst + 2 * k + 8, _mm_xor_ps(x2, mask));
        Store4(dst + 2 * k + 12, _mm_xor_ps(x3, mask));
    }
    for (; k < len; ++k) one(k);
}

}  // namespace

void RealImagToComplexKernel(const float* pSrcRe, const float* pSrcIm, float* pDst, int32_t len) {
    Combine(pSrcRe, pSrcIm, pDst, len);
}
void RealToComplexKernel(const float* pSrcRe, float* pDst, int32_t len) { Combine(pSrcRe, nullptr, pDst, len); }
void ImagToComplexKernel(const float* pSrcIm, float* pDst, int32_t len) { Combine(nullptr, pSrcIm, pDst, len); }
void ComplexRealPartKernel(const float* pSrc, float* pDstRe, int32_t len) { ComplexPart<0>(pSrc, pDstRe, len); }
void ComplexImagPartKernel(const float* pSrc, float* pDstIm, int32_t len) { ComplexPart<1>(pSrc, pDstIm, len); }
void MultiplyComplexKernel(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len) {
    Multiply(pSrc1, pSrc2, pDst, len);
}
void MultiplyComplexInPlaceKernel(const float* pSrc, float* pSrcDst, int32_t len) {
    Multiply(pSrc, pSrcDst, pSrcDst, len);
}
void ScaleFloatVectorKernel(float value, float* pSrcDst, int32_t len) { Scale(value, pSrcDst, len); }
void ConjugateComplexCopyKernel(const float* pSrc, float* pDst, int32_t len) { Conjugate(pSrc, pDst, len); }

}  // namespace zel
