// Four-wide weighted distance sums (SSE).
#include "vector/loop_bounds.h"
#include "vlc/vq_distance.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

namespace zel {
namespace {

// The n < 4 elements at p in the low lanes, zeros above: never reads past p + n.
inline __m128 LoadHead(const float* p, int32_t n) {
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(lanes, p, sizeof(float) * static_cast<size_t>(n));
    return _mm_loadu_ps(lanes);
}

inline float CombineLanes(__m128 s) {
    float lanes[4];
    _mm_storeu_ps(lanes, s);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// w * t^2 added to acc, t computed by the term functor from the loaded operands.
inline __m128 AddWeightedSquare(__m128 acc, __m128 w, __m128 t) {
    return _mm_add_ps(acc, _mm_mul_ps(w, _mm_mul_ps(t, t)));
}

// Sums w * t^2 over n elements; term(k, count) returns the four differences t at element k,
// count (1..4) of them valid and the others zero.
template <typename Term>
float WeightedSum(const float* w, int32_t n, Term term) {
    __m128 acc = _mm_setzero_ps();
    int32_t k = 0;
    for (; BlockFits(k, 4, n); k += 4)
        acc = AddWeightedSquare(acc, _mm_loadu_ps(w + k), term(k, 4));
    if (k < n) acc = AddWeightedSquare(acc, LoadHead(w + k, n - k), term(k, n - k));
    return CombineLanes(acc);
}

inline __m128 Load(const float* p, int32_t k, int32_t count) {
    return count == 4 ? _mm_loadu_ps(p + k) : LoadHead(p + k, count);
}

inline __m128 LoadRow(const float* row, int32_t k, int32_t count) {
    return count == 4 ? _mm_load_ps(row + k) : LoadHead(row + k, count);
}

}  // namespace

float VQDistanceMinus(const float* c, const float* x, const float* w, int32_t n) {
    return WeightedSum(w, n, [&](int32_t k, int32_t count) {
        return _mm_sub_ps(LoadRow(c, k, count), Load(x, k, count));
    });
}

float VQDistancePlus(const float* c, const float* x, const float* w, int32_t n) {
    return WeightedSum(w, n, [&](int32_t k, int32_t count) {
        return _mm_add_ps(LoadRow(c, k, count), Load(x, k, count));
    });
}

float VQDistanceToMean(const float* x, const float* w, const float* c0, float s0, const float* c1,
                       float s1, float books, int32_t n) {
    const __m128 vs0 = _mm_set1_ps(s0);
    const __m128 vs1 = _mm_set1_ps(s1);
    int exponent = 0;
    const bool exactReciprocal = std::frexp(books, &exponent) == 0.5f;
    const __m128 vBooks = _mm_set1_ps(books);
    const __m128 vReciprocal = _mm_set1_ps(1.0f / books);
    return WeightedSum(w, n, [&](int32_t k, int32_t count) {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(vs1, LoadRow(c1, k, count)),
                                      _mm_mul_ps(vs0, LoadRow(c0, k, count)));
        const __m128 mean =
            exactReciprocal ? _mm_mul_ps(sum, vReciprocal) : _mm_div_ps(sum, vBooks);
        return _mm_sub_ps(Load(x, k, count), mean);
    });
}

float VQPairDifference(const float* w, const float* c0, float s0, const float* c1, float s1,
                       int32_t n) {
    const __m128 vs0 = _mm_set1_ps(s0);
    const __m128 vs1 = _mm_set1_ps(s1);
    return WeightedSum(w, n, [&](int32_t k, int32_t count) {
        return _mm_sub_ps(_mm_mul_ps(vs0, LoadRow(c0, k, count)),
                          _mm_mul_ps(vs1, LoadRow(c1, k, count)));
    });
}

}  // namespace zel
