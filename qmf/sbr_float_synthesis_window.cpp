// The windows of both float synthesis banks, one kernel over the bank's output count N (64 or
// 32) and delay length 20 N:
//   out(k) = sum_j c(2Nj + k) v(4Nj + k) + c(2Nj + N + k) v(4Nj + 3N + k),  j < 5,
// v(m) = delay[(p + m) mod 20 N]; every run of N values lies inside the line.
#include "qmf/sbr_float_lanes.h"
#include "qmf/sbr_float_synthesis.h"

namespace zel {
namespace {

using namespace qmflanes;

template <int N>
void WindowSlot(const float* delay, int32_t p, const float* window, float* out) {
    constexpr int32_t kDelay = 20 * N;
    for (int q = 0; q < N / 4; ++q) {
        V acc = _mm_setzero_ps();
        for (int j = 0; j < 5; ++j) {
            const float* v0 = delay + (p + 4 * N * j) % kDelay;
            const float* v1 = delay + (p + 4 * N * j + 3 * N) % kDelay;
            const float* c = window + 2 * N * j;
            acc = _mm_add_ps(acc, _mm_mul_ps(Load(c + 4 * q), Load(v0 + 4 * q)));
            acc = _mm_add_ps(acc, _mm_mul_ps(Load(c + N + 4 * q), Load(v1 + 4 * q)));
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
