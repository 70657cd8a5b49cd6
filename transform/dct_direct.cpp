// Direct DCT sums for the short lengths that are not powers of two. Every product uses the
// cosine table entry c[k(2n+1) mod 4N] = cos(pi k(2n+1)/2N) (c[0] = 1 exactly); sums run in
// single precision in ascending order.
#include "transform/dct_paths.h"
#include "vector/float_vector.h"
#include "vector/memory_ops.h"

namespace zel {
namespace {

// The running index k(2n+1) mod 4N: starts at k, steps by 2k.
struct CosineIndex {
    int32_t index;
    int32_t step;
    int32_t period;
    void Next() {
        index += step;
        if (index >= period) index -= period;
    }
};

}  // namespace

void DctForwardDirect(const DctSpec* spec, const float* src, float* dst, float* work) {
    const int32_t n = spec->length;
    const float* c = spec->At<float>(spec->cosineTable);
    const int32_t halves = n / 2;
    // Fold: (s_j, d_j) = (x_j + x_(N-1-j), x_j - x_(N-1-j)).
    for (int32_t j = 0; j < halves; ++j) {
        work[2 * j] = src[j] + src[n - 1 - j];
        work[2 * j + 1] = src[j] - src[n - 1 - j];
    }
    const bool odd = n % 2 != 0;
    const float middle = odd ? src[halves] : 0.0f;
    for (int32_t k = 0; k < n; ++k) {
        const bool oddK = k % 2 != 0;
        float acc = 0.0f;
        if (odd && !oddK) acc = (k / 2) % 2 == 0 ? middle : -middle;
        const float* terms = work + (oddK ? 1 : 0);
        CosineIndex idx{k, 2 * k, 4 * n};
        for (int32_t j = 0; j < halves; ++j, idx.Next()) acc = acc + terms[2 * j] * c[idx.index];
        dst[k] = acc;
    }
    dst[0] = dst[0] * spec->firstScale;
    ScaleFloatVector(spec->otherScale, dst + 1, n - 1);
}

void DctInverseDirect(const DctSpec* spec, const float* src, float* dst, float* work) {
    const int32_t n = spec->length;
    const float* c = spec->At<float>(spec->cosineTable);
    CopyVector32(src, work, n);
    work[0] = work[0] * spec->firstScale;
    ScaleFloatVector(spec->otherScale, work + 1, n - 1);
    const float* x = work;
    for (int32_t j = 0; j < n / 2; ++j) {
        const int32_t twoNPlus1 = 2 * j + 1;
        float even = x[0];
        float odd = 0.0f;
        for (int32_t k = 1; k < n; ++k) {
            const float term = x[k] * c[(k * twoNPlus1) % (4 * n)];
            if (k % 2 == 0) even = even + term;
            else odd = odd + term;
        }
        dst[j] = even + odd;
        dst[n - 1 - j] = even - odd;
    }
    if (n % 2 != 0) {
        float plus = 0.0f;
        float minus = 0.0f;
        for (int32_t k = 0; k < n; k += 4) plus = plus + x[k];
        for (int32_t k = 2; k < n; k += 4) minus = minus + x[k];
        dst[n / 2] = plus - minus;
    }
}

}  // namespace zel
