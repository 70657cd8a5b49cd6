// Swap-table bit reversal. Index e = t n/2 + 2m + b (top bit t, middle bits m, low bit b) goes to
// b n/2 + 2 rev(m) + t: a pair (i, j = rev(i)) exchanges eight elements, a self-reversed index
// exchanges two.
#include <emmintrin.h>

#include <cstring>

#include "frame/record.h"
#include "transform/fft_permute.h"
#include "transform/fft_tables.h"

namespace zel {

// Writes pairs from the front and self-reversed indices from the back. Indices 1 to m - 1 fill m -
// 1 slots, so exactly one slot is left between the two lists for the separating 0. Order 5 gives 4
// 16 12 24, 0, 28 20 8, 0.
int32_t* BuildBitReversalSwapTable(int32_t order, int32_t* dst) {
    if (order < 2) return dst;
    const int32_t m = int32_t{1} << (order - 2);
    int32_t front = 0;
    int32_t back = m - 1;
    int32_t j = 0;
    for (int32_t i = 1; i < m; ++i) {
        // The loop ends at m - 1 because NextBitReversed does not terminate when j already has all
        // its bits set.
        j = NextBitReversed(j, m);
        if (i < j) {
            dst[front++] = 4 * i;
            dst[front++] = 4 * j;
        } else if (i == j) {
            dst[back--] = 4 * i;
        }
    }
    dst[front] = 0;
    dst[m] = 0;
    return AlignUp64(dst + m + 1);
}

namespace {

// Walks the table: pair(i, j) for each pair, then self(i) for 0 and each self-reversed index.
template <typename Pair, typename Self>
void WalkSwapTable(const int32_t* table, Pair pair, Self self) {
    const int32_t* e = table;
    for (; e[0] != 0; e += 2) pair(e[0] / 4, e[1] / 4);
    // Index 0 cannot be listed, since a 0 ends each list, so it is passed explicitly; ++e then
    // steps over the separator.
    self(0);
    for (++e; e[0] != 0; ++e) self(e[0] / 4);
}

inline __m128d LoadComplexPair(const float* p) { return _mm_loadu_pd(reinterpret_cast<const double*>(p)); }
inline void StoreComplexPair(float* p, __m128d v) { _mm_storeu_pd(reinterpret_cast<double*>(p), v); }

template <typename T>
inline void SwapElements(T* a, T* b) {
    T x;
    T y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    std::memcpy(a, &y, sizeof y);
    std::memcpy(b, &x, sizeof x);
}

// A byte array has alignment 1, so viewing float data through it asks for no 8-byte alignment.
struct Bits64 {
    unsigned char b[8];
};

}  // namespace

void SwapPermuteComplexBlock(float* buf, int32_t n, const int32_t* table) {
    // One or two points are already in bit-reversed order, and the builder writes no table for
    // them.
    if (n < 4) return;
    const int64_t h = n / 2;
    // Element k is the complex value at float 2k.
    WalkSwapTable(
        table,
        [&](int64_t i, int64_t j) {
            float* a = buf + 4 * i;
            float* b = buf + 2 * (h + 2 * i);
            float* c = buf + 4 * j;
            float* d = buf + 2 * (h + 2 * j);
            const __m128d va = LoadComplexPair(a);
            const __m128d vb = LoadComplexPair(b);
            const __m128d vc = LoadComplexPair(c);
            const __m128d vd = LoadComplexPair(d);
            // The low halves of c and d go to a, the high halves to b. With n = 32 and the pair
            // (1, 4), a covers elements 2 and 3 and receives 8 and 24, the 5-bit reversals of 2
            // and 3.
            StoreComplexPair(a, _mm_unpacklo_pd(vc, vd));
            StoreComplexPair(b, _mm_unpackhi_pd(vc, vd));
            StoreComplexPair(c, _mm_unpacklo_pd(va, vb));
            StoreComplexPair(d, _mm_unpackhi_pd(va, vb));
        },
        [&](int64_t i) {
            // Only elements whose top and low bits differ move: for n = 32 and i = 2, elements 5
            // and 20 trade places while 4 and 21 stay.
            SwapElements(reinterpret_cast<Bits64*>(buf + 2 * (2 * i + 1)),
                         reinterpret_cast<Bits64*>(buf + 2 * (h + 2 * i)));
        });
}

void SwapPermuteFloat(float* buf, int32_t n, const int32_t* table) {
    if (n < 4) return;
    const int64_t h = n / 2;
    WalkSwapTable(
        table,
        [&](int64_t i, int64_t j) {
            float* a = buf + 2 * i;
            float* b = buf + h + 2 * i;
            float* c = buf + 2 * j;
            float* d = buf + h + 2 * j;
            // Integer words carry the float bits through the exchange unchanged.
            uint32_t va[2], vb[2], vc[2], vd[2];
            std::memcpy(va, a, 8);
            std::memcpy(vb, b, 8);
            std::memcpy(vc, c, 8);
            std::memcpy(vd, d, 8);
            const uint32_t na[2] = {vc[0], vd[0]};
            const uint32_t nb[2] = {vc[1], vd[1]};
            const uint32_t nc[2] = {va[0], vb[0]};
            const uint32_t nd[2] = {va[1], vb[1]};
            std::memcpy(a, na, 8);
            std::memcpy(b, nb, 8);
            std::memcpy(c, nc, 8);
            std::memcpy(d, nd, 8);
        },
        [&](int64_t i) { SwapElements(reinterpret_cast<uint32_t*>(buf + 2 * i + 1),
                                      reinterpret_cast<uint32_t*>(buf + h + 2 * i)); });
}

}  // namespace zel
