// Requantisation of runs of values with one exponent, in pairs.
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

}  // namespace

ZelStatus RequantizeRunMP3(const int32_t* src, int32_t* dst, int32_t len, int32_t A) {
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

int32_t IntensityProduct_MP3(int32_t l, int32_t k) {
    return static_cast<int32_t>(FloorShift64(int64_t{WrapShl32(l, 1)} * k, 32));
}

}  // namespace zel
