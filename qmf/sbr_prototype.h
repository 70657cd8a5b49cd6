// The SBR QMF prototype window c(0..639) in single precision, shared by the float analysis and
// synthesis banks (through the caller's window), the encoder analysis bank and the Q30 tables
// of the fixed-point banks.
//
// Properties the banks rely on (checked by the table's integrity tests): c(0) = 0, the maximum
// 0.8537385 at c(320), and c(640 - n) = c(n) except at n = 128 and n = 256 (and so 384 and 512),
// where the standard's table has c(640 - n) = -c(n): every 128-tap block of the banks' folds
// changes sign there, and the table keeps the standard's values.
#ifndef ZELAC_QMF_SBR_PROTOTYPE_H
#define ZELAC_QMF_SBR_PROTOTYPE_H

#include <cstdint>

namespace zel {

constexpr int32_t kSbrQmfPrototypeLength = 640;

// 16-byte aligned.
extern const float SbrQmfPrototype[kSbrQmfPrototypeLength];

}  // namespace zel

#endif  // ZELAC_QMF_SBR_PROTOTYPE_H
