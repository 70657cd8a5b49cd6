// Requantisation of runs of values with one exponent, in pairs (the plain form) or four at a time
// (SSE2/SSSE3).
//
// The vector form first checks the whole run: every magnitude at most 8206, and its largest one.
// A run whose magnitudes are all at most 3 (most runs of a granule) looks each value up in a table
// of the four results, formed the plain way. Otherwise, when the largest magnitude does not
// saturate, no value of the run does (the table rises with the magnitude), and each value is the
// same 64-bit product shifted right as in the plain form, whose low word is the result. A run that
// fails either check is left to the plain form, which writes the earlier pairs of a bad run and
// saturates, so both forms give the same values and status on every input.
#include <emmintrin.h>
#include <tmmintrin.h>

#include "mp3/requant_tables.h"
#include "mp3/requantize.h"
#include "transform/fixed_arith.h"
#include "vector/exact_root.h"
#include "vector/power_tables.h"

namespace zel {
namespace {

struct Step {
    uint32_t mantissa;
    int32_t shift;  // 7 or more for every exponent the requantiser forms
};

Step StepOf(int32_t A) {
    const int64_t q = FloorShift(-int64_t{A}, 2);
    const int64_t r = -int64_t{A} - 4 * q;
    const int64_t s = 18 - q;
    return {static_cast<uint32_t>(Pow43ScaleQ30()[r]), static_cast<int32_t>(s < 0 ? 0 : s > 64 ? 64 : s)};
}

uint64_t Product(const uint32_t* pow43, uint32_t m, Step st) {
    const uint64_t p = uint64_t{pow43[m]} * st.mantissa;
    return st.shift >= 64 ? 0 : p >> st.shift;
}

int32_t Requant(const uint32_t* pow43, uint32_t m, bool negative, Step st) {
    const uint64_t y = Product(pow43, m, st);
    const int32_t v = y > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(y);
    return negative ? -v : v;
}

// The largest magnitude of the run, or kPow43Last_MP3 + 1 when one is above kPow43Last_MP3.
int32_t LargestMagnitude(const int32_t* src, int32_t len) {
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    const __m128i limit = _mm_set1_epi32(kPow43Last_MP3 ^ INT32_MIN);
    __m128i bad = _mm_setzero_si128(), top = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= len; i += 4) {
        const __m128i a = _mm_abs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        // Unsigned compare, so the magnitude 2^31 of INT32_MIN counts as too large.
        bad = _mm_or_si128(bad, _mm_cmpgt_epi32(_mm_xor_si128(a, bias), limit));
        top = _mm_max_epi16(top, a);  // exact while every magnitude fits 15 bits
    }
    if (_mm_movemask_epi8(bad) != 0) return kPow43Last_MP3 + 1;
    top = _mm_max_epi16(top, _mm_shuffle_epi32(top, _MM_SHUFFLE(1, 0, 3, 2)));
    top = _mm_max_epi16(top, _mm_shuffle_epi32(top, _MM_SHUFFLE(2, 3, 0, 1)));
    uint32_t largest = static_cast<uint32_t>(_mm_cvtsi128_si32(top));
    for (; i < len; ++i) {
        const uint32_t m = MagnitudeU32(src[i]);
        if (m > largest) largest = m;
    }
    return largest > kPow43Last_MP3 ? kPow43Last_MP3 + 1 : static_cast<int32_t>(largest);
}

// Four values of a checked run: the magnitudes' table entries times the mantissa, shifted, signed.
inline __m128i RequantFour(const uint32_t* pow43, __m128i x, __m128i mantissa, __m128i shift) {
    const __m128i a = _mm_abs_epi32(x);
    const __m128i p = _mm_set_epi32(static_cast<int32_t>(pow43[_mm_extract_epi16(a, 6)]),
                                    static_cast<int32_t>(pow43[_mm_extract_epi16(a, 4)]),
                                    static_cast<int32_t>(pow43[_mm_extract_epi16(a, 2)]),
                                    static_cast<int32_t>(pow43[_mm_cvtsi128_si32(a)]));
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(p, mantissa), shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(p, 32), mantissa), shift);
    return _mm_sign_epi32(_mm_or_si128(even, _mm_slli_epi64(odd, 32)), x);
}

// A run whose magnitudes are all at most 3 (most runs of a granule): the four possible results
// are formed once, the plain way, and each value looks its magnitude's result up (a byte shuffle
// of the four-entry table) and takes the sign of its input.
void RequantSmallRun(const int32_t* src, int32_t* dst, int32_t len, Step st, int32_t largest) {
    const uint32_t* pow43 = Pow43TableQ14();
    alignas(16) int32_t result[4] = {0, 0, 0, 0};
    for (int32_t m = 1; m <= largest; ++m) result[m] = Requant(pow43, static_cast<uint32_t>(m), false, st);
    const __m128i table = _mm_load_si128(reinterpret_cast<const __m128i*>(result));
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m128i bytes = _mm_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
    const auto four = [&](__m128i x) {
        const __m128i at = _mm_add_epi8(_mm_shuffle_epi8(_mm_slli_epi32(_mm_abs_epi32(x), 2), spread), bytes);
        return _mm_sign_epi32(_mm_shuffle_epi8(table, at), x);
    };
    int32_t i = 0;
    for (; i + 4 <= len; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), four(x));
    }
    if (i + 2 <= len) {
        const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), four(x));
        i += 2;
    }
    if (i < len) dst[i] = src[i] < 0 ? -result[-src[i]] : result[src[i]];
}

}  // namespace

ZelStatus RequantizeRunPlainMP3(const int32_t* src, int32_t* dst, int32_t len, int32_t A) {
    const uint32_t* pow43 = Pow43TableQ14();
    const Step st = StepOf(A);
    int32_t i = 0;
    for (; i + 1 < len; i += 2) {
        const int32_t a = src[i], b = src[i + 1];
        const uint32_t ma = MagnitudeU32(a), mb = MagnitudeU32(b);
        if (ma > kPow43Last_MP3 || mb > kPow43Last_MP3) return StatusBadData;
        dst[i] = Requant(pow43, ma, a < 0, st);
        dst[i + 1] = Requant(pow43, mb, b < 0, st);
    }
    if (i < len) {
        const uint32_t m = MagnitudeU32(src[i]);
        if (m > kPow43Last_MP3) return StatusBadData;
        dst[i] = Requant(pow43, m, src[i] < 0, st);
    }
    return StatusOk;
}

ZelStatus RequantizeRunMP3(const int32_t* src, int32_t* dst, int32_t len, int32_t A) {
    const uint32_t* pow43 = Pow43TableQ14();
    const Step st = StepOf(A);
    const int32_t largest = LargestMagnitude(src, len);
    if (largest <= 3) {
        RequantSmallRun(src, dst, len, st, largest);
        return StatusOk;
    }
    if (largest > kPow43Last_MP3 || Product(pow43, static_cast<uint32_t>(largest), st) > 0x7FFFFFFFu)
        return RequantizeRunPlainMP3(src, dst, len, A);
    const __m128i mantissa = _mm_cvtsi32_si128(static_cast<int32_t>(st.mantissa));
    const __m128i m2 = _mm_shuffle_epi32(mantissa, _MM_SHUFFLE(1, 0, 1, 0));
    const __m128i shift = _mm_cvtsi32_si128(st.shift);
    int32_t i = 0;
    for (; i + 4 <= len; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), RequantFour(pow43, x, m2, shift));
    }
    if (i + 2 <= len) {  // band widths are even: most runs end in a pair
        const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), RequantFour(pow43, x, m2, shift));
        i += 2;
    }
    if (i < len) dst[i] = Requant(pow43, MagnitudeU32(src[i]), src[i] < 0, st);
    return StatusOk;
}

int32_t IntensityProduct_MP3(int32_t l, int32_t k) {
    return static_cast<int32_t>(FloorShift64(int64_t{WrapShl32(l, 1)} * k, 32));
}

}  // namespace zel
