// Argument checks shared by the filterbank exports: sequences and shapes compared unsigned.
#ifndef ZELAC_AAC_FILTERBANK_CHECKS_H
#define ZELAC_AAC_FILTERBANK_CHECKS_H

#include <cstdint>

#include "zelac.h"

namespace zel {

// StatusAacBadWindowSequence above 3, then StatusAacBadWindowShape for either shape above 1.
inline ZelStatus CheckAacWindow(int32_t sequence, int32_t shape, int32_t prevShape) {
    if (static_cast<uint32_t>(sequence) > 3) return StatusAacBadWindowSequence;
    if (static_cast<uint32_t>(shape) > 1 || static_cast<uint32_t>(prevShape) > 1) return StatusAacBadWindowShape;
    return StatusOk;
}

}  // namespace zel

#endif  // ZELAC_AAC_FILTERBANK_CHECKS_H
