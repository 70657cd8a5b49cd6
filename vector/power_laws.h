// Audio power laws: the 3/4 power of quantisers and the 4/3 power of inverse quantisation.
// The exports (zelsPow34_*, zelsPow43*) are declared in frame/export_impls.h; this header holds
// their per-element steps and the floating-point environment guard of the float 3/4 powers.
#ifndef ZELAC_VECTOR_POWER_LAWS_H
#define ZELAC_VECTOR_POWER_LAWS_H

#include <cstdint>

namespace zel {

// (abs(x) * 2^inScaleFactor)^(3/4) * 2^-scaleFactor through the Pow34 tables, rounded half to
// even, at most 32767. A right shift above 31 counts as 31; one below 15 gives 32767.
int16_t Pow34Fixed(int32_t x, int32_t inScaleFactor, int32_t scaleFactor);

// The 4/3 power of abs(x) in Q12 (about 4096 * abs(x)^(4/3)): the table below 8192, the
// polynomial above. Magnitudes beyond the polynomial's range read its last value.
int32_t Pow43Q12(int16_t x);

// Scaled magnitude floor(g * m / 2^shift) of a Q12 power g and a Q30 band factor m, saturated
// to 2^31 - 1 (shift above 63 gives 0, a negative shift multiplies).
int32_t Pow43ScaledMagnitude(int32_t g, int32_t m, int64_t shift);

// Holds the SSE control and status register steady around the float 3/4 powers: runs with the
// denormals-are-zero bit cleared when every exception is masked, and on leaving restores the
// caller's register, keeping only a precision flag raised meanwhile. So the invalid-operation
// flags of NaN and infinite inputs never reach the caller.
class Pow34FloatEnvironment {
public:
    Pow34FloatEnvironment();
    ~Pow34FloatEnvironment();
    Pow34FloatEnvironment(const Pow34FloatEnvironment&) = delete;
    Pow34FloatEnvironment& operator=(const Pow34FloatEnvironment&) = delete;

private:
    uint32_t saved_;
};

}  // namespace zel

#endif  // ZELAC_VECTOR_POWER_LAWS_H
