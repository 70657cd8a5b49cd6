// Helpers for the PCM conversion tests: the caller's MXCSR, byte arenas with guard bytes, and
// double-precision references for rounding to 16 bits.
#ifndef ZELAC_TESTS_VECTOR_PCM_TEST_SUPPORT_H
#define ZELAC_TESTS_VECTOR_PCM_TEST_SUPPORT_H

#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace zeltest {

constexpr uint32_t kDefaultMxcsr = 0x1F80;  // all exceptions masked, nearest, no flags
constexpr uint32_t kInvalidFlag = 0x0001;
constexpr uint32_t kInvalidMask = 0x0080;
constexpr uint32_t kRoundingField = 0x6000;
// The four rounding modes a caller may run with: nearest, down, up, toward zero.
constexpr uint32_t kCallerRoundings[] = {0x0000, 0x2000, 0x4000, 0x6000};
// Control bits (masks, rounding, DAZ, FTZ) and the invalid flag.
constexpr uint32_t kControlAndInvalid = 0xFFC0 | kInvalidFlag;

// Runs its scope with MXCSR = value and gives the test's own register back afterwards.
class MxcsrScope {
public:
    explicit MxcsrScope(uint32_t value) : saved_(_mm_getcsr()) { _mm_setcsr(value); }
    ~MxcsrScope() { _mm_setcsr(saved_); }
    MxcsrScope(const MxcsrScope&) = delete;
    MxcsrScope& operator=(const MxcsrScope&) = delete;

private:
    uint32_t saved_;
};

inline float FloatBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline uint32_t BitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Exact round to nearest, ties to even, independent of the current rounding mode.
inline double RoundHalfEven(double y) {
    double r = std::floor(y);
    const double d = y - r;
    if (d > 0.5 || (d == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return r;
}

inline int16_t Saturate16(double v) {
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return int16_t(v);
}

// A 64-byte aligned region with `guard` bytes on each side, all filled with `fill`.
class ByteArena {
public:
    explicit ByteArena(size_t size, size_t guard = 64, uint8_t fill = 0xA5)
        : storage_(size + 2 * guard + 64, fill), guard_(guard), size_(size), fill_(fill) {
        const uintptr_t raw = reinterpret_cast<uintptr_t>(storage_.data());
        begin_ = storage_.data() + (64 - raw % 64) % 64 + guard;
    }
    // The region at a byte offset from its 64-byte aligned start.
    template <typename T>
    T* At(size_t byteOffset) {
        return reinterpret_cast<T*>(begin_ + byteOffset);
    }
    // True when no byte outside [first, last) of the region has changed.
    bool UntouchedOutside(const void* first, const void* last) const {
        return UntouchedOutside({{first, last}});
    }
    // The same with several ranges [first, last) that may change.
    bool UntouchedOutside(const std::vector<std::pair<const void*, const void*>>& ranges) const {
        const uint8_t* lo = begin_ - guard_;
        const uint8_t* hi = begin_ + size_ + guard_;
        std::vector<bool> mayChange(size_t(hi - lo), false);
        for (const auto& r : ranges) {
            const uint8_t* a = std::max(static_cast<const uint8_t*>(r.first), lo);
            const uint8_t* b = std::min(static_cast<const uint8_t*>(r.second), hi);
            for (const uint8_t* p = a; p < b; ++p) mayChange[size_t(p - lo)] = true;
        }
        for (const uint8_t* p = lo; p < hi; ++p) {
            if (!mayChange[size_t(p - lo)] && *p != fill_) return false;
        }
        return true;
    }

private:
    std::vector<uint8_t> storage_;
    uint8_t* begin_;
    size_t guard_;
    size_t size_;
    uint8_t fill_;
};

// Unaligned element access for arrays placed at any byte offset.
template <typename T>
inline T Get(const T* base, size_t i) {
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(base) + i * sizeof(T), sizeof v);
    return v;
}

template <typename T>
inline void Put(T* base, size_t i, T v) {
    std::memcpy(reinterpret_cast<uint8_t*>(base) + i * sizeof(T), &v, sizeof v);
}

// Readable, writable pages between two inaccessible ones: an access past either end faults.
class FencedPages {
public:
    explicit FencedPages(size_t bytes)
        : page_(size_t(sysconf(_SC_PAGESIZE))),
          bytes_((bytes + page_ - 1) / page_ * page_ + page_) {
        void* p = mmap(nullptr, bytes_ + 2 * page_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        if (base_ != nullptr) {
            mprotect(base_, page_, PROT_NONE);
            mprotect(base_ + page_ + bytes_, page_, PROT_NONE);
        }
    }
    ~FencedPages() {
        if (base_ != nullptr) munmap(base_, bytes_ + 2 * page_);
    }
    FencedPages(const FencedPages&) = delete;
    FencedPages& operator=(const FencedPages&) = delete;
    bool ok() const { return base_ != nullptr; }
    // A block of `bytes` that starts right after the lower fence, or ends right at the upper one.
    uint8_t* AtStart() { return base_ + page_; }
    uint8_t* AtEnd(size_t bytes) { return base_ + page_ + bytes_ - bytes; }

private:
    size_t page_;
    size_t bytes_;
    uint8_t* base_;
};

}  // namespace zeltest

#endif  // ZELAC_TESTS_VECTOR_PCM_TEST_SUPPORT_H
