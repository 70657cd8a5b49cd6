// Scale-factor gains and band scaling. The exports (zelsCalcSF_16s32f in both variants,
// zelsMakeFloat_16s32f, zelsScale_32f_I) are declared in frame/export_impls.h.
#ifndef ZELAC_VECTOR_SCALE_FACTOR_H
#define ZELAC_VECTOR_SCALE_FACTOR_H

#include <cstdint>

namespace zel {

// T[k] = 2^((k - 512)/4) correctly rounded to single precision, k = 0..1023 (entries 0..7 are
// subnormal).
constexpr int kSfGainTableSize = 1024;
const float* SfGainTable();

// Bits of the factor 2^-(15 + e) of zelsMakeFloat_16s32f: biased exponent 112 - e in bits 23..30,
// sign and fraction clear. Exponents outside -142..111 wrap the biased exponent modulo 256.
inline uint32_t MakeFloatFactorBits(int32_t e) {
    return (static_cast<uint32_t>(112 - e) << 23) & 0x7FFFFFFFu;
}

}  // namespace zel

#endif  // ZELAC_VECTOR_SCALE_FACTOR_H
