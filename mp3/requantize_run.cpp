// Requantisation of runs of values with one exponent, in pairs (the plain form) or four at a time
// (SSE2/SSSE3).
//
// The vector form takes four values at a time, in one pass:
// - four magnitudes of at most 3 (most values of a granule) look their results up in a table of
//   the four results, formed the plain way, and take the sign of their inputs;
// - other magnitudes form the same 64-bit product shifted right as in the plain form; when no
//   product exceeds 2^31 - 1 its low word is the result, else the four values are done the plain
//   way, which saturates;
// - a magnitude above 8206 hands the rest of the run, from these four values on, to the plain
//   form, which writes the pairs before the bad one and reports it. The values before are the
//   plain form's, so both forms give the same values and status on every input, in place too.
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

int32_t Requant(const uint32_t* pow43, uint32_t m, bool negative, Step st) {
    const uint64_t p = uint64_t{pow43[m]} * st.mantissa;
    const uint64_t y = st.shift >= 64 ? 0 : p >> st.shift;
    const int32_t v = y > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(y);
    return negative ? -v : v;
}

// The constants of one run.
struct RunKernel {
    const uint32_t* pow43;
    Step st;
    __m128i small;     // the results of the magnitudes 0..3
    __m128i mantissa;  // in the low word of each 64-bit lane
    __m128i shift;

    RunKernel(const uint32_t* table, int32_t A) : pow43(table), st(StepOf(A)) {
        alignas(16) int32_t result[4] = {0, 0, 0, 0};
        for (uint32_t m = 1; m <= 3; ++m) result[m] = Requant(pow43, m, false, st);
        small = _mm_load_si128(reinterpret_cast<const __m128i*>(result));
        mantissa = _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(st.mantissa)), _MM_SHUFFLE(1, 0, 1, 0));
        shift = _mm_cvtsi32_si128(st.shift);
    }

    // Four magnitudes (a) of at most 3 with their inputs (x).
    __m128i Small(__m128i x, __m128i a) const {
        const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
        const __m128i bytes = _mm_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
        const __m128i at = _mm_add_epi8(_mm_shuffle_epi8(_mm_slli_epi32(a, 2), spread), bytes);
        return _mm_sign_epi32(_mm_shuffle_epi8(small, at), x);
    }

    // Four magnitudes (a) of at most 8206 with their inputs (x).
    __m128i Large(__m128i x, __m128i a) const {
        const __m128i p = _mm_set_epi32(static_cast<int32_t>(pow43[_mm_extract_epi16(a, 6)]),
                                        static_cast<int32_t>(pow43[_mm_extract_epi16(a, 4)]),
                                        static_cast<int32_t>(pow43[_mm_extract_epi16(a, 2)]),
                                        static_cast<int32_t>(pow43[_mm_cvtsi128_si32(a)]));
        const __m128i even = _mm_srl_epi64(_mm_mul_epu32(p, mantissa), shift);
        const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(p, 32), mantissa), shift);
        const __m128i over = _mm_srli_epi64(_mm_or_si128(even, odd), 31);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(over, _mm_setzero_si128())) != 0xFFFF) {
            alignas(16) int32_t v[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(v), x);
            for (int32_t& e : v) e = Requant(pow43, MagnitudeU32(e), e < 0, st);
            return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
        }
        return _mm_sign_epi32(_mm_or_si128(even, _mm_slli_epi64(odd, 32)), x);
    }

    // Four values (two when kPair, the upper lanes read as 0); false, with nothing written, when
    // a magnitude is above 8206. Magnitudes compare unsigned, so INT32_MIN's 2^31 is too large.
    template <bool kPair>
    bool Quad(const int32_t* src, int32_t* dst) const {
        const __m128i x = kPair ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src))
                                : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i a = _mm_abs_epi32(x);
        const __m128i biased = _mm_xor_si128(a, _mm_set1_epi32(INT32_MIN));
        __m128i r;
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(biased, _mm_set1_epi32(3 ^ INT32_MIN))) == 0) {
            r = Small(x, a);
        } else {
            if (_mm_movemask_epi8(_mm_cmpgt_epi32(biased, _mm_set1_epi32(kPow43Last_MP3 ^ INT32_MIN))) != 0)
                return false;
            r = Large(x, a);
        }
        if (kPair) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), r);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), r);
        }
        return true;
    }
};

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

namespace {

ZelStatus RunWith(const RunKernel& k, const int32_t* src, int32_t* dst, int32_t len, int32_t A) {
    int32_t i = 0;
    for (; i + 4 <= len; i += 4)
        if (!k.Quad<false>(src + i, dst + i)) return RequantizeRunPlainMP3(src + i, dst + i, len - i, A);
    if (i + 2 <= len) {  // band widths are even: most runs end in a pair
        if (!k.Quad<true>(src + i, dst + i)) return RequantizeRunPlainMP3(src + i, dst + i, len - i, A);
        i += 2;
    }
    if (i < len) {
        const uint32_t m = MagnitudeU32(src[i]);
        if (m > kPow43Last_MP3) return StatusBadData;
        dst[i] = Requant(k.pow43, m, src[i] < 0, k.st);
    }
    return StatusOk;
}

}  // namespace

ZelStatus RequantizeRunMP3(const int32_t* src, int32_t* dst, int32_t len, int32_t A) {
    const RequantRunMP3 run{0, len, A};
    return RequantizeRunsMP3(src, dst, &run, 1);
}

// Neighbouring bands often share their exponent: the run constants are kept while it repeats.
ZelStatus RequantizeRunsMP3(const int32_t* src, int32_t* dst, const RequantRunMP3* runs, int32_t count) {
    if (count <= 0) return StatusOk;
    const uint32_t* pow43 = Pow43TableQ14();
    RunKernel k(pow43, runs[0].A);
    int32_t kernelA = runs[0].A;
    for (int32_t n = 0; n < count; ++n) {
        const RequantRunMP3& r = runs[n];
        if (r.A != kernelA) {
            k = RunKernel(pow43, r.A);
            kernelA = r.A;
        }
        const ZelStatus s = RunWith(k, src + r.from, dst + r.from, r.len, r.A);
        if (s != StatusOk) return s;
    }
    return StatusOk;
}

int32_t IntensityProduct_MP3(int32_t l, int32_t k) {
    return static_cast<int32_t>(FloorShift64(int64_t{WrapShl32(l, 1)} * k, 32));
}

}  // namespace zel
