// The float synthesis matrixing, X = LeeDct2<float, 32>(y), in SSE with every value formed by the
// same operation on the same operands as the scalar recursion (so the bits are the same under any
// rounding mode): the first two splits run along k four values at a time, the four 8-point
// transforms run side by side, one per lane, and the recombinations are shifted vector sums.
#include <emmintrin.h>
#include <tmmintrin.h>

#include "mp3/polyphase_dct.h"
#include "mp3/polyphase_float.h"
#include "mp3/polyphase_lanes.h"

namespace zel {
namespace {

// The split factors of the lengths 2, 4 and 8 (entries 0..6 of the table), each in all lanes.
struct SmallFactors {
    __m128 f[7];
};
SmallFactors BuildSmallFactors() {
    SmallFactors t;
    for (int i = 0; i < 7; ++i) t.f[i] = _mm_set1_ps(LeeFactors32f[i]);
    return t;
}
const SmallFactors kSmallFactors = BuildSmallFactors();

inline __m128 Reversed(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

// One split of a length-4n sequence held in n vectors (u[k] and u[4n - 1 - k] paired):
// sum[i] = u + mirror, diff[i] = (u - mirror) * f, f = the length's factors from `factors`.
template <int n>
inline void Split(const __m128* u, const float* factors, __m128* sum, __m128* diff) {
#pragma GCC unroll 4
    for (int i = 0; i < n / 2; ++i) {
        const __m128 mirror = Reversed(u[n - 1 - i]);
        sum[i] = Add(u[i], mirror);
        diff[i] = Mul(Sub(u[i], mirror), _mm_loadu_ps(factors + 4 * i));
    }
}

// Lanes 1..3 of low followed by lane 0 of high.
inline __m128 NextLanes(__m128 high, __m128 low) {
    return _mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(high), _mm_castps_si128(low), 4));
}

// sum[i] = v[k] + v[k + 1] over the 4n values of v, the last value kept: it is added to -0, which
// leaves every float (zeros of either sign included) as it is.
template <int n>
inline void NeighbourSums(const __m128* v, __m128* sum) {
    const __m128 pad = _mm_set1_ps(-0.0f);
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i) sum[i] = Add(v[i], NextLanes(i + 1 < n ? v[i + 1] : pad, v[i]));
}

// The 16 outputs of a length-16 stage from its two 8-point transforms e and o (two vectors each):
// out[2r] = e[r], out[2r + 1] = o[r] + o[r + 1], out[15] = o[7].
inline void Recombine16(const __m128* e, const __m128* o, __m128* out) {
    __m128 s[2];
    NeighbourSums<2>(o, s);
#pragma GCC unroll 2
    for (int i = 0; i < 2; ++i) {
        out[2 * i] = _mm_unpacklo_ps(e[i], s[i]);
        out[2 * i + 1] = _mm_unpackhi_ps(e[i], s[i]);
    }
}

}  // namespace

void SynthesisMatrix32f(const float* y, float* x) {
    __m128 in[8], g[4], h[4], quarter[4][2];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) in[i] = _mm_loadu_ps(y + 4 * i);
    Split<8>(in, LeeFactors32f.data() + 15, g, h);
    Split<4>(g, LeeFactors32f.data() + 7, quarter[0], quarter[1]);
    Split<4>(h, LeeFactors32f.data() + 7, quarter[2], quarter[3]);

    // Lane b of w[k] is value k of quarter b; the 8-point transforms run in the lanes.
    __m128 w[8], t[8];
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        __m128 r0 = quarter[0][half], r1 = quarter[1][half], r2 = quarter[2][half],
               r3 = quarter[3][half];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        w[4 * half] = r0;
        w[4 * half + 1] = r1;
        w[4 * half + 2] = r2;
        w[4 * half + 3] = r3;
    }
    LaneDct8(w, kSmallFactors.f, t);
    __m128 c8[4][2];  // c8[b] = the 8-point transform of quarter b
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        __m128 r0 = t[4 * half], r1 = t[4 * half + 1], r2 = t[4 * half + 2], r3 = t[4 * half + 3];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        c8[0][half] = r0;
        c8[1][half] = r1;
        c8[2][half] = r2;
        c8[3][half] = r3;
    }

    // The two length-16 results, then x[2r] = ge[r], x[2r + 1] = ho[r] + ho[r + 1].
    __m128 ge[4], ho[4], sums[4];
    Recombine16(c8[0], c8[1], ge);
    Recombine16(c8[2], c8[3], ho);
    NeighbourSums<4>(ho, sums);
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        _mm_store_ps(x + 8 * i, _mm_unpacklo_ps(ge[i], sums[i]));
        _mm_store_ps(x + 8 * i + 4, _mm_unpackhi_ps(ge[i], sums[i]));
    }
}

}  // namespace zel
