#include "vector/int_vector.h"

#include "vector/memory_ops.h"
#include "vector/unaligned.h"

namespace zel {

namespace {

constexpr int64_t kMax = INT32_MAX;
constexpr int64_t kMin = INT32_MIN;

int32_t Saturate(int64_t v) { return int32_t(v > kMax ? kMax : (v < kMin ? kMin : v)); }

// The exact sum scaled by 2^-scaleFactor, rounded half to even, saturated.
int32_t ScaledSum(int32_t a, int32_t b, int32_t scaleFactor) {
    const int64_t s = int64_t(a) + b;
    if (scaleFactor <= 0) {
        if (s == 0) return 0;
        if (scaleFactor <= -32) return s > 0 ? INT32_MAX : INT32_MIN;
        return Saturate(s * (int64_t(1) << -scaleFactor));
    }
    const int64_t q = s >> scaleFactor;  // floor
    const int64_t rem = s - q * (int64_t(1) << scaleFactor);
    const int64_t half = int64_t(1) << (scaleFactor - 1);
    return Saturate(q + ((rem > half || (rem == half && (q & 1))) ? 1 : 0));
}

}  // namespace

ZelStatus AddVector32Sfs(const int32_t* src, int32_t* srcDst, int32_t n, int32_t scaleFactor) {
    if (!src || !srcDst) return StatusNullPointer;
    if (n < 1) return StatusBadSize;
    if (scaleFactor >= 33) return ZeroVector32(srcDst, n);
    for (int64_t i = 0; i < n; ++i) StoreElem(srcDst, i, ScaledSum(LoadElem(src, i), LoadElem(srcDst, i), scaleFactor));
    return StatusOk;
}

void ShiftRightInPlace32s(int32_t shift, int32_t* srcDst, int32_t len) {
    const int s = shift > 31 ? 31 : shift;
    for (int64_t i = 0; i < len; ++i) StoreElem(srcDst, i, int32_t(LoadElem(srcDst, i) >> s));
}

ZelStatus ShiftRightVector32(int32_t shift, int32_t* srcDst, int32_t n) {
    if (!srcDst) return StatusNullPointer;
    if (n < 1) return StatusBadSize;
    if (shift < 0) return StatusBadShift;
    if (shift == 0) return StatusOk;
    ShiftRightInPlace32s(shift, srcDst, n);
    return StatusOk;
}

}  // namespace zel
