// The windows of both float synthesis banks, one kernel over the bank's output count N (64 or
// 32) and delay length 20 N:
//   out(k) = sum_j c(2Nj + k) v(4Nj + k) + c(2Nj + N + k) v(4Nj + 3N + k),  j < 5,
// v(m) = delay[(p + m) mod 20 N]; every run of N values lies inside the line.
#include "qmf/sbr_float_lanes.h"
#include "qmf/sbr_float_synthesis.h"

namespace zel {
namespace {

using namespace qmflanes;

// The ten runs of N line values a slot reads start at fixed offsets from p; each is found once
// (one conditional wrap, p < 20 N) and then read linearly. The sums keep their order: for each
// output, from zero, term c v0 then c v1 for j = 0..4.
template <int N>
void WindowSlot(const float* delay, int32_t p, const float* window, float* out) {
    constexpr int32_t kDelay = 20 * N;
    const float* v[10];
    for (int j = 0; j < 5; ++j) {
        int32_t a = p + 4 * N * j;
        int32_t b = a + 3 * N;
        if (a >= kDelay) a -= kDelay;
        if (b >= kDelay) b -= kDelay;
        v[2 * j] = delay + a;
        v[2 * j + 1] = delay + b;
    }
    for (int q = 0; q < N / 4; ++q) {
        V acc = _mm_setzero_ps();
#pragma GCC unroll 5
        for (int j = 0; j < 5; ++j) {
            const float* c = window + 2 * N * j + 4 * q;
            acc = _mm_add_ps(acc, _mm_mul_ps(Load(c), Load(v[2 * j] + 4 * q)));
            acc = _mm_add_ps(acc, _mm_mul_ps(Load(c + N), Load(v[2 * j + 1] + 4 * q)));
        }
        Store(out + 4 * q, acc);
    }
}

static_assert(20 * 64 == kSbrSynthesisDelay && 20 * 32 == kSbrDownSynthesisDelay,
              "synthesis delay lines hold 20 slots of output");

}  // namespace

void SbrSynthesisWindow(const float* delay, int32_t p, const float* window, float* out) {
    WindowSlot<64>(delay, p, window, out);
}

void SbrDownWindow(const float* delay, int32_t p, const float* window, float* out) {
    WindowSlot<32>(delay, p, window, out);
}

}  // namespace zel
