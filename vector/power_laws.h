// Audio power laws: the 3/4 power of quantisers and the 4/3 power of inverse quantisation.
// The exports (zelsPow34_*, zelsPow43*) are declared in frame/export_impls.h; this header holds
// the floating-point environment guard of the float 3/4 powers.
#ifndef ZELAC_VECTOR_POWER_LAWS_H
#define ZELAC_VECTOR_POWER_LAWS_H

#include <cstdint>

namespace zel {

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
