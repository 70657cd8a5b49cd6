// Loads and stores of single elements at any byte address.
#ifndef ZELAC_VECTOR_UNALIGNED_H
#define ZELAC_VECTOR_UNALIGNED_H

#include <cstdint>
#include <cstring>

namespace zel {

template <typename T>
inline T LoadAt(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
inline void StoreAt(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Element i of an array of T that may lie at any byte address.
template <typename T>
inline T LoadElem(const T* base, int64_t i) {
    return LoadAt<T>(reinterpret_cast<const unsigned char*>(base) + i * int64_t(sizeof(T)));
}

template <typename T>
inline void StoreElem(T* base, int64_t i, T v) {
    StoreAt<T>(reinterpret_cast<unsigned char*>(base) + i * int64_t(sizeof(T)), v);
}

}  // namespace zel

#endif  // ZELAC_VECTOR_UNALIGNED_H
