/*
 * Scales a set of values by one common power of two so that their ratios survive the move to 32
 * bits, and forms the reciprocal that turns a division by such a value into a high-word product.
 */
#include "qmf/sbr_predict_fixed.h"
#include "transform/fixed_arith.h"

namespace zel {

void NormShift64(const int64_t* v, int count, int32_t* out) {
    uint32_t high = 0, low = 0;
    for (int i = 0; i < count; ++i) {
        // Negating as unsigned keeps INT64_MIN defined, with magnitude 2^63.
        const uint64_t m = v[i] < 0 ? 0 - static_cast<uint64_t>(v[i]) : static_cast<uint64_t>(v[i]);
        high |= static_cast<uint32_t>(m >> 32);
        low |= static_cast<uint32_t>(m);
    }
    // All-zero input gives lz = 64 and stays zero.
    const int lz = high ? CountLeadingZeros32(high) : 32 + CountLeadingZeros32(low);
    for (int i = 0; i < count; ++i) {
        const int64_t s = lz < 34 ? FloorShift64(v[i], 34 - lz)
                                  : static_cast<int64_t>(static_cast<uint64_t>(v[i]) << (lz - 34));
        out[i] = static_cast<int32_t>(s);
    }
}

ReciprocalQ29Result ReciprocalQ29(int32_t x) {
    const int n = CountLeadingZeros32(static_cast<uint32_t>(x)) - 1;
    const int32_t y = WrapShl32(x, n);
    constexpr int32_t kGuess = 0x15555555;
    constexpr int32_t kOne = 1 << 29;
    int32_t r = WrapShl32(HighWord(kGuess, WrapSub32(kOne, HighWord(kGuess, y))), 4);
    // At r = 2^60 / y the difference is 2^28, and 2^28 * 2^4 / 2^32 = 1, so the step holds r
    // there; each pass roughly squares the relative error.
    for (int i = 0; i < 4; ++i) r = WrapShl32(HighWord(r, WrapSub32(kOne, HighWord(y, r))), 4);
    return {r, n};
}

}  // namespace zel
