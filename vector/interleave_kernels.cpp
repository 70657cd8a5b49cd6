// Interleave and deinterleave kernels. Floats travel through shuffles and moves that copy bits
// (no arithmetic), so NaN payloads, signed zeros and subnormals arrive unchanged.
#include "vector/interleave_kernels.h"

#include <emmintrin.h>

#include "vector/loop_bounds.h"
#include "vector/unaligned.h"

namespace zel {
namespace {

inline __m128i Load128(const int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store128(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Moves a float as its 32-bit pattern.
inline void CopyFloat(const float* src, int64_t from, float* dst, int64_t to) {
    StoreElem(reinterpret_cast<uint32_t*>(dst), to,
              LoadElem(reinterpret_cast<const uint32_t*>(src), from));
}

}  // namespace

void DeinterleaveStereo16sKernel(const int16_t* pSrc, int16_t* pDst0, int16_t* pDst1, int32_t len) {
    int64_t i = 0;
    for (; BlockFits(i, 8, len); i += 8) {
        const __m128i a = Load128(pSrc + 2 * i);
        const __m128i b = Load128(pSrc + 2 * i + 8);
        // Channel 0 in the low halves of the 32-bit lanes, channel 1 in the high halves; both
        // sign-extended, so the saturating pack gives every value back unchanged.
        const __m128i even = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                             _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        const __m128i odd = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
        Store128(pDst0 + i, even);
        Store128(pDst1 + i, odd);
    }
    for (; i < len; ++i) {
        StoreElem(pDst0, i, LoadElem(pSrc, 2 * i));
        StoreElem(pDst1, i, LoadElem(pSrc, 2 * i + 1));
    }
}

void DeinterleaveStereo32fKernel(const float* pSrc, float* pDst0, float* pDst1, int32_t len) {
    int64_t i = 0;
    for (; BlockFits(i, 4, len); i += 4) {
        const __m128 a = _mm_loadu_ps(pSrc + 2 * i);
        const __m128 b = _mm_loadu_ps(pSrc + 2 * i + 4);
        _mm_storeu_ps(pDst0 + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(pDst1 + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; i < len; ++i) {
        CopyFloat(pSrc, 2 * i, pDst0, i);
        CopyFloat(pSrc, 2 * i + 1, pDst1, i);
    }
}

void InterleaveStereo16sKernel(const int16_t* pSrc0, const int16_t* pSrc1, int16_t* pDst,
                               int32_t len) {
    int64_t i = 0;
    for (; BlockFits(i, 16, len); i += 16) {
        for (int64_t h = i; h < i + 16; h += 8) {
            const __m128i a = Load128(pSrc0 + h);
            const __m128i b = Load128(pSrc1 + h);
            Store128(pDst + 2 * h, _mm_unpacklo_epi16(a, b));
            Store128(pDst + 2 * h + 8, _mm_unpackhi_epi16(a, b));
        }
    }
    for (; i < len; ++i) {
        StoreElem(pDst, 2 * i, LoadElem(pSrc0, i));
        StoreElem(pDst, 2 * i + 1, LoadElem(pSrc1, i));
    }
}

void InterleaveStereo32fKernel(const float* pSrc0, const float* pSrc1, float* pDst, int32_t len) {
    int64_t i = 0;
    for (; BlockFits(i, 8, len); i += 8) {
        for (int64_t h = i; h < i + 8; h += 4) {
            const __m128 a = _mm_loadu_ps(pSrc0 + h);
            const __m128 b = _mm_loadu_ps(pSrc1 + h);
            _mm_storeu_ps(pDst + 2 * h, _mm_unpacklo_ps(a, b));
            _mm_storeu_ps(pDst + 2 * h + 4, _mm_unpackhi_ps(a, b));
        }
    }
    for (; i < len; ++i) {
        CopyFloat(pSrc0, i, pDst, 2 * i);
        CopyFloat(pSrc1, i, pDst, 2 * i + 1);
    }
}

namespace {

// Channels c .. c + 3, blocks of 4 frames as transposed 4 x 4 blocks (16 bytes per frame).
void InterleaveGroupOfFour(const float* const* pSrc, int32_t nChannels, int32_t c, int64_t blockEnd,
                           float* pDst) {
    const float* r0 = pSrc[c];
    const float* r1 = pSrc[c + 1];
    const float* r2 = pSrc[c + 2];
    const float* r3 = pSrc[c + 3];
    for (int64_t i = 0; i < blockEnd; i += 4) {
        __m128 f0 = _mm_loadu_ps(r0 + i);
        __m128 f1 = _mm_loadu_ps(r1 + i);
        __m128 f2 = _mm_loadu_ps(r2 + i);
        __m128 f3 = _mm_loadu_ps(r3 + i);
        _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
        float* out = pDst + i * nChannels + c;
        _mm_storeu_ps(out, f0);
        _mm_storeu_ps(out + nChannels, f1);
        _mm_storeu_ps(out + 2 * int64_t(nChannels), f2);
        _mm_storeu_ps(out + 3 * int64_t(nChannels), f3);
    }
}

// Channels c and c + 1, blocks of 4 frames, 8 bytes per frame.
void InterleavePair(const float* const* pSrc, int32_t nChannels, int32_t c, int64_t blockEnd,
                    float* pDst) {
    for (int64_t i = 0; i < blockEnd; i += 4) {
        const __m128 a = _mm_loadu_ps(pSrc[c] + i);
        const __m128 b = _mm_loadu_ps(pSrc[c + 1] + i);
        const __m128 low = _mm_unpacklo_ps(a, b);
        const __m128 high = _mm_unpackhi_ps(a, b);
        float* out = pDst + i * nChannels + c;
        _mm_storel_pi(reinterpret_cast<__m64*>(out), low);
        _mm_storeh_pi(reinterpret_cast<__m64*>(out + nChannels), low);
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * int64_t(nChannels)), high);
        _mm_storeh_pi(reinterpret_cast<__m64*>(out + 3 * int64_t(nChannels)), high);
    }
}

// The plain copy rule for frames begin .. end - 1 of channels c .. cEnd - 1.
void InterleavePlain(const float* const* pSrc, int32_t nChannels, int32_t cBegin, int32_t cEnd,
                     int64_t begin, int64_t end, float* pDst) {
    for (int64_t i = begin; i < end; ++i) {
        for (int32_t c = cBegin; c < cEnd; ++c) CopyFloat(pSrc[c], i, pDst, i * nChannels + c);
    }
}

}  // namespace

// Fewer than 240 channels: groups of four channels, then a pair, then a single channel, each
// over the blocks of 4 frames and then its last len mod 4 frames. From 240 channels on, frames
// lie so far apart that the plain loop does as well.
void InterleaveChannels32fKernel(const float* const* pSrc, int32_t nChannels, int32_t len,
                                 float* pDst) {
    if (nChannels >= 240) {
        InterleavePlain(pSrc, nChannels, 0, nChannels, 0, len, pDst);
        return;
    }
    const int64_t blockEnd = len - len % 4;
    int32_t c = 0;
    for (; BlockFits(c, 4, nChannels); c += 4)
        InterleaveGroupOfFour(pSrc, nChannels, c, blockEnd, pDst);
    if (nChannels - c >= 2) {
        InterleavePair(pSrc, nChannels, c, blockEnd, pDst);
        c += 2;
    }
    InterleavePlain(pSrc, nChannels, c, nChannels, 0, blockEnd, pDst);
    InterleavePlain(pSrc, nChannels, 0, nChannels, blockEnd, len, pDst);
}

}  // namespace zel
