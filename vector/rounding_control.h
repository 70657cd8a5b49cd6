// The calling thread's SSE control and status register (MXCSR) around conversions.
//
// The compiler knows nothing of the rounding mode, so every read and write here is also a
// compiler barrier: loads of source data stay after a mode change and stores of converted
// results stay before the next one. Conversions are done with intrinsics (cvtps2dq, cvtss2si,
// minps) that read the mode at run time, and their inputs and outputs go through memory.
#ifndef ZELAC_VECTOR_ROUNDING_CONTROL_H
#define ZELAC_VECTOR_ROUNDING_CONTROL_H

#include <xmmintrin.h>

#include <cstdint>

namespace zel {

constexpr uint32_t kMxcsrInvalidFlag = 0x0001;  // invalid-operation flag (sticky)
constexpr uint32_t kMxcsrInvalidMask = 0x0080;  // invalid-operation exception masked
constexpr uint32_t kMxcsrRoundMask = 0x6000;    // rounding-control field
constexpr uint32_t kMxcsrRoundNearest = 0x0000;
constexpr uint32_t kMxcsrRoundDown = 0x2000;
constexpr uint32_t kMxcsrRoundUp = 0x4000;
constexpr uint32_t kMxcsrRoundTowardZero = 0x6000;

inline uint32_t ReadMxcsr() {
    asm volatile("" ::: "memory");
    uint32_t value = _mm_getcsr();
    asm volatile("" ::: "memory");
    return value;
}

inline void WriteMxcsr(uint32_t value) {
    asm volatile("" ::: "memory");
    _mm_setcsr(value);
    asm volatile("" ::: "memory");
}

// The bits of `fields` taken from `from`, every other bit from `into`.
inline uint32_t MergeMxcsr(uint32_t into, uint32_t from, uint32_t fields) {
    return (into & ~fields) | (from & fields);
}

// Round-to-nearest for a scope: when the caller's rounding control is something else, it is set
// to nearest (no other bit changed) and the caller's whole register is written back at the end;
// when it already is nearest, the register is not written at all.
class NearestRoundingScope {
public:
    NearestRoundingScope() : saved_(ReadMxcsr()) {
        if ((saved_ & kMxcsrRoundMask) != kMxcsrRoundNearest) WriteMxcsr(saved_ & ~kMxcsrRoundMask);
    }
    ~NearestRoundingScope() {
        if ((saved_ & kMxcsrRoundMask) != kMxcsrRoundNearest) WriteMxcsr(saved_);
    }
    NearestRoundingScope(const NearestRoundingScope&) = delete;
    NearestRoundingScope& operator=(const NearestRoundingScope&) = delete;

private:
    uint32_t saved_;
};

}  // namespace zel

#endif  // ZELAC_VECTOR_ROUNDING_CONTROL_H
