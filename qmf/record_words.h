// Signed 32-bit words of the filterbank records (positions and byte offsets), read and written at
// a byte offset without alignment assumptions.
#ifndef ZELAC_QMF_RECORD_WORDS_H
#define ZELAC_QMF_RECORD_WORDS_H

#include <cstddef>
#include <cstdint>

#include "frame/record.h"

namespace zel {

inline void StoreWord(void* record, size_t offset, int32_t value) {
    SetTagAt(record, static_cast<uint32_t>(value), offset);
}
inline int32_t LoadWord(const void* record, size_t offset) {
    return static_cast<int32_t>(TagAt(record, offset));
}

}  // namespace zel

#endif  // ZELAC_QMF_RECORD_WORDS_H
