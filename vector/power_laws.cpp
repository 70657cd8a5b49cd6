// The fixed-point 3/4 power and the two 4/3 powers.
#include "vector/power_laws.h"

#include <emmintrin.h>

#include "frame/export_impls.h"
#include "vector/exact_root.h"
#include "vector/loop_bounds.h"
#include "vector/power_tables.h"
#include "vector/unaligned.h"

namespace zel {

namespace {

struct Pow34View {
    const Pow34Mantissa* mantissa = Pow34MantissaTable();
    const int16_t* fraction = Pow34FractionTable();
    const uint16_t* exponent = Pow34ExponentTable();
};

// (abs(x) * 2^inScaleFactor)^(3/4) * 2^-scaleFactor through the tables, rounded half to even,
// at most 32767. A right shift above 31 counts as 31; one below 15 gives 32767.
inline int16_t Pow34Fixed(int32_t x, int32_t inScaleFactor, int32_t scaleFactor, const Pow34View& t) {
    if (x == 0) return 0;
    const uint32_t a = static_cast<uint32_t>(x < 0 ? -x : x);
    const int n = 31 - __builtin_clz(a);
    const uint32_t normalised = a << (15 - n);  // 32768..65535
    const int e = 14 - n;
    const Pow34Mantissa pq = t.mantissa[(normalised >> 8) - kPow34MantissaFirst];
    const uint32_t f = (normalised & 255) >> 1;
    const uint32_t i = (uint32_t{pq.q} * f + 8192) >> 14;
    const uint32_t g = (uint32_t{pq.p} * static_cast<uint32_t>(t.fraction[i]) + 16384) >> 15;

    const int64_t k = int64_t{inScaleFactor} - e + 7;
    const int j = static_cast<int>(static_cast<uint64_t>(k) & 3);
    const int64_t q = FloorShift(k, 2);
    const uint64_t v = uint64_t{g} * t.exponent[j];
    int64_t s = int64_t{scaleFactor} - 3 * q - j + 25;
    if (s < 15) return 32767;
    if (s > 31) s = 31;
    const uint64_t lowBit = (v >> s) & 1;
    const uint64_t rounded = (v + (uint64_t{1} << (s - 1)) - 1 + lowBit) >> s;
    return static_cast<int16_t>(rounded > 32767 ? 32767 : rounded);
}

// About 4096 * abs(x)^(4/3): the table below 8192, the polynomial above; magnitudes beyond the
// polynomial's range read its last value instead of running past it.
inline int32_t Pow43Q12(int16_t x, const int32_t* table) {
    int32_t a = x < 0 ? -int32_t{x} : x;
    if (a > kPow43PolyLast) a = kPow43PolyLast;
    return a < kPow43Q12Size ? table[a] : Pow43Poly(a);
}

// floor(g * m / 2^shift) for a Q12 power g and a Q30 band factor m, saturated to 2^31 - 1 (a
// shift above 63 gives 0; a negative one multiplies, and g * m is at least 2^42 when nonzero).
inline int32_t Pow43ScaledMagnitude(int32_t g, int32_t m, int64_t shift) {
    constexpr uint64_t kMax = 0x7FFFFFFF;
    const uint64_t product = static_cast<uint64_t>(g) * static_cast<uint32_t>(m);
    uint64_t magnitude;
    if (shift > 63) {
        magnitude = 0;
    } else if (shift < 0) {
        magnitude = product == 0 ? 0 : kMax;
    } else {
        magnitude = product >> shift;
    }
    return static_cast<int32_t>(magnitude > kMax ? kMax : magnitude);
}

}  // namespace

ZelStatus zelsPow34_16s_Sfs(const int16_t* pSrc, int32_t inScaleFactor, int16_t* pDst,
                            int32_t scaleFactor, int32_t len) {
    if (len < 1) return StatusBadSize;
    if (!pSrc || !pDst) return StatusNullPointer;
    const Pow34View tables;
    for (int32_t i = 0; i < len; ++i) {
        StoreElem(pDst, i, Pow34Fixed(LoadElem(pSrc, i), inScaleFactor, scaleFactor, tables));
    }
    return StatusOk;
}

namespace {

// sign(x) * F[abs(x)], the magnitude clamped to the table's last entry.
float Pow43Signed(int16_t x, const float* table) {
    int32_t a = x < 0 ? -int32_t{x} : x;
    if (a > kPow43FloatLast) a = kPow43FloatLast;
    return x < 0 ? -table[a] : table[a];
}

bool EightZeros(const int16_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) == 0xFFFF;
}

}  // namespace

ZelStatus zelsPow43_16s32f(const int16_t* pSrc, float* pDst, int32_t len) {
    if (!pSrc || !pDst) return StatusNullPointer;
    if (len < 0) return StatusBadSize;
    const float* table = Pow43TableFloat();
    int32_t i = 0;
    for (; BlockFits(i, 8, len); i += 8) {
        if (EightZeros(pSrc + i)) {
            const __m128 zero = _mm_setzero_ps();
            _mm_storeu_ps(pDst + i, zero);
            _mm_storeu_ps(pDst + i + 4, zero);
            continue;
        }
        for (int32_t k = i; k < i + 8; ++k) StoreElem(pDst, k, Pow43Signed(LoadElem(pSrc, k), table));
    }
    for (; i < len; ++i) StoreElem(pDst, i, Pow43Signed(LoadElem(pSrc, i), table));
    return StatusOk;
}

ZelStatus zelsPow43Scale_16s32s_Sf(const int16_t* pSrc, int32_t* pDst, const int16_t* pScaleFactor,
                                   const int32_t* pBandOffset, int32_t offset, int32_t nBands,
                                   int32_t groupLen, int32_t gain) {
    if (!pSrc || !pDst || !pScaleFactor || !pBandOffset) return StatusNullPointer;
    if (nBands < 0 || groupLen < 0) return StatusBadSize;
    const int32_t* q12 = Pow43TableQ12();
    for (int32_t b = 0; b < nBands; ++b) {
        const int64_t first = int64_t{LoadElem(pBandOffset, b)} * groupLen;
        const int64_t end = int64_t{LoadElem(pBandOffset, b + 1)} * groupLen;
        if (end <= first) continue;
        // p = scale factor - offset - 4 * gain, wrapping in 32 bits.
        const int32_t p = static_cast<int32_t>(static_cast<uint32_t>(LoadElem(pScaleFactor, b)) -
                                               static_cast<uint32_t>(offset) -
                                               4u * static_cast<uint32_t>(gain));
        const int64_t shift = 42 - FloorShift(p, 2);
        const int32_t m = Pow43ScaleQ30()[static_cast<uint32_t>(p) & 3];
        for (int64_t i = first; i < end; ++i) {
            const int16_t x = LoadElem(pSrc, i);
            const int32_t magnitude = Pow43ScaledMagnitude(Pow43Q12(x, q12), m, shift);
            StoreElem(pDst, i, x < 0 ? -magnitude : magnitude);
        }
    }
    return StatusOk;
}

}  // namespace zel
