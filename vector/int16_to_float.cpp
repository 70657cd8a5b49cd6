#include "vector/int16_to_float.h"

#include "vector/unaligned.h"

namespace zel {

void Int16ToFloat(const int16_t* src, float* dst, int32_t len) {
    for (int32_t i = 0; i < len; ++i) StoreElem(dst, i, float(LoadElem(src, i)));
}

}  // namespace zel
