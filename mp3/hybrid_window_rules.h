// The rules of the Layer III hybrid filterbank's windows and alias-reduction butterflies
// (ISO/IEC 11172-3): 36-point windows of block types 0 (normal), 1 (start) and 3 (stop), the
// 12-point short window, and cs_i = 1/sqrt(1 + c_i^2), ca_i = c_i/sqrt(1 + c_i^2).
#ifndef ZELAC_MP3_HYBRID_WINDOW_RULES_H
#define ZELAC_MP3_HYBRID_WINDOW_RULES_H

#include <cmath>
#include <cstdint>

namespace zel {

constexpr double kHybridPi = 3.141592653589793;

inline double ShortWindowValue(int32_t n) { return std::sin(kHybridPi / 12 * (n + 0.5)); }

// Window of a long block of blockType 0, 1 or 3 at n = 0..35.
inline double LongWindowValue(int32_t blockType, int32_t n) {
    const double normal = std::sin(kHybridPi / 36 * (n + 0.5));
    if (blockType == 1) {
        if (n < 18) return normal;
        if (n < 24) return 1.0;
        return n < 30 ? ShortWindowValue(n - 18) : 0.0;
    }
    if (blockType == 3) {
        if (n < 6) return 0.0;
        if (n < 12) return ShortWindowValue(n - 6);
        return n < 18 ? 1.0 : normal;
    }
    return normal;
}

constexpr double kAliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

inline double AliasCs(int32_t i) { return 1.0 / std::sqrt(1.0 + kAliasC[i] * kAliasC[i]); }
inline double AliasCa(int32_t i) { return kAliasC[i] / std::sqrt(1.0 + kAliasC[i] * kAliasC[i]); }

}  // namespace zel

#endif  // ZELAC_MP3_HYBRID_WINDOW_RULES_H
