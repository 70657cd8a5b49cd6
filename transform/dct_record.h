// The DCT specification record: sixteen 32-bit fields, the same for both directions. The record
// lies at the first 64-byte boundary R of the caller's memory and its tables from T = R + 128.
// Table references are byte offsets from R (0 when the path does not use the table), so the
// record keeps its 64 bytes with 8-byte pointers and the reported sizes hold.
//
// Tables by path (M = N odd ? N : N/2, L the Bluestein FFT length):
//   direct        cosine table c[j] = cos(pi j/2N), j < 4N, at T
//   power of two  D, N/2 complex twiddles, at T; the inner RealFftSpec at T + 4N
//   Bluestein     chirp A (M complex) at T, its spectrum B (L complex), recombination C (M),
//                 twiddles D (M), then the inner ComplexFftSpec from T + 8 (3M + L) on
#ifndef ZELAC_TRANSFORM_DCT_RECORD_H
#define ZELAC_TRANSFORM_DCT_RECORD_H

#include <cstddef>
#include <cstdint>

#include "transform/complex_fft.h"
#include "transform/real_fft.h"

namespace zel {

struct DctSpec {
    int32_t tag;          // 21 forward, 22 inverse; written last, only by a successful build
    int32_t length;       // N
    int32_t hint;         // stored, never read
    int32_t workBytes;    // work buffer of one call, without alignment slack
    float firstScale;     // 1/sqrt N (0 on the fixed-kernel path)
    float otherScale;     // sqrt(2/N) (0 on the fixed-kernel path)
    int32_t fixedKernel;  // 1 for N = 1, 2, 4, 8
    int32_t powerOfTwo;   // 1 on the power-of-two path
    int32_t bluestein;    // 1 on the Bluestein path; the direct path has none of the three flags
    int32_t fftLength;    // L on the Bluestein path
    uint32_t cosineTable;
    uint32_t twiddles;       // D
    uint32_t recombination;  // C
    uint32_t chirp;          // A
    uint32_t chirpSpectrum;  // B
    uint32_t inner;          // RealFftSpec (power of two) or ComplexFftSpec (Bluestein)

    template <typename T>
    const T* At(uint32_t offset) const {
        return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(this) + offset);
    }
    template <typename T>
    T* At(uint32_t offset) {
        return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(this) + offset);
    }
    uint32_t OffsetOf(const void* p) const {
        return static_cast<uint32_t>(static_cast<const uint8_t*>(p) -
                                     reinterpret_cast<const uint8_t*>(this));
    }
    const RealFftSpec* InnerReal() const { return At<RealFftSpec>(inner); }
    const ComplexFftSpec* InnerComplex() const { return At<ComplexFftSpec>(inner); }
};

static_assert(sizeof(DctSpec) == 64, "the DCT record must keep its sixteen 32-bit fields");
static_assert(offsetof(DctSpec, tag) == 0 && offsetof(DctSpec, fftLength) == 36 &&
                  offsetof(DctSpec, inner) == 60,
              "DCT record field offsets");

struct DctForwardSpec : DctSpec {};
struct DctInverseSpec : DctSpec {};

constexpr int32_t kDctTablesOffset = 128;  // T - R

}  // namespace zel

#endif  // ZELAC_TRANSFORM_DCT_RECORD_H
